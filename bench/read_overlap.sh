#!/bin/bash
# Reading beside matching, measured: the ways of vorlin_read_overlap_probe (the search's read
# loop in turn, with the engine's reading thread, and with io_uring three ways) timed side by
# side on one folder, every way against the reading thread, whole process, page cache warm.
#
# Usage: bench/read_overlap.sh DATABASE FOLDER [WAY...]
#   DATABASE  a signature list (e.g. signatures/Vorlin-real-1000.dat of make_corpus.sh)
#   FOLDER    the files to read (e.g. its corpus/ or corpus-100m/)
#   WAY       the ways to compare with "thread" (default: in-turn uring uring-async uring-sqpoll)
# Environment:
#   PROBE     the probe (default: build/bench/vorlin_read_overlap_probe beside bench/; it is
#             built where liburing's headers are installed, Debian package liburing-dev)
#   PAIRS     runs of each way, alternated with the reading thread's (default 7)
# Wall and CPU (user + system) times come from /usr/bin/time (Debian package "time"); printed are
# the medians of each way and of the pair-by-pair ratios way / thread.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
probe=${PROBE:-"$source_dir/build/bench/vorlin_read_overlap_probe"}
pairs=${PAIRS:-7}

die() { echo "read_overlap: $*" >&2; exit 2; }
[ $# -ge 2 ] || die "usage: read_overlap.sh DATABASE FOLDER [WAY...]"
[ -x "$probe" ] || die "no probe at $probe (install liburing-dev and build it, or set PROBE)"
database=$1 folder=$2
shift 2
ways=("$@")
[ ${#ways[@]} -gt 0 ] || ways=(in-turn uring uring-async uring-sqpoll)
[ -x /usr/bin/time ] || die "needs /usr/bin/time (apt-get install time)"

# Every way must find what the reading thread finds: the same bytes, windows and hits.
reference=$("$probe" thread "$database" "$folder")
echo "thread: ${reference#*: }"
for way in "${ways[@]}"; do
    result=$("$probe" "$way" "$database" "$folder")
    [ "${result#*: }" = "${reference#*: }" ] || die "$way found something else: $result"
done
# One run: "wall cpu" in seconds.
timed() {
    /usr/bin/time -f "%e %U %S" -o "$work/time" "$probe" "$1" "$database" "$folder" >/dev/null
    awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$work/time"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
work=$(mktemp -d "${TMPDIR:-/tmp}/read_overlap.XXXXXX")
trap 'rm -rf "$work"' EXIT

printf "| way | wall s | cpu s | thread wall s | thread cpu s | wall / thread | cpu / thread |\n"
printf "|---|---|---|---|---|---|---|\n"
for way in "${ways[@]}"; do
    : >"$work/pairs"
    timed "$way" >/dev/null; timed thread >/dev/null  # warm-up pair
    for ((i = 0; i < pairs; i++)); do
        read -r aw ac < <(timed "$way")
        read -r bw bc < <(timed thread)
        echo "$aw $ac $bw $bc" >>"$work/pairs"
    done
    column() { awk -v c="$1" '{ print $c }' "$work/pairs" | median; }
    ratio() { awk -v a="$1" -v b="$2" '{ print $a / $b }' "$work/pairs" | median; }
    printf "| %s | %s | %s | %s | %s | %.3f | %.3f |\n" "$way" "$(column 1)" "$(column 2)" \
        "$(column 3)" "$(column 4)" "$(ratio 1 3)" "$(ratio 2 4)"
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg), $pairs pairs a row"
