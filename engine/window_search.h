#pragma once
// The rule for finding a text in one read window, stated plainly. The compiled Matcher answers
// the same question for all patterns at once; these two are the definition it must agree with.
#include <span>
#include <string>
#include <string_view>

namespace vorlin {

// Letters A to Z are equal to a to z; no other byte is folded.
constexpr unsigned char foldAsciiCase(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// True when `pattern` occurs as one contiguous run in `window`, letters compared without regard
// to case. An empty pattern occurs in every window, also an empty one.
bool WindowContains(std::span<const char> window, std::string_view pattern);

// The pattern with a zero byte after each character: how it looks stored as UTF-16LE text.
std::string WideForm(std::string_view pattern);

}  // namespace vorlin
