#!/bin/bash
# fileprobe against YARA and ripgrep on the corpus that bench/make_corpus.sh builds.
#
# Usage: bench/compare_scanners.sh CORPUS_FOLDER [ROW_FILTER]
#   CORPUS_FOLDER  the output folder of make_corpus.sh (corpus/, corpus-100m/, small/,
#                  signatures/)
#   ROW_FILTER     an extended regular expression over the row names below; only matching rows
#                  run (default: all)
# Environment:
#   FILEPROBE  the fileprobe executable (default: build-bench/dist/fileprobe, else build/dist/)
#   COUNTS     signature counts (default "10 1000 10000")
#   PAIRS      timed pairs per row (default 5; the first pair of each row is a warm-up, not
#              counted)
#   JOBS       fileprobe job counts to compare with one job when fileprobe has -j (default
#              "2")
#   DATA       which of small, corpus-100m and corpus to search (default: all three)
#
# Each row times two whole commands, A (fileprobe) and B (its peer), from start to exit, start-up
# and preparing the signatures included, alternated A B A B so that a machine whose speed drifts
# (other work running) slows both alike. It prints the medians of the wall times and the median
# of the pair-by-pair ratio B/A: above 1, fileprobe was faster. CPU is user plus system time
# (median), which shows the work done on a machine that is shared.
#
# Commands (every file is read to its end by all of them, from the page cache):
#   fileprobe --super            yara -p 1 -r rules-N-wide.yar   (nocase ascii wide, and the
#                                                                 five generic words)
#   fileprobe --super            yara -p 1 -C -r rules-N-wide.yarc  (precompiled with yarac)
#   fileprobe                    yara -p 1 -r rules-N-plain.yar  (nocase)
#   fileprobe                    rg -j 1 -uuu -F -i -l -f ripgrep-N.txt  (not at 10,000: its
#                                                                 case-insensitive search of that
#                                                                 many literals takes minutes)
#   fileprobe -j J --super       fileprobe -j 1 --super          (when fileprobe has -j)
# over corpus/ (about 1 GB), corpus-100m/ and small/one.dll. fileprobe keeps its compiled
# signatures in a cache folder of the run's own (XDG_CACHE_HOME), filled by the warm-up, so the
# timed runs start with a warm cache; one row on the small file goes around it (--no-cache).
# yara and ripgrep use one thread, as fileprobe does without -j.
# Not part of the tests or CI: a full run takes about an hour on a 2-core machine.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: compare_scanners.sh CORPUS_FOLDER [ROW_FILTER]}
filter=${2:-.}
counts=${COUNTS:-"10 1000 10000"}
pairs=${PAIRS:-5}
jobs_list=${JOBS:-2}
fileprobe=${FILEPROBE:-}
if [ -z "$fileprobe" ]; then
    for candidate in "$source_dir/build-bench/dist/fileprobe" "$source_dir/build/dist/fileprobe"; do
        [ -x "$candidate" ] && { fileprobe=$candidate; break; }
    done
fi

die() { echo "compare_scanners: $*" >&2; exit 2; }
[ -x "$fileprobe" ] || die "no fileprobe (build it, or set FILEPROBE)"
[ -d "$out/corpus" ] && [ -d "$out/signatures" ] || die "$out is not a make_corpus.sh folder"
[ -x /usr/bin/time ] || die "needs /usr/bin/time (apt-get install time)"
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing=()
for package in yara ripgrep; do installed "$package" || missing+=("$package"); done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo
    $sudo apt-get update
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
has_jobs=0
"$fileprobe" --help 2>&1 | grep -q -- '--jobs' && has_jobs=1

