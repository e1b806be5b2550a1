#!/bin/bash
# The main window's search against fileprobe on the same small files: (a) every file holds a
# signature, (b) the same files with none, (c) fileprobe -j 1 over (a). The window runs headless
# on Qt's offscreen platform (vorlin_window_search_bench). Not a test: it prints times.
#
# Usage: bench/window_search.sh [BUILD_FOLDER]
#        CORPUS=FOLDER DATABASE=FILE bench/window_search.sh [BUILD_FOLDER]
# The second form searches FOLDER (e.g. the corpus of bench/make_corpus.sh) with the signatures
# of DATABASE instead, in the window and in fileprobe, and also prints the window's search alone
# (without the program's start-up and the signatures' compile, which fileprobe's time includes).
# Environment:
#   FILE_COUNTS  how many files (default "5000 10000 20000": the growth with the findings)
#   SIGNATURES   signatures in the database (default 100; file i holds signature i mod this)
#   REPEATS      timed runs of each (default 3; the fastest is printed)
#   SUPER        1: Super-Detective in both programs (default 0)
#   PAIRS        N: instead, the window with findings and without, alternated N times after a
#                warm-up pair; prints medians (min to max) of wall time, CPU time (user + system)
#                and the search's own time, and of the pair-by-pair ratios
#
# Each file is 600 bytes of text; in (a) a signature stands in its middle, in (b) the same place
# holds blanks. Everything is read once before the first timing, so the page cache holds it.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$source_dir/build"}
bench="$build/bench/vorlin_window_search_bench"
fileprobe="$build/dist/fileprobe"
counts=${FILE_COUNTS:-"5000 10000 20000"}
signature_count=${SIGNATURES:-100}
repeats=${REPEATS:-3}
super=${SUPER:-0}

die() { echo "window_search: $*" >&2; exit 2; }
[ -x "$bench" ] || die "no $bench (cmake --build $build --target vorlin_window_search_bench)"
[ -x "$fileprobe" ] || die "no $fileprobe (cmake --build $build --target fileprobe)"

