#pragma once
// The folders a watch covers, as a tree over the kernel's watch ids. Each folder keeps only its
// parent and its own name, so a renamed or moved folder changes one entry and every folder below
// it is found under its new path at once. A root keeps its path as the user named it (shown) and
// as the host resolves it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/folder_watch.h"

namespace vorlin::fileprobe {

class WatchTree {
  public:
    void addRoot(WatchId id, std::string shownPath, std::string hostPath);
    // A folder named `name` in `parent`, which must be in the tree. A folder already in the
    // tree under another id is left as it is.
    void addFolder(WatchId parent, const std::string& name, WatchId id);

    bool contains(WatchId id) const { return folders_.contains(id); }
    bool isRoot(WatchId id) const;
    bool empty() const { return folders_.empty(); }
    std::size_t size() const { return folders_.size(); }
    std::optional<WatchId> folderNamed(WatchId parent, const std::string& name) const;

    // The folder's path as shown (from the root's shown path) and on the host.
    std::string shownPath(WatchId id) const;
    std::string hostPath(WatchId id) const;
    // The shown path of the root the folder lies in.
    std::string rootShownPath(WatchId id) const;

    // The folder is now `name` in `newParent`.
    void move(WatchId id, WatchId newParent, const std::string& name);
    // Takes the folder and everything below it out of the tree and returns their ids.
    std::vector<WatchId> removeBelow(WatchId id);
    std::vector<WatchId> ids() const;

  private:
    struct Folder {
        std::optional<WatchId> parent;  // none for a root
        std::string name;               // a root's shown path
        std::string rootHostPath;       // a root's only
        std::unordered_map<std::string, WatchId> children;
    };
    // The names from the root down to `id`, the root's shown path first.
    std::vector<const Folder*> chain(WatchId id) const;

    std::unordered_map<WatchId, Folder> folders_;
};

}  // namespace vorlin::fileprobe