work=$(mktemp -d "${TMPDIR:-/tmp}/compare_scanners.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME="$work/cache"
mkdir -p "$XDG_CACHE_HOME"
signatures="$out/signatures"

corpus_bytes() { find "$1" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }'; }
declare -A bytes_of
for name in corpus corpus-100m small; do
    bytes_of[$name]=$(corpus_bytes "$out/$name")
    find "$out/$name" -type f -print0 | xargs -0 cat > /dev/null  # into the page cache
done

# time_once FILE COMMAND...: appends "wall cpu peak_kb status" of one whole run to FILE.
time_once() {
    local file=$1; shift
    local status=0
    /usr/bin/time -f '%e %U %S %M %x' -o "$work/time" "$@" > /dev/null 2> "$work/stderr" ||
        status=$?
    # time writes "Command exited with non-zero status N" first when the command fails.
    tail -n 1 "$work/time" | awk '{ printf "%s %.2f %s %s\n", $1, $2 + $3, $4, $5 }' >> "$file"
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-34s %-11s %9s %9s %8s %9s %9s %8s %7s\n' row data "A wall" "B wall" "B/A" \
    "A MB/s" "A cpu" "B cpu" "A peak"
# row NAME DATA -- COMMAND_A -- COMMAND_B
row() {
    local name=$1 data=$2; shift 3
    [[ "$name" =~ $filter ]] || return 0
    local a=() b=()
    while [ "$1" != -- ]; do a+=("$1"); shift; done
    shift
    b=("$@")
    : > "$work/a"; : > "$work/b"
    local i
    for ((i = 0; i <= pairs; i++)); do
        time_once "$work/a" "${a[@]}"
        time_once "$work/b" "${b[@]}"
    done
    # The first pair filled the caches; it is not counted.
    sed -i 1d "$work/a"; sed -i 1d "$work/b"
    local ratio
    ratio=$(paste -d ' ' "$work/a" "$work/b" | awk '{ print ($1 > 0 ? $5 / $1 : 0) }' | median)
    local a_wall b_wall a_cpu b_cpu a_peak
    a_wall=$(cut -d ' ' -f 1 "$work/a" | median); b_wall=$(cut -d ' ' -f 1 "$work/b" | median)
    a_cpu=$(cut -d ' ' -f 2 "$work/a" | median); b_cpu=$(cut -d ' ' -f 2 "$work/b" | median)
    a_peak=$(cut -d ' ' -f 3 "$work/a" | median)
    local statuses
    statuses=$(cat "$work/a" "$work/b" | awk '{ print $4 }' | sort -u | tr '\n' ' ')
    printf '%-34s %-11s %8.2fs %8.2fs %7.2fx %9.0f %8.2fs %8.2fs %5.0fMB   exit %s\n' \
        "$name" "$data" "$a_wall" "$b_wall" "$ratio" \
        "$(echo "${bytes_of[$data]} / 1000000 / $a_wall" | bc -l)" "$a_cpu" "$b_cpu" \
        "$(echo "$a_peak / 1024" | bc -l)" "$statuses"
}

for n in $counts; do
    database="$signatures/Vorlin-$n.dat"
    compiled="$work/rules-$n-wide.yarc"
    yarac "$signatures/rules-$n-wide.yar" "$compiled" 2> /dev/null
    one_job=()
    [ "$has_jobs" = 1 ] && one_job=(-j 1)
    probe=("$fileprobe" "${one_job[@]}" --quiet --database "$database")
    for data in ${DATA:-small corpus-100m corpus}; do
        target="$out/$data"
        [ "$data" = small ] && target="$out/small/one.dll"
        row "super-vs-yara-$n" "$data" -- "${probe[@]}" --super "$target" -- \
            yara -p 1 -r "$signatures/rules-$n-wide.yar" "$target"
        row "super-vs-yara-C-$n" "$data" -- "${probe[@]}" --super "$target" -- \
            yara -p 1 -C -r "$compiled" "$target"
        row "plain-vs-yara-$n" "$data" -- "${probe[@]}" "$target" -- \
            yara -p 1 -r "$signatures/rules-$n-plain.yar" "$target"
        if [ "$n" -lt 10000 ]; then
            row "plain-vs-rg-$n" "$data" -- "${probe[@]}" "$target" -- \
                rg -j 1 -uuu -F -i -l -f "$signatures/ripgrep-$n.txt" "$target"
        fi
        if [ "$data" = small ]; then
            row "super-nocache-vs-yara-C-$n" "$data" -- "${probe[@]}" --no-cache --super \
                "$target" -- yara -p 1 -C -r "$compiled" "$target"
        elif [ "$has_jobs" = 1 ]; then
            for j in $jobs_list; do
                row "super-j$j-vs-j1-$n" "$data" -- "$fileprobe" -j "$j" --quiet \
                    --database "$database" --super "$target" -- "${probe[@]}" --super "$target"
            done
        fi
    done
done
echo "B/A above 1: fileprobe (A) was faster. Medians of $pairs pairs; data on the page cache."
