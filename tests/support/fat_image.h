#pragma once
// Small FAT disk images for tests, made without privileges: mkfs.fat and mtools (mmd, mcopy,
// mattrib, mdel), optionally inside an MBR partition table made with sfdisk. Failures throw
// std::runtime_error.
#include <cstdint>
#include <string>
#include <vector>

namespace vorlin::testing {

// Runs a program with arguments (no shell) and throws when it fails; returns its output.
std::string runTool(const std::vector<std::string>& arguments);

struct FatEntry {
    std::string path;     // "/"-separated inside the file system: "WINDOWS/USER.DAT"
    std::string content;  // ignored for folders
    bool folder = false;
    bool hidden = false;
    bool system = false;
};

class FatImage {
  public:
    // A FAT file system of `megabytes` (fatBits 12, 16 or 32) at `offsetSectors` (512-byte) of
    // the file at `path`, which is created or extended as needed.
    FatImage(std::string path, int fatBits, unsigned megabytes, std::uint64_t offsetSectors = 0);

    void add(const FatEntry& entry) const;
    void addAll(const std::vector<FatEntry>& entries) const;
    void remove(const std::string& path) const;  // mdel: leaves a deleted entry behind

    const std::string& path() const { return path_; }

  private:
    std::string target() const;  // the mtools image argument, with its offset
    std::string path_;
    std::uint64_t offsetBytes_;
};

// An image with an MBR partition table of `partitionMegabytes` primary partitions (type 0x0c);
// returns each partition's start in 512-byte sectors.
std::vector<std::uint64_t> makePartitionedImage(const std::string& path,
                                                const std::vector<unsigned>& partitionMegabytes);

// SHA-256 of a file's bytes, as hex.
std::string fileHash(const std::string& path);

}  // namespace vorlin::testing
