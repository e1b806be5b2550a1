#!/bin/bash
# fileprobe against grep, ripgrep and YARA on the same corpus and the same signatures.
#
# Usage: bench/fileprobe_compare.sh [CORPUS_FOLDER]
#   CORPUS_FOLDER  default /usr/lib/x86_64-linux-gnu; its regular files (links left out) are
#                  taken in path order up to CORPUS_CAP_BYTES and hard-linked (or copied) into
#                  a temporary folder, so that every tool walks the same plain tree.
# Environment:
#   FILEPROBE         the fileprobe executable (default: build/dist/fileprobe beside bench/)
#   COUNTS            signature counts (default "10 100 1000 10000")
#   REPEATS           timed runs per tool and count (default 3; 1 at 10,000 signatures)
#   CORPUS_CAP_BYTES  default 1000000000
#   RUN_LIMIT         seconds after which one run is stopped and reported as "> limit"
#                     (default 90)
#
# Every run reads from the page cache: the corpus is read once before the first timing. The
# fastest of the timed runs is reported. Peak memory is /usr/bin/time's "Maximum resident set
# size", and CPU time is user plus system time of all threads (the least of the runs): on a
# shared machine it shows the work done better than the wall time. The signatures are mixed-case letters and digits drawn from a fixed generator, so they
# are the same on every machine; the first one is "free SOFTWARE foundation", which occurs in
# part of the corpus and shows that every tool finds the same files.
# A second table times each tool on one 4 KB file: the cost of starting up and preparing the
# signatures, which is what a file manager's "open with" pays.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
fileprobe=${FILEPROBE:-"$source_dir/build/dist/fileprobe"}
counts=${COUNTS:-"10 100 1000 10000"}
repeats=${REPEATS:-3}
cap=${CORPUS_CAP_BYTES:-1000000000}
corpus_source=${1:-/usr/lib/x86_64-linux-gnu}
run_limit=${RUN_LIMIT:-90}

die() { echo "fileprobe_compare: $*" >&2; exit 2; }

[ -x "$fileprobe" ] || die "no fileprobe at $fileprobe (build it, or set FILEPROBE)"
[ -x /usr/bin/time ] || die "needs /usr/bin/time (apt-get install time)"
[ -d "$corpus_source" ] || die "no folder $corpus_source"
have_rg=1; command -v rg >/dev/null || { have_rg=0; echo "ripgrep missing: apt-get install ripgrep (skipped)" >&2; }
have_yara=1; command -v yara >/dev/null || { have_yara=0; echo "yara missing: apt-get install yara (skipped)" >&2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/fileprobe_compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
corpus="$work/corpus"

# --- corpus: regular files only, in path order, up to the cap --------------------------------
echo "Preparing the corpus from $corpus_source ..." >&2
(cd "$corpus_source" && find . -type f -printf '%s\t%P\n') | LC_ALL=C sort -t $'\t' -k2 \
    > "$work/all-files.txt"
awk -F '\t' -v cap="$cap" '{ if (total + $1 > cap) exit; total += $1; print $2 }' \
    "$work/all-files.txt" > "$work/files.txt"
mkdir -p "$corpus"
(cd "$corpus_source" &&
    { xargs -d '\n' cp --parents --link -t "$corpus" < "$work/files.txt" 2>/dev/null ||
      xargs -d '\n' cp --parents -f -t "$corpus" < "$work/files.txt"; })
file_count=$(find "$corpus" -type f | wc -l)
corpus_bytes=$(find "$corpus" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
echo "Corpus: $file_count files, $corpus_bytes bytes" >&2
find "$corpus" -type f -print0 | xargs -0 cat > /dev/null  # into the page cache
small="$work/small/one.bin"
mkdir -p "$work/small"
head -c 4096 "$corpus/$(head -n 1 "$work/files.txt")" > "$small"

# --- signatures --------------------------------------------------------------------------------
# make_signatures N: N lines; the minimal-standard generator (exact in awk's doubles) picks
# lengths of 10 to 20 and characters from letters of both cases and digits.
make_signatures() {
    awk -v n="$1" 'BEGIN {
        alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
        state = 20260101
        print "free SOFTWARE foundation"
        for (i = 1; i < n; i++) {
            state = (state * 16807) % 2147483647
            length_ = 10 + state % 11
            s = ""
            for (k = 0; k < length_; k++) {
                state = (state * 16807) % 2147483647
                s = s substr(alphabet, 1 + int(state / 1024) % 62, 1)
            }
            print s
        }
    }'
}

# yara_rules FILE MODIFIERS: one rule per signature.
yara_rules() {
    awk -v modifiers="$2" '{ printf "rule s%d { strings: $a = \"%s\" %s condition: $a }\n", NR, $0, modifiers }' "$1"
}

# --- timing -------------------------------------------------------------------------------------
# measure NAME COMMAND...: runs the command $runs times; sets best_wall, best_rss_kb, found and
# done_runs, or stopped when a run passed the limit. found counts the distinct files the tool
# named (its output parsed by found_files).
measure() {
    local name=$1; shift
    best_wall=""; best_cpu=""; best_rss_kb=0; found=0; stopped=0; done_runs=0
    local i start end wall rss cpu status
    for ((i = 0; i < runs; i++)); do
        start=$(date +%s.%N)
        status=0
        timeout "$run_limit" /usr/bin/time -f '%M %U %S' -o "$work/rss" "$@" \
            > "$work/out" 2> "$work/err" || status=$?
        end=$(date +%s.%N)
        done_runs=$((done_runs + 1))
        if [ "$status" = 124 ]; then
            stopped=1
            best_wall=$run_limit
            return
        fi
        # grep, ripgrep and fileprobe say 1 for "found"; anything else above it is a failure.
        if [ "$status" -gt 1 ] && ! { [ "$name" = yara ] || [ "$name" = yara-wide ]; } ; then
            echo "$name failed with status $status:" >&2; tail -3 "$work/err" >&2
        fi
        wall=$(echo "$end - $start" | bc -l)
        read -r rss cpu < <(tail -n 1 "$work/rss" | awk '{ print $1, $2 + $3 }')
        if [ -z "$best_wall" ] || [ "$(echo "$wall < $best_wall" | bc -l)" = 1 ]; then
            best_wall=$wall
        fi
        if [ -z "$best_cpu" ] || [ "$(echo "$cpu < $best_cpu" | bc -l)" = 1 ]; then
            best_cpu=$cpu
        fi
        [ "$rss" -gt "$best_rss_kb" ] && best_rss_kb=$rss
    done
    found=$(found_files "$name" < "$work/out" | LC_ALL=C sort -u | wc -l)
}

found_files() {
    case $1 in
        fileprobe*) sed -n 's/: Found .*//p' ;;
        yara*) cut -d ' ' -f 2- ;;
        *) cat ;;
    esac
}

