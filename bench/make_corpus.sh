#!/bin/bash
# Builds the benchmark corpus and signature sets in a folder, the same on every machine with the
# same Debian packages.
#
# Usage: bench/make_corpus.sh OUTPUT_FOLDER
#
# OUTPUT_FOLDER/
#   corpus/        about 1 GB: every Windows executable and library ("MZ" header) that Debian's
#                  libwine and gcc-mingw-w64-x86-64 ship (pe/, by their installed paths), then
#                  synthetic files (synthetic/) up to CORPUS_BYTES
#   corpus-100m/   about 100 MB: every tenth file of corpus/ in path order, hard-linked
#   small/one.dll  one small Windows library (a copy), for start-up timings
#   signatures/    for N in 10, 1000, 10000:
#                    signatures-N.txt     the signatures, one per line
#                    Vorlin-N.dat         the same as a signature database (a date line, CR LF)
#                    rules-N-wide.yar     one YARA rule per signature, `nocase ascii wide`, and
#                                         the five generic words `nocase ascii` (what the
#                                         Super-Detective mode searches)
#                    rules-N-plain.yar    one rule per signature, `nocase` (the plain mode)
#                    ripgrep-N.txt        the signatures as a fixed-string pattern file (-F -i -f)
#                  and the same five files for the real-use set of 1,000 ("real-1000" for N),
#                  made by make_real_signatures.py beside this script (which also runs alone on
#                  a corpus that exists)
#   MANIFEST       package versions, file counts and bytes, and a SHA-256 of every file
#
# The signature sets are prefixes of one list of 10,000: random mixed-case texts of 6 to 24
# letters, digits and blanks (which occur nowhere by chance), and at every hundredth place (from
# the fourth) a Windows API name that occurs in the corpus. The first ten random signatures are
# planted in a tenth of the synthetic files, as 8-bit text and as UTF-16LE text, inside one read
# window, so every set has hits in both forms.
#
# Environment: CORPUS_BYTES (default 1030000000), SUBSET_BYTES (default 100000000).
# The packages are installed with apt-get when missing (sudo when not root). Needs python3.
set -euo pipefail

out=${1:?usage: make_corpus.sh OUTPUT_FOLDER}
corpus_bytes=${CORPUS_BYTES:-1030000000}
subset_bytes=${SUBSET_BYTES:-100000000}
packages=(libwine gcc-mingw-w64-x86-64)

die() { echo "make_corpus: $*" >&2; exit 2; }
command -v python3 >/dev/null || die "needs python3 (apt-get install python3)"

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing=()
for package in "${packages[@]}"; do installed "$package" || missing+=("$package"); done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo
    echo "Installing ${missing[*]} ..." >&2
    $sudo apt-get update
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The packages' files, with those of the packages they pull in that carry the Windows binaries
# (the metapackage gcc-mingw-w64-x86-64 holds none itself).
owners=()
for package in "${packages[@]}"; do
    owners+=("$package")
    while read -r dependency; do
        case "$dependency" in *mingw*) owners+=("$dependency") ;; esac
    done < <(apt-cache depends --installed --recurse --no-recommends --no-suggests \
        --no-conflicts --no-breaks --no-replaces --no-enhances "$package" 2>/dev/null |
        sed -n 's/^ *Depends: //p' | tr -d '<>' | sort -u)
done
mapfile -t owners < <(printf '%s\n' "${owners[@]}" | sort -u)

mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -rf "$out/corpus" "$out/corpus-100m" "$out/small" "$out/signatures"
mkdir -p "$out/corpus/pe" "$out/corpus/synthetic" "$out/corpus-100m" "$out/small" \
    "$out/signatures"

{
    echo "# Vorlin benchmark corpus"
    echo "corpus_bytes_wanted $corpus_bytes"
    for package in "${owners[@]}"; do
        installed "$package" && dpkg-query -W -f='package ${Package} ${Version}\n' "$package"
    done
} > "$out/MANIFEST"

for package in "${owners[@]}"; do
    installed "$package" && dpkg -L "$package"
