#!/usr/bin/env python3
"""Writes the real-use signature set of the benchmark corpus.

Usage: bench/make_real_signatures.py OUTPUT_FOLDER   (the folder make_corpus.sh built)

A real database holds product names, and the programs it is searched against carry texts that
occur everywhere: exported function names, version-resource keys ("CompanyName"), registry paths.
Signatures that really occur make the matcher confirm and report far more often than random
texts, so this set is 1,000 signatures of which
  - 300 are the most frequent strings of 6 to 24 printable bytes (0x20 to 0x7E, neither end a
    blank) in OUTPUT_FOLDER/corpus: whole runs, as `strings` cuts them, as 8-bit text and as
    UTF-16LE text counted alike, one per text without regard to letter case (the matcher ignores
    it), ties broken by the text's bytes;
  - 700 are made-up product names from a fixed generator;
in one fixed shuffled order. Written beside the other sets in OUTPUT_FOLDER/signatures as
signatures-real-1000.txt, Vorlin-real-1000.dat, rules-real-1000-wide.yar,
rules-real-1000-plain.yar and ripgrep-real-1000.txt, and recorded in OUTPUT_FOLDER/MANIFEST
(the counts of the 300 and a SHA-256 of the five files). Deterministic: the same corpus gives the
same files. Runs by itself on a corpus that exists, or from make_corpus.sh.
"""
import collections
import hashlib
import os
import random
import re
import sys

FREQUENT = 300
NAMES = 700
GENERIC_WORDS = ["Guardian", "Watch", "Guarddog", "Watchdog", "SpyAgent"]

# Whole runs: no printable byte (or 16-bit printable character) on either side.
NARROW = re.compile(rb"(?<![\x20-\x7e])[\x21-\x7e](?:[\x20-\x7e]{4,22})[\x21-\x7e](?![\x20-\x7e])")
WIDE = re.compile(rb"(?<![\x20-\x7e]\x00)((?:[\x21-\x7e]\x00)(?:[\x20-\x7e]\x00){4,22}"
                  rb"(?:[\x21-\x7e]\x00))(?![\x20-\x7e]\x00)")


def frequent_strings(corpus):
    counts = collections.Counter()
    paths = []
    for root, _, files in os.walk(corpus):
        paths.extend(os.path.join(root, f) for f in files)
    for path in sorted(paths):
        with open(path, "rb") as f:
            data = f.read()
        counts.update(m.group() for m in NARROW.finditer(data))
        counts.update(m.group(1)[::2] for m in WIDE.finditer(data))
    chosen = []
    seen = set()
    for text, count in sorted(counts.items(), key=lambda item: (-item[1], item[0])):
        if text.lower() in seen:
            continue
        seen.add(text.lower())
        chosen.append((text.decode("ascii"), count))
        if len(chosen) == FREQUENT:
            break
    return chosen


def product_names(rng, taken):
    first = ["Key", "Spy", "Net", "Log", "Snoop", "Silent", "Stealth", "Ghost", "Shadow", "Track",
             "Watch", "Guard", "Eye", "Peek", "Secret", "Hidden", "Remote", "Power", "Smart",
             "Total", "Ultra", "Family", "Kid", "Office", "Pro", "Star", "Cyber", "Data", "Mail",
             "Chat", "Web", "Screen", "Desk", "Home", "Quick", "Easy", "Super", "Inter", "Agent"]
    second = ["Logger", "Catcher", "Monitor", "Recorder", "Spy", "Keeper", "Tracker", "Viewer",
              "Capture", "Watcher", "Sentry", "Scope", "Mate", "Pal", "Box", "Lock", "Trap",
              "Snap", "Grab", "Hawk", "Fox", "Owl", "Cam", "Stroke", "Type", "Tap", "Eye"]
    suffixes = ["", "", "", "", " Pro", " Plus", " Deluxe", " Lite", " Home", " 2000", " 98",
                " 2.0", " 3.1", " Gold", " XP", " Personal", " Professional", " Family Edition"]
    vowels = "aeiou"
    consonants = "bcdfghklmnprstvwxz"
    names = []
    while len(names) < NAMES:
        kind = rng.random()
        if kind < 0.6:
            name = rng.choice(first) + rng.choice(second)
        elif kind < 0.85:
            name = rng.choice(first) + " " + rng.choice(second)
        else:  # an invented word
            name = "".join(rng.choice(consonants) + rng.choice(vowels)
                           for _ in range(rng.randint(2, 4))).capitalize()
            name += rng.choice(second).lower() if rng.random() < 0.5 else ""
        name += rng.choice(suffixes)
        if len(name) < 6 or len(name) > 24 or name.lower() in taken:
            continue
        taken.add(name.lower())
        names.append(name)
    return names


def yara_text(text):
    return text.replace("\\", "\\\\").replace('"', '\\"')


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_real_signatures.py OUTPUT_FOLDER")
    out = sys.argv[1]
    corpus = os.path.join(out, "corpus")
    signatures = os.path.join(out, "signatures")
    if not os.path.isdir(corpus) or not os.path.isdir(signatures):
        sys.exit(f"make_real_signatures: no corpus/ and signatures/ in {out}")

    frequent = frequent_strings(corpus)
    rng = random.Random(20261215)
    names = product_names(rng, {text.lower() for text, _ in frequent})
    chosen = [text for text, _ in frequent] + names
    rng.shuffle(chosen)

    files = {
        "signatures-real-1000.txt": "".join(s + "\n" for s in chosen).encode(),
        "Vorlin-real-1000.dat": b"2026-12-15\r\n" + b"".join(s.encode() + b"\r\n" for s in chosen),
        "ripgrep-real-1000.txt": "".join(s + "\n" for s in chosen).encode(),
    }
    for kind, modifiers in (("wide", "nocase ascii wide"), ("plain", "nocase")):
        rules = [f'rule s{i} {{ strings: $a = "{yara_text(s)}" {modifiers} condition: $a }}\n'
                 for i, s in enumerate(chosen)]
        if kind == "wide":
            rules += [f'rule g{k} {{ strings: $a = "{w}" nocase ascii condition: $a }}\n'
                      for k, w in enumerate(GENERIC_WORDS)]
        files[f"rules-real-1000-{kind}.yar"] = "".join(rules).encode()

    digest = hashlib.sha256()
    for name in sorted(files):
        with open(os.path.join(signatures, name), "wb") as f:
            f.write(files[name])
        digest.update(name.encode() + b"\0" + files[name])

    manifest = os.path.join(out, "MANIFEST")
    lines = []
    if os.path.exists(manifest):
        with open(manifest) as f:
            lines = [line for line in f if not line.startswith("real_use_")]
    lines.append(f"real_use_frequent {frequent[0][1]} to {frequent[-1][1]} occurrences\n")
    lines.append(f"real_use_sha256 {digest.hexdigest()}\n")
    with open(manifest, "w") as f:
        f.writelines(lines)
    print(f"real-use set: {len(frequent)} frequent strings "
          f"({frequent[0][1]} to {frequent[-1][1]} occurrences), {len(names)} product names")


if __name__ == "__main__":
    main()
