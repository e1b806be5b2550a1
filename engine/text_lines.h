#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace vorlin {

// Splits text into lines the way the program's text files are read: a line ends at a carriage
// return, and a line feed directly after it belongs to that line end. A line feed anywhere else
// is an ordinary character. The last line may end at the end of the text without a line end; a
// text that ends with a line end has no empty line after it.
std::vector<std::string> splitLines(std::string_view text);

// The first line of a text under the same rule, or nullopt-like empty result: `found` is false
// for an empty text, which has no line at all.
struct FirstLine {
    bool found = false;
    std::string text;
};
FirstLine firstLine(std::string_view text);

}  // namespace vorlin
