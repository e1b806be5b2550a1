#!/bin/bash
# fileprobe on a raw FAT32 disk image against fileprobe on the same files in a host folder.
#
# Usage: bench/image_probe.sh [CORPUS_FOLDER]
#   CORPUS_FOLDER  default /usr/lib/x86_64-linux-gnu/wine (or any folder of a few hundred MB);
#                  its regular files, up to CORPUS_CAP_BYTES in path order, are copied into a
#                  FAT32 image (mkfs.fat, mcopy) and hard-linked (or copied) into a host folder.
# Environment:
#   FILEPROBE         the fileprobe executable (default: build/dist/fileprobe beside bench/);
#                     the image reader, vorlin-image-reader, must lie beside it
#   DATABASE          the signature database (default: data/Vorlin.dat)
#   REPEATS           timed runs of each command (default 7)
#   CORPUS_CAP_BYTES  default 300000000
#   KEEP              when set, the image and the folder are kept for further timing (the
#                     folder holding them is printed)
#
# Both commands run with one job (-j 1), the compiled database taken from the user's cache after
# the warm-up run, in turn - image, folder, image, folder ... - after one warm-up
# run each, so both read from the page cache and drift in the machine's speed hits both. The
# image's figure includes starting the reader process. Printed: each command's median wall
# time and CPU time (user + system of fileprobe and the reader), and the median of the pairwise
# ratios image / folder. Needs /usr/bin/time, mkfs.fat and mtools.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
fileprobe=${FILEPROBE:-"$source_dir/build/dist/fileprobe"}
database=${DATABASE:-"$source_dir/data/Vorlin.dat"}
repeats=${REPEATS:-7}
cap=${CORPUS_CAP_BYTES:-300000000}
corpus_source=${1:-/usr/lib/x86_64-linux-gnu/wine}

die() { echo "image_probe: $*" >&2; exit 2; }
[ -x "$fileprobe" ] || die "no fileprobe at $fileprobe (build it, or set FILEPROBE)"
[ -x "$(dirname "$fileprobe")/vorlin-image-reader" ] || die "no vorlin-image-reader beside $fileprobe"
[ -x /usr/bin/time ] || die "needs /usr/bin/time (apt-get install time)"
command -v mcopy >/dev/null || die "needs mtools (apt-get install mtools)"
mkfs=$(command -v mkfs.fat || echo /usr/sbin/mkfs.fat)
[ -x "$mkfs" ] || die "needs mkfs.fat (apt-get install dosfstools)"
[ -d "$corpus_source" ] || die "no folder $corpus_source"

work=$(mktemp -d "${TMPDIR:-/tmp}/image_probe.XXXXXX")
if [ -n "${KEEP:-}" ]; then
    echo "Kept: $work/disk.img and $work/folder" >&2
else
    trap 'rm -rf "$work"' EXIT
fi
folder=$work/folder
image=$work/disk.img

# --- the same files twice: a host folder and a FAT32 image ------------------------------------
(cd "$corpus_source" && find . -type f -printf '%s\t%P\n') | LC_ALL=C sort -t $'\t' -k2 |
    awk -F '\t' -v cap="$cap" '{ if (total + $1 > cap) exit; total += $1; print $2 }' \
        >"$work/files.txt"
mkdir -p "$folder"
(cd "$corpus_source" &&
    { xargs -d '\n' cp --parents --link -t "$folder" <"$work/files.txt" 2>/dev/null ||
      xargs -d '\n' cp --parents -f -t "$folder" <"$work/files.txt"; })
bytes=$(find "$folder" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
files=$(find "$folder" -type f | wc -l)
# Room for the files, their clusters' slack and the FAT: a quarter more, and at least the
# 65,525 clusters of 4 KiB that make a FAT32 (a sparse file: unused room costs nothing).
kib=$(( bytes / 1024 * 5 / 4 + 40960 ))
(( kib >= 270000 )) || kib=270000
# 4 KiB clusters, as Windows 98 formats FAT32 volumes of up to 8 GB.
"$mkfs" -C -F 32 -s 8 "$image" "$kib" >/dev/null
MTOOLS_SKIP_CHECK=1 mcopy -s -i "$image" "$folder"/* ::/
echo "Corpus: $files files, $bytes bytes, from $corpus_source; image $(stat -c %s "$image") bytes" >&2
cat "$image" >/dev/null
find "$folder" -type f -print0 | xargs -0 cat >/dev/null

# --- timing ------------------------------------------------------------------------------------
run() {  # run NAME ARGS...: one timed run, "wall cpu" appended to $work/NAME.times
    local name=$1
    shift
    /usr/bin/time -f '%e %U %S' -o "$work/time.txt" "$fileprobe" -q -j 1 --database "$database" \
        "$@" >"$work/$name.out" 2>&1 || [ $? -le 1 ] || { cat "$work/$name.out"; die "$name failed"; }
    awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$work/time.txt" >>"$work/$name.times"
}
run image --image "$image" && run folder "$folder"  # warm-up, not counted
: >"$work/image.times"
: >"$work/folder.times"
for _ in $(seq "$repeats"); do
    run image --image "$image"
    run folder "$folder"
done
cmp -s <(sed 's|^[^:]*\\\\||; s|\\\\|/|g' "$work/image.out" | sort) \
    <(sed "s|^$folder/||" "$work/folder.out" | sort) ||
    echo "note: the two runs did not print the same findings" >&2

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
printf '%-28s %10s %10s\n' "median of $repeats runs" "wall s" "cpu s"
for name in image folder; do
    printf '%-28s %10s %10s\n' "$([ $name = image ] && echo "fileprobe -j 1 --image" || echo "fileprobe -j 1 FOLDER")" \
        "$(cut -d' ' -f1 "$work/$name.times" | median)" "$(cut -d' ' -f2 "$work/$name.times" | median)"
done
ratio=$(paste -d' ' "$work/image.times" "$work/folder.times" |
    awk '{ print ($3 > 0) ? $1 / $3 : 0 }' | median)
printf 'image / folder, median of pairwise wall ratios: %.2f (target: at most 1.5)\n' "$ratio"
