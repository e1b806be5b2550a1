/*
 * Compares the demo drive's files with the signatures of a database text. For one file, hitsIn
 * lists which signatures occur as 8-bit text, which occur in their WideForm, and which generic
 * words occur. problemWith checks those lists against what the file's SampleKind promises.
 * checkDemoFiles gathers one line for each failing file.
 */
#include "demo/demo_check.h"

#include <algorithm>
#include <span>

#include "engine/limits.h"
#include "engine/text_lines.h"
#include "engine/texts.h"
#include "engine/window_search.h"

namespace vorlin::demo {

namespace {

// Position of `pattern` in `bytes`, under the search's rule for letter case.
std::size_t findIgnoringCase(std::string_view bytes, std::string_view pattern) {
    const auto it =
        std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end(), [](char a, char b) {
            return foldAsciiCase(static_cast<unsigned char>(a)) ==
                   foldAsciiCase(static_cast<unsigned char>(b));
        });
    return it == bytes.end() && !pattern.empty() ? std::string_view::npos
                                                 : static_cast<std::size_t>(it - bytes.begin());
}

// Whether a pattern is present is decided by WindowContains from engine/window_search.h;
// findIgnoringCase is used only to locate the deep sample's signature.
bool containsIgnoringCase(std::string_view bytes, std::string_view pattern) {
    return WindowContains(std::span<const char>(bytes.data(), bytes.size()), pattern);
}

struct Hits {
    std::vector<std::string> plain;  // signatures found as 8-bit text
    std::vector<std::string> wide;   // signatures found as 16-bit text
    std::vector<std::string> words;  // generic words found
};

// Each non-empty signature is searched for twice, as given and in its WideForm, so it may land in
// both lists; generic words are searched for as 8-bit text only.
Hits hitsIn(std::string_view bytes, const std::vector<std::string>& signatures) {
    Hits hits;
    for (const std::string& signature : signatures) {
        if (signature.empty()) {
            continue;  // found everywhere by definition; says nothing about a file
        }
        if (containsIgnoringCase(bytes, signature)) {
            hits.plain.push_back(signature);
        }
        if (containsIgnoringCase(bytes, WideForm(signature))) {
            hits.wide.push_back(signature);
        }
    }
    for (std::string_view word : texts::kGenericWords) {
        if (containsIgnoringCase(bytes, word)) {
            hits.words.emplace_back(word);
        }
    }
    return hits;
}

// True only for exactly one hit that equals expected, so finding no signature, or a second
// database signature in the same file, fails.
bool only(const std::vector<std::string>& found, const std::string& expected) {
    return found.size() == 1 && found.front() == expected;
}

std::string problemWith(const DemoFile& file, const std::vector<std::string>& signatures) {
    const Hits hits = hitsIn(file.bytes, signatures);
    // This is exact, case-sensitive equality with a database line, unlike the hits, which ignore
    // case.
    const bool signatureKnown =
        std::find(signatures.begin(), signatures.end(), file.signature) != signatures.end();
    switch (file.kind) {
        case SampleKind::Clean:
            if (!hits.plain.empty() || !hits.wide.empty() || !hits.words.empty()) {
                return "a clean file holds a signature or a generic word";
            }
            return {};
        case SampleKind::PlainText:
            if (!signatureKnown) {
                return "its signature \"" + file.signature + "\" is not in the database";
            }
            if (!only(hits.plain, file.signature) || !hits.wide.empty() || !hits.words.empty()) {
                return "it should hold \"" + file.signature + "\" as 8-bit text and nothing else";
            }
            return {};
        case SampleKind::WideTextOnly:
            if (!signatureKnown) {
                return "its signature \"" + file.signature + "\" is not in the database";
            }
            if (!only(hits.wide, file.signature) || !hits.plain.empty() || !hits.words.empty()) {
                return "it should hold \"" + file.signature + "\" as 16-bit text only";
            }
            return {};
        case SampleKind::GenericWord: {
            // The comparison keeps order: "Watchdog" also holds "Watch", so both words hit, and
            // this list must follow their order in texts::kGenericWords.
            const std::vector<std::string> expected = {"Watch", "Watchdog"};
            if (hits.words != expected || !hits.plain.empty() || !hits.wide.empty()) {
                return "it should hold the generic word \"Watchdog\" and nothing else";
            }
            return {};
        }
        case SampleKind::BeyondFirstWindow: {
            if (!signatureKnown) {
                return "its signature \"" + file.signature + "\" is not in the database";
            }
            if (!only(hits.plain, file.signature) || !hits.wide.empty() || !hits.words.empty()) {
                return "it should hold \"" + file.signature + "\" as 8-bit text and nothing else";
            }
            const std::size_t at = findIgnoringCase(file.bytes, file.signature);
            const std::size_t last = at + file.signature.size() - 1;
            // Example: a 25-byte signature at 40000 gives last 40024; the check passes only if
            // 40000 is past the first window and no multiple of kReadWindowSize falls between the
            // two.
            if (at < kReadWindowSize || at / kReadWindowSize != last / kReadWindowSize) {
                return "its signature must lie wholly inside one read window after the first";
            }
            return {};
        }
    }
    // Reached only by a value outside the enumerators, since every case above returns.
    return "unknown sample kind";
}

}  // namespace

std::vector<std::string> signaturesOf(std::string_view text) {
    std::vector<std::string> lines = splitLines(text);
    // Empty text yields an empty list.
    if (!lines.empty()) {
        lines.erase(lines.begin());  // the release date
    }
    return lines;
}

std::string checkDemoFiles(const std::vector<DemoFile>& files,
                           const std::vector<std::string>& signatures) {
    std::string report;
    for (const DemoFile& file : files) {
        const std::string problem = problemWith(file, signatures);
        if (!problem.empty()) {
            // Files that pass add nothing, so an empty report means every file agrees.
            report += file.path + ": " + problem + "\n";
        }
    }
    return report;
}

}  // namespace vorlin::demo
