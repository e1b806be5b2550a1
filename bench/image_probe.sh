#!/bin/bash
# fileprobe on a disk image against fileprobe on the same files in a host folder.
#
# Usage: bench/image_probe.sh [CORPUS_FOLDER]
#   CORPUS_FOLDER  default /usr/lib/x86_64-linux-gnu/wine (or any folder of a few hundred MB);
#                  its regular files, up to CORPUS_CAP_BYTES in path order, are copied into a
#                  disk image and hard-linked (or copied) into a host folder.
# Environment:
#   FORMAT            fat32 (default: mkfs.fat with 4 KiB clusters, filled by mcopy) or ntfs
#                     (mkntfs, 4 KiB clusters, filled by the tests' ntfs_populate over libntfs-3g)
#   CONTAINER         raw (default), vhd (the raw image converted by qemu-img into a dynamic
#                     VHD), vmdk (converted by qemu-img into a monolithic sparse VMDK) or e01
#                     (acquired by ewfacquire with EWF_COMPRESSION, default deflate:fast)
#   NTFS_POPULATE     the ntfs_populate helper (default: build/tests/ntfs_populate; build it with
#                     `cmake --build build --target ntfs_populate`)
#   FILEPROBE         the fileprobe executable (default: build/dist/fileprobe beside bench/);
#                     the image reader, vorlin-image-reader, must lie beside it
#   BASELINE          another fileprobe (with its own reader beside it), timed on the image in
#                     the same rotation: a before-and-after comparison side by side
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
# ratios image / folder (and baseline / image). Needs mkfs.fat and mtools,
# or mkntfs (ntfs-3g); qemu-img (qemu-utils) for a VHD or a VMDK; ewfacquire (ewf-tools) for an E01.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
fileprobe=${FILEPROBE:-"$source_dir/build/dist/fileprobe"}
database=${DATABASE:-"$source_dir/data/Vorlin.dat"}
repeats=${REPEATS:-7}
cap=${CORPUS_CAP_BYTES:-300000000}
corpus_source=${1:-/usr/lib/x86_64-linux-gnu/wine}
format=${FORMAT:-fat32}
container=${CONTAINER:-raw}
baseline=${BASELINE:-}

die() { echo "image_probe: $*" >&2; exit 2; }
[ -x "$fileprobe" ] || die "no fileprobe at $fileprobe (build it, or set FILEPROBE)"
[ -x "$(dirname "$fileprobe")/vorlin-image-reader" ] || die "no vorlin-image-reader beside $fileprobe"
[ -z "$baseline" ] || [ -x "$(dirname "$baseline")/vorlin-image-reader" ] ||
    die "no vorlin-image-reader beside $baseline"
case $format in
    fat32)
        command -v mcopy >/dev/null || die "needs mtools (apt-get install mtools)"
        mkfs=$(command -v mkfs.fat || echo /usr/sbin/mkfs.fat)
        [ -x "$mkfs" ] || die "needs mkfs.fat (apt-get install dosfstools)" ;;
    ntfs)
        mkfs=$(command -v mkntfs || echo /usr/sbin/mkntfs)
        [ -x "$mkfs" ] || die "needs mkntfs (apt-get install ntfs-3g)"
        populate=${NTFS_POPULATE:-"$source_dir/build/tests/ntfs_populate"}
        [ -x "$populate" ] || die "no ntfs_populate at $populate (build it, or set NTFS_POPULATE)" ;;
    *) die "FORMAT is fat32 or ntfs" ;;
esac
case $container in
    raw) ;;
    vhd|vmdk) command -v qemu-img >/dev/null || die "needs qemu-img (apt-get install qemu-utils)" ;;
    e01) command -v ewfacquire >/dev/null || die "needs ewfacquire (apt-get install ewf-tools)" ;;
    *) die "CONTAINER is raw, vhd, vmdk or e01" ;;
esac
[ -d "$corpus_source" ] || die "no folder $corpus_source"

work=$(mktemp -d "${TMPDIR:-/tmp}/image_probe.XXXXXX")
if [ -n "${KEEP:-}" ]; then
    echo "Kept: the image and $work/folder in $work" >&2
else
    trap 'rm -rf "$work"' EXIT
fi
folder=$work/folder
image=$work/disk.img

