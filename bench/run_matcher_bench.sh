#!/bin/sh
# Builds the benchmarks in Release mode in their own build folder and runs them.
# Usage: bench/run_matcher_bench.sh [build folder]   (default: build-bench beside bench/)
# Extra Google Benchmark flags can be passed in BENCH_FLAGS, e.g.
#   BENCH_FLAGS="--benchmark_filter=Compiled --benchmark_repetitions=5" bench/run_matcher_bench.sh
set -eu
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-"$source_dir/build-bench"}

cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVORLIN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build_dir" --target vorlin_matcher_bench vorlin_search_run_bench

# The search run needs about 540 MB free under the temporary directory (TMPDIR).
"$build_dir/bench/vorlin_matcher_bench" ${BENCH_FLAGS:-}
"$build_dir/bench/vorlin_search_run_bench" ${BENCH_FLAGS:-}
