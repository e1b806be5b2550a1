#include "engine/directory_walk.h"

#include <deque>
#include <optional>
#include <set>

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

namespace {

// The walk's memory of where it has been, and its rule for links to folders.
class FolderTracker {
  public:
    FolderTracker(FileSystem& files, const std::string& root, FolderLinks links) : links_(links) {
        if (links_ == FolderLinks::followOutOfTree) {
            rootLocation_ = files.folderLocation(root);
        }
    }

    // Records a folder being entered; false when it was entered before.
    bool enter(const std::optional<FolderIdentity>& identity) {
        return !identity || entered_.insert(*identity).second;
    }

    // Whether the link `path` to a folder is walked; a target that cannot be examined is
    // reported as a folder that could not be listed.
    bool follows(const std::string& path, const LinkedFolder& target, WalkObserver& observer) {
        if (links_ == FolderLinks::passOver) {
            return false;
        }
        if (target.error) {
            observer.folderNotListed(path, target.error);
            return false;
        }
        // Without the root's location, no link can be told to lead out of the tree.
        return target.local && rootLocation_ && !locationWithin(target.location, *rootLocation_) &&
               !entered_.contains(target.identity);
    }

  private:
    FolderLinks links_;
    std::optional<std::string> rootLocation_;
    std::set<FolderIdentity> entered_;
};

}  // namespace

std::vector<PathList> CollectFiles(FileSystem& files, std::string root,
                                   std::span<const std::string_view> patterns,
                                   WalkObserver& observer, FolderLinks links) {
    if (root.empty() || root.back() != '\\') {
        root += '\\';
    }
    std::vector<PathList> results(patterns.size());
    FolderTracker tracker(files, root, links);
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
        if (!tracker.enter(listing.identity)) {
            continue;
        }
        for (const DirEntry& entry : listing.entries) {
            if (!isEnteredFolder(entry)) {
                continue;
            }
            std::string path = folder + entry.name + '\\';
            if (entry.link && !tracker.follows(path, *entry.link, observer)) {
                continue;
            }
            queue.push_back(std::move(path));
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
