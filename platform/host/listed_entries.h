#pragma once
// What an image drive's latest listings said, for opening what they named by identity: each
// listed entry's address under its exact name, per folder, so that a file is opened as the
// listing found it and never looked up by its path again (a name the image holds twice, or one
// that folds to another's, cannot lead to the wrong file, and an open costs no search of a large
// folder). Bounded: the folders used least lately are forgotten first; a path whose folder was
// forgotten is opened by path, as one named by a user is.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/image_reader/image_protocol.h"

namespace vorlin::host {

// Entries remembered at most, over all folders (a few dozen bytes each), and folders at most.
inline constexpr std::size_t kMaxRememberedEntries = 300000;
inline constexpr std::size_t kMaxRememberedFolders = 4096;

class ListedEntries {
  public:
    // `folder`: the folder's path inside the image ("\\" for the root, "\\windows"), as
    // pathInsideImage() gives it.
    void remember(const std::string& folder, const std::vector<image::ListedEntry>& entries);
    // The address listed for `path` ("\\windows\\user.dat"), when its folder is remembered and
    // lists exactly that name.
    std::optional<std::uint64_t> find(std::string_view path);

  private:
    struct Folder {
        std::unordered_map<std::string, std::uint64_t> byName;
        std::uint64_t lastUse = 0;
    };
    void forgetLeastUsed();
    static constexpr std::uint64_t kNoAddress = ~std::uint64_t{0};

    std::mutex mutex_;
    std::unordered_map<std::string, Folder> folders_;
    std::size_t entries_ = 0;
    std::uint64_t clock_ = 0;
};

}  // namespace vorlin::host
