#include "engine/directory_walk.h"

#include <deque>

#include "engine/window_search.h"

namespace vorlin {
namespace {

bool matchesFrom(std::string_view name, std::string_view pattern) {
    // Iterative wildcard match with one backtrack point for the last "*".
    std::size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() &&
            (pattern[p] == '?' || foldAsciiCase(static_cast<unsigned char>(pattern[p])) ==
                                      foldAsciiCase(static_cast<unsigned char>(name[n])))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

bool isEnteredFolder(const DirEntry& entry) {
    // An entry whose attributes cannot be read is taken as a folder; listing it later yields
    // nothing if it is not one.
    if (!entry.attributes) {
        return true;
    }
    const unsigned attributes = *entry.attributes;
    return (attributes & kAttrDirectory) && !(attributes & (kAttrHidden | kAttrSystem));
}

bool isFile(const DirEntry& entry) {
    return entry.attributes && !(*entry.attributes & kAttrDirectory);
}

}  // namespace

bool matchesWildcard(std::string_view name, std::string_view pattern) {
    if (pattern == "*.*" || pattern == "*") {
        return true;
    }
    return matchesFrom(name, pattern);
}

std::vector<PathList> CollectFiles(FileSystem& files, std::string root,
                                   std::span<const std::string_view> patterns,
                                   WalkObserver& observer) {
    if (root.empty() || root.back() != '\\') {
        root += '\\';
    }
    std::vector<PathList> results(patterns.size());
    std::deque<std::string> queue{std::move(root)};
    while (!queue.empty()) {
        observer.processPendingEvents();
        const std::string folder = std::move(queue.front());
        queue.pop_front();

        const DirListing listing = files.list(folder);
        if (listing.error) {
            observer.folderNotListed(folder, listing.error);
            continue;
        }
        for (const DirEntry& entry : listing.entries) {
            if (isEnteredFolder(entry)) {
                queue.push_back(folder + entry.name + '\\');
            }
        }
        for (std::size_t p = 0; p < patterns.size(); ++p) {
            for (const DirEntry& entry : listing.entries) {
                if (isFile(entry) && matchesWildcard(entry.name, patterns[p])) {
                    results[p].push_back(folder + entry.name);
                }
            }
        }
    }
    return results;
}

}  // namespace vorlin
