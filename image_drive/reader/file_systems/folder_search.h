#pragma once
// How a lookup finds a name among a folder's listed entries (kept in byte order of their names):
// the name as listed, found by halving, so that opening every file of a large folder by path
// grows with the folder and not with its square; failing that, the first entry whose name or
// other (8.3) name matches with A-Z folded, as Windows matches names.
#include <cstddef>
#include <optional>
#include <string_view>

#include "image_drive/reader/file_systems/name_decoding.h"

namespace vorlin::image {

// The index among `count` entries of the one `component` names; `nameAt(i)` and
// `shortNameAt(i)` give an entry's names ("" for none).
template <typename NameAt, typename ShortNameAt>
std::optional<std::size_t> findListedName(std::size_t count, std::string_view component,
                                          NameAt nameAt, ShortNameAt shortNameAt) {
    std::size_t low = 0;
    std::size_t high = count;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (std::string_view(nameAt(middle)) < component) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low < count && std::string_view(nameAt(low)) == component) {
        return low;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view shortName = shortNameAt(i);
        if (equalFolded(nameAt(i), component) ||
            (!shortName.empty() && equalFolded(shortName, component))) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace vorlin::image
