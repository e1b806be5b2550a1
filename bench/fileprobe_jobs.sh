#!/bin/bash
# fileprobe -j 1 against -j 2 (and more) on one tree, and the peak memory of each at 10,000
# signatures. Prints Markdown tables for bench/README.md.
#
# Usage: bench/fileprobe_jobs.sh [CORPUS_FOLDER]
#   CORPUS_FOLDER  a tree to search (e.g. the corpus of bench/make_corpus.sh); without it a
#                  synthetic tree of about CORPUS_BYTES is built under TMPDIR: files of sizes
#                  from 4 KB to 4 MB cut from the host's shared libraries (machine code, string
#                  tables, zero runs), in 20 folders, the same on every run on one machine.
# Environment:
#   FILEPROBE     the fileprobe executable (default: build/dist/fileprobe beside bench/)
#   JOBS_LIST     the -j values to time (default "1 2"); the first is the yardstick
#   REPEATS       timed runs per -j value and mode, taken in turn (default 5); the median counts
#   CORPUS_BYTES  size of the synthetic tree (default 400000000)
#
# Every run reads from the page cache (the tree is read once before the first timing) and takes
# its compiled databases from a cache folder of its own (filled before the first timing). Runs of
# the -j values alternate (1 2 1 2 ...), so that a machine whose speed drifts affects all alike.
# Wall and CPU (user + system) times and peak memory ("Maximum resident set size") come from
# /usr/bin/time (Debian package "time").
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
fileprobe=${FILEPROBE:-"$source_dir/build/dist/fileprobe"}
jobs_list=${JOBS_LIST:-"1 2"}
repeats=${REPEATS:-5}
corpus_bytes=${CORPUS_BYTES:-400000000}
library_folder=/usr/lib/x86_64-linux-gnu

die() { echo "fileprobe_jobs: $*" >&2; exit 2; }

[ -x "$fileprobe" ] || die "no fileprobe at $fileprobe (build it, or set FILEPROBE)"
[ -x /usr/bin/time ] || die "needs /usr/bin/time (apt-get install time)"

work=$(mktemp -d "${TMPDIR:-/tmp}/fileprobe_jobs.XXXXXX")
trap 'rm -rf "$work"' EXIT

# --- the tree ------------------------------------------------------------------------------------
if [ $# -ge 1 ]; then
    corpus=$1
    [ -d "$corpus" ] || die "no folder $corpus"
else
    corpus="$work/tree"
    echo "Building a tree of about $corpus_bytes bytes from $library_folder ..." >&2
    pool="$work/pool"
    # head stops cat when it has enough.
    find "$library_folder" -maxdepth 1 -type f -name '*.so*' -print0 | LC_ALL=C sort -z |
        { xargs -0 cat 2>/dev/null || true; } | head -c "$corpus_bytes" > "$pool"
    pool_bytes=$(stat -c %s "$pool")
    sizes=(4096 16384 65536 200000 524288 1048576 4194304 30000 120000 32767)
    offset=0
    index=0
    while [ "$offset" -lt "$pool_bytes" ]; do
        size=${sizes[$((index % ${#sizes[@]}))]}
        folder="$corpus/d$((index % 20))"
        mkdir -p "$folder"
        dd if="$pool" of="$folder/f$index.dll" bs=1M iflag=skip_bytes,count_bytes \
            skip="$offset" count="$size" status=none
        offset=$((offset + size))
        index=$((index + 1))
    done
    rm -f "$pool"
fi
file_count=$(find "$corpus" -type f | wc -l)
tree_bytes=$(find "$corpus" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
echo "Tree: $file_count files, $tree_bytes bytes" >&2
find "$corpus" -type f -print0 | xargs -0 cat > /dev/null  # into the page cache

# --- signatures: mixed-case letters and digits from a fixed generator, none of which occurs ---
make_database() {
    local count=$1 file=$2
    printf '01-01-2026\r\n' > "$file"
    awk -v count="$count" 'BEGIN {
        chars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        seed = 20261214;
        for (i = 0; i < count; i++) {
            seed = (seed * 1103515245 + 12345) % 2147483648;
            length_ = 8 + seed % 17;
            text = "";
            for (k = 0; k < length_; k++) {
                seed = (seed * 1103515245 + 12345) % 2147483648;
                text = text substr(chars, 1 + int(seed / 65536) % 62, 1);
            }
            printf "%s\r\n", text;
        }
    }' >> "$file"
}
make_database 1000 "$work/1000.dat"
make_database 10000 "$work/10000.dat"

# Compiled databases are kept in a cache folder of the run's own, filled by one untimed run per
# signature set and mode, so that the timings are of the search and not of the compiler.
export XDG_CACHE_HOME="$work/cache"
for database in 1000 10000; do
    for mode in "" --super; do
        "$fileprobe" $mode --database "$work/$database.dat" "$work/$database.dat" \
            > /dev/null 2>&1 || true
    done
done

# One timed run; appends "wall cpu peak_kb status" to $work/<name>.
timed() {
    local name=$1
    shift
    local status=0
    /usr/bin/time -f '%e %U %S %M' -o "$work/last" "$fileprobe" "$@" \
        > /dev/null 2>&1 || status=$?
    # The last line: time puts "Command exited with non-zero status N" before it.
    tail -n 1 "$work/last" |
        awk -v s="$status" '{ printf "%s %.2f %s %s\n", $1, $2 + $3, $4, s }' >> "$work/$name"
}

median() {  # the median of column $2 of file $1
    sort -n -k "$2,$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { print v[int((NR + 1) / 2)] }'
}

echo
echo "Tree: $file_count files, $tree_bytes bytes; $(nproc) processors, load average" \
    "$(cut -d ' ' -f 1 /proc/loadavg) at the start; medians of $repeats runs"
echo
echo "| Mode | Signatures | -j | Wall (s) | CPU (s) | MB/s | Speed-up over -j ${jobs_list%% *} |"
echo "|---|---|---|---|---|---|---|"
for mode in plain super; do
    flags=()
    [ "$mode" = super ] && flags=(--super)
    for run in $(seq "$repeats"); do
        for jobs in $jobs_list; do
            timed "$mode-$jobs" -j "$jobs" --database "$work/1000.dat" "${flags[@]}" "$corpus"
        done
    done
    base=""
    for jobs in $jobs_list; do
        wall=$(median "$work/$mode-$jobs" 1)
        cpu=$(median "$work/$mode-$jobs" 2)
        [ -n "$base" ] || base=$wall
        awk -v m="$mode" -v j="$jobs" -v w="$wall" -v c="$cpu" -v b="$base" -v bytes="$tree_bytes" \
            'BEGIN { printf "| %s | 1,000 | %s | %.2f | %.2f | %.0f | %.2f |\n",
                     m, j, w, c, bytes / w / 1e6, b / w }'
    done
done

echo
echo "| Signatures | -j | Peak memory (MB) |"
echo "|---|---|---|"
for jobs in $(printf '%s\n' $jobs_list "$(nproc)" | sort -nu); do
    rm -f "$work/memory"
    timed memory -j "$jobs" --database "$work/10000.dat" --super "$corpus"
    awk -v j="$jobs" '{ printf "| 10,000 (--super) | %s | %.1f |\n", j, $3 / 1024 }' "$work/memory"
done