done | LC_ALL=C sort -u > "$out/package-files.txt"

python3 - "$out" "$corpus_bytes" "$subset_bytes" <<'PYTHON'
import hashlib, os, random, re, shutil, sys

out, corpus_bytes, subset_bytes = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
corpus = os.path.join(out, "corpus")
WINDOW = 32767

# --- the Windows binaries -------------------------------------------------------------------
pe_files = []
with open(os.path.join(out, "package-files.txt")) as listing:
    for path in (line.rstrip("\n") for line in listing):
        if not path or os.path.islink(path) or not os.path.isfile(path):
            continue
        with open(path, "rb") as f:
            if f.read(2) != b"MZ":
                continue
        pe_files.append(path)
os.remove(os.path.join(out, "package-files.txt"))
if not pe_files:
    sys.exit("make_corpus: the packages hold no Windows binaries")

total = 0
copied = []
for path in pe_files:
    target = os.path.join(corpus, "pe", path.lstrip("/"))
    os.makedirs(os.path.dirname(target), exist_ok=True)
    shutil.copyfile(path, target)
    total += os.path.getsize(target)
    copied.append(target)

# --- API names that occur in them -----------------------------------------------------------
# Import and export names: a capital, then letters, at least two capitals, 10 to 32 long. Taken
# from the system libraries first, in path order, so the choice does not depend on the others.
name_pattern = re.compile(rb"(?<![A-Za-z0-9_])[A-Z][a-z]+[A-Z][A-Za-z]{6,29}(?![A-Za-z0-9_])")
api_names = []
seen = set()
for target in sorted(copied, key=lambda p: (0 if "/wine/x86_64-windows/" in p else 1, p)):
    with open(target, "rb") as f:
        data = f.read()
    for match in name_pattern.finditer(data):
        name = match.group().decode()
        if name.lower() not in seen:
            seen.add(name.lower())
            api_names.append(name)
    if len(api_names) >= 5000:
        break

