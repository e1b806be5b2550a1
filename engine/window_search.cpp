/*
 * Plain forms of the window rules: WindowContains tries the pattern at every start with ASCII case
 * folding, and WideForm puts a zero byte after each character.
 */
#include "engine/window_search.h"

namespace vorlin {

bool WindowContains(std::span<const char> window, std::string_view pattern) {
    if (pattern.size() > window.size()) {
        // Here the pattern is longer than the window, hence never empty, so this is false; an
        // empty pattern matches at start 0 below, even in an empty window.
        return pattern.empty();
    }
    const std::size_t last = window.size() - pattern.size();
    // "abc" in "xxABc" is found at start 2.
    for (std::size_t start = 0; start <= last; ++start) {
        std::size_t i = 0;
        while (i < pattern.size() && foldAsciiCase(static_cast<unsigned char>(window[start + i])) ==
                                         foldAsciiCase(static_cast<unsigned char>(pattern[i]))) {
            ++i;
        }
        if (i == pattern.size()) {
            return true;
        }
    }
    return false;
}

std::string WideForm(std::string_view pattern) {
    std::string wide;
    wide.reserve(pattern.size() * 2);
    // "Spy" becomes the six bytes S, 0, p, 0, y, 0.
    for (char c : pattern) {
        wide += c;
        wide += '\0';
    }
    return wide;
}

}  // namespace vorlin
