#!/bin/sh
# Peak resident memory of the scan list, the walk and the search, measured with /usr/bin/time
# (Debian package "time") on Release builds. Prints a Markdown table for bench/README.md.
# Usage: bench/memory_bench.sh [build folder]   (default: build-bench beside bench/)
# Needs about 10 MB of inodes and no real disk space under TMPDIR: the 5 GB file is sparse.
set -eu
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-"$source_dir/build-bench"}
paths=${PATHS:-1000000}
tree_files=${TREE_FILES:-100000}

if [ ! -x /usr/bin/time ]; then
    echo "memory_bench.sh needs /usr/bin/time: apt-get install time" >&2
    exit 1
fi
cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVORLIN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build_dir" --target vorlin_memory_probe >/dev/null
probe="$build_dir/bench/vorlin_memory_probe"

work=$(mktemp -d "${TMPDIR:-/tmp}/vorlin-memory-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/prefix/dosdevices" "$work/prefix/drive_c" "$work/sparse/dosdevices" \
    "$work/sparse/drive_c"
ln -s ../drive_c "$work/prefix/dosdevices/c:"
ln -s ../drive_c "$work/sparse/dosdevices/c:"
"$probe" tree "$work/prefix/drive_c" "$tree_files" >/dev/null
truncate -s 5G "$work/sparse/drive_c/big.dll"

# Runs the probe and prints one table row: what, the probe's own line, peak RSS in MB.
measure() {
    what=$1
    shift
    /usr/bin/time -f "%M" -o "$work/peak" "$probe" "$@" >"$work/out"
    peak_kb=$(tail -n 1 "$work/peak")
    printf '| %s | %s | %s |\n' "$what" "$(cat "$work/out")" \
        "$(awk -v kb="$peak_kb" 'BEGIN { printf "%.1f", kb / 1024 }')"
}

echo "| What | Result | Peak RSS (MB) |"
echo "|---|---|---|"
measure "Process alone" baseline
measure "Scan list of $paths paths" paths "$paths"
measure "Walk of a drive of $tree_files files" walk "$work/prefix"
measure "Search of a sparse 5 GB file" search "$work/sparse" 'c:\big.dll'