# --- signatures -----------------------------------------------------------------------------
rng = random.Random(20261214)
alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
picked_names = rng.sample(api_names, 100) if len(api_names) >= 100 else api_names
master = []
used = set()
for i in range(10000):
    if i % 100 == 3 and picked_names:
        text = picked_names[(i // 100) % len(picked_names)]
    else:
        while True:
            length = rng.randint(6, 24)
            chars = [rng.choice(alphabet) for _ in range(length)]
            # Some blanks inside, never at either end.
            for _ in range(rng.randint(0, length // 8)):
                chars[rng.randint(1, length - 2)] = " "
            text = "".join(chars)
            if text.lower() not in used:
                break
    used.add(text.lower())
    master.append(text)

generic_words = ["Guardian", "Watch", "Guarddog", "Watchdog", "SpyAgent"]
signatures = os.path.join(out, "signatures")
for n in (10, 1000, 10000):
    chosen = master[:n]
    with open(os.path.join(signatures, f"signatures-{n}.txt"), "w") as f:
        f.write("".join(s + "\n" for s in chosen))
    with open(os.path.join(signatures, f"Vorlin-{n}.dat"), "wb") as f:
        f.write(b"2026-12-14\r\n" + b"".join(s.encode() + b"\r\n" for s in chosen))
    with open(os.path.join(signatures, f"ripgrep-{n}.txt"), "w") as f:
        f.write("".join(s + "\n" for s in chosen))
    for kind, modifiers in (("wide", "nocase ascii wide"), ("plain", "nocase")):
        with open(os.path.join(signatures, f"rules-{n}-{kind}.yar"), "w") as f:
            for i, s in enumerate(chosen):
                f.write(f'rule s{i} {{ strings: $a = "{s}" {modifiers} condition: $a }}\n')
            if kind == "wide":
                for k, word in enumerate(generic_words):
                    f.write(f'rule g{k} {{ strings: $a = "{word}" nocase ascii condition: $a }}\n')

planted = [s for s in master[:10] if s not in picked_names]

# --- synthetic files ------------------------------------------------------------------------
# Made of 4 KB blocks like those of Windows binaries: code-like random bytes, zero runs, 8-bit
# strings and UTF-16LE text (resources), drawn from the API names and random words.
words = api_names[:2000] + ["".join(rng.choice(alphabet[:26]) for _ in range(rng.randint(3, 9)))
                            for _ in range(2000)]
ascii_pool = " ".join(rng.choice(words) for _ in range(200000)).encode()
utf16_pool = ascii_pool.decode().encode("utf-16-le")
BLOCK = 4096

def block(r):
    kind = r.random()
    if kind < 0.45:
        return r.randbytes(BLOCK)
    if kind < 0.60:
        return bytes(BLOCK)
    pool = ascii_pool if kind < 0.78 else utf16_pool
    start = r.randrange(0, len(pool) - BLOCK) & ~1
    return pool[start:start + BLOCK]

index = 0
while total < corpus_bytes:
    r = random.Random(1000003 * (index + 1))
    size = min(r.randint(64 * 1024, 2 * 1024 * 1024), corpus_bytes - total)
    data = bytearray(b"".join(block(r) for _ in range((size + BLOCK - 1) // BLOCK))[:size])
    if index % 10 == 0 and planted and size > 3 * 4096:
        s = planted[(index // 10) % len(planted)].encode()
        for form, offset in ((s, 1000), (s.decode().encode("utf-16-le"), size // 2)):
            if offset % WINDOW > WINDOW - 200:
                offset -= 400  # whole within one read window
            data[offset:offset + len(form)] = form
    name = os.path.join(corpus, "synthetic", f"{index // 100:02d}", f"file{index:04d}.bin")
    os.makedirs(os.path.dirname(name), exist_ok=True)
    with open(name, "wb") as f:
        f.write(data)
    total += size
    index += 1

# --- the subset and the small file ----------------------------------------------------------
every = []
for root, _, files in os.walk(corpus):
    every.extend(os.path.join(root, f) for f in files)
every.sort()
subset_total = 0
for i, path in enumerate(every):
    if i % 10 != 0:
        continue
    size = os.path.getsize(path)
    if subset_total + size > subset_bytes:
        continue
    target = os.path.join(out, "corpus-100m", os.path.relpath(path, corpus))
    os.makedirs(os.path.dirname(target), exist_ok=True)
    os.link(path, target)
    subset_total += size
small = min((p for p in every
             if "/pe/" in p and p.endswith(".dll") and 16384 <= os.path.getsize(p) <= 65536),
            key=lambda p: (os.path.getsize(p), p))
shutil.copyfile(small, os.path.join(out, "small", "one.dll"))

with open(os.path.join(out, "MANIFEST"), "a") as manifest:
    pe_bytes = sum(os.path.getsize(p) for p in copied)
    manifest.write(f"pe_files {len(copied)} {pe_bytes}\n")
    manifest.write(f"synthetic_files {index} {total - pe_bytes}\n")
    manifest.write(f"corpus_files {len(every)} {total}\n")
    subset_files = sum(len(f) for _, _, f in os.walk(os.path.join(out, "corpus-100m")))
    manifest.write(f"subset_files {subset_files} {subset_total}\n")
    manifest.write(f"small_file {os.path.relpath(small, corpus)} {os.path.getsize(small)}\n")
    manifest.write(f"api_names_found {len(api_names)}\n")
    manifest.write("planted " + " | ".join(planted) + "\n")
    digest = hashlib.sha256()
    for path in every:
        digest.update(os.path.relpath(path, corpus).encode() + b"\0")
        with open(path, "rb") as f:
            while chunk := f.read(1 << 20):
                digest.update(chunk)
    for name in sorted(os.listdir(signatures)):
        with open(os.path.join(signatures, name), "rb") as f:
            digest.update(name.encode() + b"\0" + f.read())
    manifest.write(f"sha256 {digest.hexdigest()}\n")
PYTHON

# The real-use set: texts that occur in the corpus and product names (see the script).
python3 "$(dirname "$0")/make_real_signatures.py" "$out"

cat "$out/MANIFEST"