# --- the same files twice: a host folder and a disk image -------------------------------------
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
if [ "$format" = fat32 ]; then
    # 4 KiB clusters, as Windows 98 formats FAT32 volumes of up to 8 GB.
    "$mkfs" -C -F 32 -s 8 "$image" "$kib" >/dev/null
    MTOOLS_SKIP_CHECK=1 mcopy -s -i "$image" "$folder"/* ::/
else
    # 4 KiB clusters, as Windows formats NTFS volumes of up to 16 TB.
    truncate -s "${kib}K" "$image"
    "$mkfs" -F -Q -q -s 512 -c 4096 "$image"
    (cd "$folder" && find . -mindepth 1 -type d -printf 'dir\t%P\t-\n' | LC_ALL=C sort &&
        find . -type f -printf "file\t%P\t-\t$folder/%P\n") >"$work/ntfs.manifest"
    "$populate" "$image" "$work/ntfs.manifest"
fi
case $container in
    vhd)
        qemu-img convert -q -f raw -O vpc -o force_size=on "$image" "$work/disk.vhd"
        rm -f "$image"
        image=$work/disk.vhd ;;
    vmdk)
        qemu-img convert -q -f raw -O vmdk "$image" "$work/disk.vmdk"
        rm -f "$image"
        image=$work/disk.vmdk ;;
    e01)
        ewfacquire -u -q -t "$work/disk" -c "${EWF_COMPRESSION:-deflate:fast}" "$image" >/dev/null
        rm -f "$image"
        image=$work/disk.E01 ;;
esac
echo "Corpus: $files files, $bytes bytes, from $corpus_source; $format $container image" \
    "$(stat -c %s "$image") bytes" >&2
cat "$image" >/dev/null
find "$folder" -type f -print0 | xargs -0 cat >/dev/null

# --- timing ------------------------------------------------------------------------------------
TIMEFORMAT='%3R %3U %3S'
run() {  # run NAME ARGS...: one timed run, "wall cpu" appended to $work/NAME.times
    local name=$1 program=$fileprobe
    shift
    [ "$name" != baseline ] || program=$baseline
    local status=0
    # bash's own timer: milliseconds, and the reader's CPU time with fileprobe's (it is waited for).
    { time "$program" -q -j 1 --database "$database" "$@" >"$work/$name.out" 2>&1 || status=$?; } \
        2>"$work/time.txt"
    [ "$status" -le 1 ] || { cat "$work/$name.out"; die "$name failed"; }
    awk '{ printf "%s %.3f\n", $1, $2 + $3 }' "$work/time.txt" >>"$work/$name.times"
}
run image --image "$image" && run folder "$folder"  # warm-up, not counted
[ -z "$baseline" ] || run baseline --image "$image"
: >"$work/image.times"
: >"$work/folder.times"
: >"$work/baseline.times"
for _ in $(seq "$repeats"); do
    run image --image "$image"
    run folder "$folder"
    [ -z "$baseline" ] || run baseline --image "$image"
done
echo "Load average after the runs: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
cmp -s <(sed 's|^[^:]*\\\\||; s|\\\\|/|g' "$work/image.out" | sort) \
    <(sed "s|^$folder/||" "$work/folder.out" | sort) ||
    echo "note: the two runs did not print the same findings" >&2

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
spread() { sort -n | awk '{ v[NR] = $1 } END { printf "%.2f to %.2f", v[1], v[NR] }'; }
printf '%-32s %10s %10s\n' "median of $repeats runs" "wall s" "cpu s"
names="image folder"
[ -z "$baseline" ] || names="$names baseline"
for name in $names; do
    case $name in
        image) label="fileprobe -j 1 --image" ;;
        folder) label="fileprobe -j 1 FOLDER" ;;
        baseline) label="baseline -j 1 --image" ;;
    esac
    printf '%-32s %10s %10s\n' "$label" \
        "$(cut -d' ' -f1 "$work/$name.times" | median)" "$(cut -d' ' -f2 "$work/$name.times" | median)"
done
ratios() {  # ratios A B COLUMN: the pairwise ratios A / B of one column (1 wall, 2 cpu)
    paste -d' ' "$work/$1.times" "$work/$2.times" |
        awk -v c="$3" '{ print ($(c + 2) > 0) ? $c / $(c + 2) : 0 }'
}
for column in 1 2; do
    what=$([ $column = 1 ] && echo wall || echo cpu)
    printf 'image / folder, median of pairwise %s ratios: %.2f (spread %s)\n' "$what" \
        "$(ratios image folder $column | median)" "$(ratios image folder $column | spread)"
    [ -z "$baseline" ] ||
        printf 'baseline / image, median of pairwise %s ratios: %.2f (spread %s)\n' "$what" \
            "$(ratios baseline image $column | median)" "$(ratios baseline image $column | spread)"
done
echo "(target: image / folder at most 1.5 on raw FAT32 and NTFS, at most 2 on VHD)"
