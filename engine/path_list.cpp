/*
 * Appends each path to one shared byte string and records its end offset, so an entry reads back
 * as the slice between the previous entry's end and its own.
 */
#include "engine/path_list.h"

namespace vorlin {

void PathList::push_back(std::string_view path) {
    bytes_.append(path);
    ends_.push_back(bytes_.size());
}

void PathList::append(const PathList& other) {
    for (std::size_t i = 0; i < other.size(); ++i) {
        push_back(other[i]);
    }
}

void PathList::clear() {
    bytes_.clear();
    ends_.clear();
}

std::string_view PathList::operator[](std::size_t index) const {
    // Entry 0 starts at offset 0; with ends 3 and 7, entry 1 is bytes 3 to 7.
    const std::uint64_t begin = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(bytes_).substr(begin, ends_[index] - begin);
}

void PathList::removeIf(const std::function<bool(std::string_view)>& drop) {
    PathList kept;
    for (std::size_t i = 0; i < size(); ++i) {
        if (!drop((*this)[i])) {
            kept.push_back((*this)[i]);
        }
    }
    *this = std::move(kept);
}

}  // namespace vorlin
