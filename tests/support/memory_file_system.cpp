/*
 * Keeps a whole Windows-style tree in one map from folded path to Node. A folder is just an entry,
 * and its children are found by key prefix. Setup calls (addFile, addFolder, failListing) create
 * missing parent folders through ensureFolders, and key() makes "C:\Dir\" and "c:\dir" the same
 * entry. Open files hold references to the File objects in the map, so they see later changes to a
 * file's bytes or failure settings. Readable files update openFiles_ while they are alive.
 */
#include "tests/support/memory_file_system.h"

#include <algorithm>
#include <cstring>

namespace vorlin::testing {

std::string MemoryFileSystem::key(std::string_view path) {
    std::string folded(path);
    // Trailing backslashes are dropped so a folder matches with or without one; the drive root
    // "C:\" becomes "c:".
    while (!folded.empty() && folded.back() == '\\') {
        folded.pop_back();
    }
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return folded;
}

MemoryFileSystem::Node* MemoryFileSystem::find(std::string_view path) {
    auto it = nodes_.find(key(path));
    return it == nodes_.end() ? nullptr : &it->second;
}

void MemoryFileSystem::ensureFolders(const std::string& path) {
    // Every prefix ending at a backslash is a folder ("c:\" is the drive root).
    for (std::size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 1)) {
        const std::string folder = path.substr(0, at + 1);
        const std::string k = key(folder);
        if (!nodes_.count(k)) {
            Node node;
            node.folder = true;
            node.attributes = kAttrDirectory;
            // The search starts before the trailing backslash to find the one in front of it, so
            // "C:\Games\" gives "Games". A root has no earlier backslash and keeps "C:\" as its
            // name.
            const std::size_t previous = folder.rfind('\\', folder.size() - 2);
            node.name = previous == std::string::npos
                            ? folder
                            : folder.substr(previous + 1, folder.size() - previous - 2);
            nodes_[k] = node;
        }
    }
}

MemoryFileSystem::File& MemoryFileSystem::addFile(const std::string& path, std::string bytes) {
    ensureFolders(path);
    // An existing node at the path is reused: its bytes and attributes are replaced, but its File
    // keeps its failure settings. The returned reference stays valid until the node is erased,
    // because std::map does not move its elements.
    Node& node = nodes_[key(path)];
    node.name = path.substr(path.rfind('\\') + 1);
    node.folder = false;
    node.attributes = 0;
    node.file.bytes = std::move(bytes);
    return node.file;
}

void MemoryFileSystem::addFolder(const std::string& path, unsigned extraAttributes) {
    ensureFolders(path);
    // The folder itself exists only if the path ends with a backslash, since ensureFolders creates
    // only prefixes ending at one; find's result is used without a check.
    find(path)->attributes = kAttrDirectory | extraAttributes;
}

void MemoryFileSystem::setAttributes(const std::string& path, std::optional<unsigned> attributes) {
    // An empty optional leaves the entry with no attributes, and list reports it that way.
    find(path)->attributes = attributes;
}

void MemoryFileSystem::failListing(const std::string& folder, std::error_code error) {
    ensureFolders(folder);
    find(folder)->listError = error;
}

bool MemoryFileSystem::exists(const std::string& path) const {
    return nodes_.count(key(path)) != 0;
}

std::string MemoryFileSystem::contents(const std::string& path) const {
    auto it = nodes_.find(key(path));
    // A missing path or a folder gives an empty string.
    return it == nodes_.end() ? std::string() : it->second.file.bytes;
}

DirListing MemoryFileSystem::list(std::string_view folder) {
    DirListing listing;
    Node* node = find(folder);
    if (!node || !node->folder) {
        listing.error = std::make_error_code(std::errc::no_such_file_or_directory);
        return listing;
    }
    if (node->listError) {
        listing.error = node->listError;
        return listing;
    }
    // Direct children are keys that start with the folder's key plus a backslash and have no
    // further backslash. Listing "C:\" matches "c:\games" but not "c:\games\save.dat".
    const std::string prefix = key(folder) + "\\";
    for (const auto& [k, child] : nodes_) {
        if (k.size() > prefix.size() && k.compare(0, prefix.size(), prefix) == 0 &&
            k.find('\\', prefix.size()) == std::string::npos) {
            listing.entries.push_back({child.name, child.attributes, std::nullopt});
        }
    }
    // Names are compared in their stored case, byte by byte, so upper-case names sort before
    // lower-case ones.
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return listing;
}

class MemoryReadable : public ReadableFile {
  public:
    MemoryReadable(MemoryFileSystem& owner, MemoryFileSystem::File& file)
        : owner_(owner), file_(file) {
        ++owner_.openFiles_;
    }
    ~MemoryReadable() override { --owner_.openFiles_; }

