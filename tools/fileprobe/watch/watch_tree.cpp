/*
 * Keeps the watched folders as a tree keyed by watch id: each folder records its parent, its name
 * and its children by name. A root records the path the user named in place of a name, and its
 * host path. Paths are not stored per folder but rebuilt by walking the parent chain up to the
 * root, so a rename or move changes one entry, and every path below it follows. Removing a folder
 * removes its whole subtree and returns the ids removed.
 */
#include "tools/fileprobe/watch/watch_tree.h"

#include <algorithm>

namespace vorlin::fileprobe {
namespace {

// Adds "/" only when base does not end in one: "/srv" and "a" give "/srv/a", "/" and "a" give
// "/a", and an empty base gives "/a".
std::string joined(std::string base, std::string_view name) {
    if (base.empty() || base.back() != '/') {
        base += '/';
    }
    base += name;
    return base;
}

}  // namespace

// An id already present becomes a root; its children are kept.
void WatchTree::addRoot(WatchId id, std::string shownPath, std::string hostPath) {
    Folder& root = folders_[id];
    root.parent.reset();
    root.name = std::move(shownPath);
    root.rootHostPath = std::move(hostPath);
}

// A duplicate id or an unknown parent is ignored. A name the parent already lists is pointed at
// the new id.
void WatchTree::addFolder(WatchId parent, const std::string& name, WatchId id) {
    if (folders_.contains(id) || !folders_.contains(parent)) {
        return;
    }
    folders_[id] = Folder{parent, name, {}, {}};
    folders_[parent].children[name] = id;
}

bool WatchTree::isRoot(WatchId id) const {
    const auto found = folders_.find(id);
    return found != folders_.end() && !found->second.parent;
}

std::optional<WatchId> WatchTree::folderNamed(WatchId parent, const std::string& name) const {
    const auto found = folders_.find(parent);
    if (found == folders_.end()) {
        return std::nullopt;
    }
    const auto child = found->second.children.find(name);
    if (child == found->second.children.end()) {
        return std::nullopt;
    }
    return child->second;
}

// Returns the root first and the folder last; an unknown id gives an empty chain. A missing parent
// ends the chain early, so the chain then starts below the root.
std::vector<const WatchTree::Folder*> WatchTree::chain(WatchId id) const {
    std::vector<const Folder*> folders;
    // A chain longer than the tree would be a loop; the tree never makes one, but the bound
    // keeps a mistake from hanging the watch.
    for (std::optional<WatchId> at = id; at && folders.size() <= folders_.size();) {
        const auto found = folders_.find(*at);
        if (found == folders_.end()) {
            break;
        }
        folders.push_back(&found->second);
        at = found->second.parent;
    }
    std::reverse(folders.begin(), folders.end());
    return folders;
}

std::string WatchTree::shownPath(WatchId id) const {
    const std::vector<const Folder*> folders = chain(id);
    if (folders.empty()) {
        return {};
    }
    // A root "/srv/data" with child "a" and grandchild "b" gives "/srv/data/a/b"; hostPath builds
    // the same from the root's host path.
    std::string path = folders.front()->name;
    for (std::size_t i = 1; i < folders.size(); ++i) {
        path = joined(std::move(path), folders[i]->name);
    }
    return path;
}

std::string WatchTree::hostPath(WatchId id) const {
    const std::vector<const Folder*> folders = chain(id);
    if (folders.empty()) {
        return {};
    }
    std::string path = folders.front()->rootHostPath;
    for (std::size_t i = 1; i < folders.size(); ++i) {
        path = joined(std::move(path), folders[i]->name);
    }
    return path;
}

std::string WatchTree::rootShownPath(WatchId id) const {
    const std::vector<const Folder*> folders = chain(id);
    return folders.empty() ? std::string() : folders.front()->name;
}

// Unknown folders and roots, which have no parent, are left where they are.
void WatchTree::move(WatchId id, WatchId newParent, const std::string& name) {
    const auto found = folders_.find(id);
    if (found == folders_.end() || !folders_.contains(newParent) || !found->second.parent) {
        return;
    }
    // Moving a folder below itself cannot happen on a file system; refuse it rather than loop.
    for (std::optional<WatchId> at = newParent; at;) {
        if (*at == id) {
            return;
        }
        at = folders_.at(*at).parent;
    }
    Folder& folder = found->second;
    auto& oldSiblings = folders_.at(*folder.parent).children;
    const auto entry = oldSiblings.find(folder.name);
    // The old entry is erased only if it still names this id, since another folder may have taken
    // that name since.
    if (entry != oldSiblings.end() && entry->second == id) {
        oldSiblings.erase(entry);
    }
    folder.parent = newParent;
    folder.name = name;
    // A folder that already had this name under newParent loses its entry here but stays in
    // folders_.
    folders_.at(newParent).children[name] = id;
}

// Returns the folder and all folders below it, depth first; an unknown id returns nothing.
std::vector<WatchId> WatchTree::removeBelow(WatchId id) {
    std::vector<WatchId> removed;
    const auto found = folders_.find(id);
    if (found == folders_.end()) {
        return removed;
    }
    if (found->second.parent) {
        auto& siblings = folders_.at(*found->second.parent).children;
        const auto entry = siblings.find(found->second.name);
        if (entry != siblings.end() && entry->second == id) {
            siblings.erase(entry);
        }
    }
    // An explicit stack: a tree's depth is set by whoever made the folders.
    std::vector<WatchId> stack{id};
    while (!stack.empty()) {
        const WatchId at = stack.back();
        stack.pop_back();
        const auto folder = folders_.find(at);
        if (folder == folders_.end()) {
            continue;
        }
        // The children are read before the folder is erased, because erasing invalidates them.
        for (const auto& [name, child] : folder->second.children) {
            stack.push_back(child);
        }
        folders_.erase(folder);
        removed.push_back(at);
    }
    return removed;
}

// The ids come in folders_' own order, roots and subfolders mixed.
std::vector<WatchId> WatchTree::ids() const {
    std::vector<WatchId> all;
    all.reserve(folders_.size());
    for (const auto& [id, folder] : folders_) {
        all.push_back(id);
    }
    return all;
}

}  // namespace vorlin::fileprobe
