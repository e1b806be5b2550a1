#pragma once
// The line the search verdict gets when part of the scan could not be searched, so that a
// verdict of "free of Spyware" never stands for files nobody could read.
#include <cstddef>
#include <string>
#include <string_view>

namespace vorlin {

struct Unsearched {
    std::size_t count = 0;
    std::string example;  // the first one met
};

// Empty when nothing was left out; otherwise one sentence that counts the files that could not
// be searched and the folders that could not be listed, naming one of each.
std::string unsearchedNote(const Unsearched& files, const Unsearched& folders);

}  // namespace vorlin
