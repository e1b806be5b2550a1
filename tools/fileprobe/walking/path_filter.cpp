/*
 * Tells whether a path shown to the user is excluded by the file or by the folder patterns, both
 * checks going through one matcher. Trailing slashes are dropped first; a pattern without "/" is
 * tried on the last name only, one with "/" on the whole path.
 */
#include "tools/fileprobe/walking/path_filter.h"

#include <fnmatch.h>

namespace vorlin::fileprobe {
namespace {

bool anyMatches(const std::vector<std::string>& patterns, std::string_view shownPath) {
    std::string path(shownPath);
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();  // "folder/" names the folder "folder"
    }
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (const std::string& pattern : patterns) {
        const bool wholePath = pattern.find('/') != std::string::npos;
        if (::fnmatch(pattern.c_str(), wholePath ? path.c_str() : name.c_str(), 0) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool PathFilter::excludesFile(std::string_view shownPath) const {
    return anyMatches(filePatterns_, shownPath);
}

bool PathFilter::excludesFolder(std::string_view shownPath) const {
    return anyMatches(folderPatterns_, shownPath);
}

}  // namespace vorlin::fileprobe