printf '| Signatures | Tool | Runs | Wall (s) | MB/s | Time ÷ fileprobe | CPU (s) | Peak RSS (MB) | Files found |\n'
printf '|---:|---|---:|---:|---:|---:|---:|---:|---:|\n'
row() {  # row COUNT NAME REFERENCE_WALL
    local mbps ratio
    mbps=$(echo "$corpus_bytes / $best_wall / 1000000" | bc -l)
    ratio=$(echo "$best_wall / $3" | bc -l)
    if [ "$stopped" = 1 ]; then
        printf '| %s | %s | %d | > %d | < %.0f | > %.0f | – | – | stopped |\n' "$1" "$2" "$done_runs" \
            "$run_limit" "$mbps" "$ratio"
        return
    fi
    printf '| %s | %s | %d | %.2f | %.0f | %.2f | %.2f | %.1f | %d |\n' "$1" "$2" "$done_runs" \
        "$best_wall" "$mbps" "$ratio" "$best_cpu" "$(echo "$best_rss_kb / 1024" | bc -l)" "$found"
}

latency_rows=""
latency() {  # latency COUNT NAME COMMAND...: one row of the small-file table
    local count=$1 name=$2; shift 2
    measure "$name" "$@"
    if [ "$stopped" = 1 ]; then
        latency_rows+="| $count | $name | > $run_limit | – | – |"$'\n'
    else
        latency_rows+=$(printf '| %s | %s | %.2f | %.2f | %.1f |' "$count" "$name" "$best_wall" \
            "$best_cpu" "$(echo "$best_rss_kb / 1024" | bc -l)")$'\n'
    fi
}

for count in $counts; do
    runs=$repeats
    [ "$count" -ge 10000 ] && runs=1
    make_signatures "$count" > "$work/signatures.txt"
    { printf '01-01-2026\r\n'; sed 's/$/\r/' "$work/signatures.txt"; } > "$work/Vorlin.dat"
    yara_rules "$work/signatures.txt" "nocase" > "$work/rules.yar"
    yara_rules "$work/signatures.txt" "nocase ascii wide" > "$work/rules-wide.yar"

    measure fileprobe "$fileprobe" --database "$work/Vorlin.dat" "$corpus"
    plain_wall=$best_wall
    row "$count" fileprobe "$plain_wall"
    measure grep env LC_ALL=C grep -r -F -i -l -f "$work/signatures.txt" "$corpus"
    row "$count" "grep -r -F -i -l" "$plain_wall"
    if [ "$have_rg" = 1 ]; then
        # -uuu: no ignore files, hidden files too, and binary files searched to their end.
        measure rg rg -uuu -F -i -l -f "$work/signatures.txt" "$corpus"
        row "$count" "rg -uuu -F -i -l" "$plain_wall"
    fi
    if [ "$have_yara" = 1 ]; then
        measure yara yara -r "$work/rules.yar" "$corpus"
        row "$count" "yara -r (nocase)" "$plain_wall"
    fi
    measure fileprobe-super "$fileprobe" --super --database "$work/Vorlin.dat" "$corpus"
    super_wall=$best_wall
    row "$count" "fileprobe --super" "$super_wall"
    if [ "$have_yara" = 1 ]; then
        measure yara-wide yara -r "$work/rules-wide.yar" "$corpus"
        row "$count" "yara -r (nocase ascii wide)" "$super_wall"
    fi

    latency "$count" fileprobe "$fileprobe" --database "$work/Vorlin.dat" "$small"
    latency "$count" grep env LC_ALL=C grep -F -i -l -f "$work/signatures.txt" "$small"
    if [ "$have_rg" = 1 ]; then
        latency "$count" rg rg -uuu -F -i -l -f "$work/signatures.txt" "$small"
    fi
    if [ "$have_yara" = 1 ]; then
        latency "$count" yara yara "$work/rules.yar" "$small"
    fi
done
printf '\nOne 4 KB file:\n\n| Signatures | Tool | Wall (s) | CPU (s) | Peak RSS (MB) |\n|---:|---|---:|---:|---:|\n'
printf '%s' "$latency_rows"
echo >&2
echo "Corpus: $file_count files, $corpus_bytes bytes from $corpus_source; $(nproc) cores;" \
     "$(date -u +%Y-%m-%d)" >&2
