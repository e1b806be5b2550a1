/*
 * Checks each signature on its own against a window with WindowContains, so its hits are the
 * expected answer for the compiled matcher given the same window and mode.
 */
#pragma once
// The obvious matcher, one pattern at a time: the reference the compiled matcher must agree with.
#include <span>
#include <string>
#include <vector>

#include "engine/matcher.h"
#include "engine/texts.h"
#include "engine/window_search.h"

namespace vorlin::testing {

inline std::vector<PatternHit> naiveScan(const std::vector<std::string>& signatures,
                                         std::span<const char> window, MatchMode mode) {
    std::vector<PatternHit> hits;
    for (std::uint32_t i = 0; i < signatures.size(); ++i) {
        // Signatures go in index order, and for each one the wide-form hit comes before the plain
        // hit. The wide form is checked in every mode but Plain.
        if (mode != MatchMode::Plain && WindowContains(window, WideForm(signatures[i]))) {
            hits.push_back({HitKind::Wide, i});
        }
        if (WindowContains(window, signatures[i])) {
            hits.push_back({HitKind::Plain, i});
        }
    }
    // Generic-word hits carry their index into texts::kGenericWords and come after all signature
    // hits.
    if (mode == MatchMode::SuperDetective) {
        for (std::uint32_t k = 0; k < texts::kGenericWords.size(); ++k) {
            if (WindowContains(window, texts::kGenericWords[k])) {
                hits.push_back({HitKind::Generic, k});
            }
        }
    }
    return hits;
}

}  // namespace vorlin::testing
