#pragma once
// A PathList's entries as strings, in order, for comparing with the paths a test expects.
#include <string>
#include <vector>

#include "engine/path_list.h"

namespace vorlin::testing {

inline std::vector<std::string> pathsOf(const PathList& list) {
    std::vector<std::string> entries;
    entries.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        entries.emplace_back(list[i]);
    }
    return entries;
}

}  // namespace vorlin::testing
