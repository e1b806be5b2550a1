#pragma once
// What an image drive's latest listings said, for opening what they named by identity: each
// listed entry's address under its exact name, per folder, so that a file is opened as the
// listing found it and never looked up by its path again (a name the image holds twice, or one
// that folds to another's, cannot lead to the wrong file, and an open costs no search of a large
// folder). Bounded: the folders used least lately are forgotten first; a path whose folder was
// forgotten is opened by path, as one named by a user is. An entry listed with its places
// (image::ListedEntry::placed) keeps them, so that it can be read without opening it through
// the reader; forgetPlaces() drops every place (the image changed under them) and keeps the
// addresses.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "image_drive/protocol/image_protocol.h"

namespace vorlin::host {

// Entries remembered at most, over all folders (a few dozen bytes each, a listed run counting
// as one more), and folders at most.
inline constexpr std::size_t kMaxRememberedEntries = 300000;
inline constexpr std::size_t kMaxRememberedFolders = 4096;

class ListedEntries {
  public:
    struct Found {
        std::uint64_t address = 0;
        std::uint64_t size = 0;
        bool placed = false;  // `runs` are where all its bytes lie in the image file
        std::vector<image::Run> runs;
    };

    // `folder`: the folder's path inside the image ("\\" for the root, "\\windows"), as
    // pathInsideImage() gives it.
    void remember(const std::string& folder, const std::vector<image::ListedEntry>& entries);
    // What was listed for `path` ("\\windows\\user.dat"), when its folder is remembered and
    // lists exactly that name.
    std::optional<Found> find(std::string_view path);
    void forgetPlaces();

  private:
    struct Remembered {
        std::uint64_t address = 0;
        std::uint64_t size = 0;
        bool placed = false;
        std::vector<image::Run> runs;
    };
    struct Folder {
        std::unordered_map<std::string, Remembered> byName;
        std::size_t cost = 0;  // counted against kMaxRememberedEntries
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
