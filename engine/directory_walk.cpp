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

bool isFolder(const DirEntry& entry) {
    // An entry whose attributes cannot be read is taken as a folder; listing it later yields
    // nothing if it is not one.
    return !entry.attributes || (*entry.attributes & kAttrDirectory);
}

bool isHidden(const DirEntry& entry) {
    return entry.attributes && (*entry.attributes & (kAttrHidden | kAttrSystem));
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

class Walk {
  public:
    Walk(FileSystem& files, const std::string& root, const WalkRules& rules, WalkVisitor& visitor)
        : files_(files), rules_(rules), visitor_(visitor), tracker_(files, root, rules.links) {}

    void run(std::string root) {
        if (rules_.order == WalkOrder::depthFirst) {
            runDepthFirst(std::move(root));
            return;
        }
        std::deque<std::string> queue;
        queue.push_back(std::move(root));
        while (!queue.empty()) {
            const std::string folder = std::move(queue.front());
            queue.pop_front();
            std::optional<OpenFolder> open = openFolder(folder);
            while (open && !open->finished()) {
                if (std::optional<std::string> subfolder = step(*open)) {
                    queue.push_back(std::move(*subfolder));
                }
            }
        }
    }

  private:
    // A folder being walked: its listing and how far the walk has come through it.
    struct OpenFolder {
        std::string path;
        DirListing listing;
        std::size_t nextEntry = 0;
        std::size_t nextLeftOut = 0;
        bool finished() const {
            return nextEntry == listing.entries.size() && nextLeftOut == listing.leftOut.size();
        }
    };

    // Depth-first on a stack of open folders, never by calling itself: a tree thousands of
    // folders deep (a crafted disk image can hold one) costs heap memory, not the call stack.
    void runDepthFirst(std::string root) {
        std::vector<OpenFolder> stack;
        if (std::optional<OpenFolder> open = openFolder(root)) {
            stack.push_back(std::move(*open));
        }
        while (!stack.empty()) {
            if (stack.back().finished()) {
                stack.pop_back();
                continue;
            }
            if (std::optional<std::string> subfolder = step(stack.back())) {
                if (std::optional<OpenFolder> open = openFolder(*subfolder)) {
                    stack.push_back(std::move(*open));
                }
            }
        }
    }

    std::optional<OpenFolder> openFolder(const std::string& folder) {
        visitor_.processPendingEvents();
        if (!visitor_.entersFolder(folder)) {
            return std::nullopt;
        }
        OpenFolder open{folder, files_.list(folder)};
        if (open.listing.error) {
            visitor_.folderNotListed(folder, open.listing.error);
            return std::nullopt;
        }
        if (!tracker_.enter(open.listing.identity)) {
            return std::nullopt;
        }
        return open;
    }

    // Takes the next of a folder's entries, merged in name order with those the listing left
    // out; returns the path of a subfolder to walk.
    std::optional<std::string> step(OpenFolder& open) {
        const std::vector<LeftOutEntry>& leftOut = open.listing.leftOut;
        const std::vector<DirEntry>& entries = open.listing.entries;
        if (open.nextLeftOut < leftOut.size() &&
            (open.nextEntry == entries.size() ||
             leftOut[open.nextLeftOut].name < entries[open.nextEntry].name)) {
            const LeftOutEntry& left = leftOut[open.nextLeftOut++];
            visitor_.leftOut(open.path + left.name, left.why);
            return std::nullopt;
        }
        return visitEntry(open.path, entries[open.nextEntry++]);
    }

    std::optional<std::string> visitEntry(const std::string& folder, const DirEntry& entry) {
        if (!isFolder(entry)) {
            visitor_.file(folder + entry.name, entry);
            return std::nullopt;
        }
        if (rules_.hidden == HiddenFolders::passOver && isHidden(entry)) {
            return std::nullopt;
        }
        std::string path = folder + entry.name + '\\';
        if (entry.link && !tracker_.follows(path, *entry.link, visitor_)) {
            visitor_.linkPassedOver(folder + entry.name, *entry.link);
            return std::nullopt;
        }
        return path;
    }

    FileSystem& files_;
    const WalkRules& rules_;
    WalkVisitor& visitor_;
    FolderTracker tracker_;
};

// Collects, for each pattern, the files whose names match it.
class PatternCollector : public WalkVisitor {
  public:
    PatternCollector(std::span<const std::string_view> patterns, WalkObserver& observer)
        : patterns_(patterns), observer_(observer), results_(patterns.size()) {}

    void processPendingEvents() override { observer_.processPendingEvents(); }
    void folderNotListed(std::string_view folder, std::error_code error) override {
        observer_.folderNotListed(folder, error);
    }
    void file(std::string_view path, const DirEntry& entry) override {
        if (!entry.attributes) {
            return;
        }
        for (std::size_t p = 0; p < patterns_.size(); ++p) {
            if (matchesWildcard(entry.name, patterns_[p])) {
                results_[p].push_back(std::string(path));
            }
        }
    }

    std::vector<PathList> take() { return std::move(results_); }

  private:
    std::span<const std::string_view> patterns_;
    WalkObserver& observer_;
    std::vector<PathList> results_;
};

}  // namespace

void WalkFolders(FileSystem& files, std::string root, const WalkRules& rules,
                 WalkVisitor& visitor) {
    if (root.empty() || root.back() != '\\') {
        root += '\\';
    }
    Walk walk(files, root, rules, visitor);
    walk.run(std::move(root));
}

std::vector<PathList> CollectFiles(FileSystem& files, std::string root,
                                   std::span<const std::string_view> patterns,
                                   WalkObserver& observer, FolderLinks links) {
    PatternCollector collector(patterns, observer);
    WalkFolders(files, std::move(root), {WalkOrder::breadthFirst, HiddenFolders::passOver, links},
                collector);
    return collector.take();
}

}  // namespace vorlin