work=$(mktemp -d "${TMPDIR:-/tmp}/window_search.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Signatures: "SpyMark" and a fixed number, so that none is part of another or of the filler.
{
    printf 'bench database\r\n'
    for ((s = 0; s < signature_count; s++)); do printf 'SpyMark%05dQ\r\n' "$s"; done
} > "$work/Vorlin.dat"

make_files() {  # folder count with_signatures
    python3 - "$1" "$2" "$3" "$signature_count" <<'EOF'
import os, sys
folder, count, hits, signatures = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1", int(sys.argv[4])
filler = b"the quick brown fox jumps over the lazy dog. " * 7
for i in range(count):
    sub = os.path.join(folder, "d%03d" % (i // 500))
    os.makedirs(sub, exist_ok=True)
    mark = (b"SpyMark%05dQ" % (i % signatures)) if hits else b" " * 13
    with open(os.path.join(sub, "f%05d.exe" % i), "wb") as f:
        f.write(filler[:290] + mark + filler[:297])
EOF
}

fastest() {  # command... ; prints the fastest wall time of $repeats runs in seconds
    local best=""
    for ((r = 0; r < repeats; r++)); do
        local start end took
        start=$(date +%s.%N)
        "$@" > "$work/last.out" 2>&1 || true
        end=$(date +%s.%N)
        best=$(awk -v s="$start" -v e="$end" -v b="$best" \
            'BEGIN { t = e - s; if (b == "" || t < b) b = t; printf "%.3f", b }')
    done
    echo "$best"
}

mode_flag=()
[ "$super" = 1 ] && mode_flag=(--super)
jobs_flag=()
"$fileprobe" --help 2>&1 | grep -q -- '--jobs' && jobs_flag=(-j 1)

if [ -n "${CORPUS:-}" ]; then
    [ -f "${DATABASE:-}" ] || die "CORPUS needs DATABASE, a signature file in Vorlin.dat's form"
    find "$CORPUS" -type f -exec cat {} + > /dev/null
    window=$(fastest "$bench" "$DATABASE" "$CORPUS" "${mode_flag[@]}")
    search=$(awk '{ for (i = 1; i < NF; i++) if ($i == "search") print $(i + 1) }' "$work/last.out")
    grep '^files' "$work/last.out" >&2
    probe=$(fastest "$fileprobe" --no-cache -q "${jobs_flag[@]}" "${mode_flag[@]}" \
        --database "$DATABASE" "$CORPUS")
    awk -v w="$window" -v s="$search" -v p="$probe" 'BEGIN {
        printf "window %s s (its last search alone %s s), fileprobe %s s\n", w, s, p
        printf "window/fileprobe %.2f, search alone/fileprobe %.2f\n", w / p, s / p }'
    exit 0
fi

timed() {  # label command...; appends "label wall cpu search" to $work/pairs
    local times search
    times=$( { TIMEFORMAT='%R %U %S'; time "${@:2}" > "$work/last.out" 2>&1; } 2>&1 ) || true
    search=$(awk '{ for (i = 1; i < NF; i++) if ($i == "search") print $(i + 1) }' "$work/last.out")
    echo "$1 $times ${search:-0}" | awk '{ printf "%s %s %.3f %s\n", $1, $2, $3 + $4, $5 }' \
        >> "$work/pairs"
}

if [ -n "${PAIRS:-}" ]; then
    for count in $counts; do
        make_files "$work/hits-$count" "$count" 1
        make_files "$work/none-$count" "$count" 0
        find "$work/hits-$count" "$work/none-$count" -type f -exec cat {} + > /dev/null
        : > "$work/pairs"
        for ((r = 0; r <= PAIRS; r++)); do
            timed hits "$bench" "$work/Vorlin.dat" "$work/hits-$count" "${mode_flag[@]}"
            timed none "$bench" "$work/Vorlin.dat" "$work/none-$count" "${mode_flag[@]}"
        done
        echo "$count files, $PAIRS pairs, load average $(cut -d' ' -f1-3 /proc/loadavg):"
        sed 1,2d "$work/pairs" | awk '
            function sorted(a, n,   i, j, t) { for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t } }
            function median(a, n) { sorted(a, n); return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
            function show(name, a, n,   lo, hi) { sorted(a, n); lo = a[1]; hi = a[n]; printf "  %-22s %.3f (%.3f to %.3f)\n", name, median(a, n), lo, hi }
            $1 == "hits" { n++; hw[n] = $2; hc[n] = $3; hs[n] = $4 }
            $1 == "none" { m++; nw[m] = $2; nc[m] = $3; ns[m] = $4; rw[m] = hw[m] / $2; rc[m] = hc[m] / $3; rs[m] = hs[m] / $4 }
            END {
                show("findings, wall s", hw, n); show("findings, CPU s", hc, n); show("findings, search s", hs, n)
                show("none, wall s", nw, m); show("none, CPU s", nc, m); show("none, search s", ns, m)
                show("findings/none, wall", rw, m); show("findings/none, CPU", rc, m); show("findings/none, search", rs, m)
            }'
        rm -rf "$work/hits-$count" "$work/none-$count"
    done
    exit 0
fi

printf '%-7s %12s %12s %12s %10s %10s\n' files window-hits window-none fileprobe hits/none \
    win/probe
for count in $counts; do
    make_files "$work/hits-$count" "$count" 1
    make_files "$work/none-$count" "$count" 0
    find "$work/hits-$count" "$work/none-$count" -type f -exec cat {} + > /dev/null
    hits=$(fastest "$bench" "$work/Vorlin.dat" "$work/hits-$count" "${mode_flag[@]}")
    grep -q "list3 $count " "$work/last.out" || die "expected $count findings: $(cat "$work/last.out")"
    none=$(fastest "$bench" "$work/Vorlin.dat" "$work/none-$count" "${mode_flag[@]}")
    probe=$(fastest "$fileprobe" --no-cache "${jobs_flag[@]}" "${mode_flag[@]}" \
        --database "$work/Vorlin.dat" "$work/hits-$count")
    awk -v c="$count" -v h="$hits" -v n="$none" -v p="$probe" \
        'BEGIN { printf "%-7s %12s %12s %12s %10.2f %10.2f\n", c, h, n, p, h / n, h / p }' 
    rm -rf "$work/hits-$count" "$work/none-$count"
done
