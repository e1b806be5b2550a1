#!/bin/bash
# Start-up with a large signature database: when the main window appears (the splash holds it
# for 15 s; it must not come later), and what reading the database and making the matcher cost,
# with an empty and with a warm compiled-database cache. Headless (Qt's offscreen platform).
#
# Usage: bench/window_startup.sh [BUILD_FOLDER]
# Environment:
#   SIGNATURES  signatures in Vorlin.dat (default 32767, the most the signature list holds)
#   REPEATS     warm start-ups (default 3)
#
# The program folder is a copy of BUILD_FOLDER/dist with a generated Vorlin.dat; drive C is a
# small Wine prefix made here; cache, runtime and home folders are temporary.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$source_dir/build"}
bench="$build/bench/vorlin_window_startup_bench"
signature_count=${SIGNATURES:-32767}
repeats=${REPEATS:-3}

die() { echo "window_startup: $*" >&2; exit 2; }
[ -x "$bench" ] || die "no $bench (cmake --build $build --target vorlin_window_startup_bench)"
[ -d "$build/dist" ] || die "no $build/dist (cmake --build $build --target vorlin_data)"

work=$(mktemp -d "${TMPDIR:-/tmp}/window_startup.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/program" "$work/cache" "$work/runtime" "$work/home"
chmod 700 "$work/runtime"
cp -r "$build/dist/." "$work/program/"
cp "$bench" "$work/program/"

# Signatures of 8 to 24 letters and digits from a fixed generator, so every run has the same.
python3 - "$work/program/Vorlin.dat" "$signature_count" <<'EOF'
import random, string, sys
path, count = sys.argv[1], int(sys.argv[2])
generator = random.Random(16)
alphabet = string.ascii_letters + string.digits
with open(path, "wb") as out:
    out.write(b"bench database\r\n")
    for _ in range(count):
        size = generator.randint(8, 24)
        out.write("".join(generator.choice(alphabet) for _ in range(size)).encode() + b"\r\n")
EOF

prefix="$work/prefix"
mkdir -p "$prefix/dosdevices" "$prefix/drive_c/windows/system"
ln -s ../drive_c "$prefix/dosdevices/c:"
for i in $(seq 1 200); do head -c 20000 /dev/urandom > "$prefix/drive_c/windows/system/lib$i.dll"; done
touch "$prefix/drive_c/windows/system.dat" "$prefix/drive_c/windows/user.dat"

run() {
    env HOME="$work/home" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime" \
        WINEPREFIX="$prefix" QT_QPA_PLATFORM=offscreen "$work/program/vorlin_window_startup_bench" \
        "$@" 2>/dev/null
}

echo "Signatures: $signature_count"
echo "cold cache (compiles, then stores):"
run --load-only | sed 's/^/  /'
echo "warm cache, load only:"
for ((r = 0; r < repeats; r++)); do run --load-only | sed 's/^/  /'; done
echo "warm cache, whole start-up:"
for ((r = 0; r < repeats; r++)); do run | sed 's/^/  /'; done
