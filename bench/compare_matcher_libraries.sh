#!/bin/bash
# Hyperscan and Vectorscan side by side: builds the matcher benchmark against each and runs the
# two in turn, in one run, at 10, 1,000 and 10,000 signatures in both modes, plus the compile.
#
# The Debian packages of the two conflict, so the one that is not installed is unpacked from its
# .deb (apt-get download, no installation) into a private folder and built against through a
# pkg-config file of its own. Nothing of it is installed or left outside the work folder.
#
# Usage: bench/compare_matcher_libraries.sh [work folder]   (default: build-libraries)
# Extra Google Benchmark flags go in BENCH_FLAGS.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-"$source_dir/build-libraries"}
mkdir -p "$work"
work=$(cd "$work" && pwd)
multiarch=$(gcc -print-multiarch)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
if installed libhyperscan-dev; then
    other=vectorscan
    other_packages=(libvectorscan-dev libvectorscan5)
elif installed libvectorscan-dev; then
    other=hyperscan
    other_packages=(libhyperscan-dev libhyperscan5)
else
    echo "neither libhyperscan-dev nor libvectorscan-dev is installed (make deps)" >&2
    exit 1
fi

# The other library, unpacked.
unpacked=$work/$other-root
if [[ ! -e $unpacked/usr/include/hs/hs.h ]]; then
    mkdir -p "$work/debs" "$unpacked"
    (cd "$work/debs" && apt-get download "${other_packages[@]}")
    for deb in "$work"/debs/*.deb; do
        dpkg-deb -x "$deb" "$unpacked"
    done
fi
mkdir -p "$work/pkgconfig"
sed -e "s|^prefix=.*|prefix=$unpacked/usr|" -e "s|^exec_prefix=.*|exec_prefix=$unpacked/usr|" \
    -e "s|^libdir=.*|libdir=$unpacked/usr/lib/$multiarch|" \
    -e "s|^includedir=.*|includedir=$unpacked/usr/include|" \
    "$unpacked/usr/lib/$multiarch/pkgconfig/libhs.pc" >"$work/pkgconfig/libhs.pc"

build() {  # build folder, extra environment
    env "${@:2}" cmake -S "$source_dir" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DVORLIN_BUILD_TESTS=OFF >/dev/null
    cmake --build "$1" --target vorlin_matcher_bench >/dev/null
}
build "$work/installed"
build "$work/$other" PKG_CONFIG_PATH="$work/pkgconfig"

filter='BM_Compiled?/signatures:(10|1000|10000)(/|$)'
run() {  # name, build folder, library folder
    echo "=== $1"
    LD_LIBRARY_PATH=${3:-} "$2/bench/vorlin_matcher_bench" --benchmark_filter="$filter" \
        --benchmark_min_time=0.5 ${BENCH_FLAGS:-} 2>&1 | grep -E '^(BM_|matcher library)'
}
installed_name=$([[ $other == vectorscan ]] && echo hyperscan || echo vectorscan)
# Twice each, alternating, so that a change in the machine's load shows as a disagreement.
for round in 1 2; do
    run "$installed_name (installed), round $round" "$work/installed"
    run "$other (unpacked), round $round" "$work/$other" "$unpacked/usr/lib/$multiarch"
done