    ReadResult read(std::uint64_t position, std::span<char> buffer) override {
        ReadResult result;
        // Positions are 1-based.
        const std::size_t start = static_cast<std::size_t>(position - 1);
        std::size_t limit = file_.bytes.size();
        // failAfter caps the readable bytes at that count.
        if (file_.failAfter && *file_.failAfter < limit) {
            limit = *file_.failAfter;
        }
        if (start < limit) {
            result.bytes = std::min(buffer.size(), limit - start);
            std::memcpy(buffer.data(), file_.bytes.data() + start, result.bytes);
        }
        // A read whose requested range goes past failAfter returns io_error together with the
        // bytes before that point. For a 10-byte file with failAfter 4, an 8-byte read at position
        // 3 gets 2 bytes and the error.
        if (file_.failAfter && start + buffer.size() > *file_.failAfter) {
            result.error = std::make_error_code(std::errc::io_error);
        }
        return result;
    }
    std::uint64_t size() const override { return file_.bytes.size(); }

  private:
    MemoryFileSystem& owner_;
    MemoryFileSystem::File& file_;
};

OpenResult MemoryFileSystem::openRead(std::string_view path) {
    // opens_ counts every call, including opens that fail.
    ++opens_;
    Node* node = find(path);
    if (!node) {
        return {nullptr, std::make_error_code(std::errc::no_such_file_or_directory)};
    }
    if (node->folder) {
        return {nullptr, std::make_error_code(std::errc::is_a_directory)};
    }
    if (node->file.openError) {
        return {nullptr, node->file.openError};
    }
    return {std::make_unique<MemoryReadable>(*this, node->file), {}};
}

class MemoryAppendable : public AppendableFile {
  public:
    MemoryAppendable(MemoryFileSystem& owner, MemoryFileSystem::File& file)
        : owner_(owner), file_(file), originalLength_(file.bytes.size()) {}

    std::error_code write(std::string_view bytes) override {
        // appendFailAfter is checked on every write, not at open, and applies to each write
        // separately: each write appends at most that many of its own bytes and returns
        // no_space_on_device.
        if (owner_.appendFailAfter) {
            file_.bytes.append(bytes.substr(0, *owner_.appendFailAfter));
            return std::make_error_code(std::errc::no_space_on_device);
        }
        file_.bytes.append(bytes);
        return {};
    }
    std::error_code restoreOriginalLength() override {
        // Truncates to the length the file had when this appendable was opened, dropping
        // everything appended since.
        file_.bytes.resize(originalLength_);
        return {};
    }
    std::error_code close() override { return {}; }

  private:
    MemoryFileSystem& owner_;
    MemoryFileSystem::File& file_;
    std::size_t originalLength_;
};

AppendResult MemoryFileSystem::openAppend(std::string_view path) {
    if (appendOpenError) {
        return {nullptr, appendOpenError};
    }
    const std::string p(path);
    // The parent is everything up to and including the last backslash, and it must already be a
    // folder. If the file does not exist, it is then created empty.
    const std::string parent = p.substr(0, p.rfind('\\') + 1);
    Node* folder = find(parent);
    if (!folder || !folder->folder) {
        return {nullptr, std::make_error_code(std::errc::no_such_file_or_directory)};
    }
    if (!find(path)) {
        addFile(p);
    }
    return {std::make_unique<MemoryAppendable>(*this, find(path)->file), {}};
}

std::error_code MemoryFileSystem::remove(std::string_view path) {
    Node* node = find(path);
    if (!node || node->folder) {
        return std::make_error_code(std::errc::no_such_file_or_directory);
    }
    if (node->file.removeError) {
        return node->file.removeError;
    }
    // Only the file's own entry is erased; this call never removes a folder.
    nodes_.erase(key(path));
    return {};
}

std::optional<std::string> MemoryFileSystem::folderLocation(std::string_view folder) {
    Node* node = find(folder);
    if (!node || !node->folder) {
        return std::nullopt;
    }
    // The location comes from the folded key, so "C:\Games" gives "/c:/games".
    std::string location = "/" + key(folder);
    std::replace(location.begin(), location.end(), '\\', '/');
    return location;
}

std::vector<Drive> MemoryFileSystem::drives() {
    std::vector<Drive> drives;
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        // A drive exists when its root node does; roots are looked up as "a:\" through "z:\".
        if (find(std::string(1, letter) + ":\\")) {
            drives.push_back({letter, true});
        }
    }
    return drives;
}

}  // namespace vorlin::testing
