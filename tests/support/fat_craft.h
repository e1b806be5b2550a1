#pragma once
// FAT16 images written byte by byte, for what the ordinary tools will not make: names no tool
// writes (a backslash in a long name, a space or a control character in an 8.3 name, unpaired
// UTF-16 surrogates), folders thousands of levels deep or holding 100,000 entries (mtools slows
// down sharply as a folder grows), and, after build(), any damage a test writes over the bytes
// (a cluster chain that loops, a size past the end of the volume).
//
// The layout is fixed and plain: one boot sector, two FATs, a root folder of 512 entries, then
// the data clusters, every folder's and file's clusters in one run, in the order they were
// added. The volume gets at least 4,200 clusters, so that every reader takes it as FAT16.
#include <cstdint>
#include <string>
#include <vector>

namespace vorlin::testing {

// "KHOOK.DLL" as the 11 bytes of an 8.3 entry ("KHOOK   DLL"); no checks, no case change.
std::string fatShortName(const std::string& name);

class FatCraft {
  public:
    static constexpr std::uint32_t kRoot = 0;

    // `clusterBytes`: a multiple of 512, at most 32 KiB.
    explicit FatCraft(std::uint32_t clusterBytes = 512);

    // Each returns the new node's number. `shortName` is the raw 11 bytes of the 8.3 entry;
    // `longName`, when not empty, is written before it as long-name entries, UTF-16 units as
    // given (a lone surrogate too).
    std::uint32_t addFolder(std::uint32_t parent, const std::string& shortName,
                            const std::u16string& longName = {});
    std::uint32_t addFile(std::uint32_t parent, const std::string& shortName,
                          const std::string& bytes, const std::u16string& longName = {},
                          std::uint8_t attributes = 0x20);

    // The image's bytes. After it, the places below are known.
    std::string build();

    std::uint32_t firstCluster(std::uint32_t node) const;
    std::uint32_t clusterCount(std::uint32_t node) const;
    std::uint64_t entryOffset(std::uint32_t node) const;  // the node's 8.3 entry
    std::uint64_t clusterOffset(std::uint32_t cluster) const;
    std::uint32_t totalClusters() const { return totalClusters_; }

    // Writes `value` as the FAT entry of `cluster`, in both FATs of `image`.
    void setFatEntry(std::string& image, std::uint32_t cluster, std::uint16_t value) const;

  private:
    struct Node {
        std::uint32_t parent = 0;
        std::string shortName;
        std::u16string longName;
        std::uint8_t attributes = 0;
        std::string bytes;
        std::vector<std::uint32_t> children;
        std::uint32_t firstCluster = 0;
        std::uint32_t clusters = 0;
        std::uint64_t entryOffset = 0;
    };

    std::uint32_t add(std::uint32_t parent, Node node);
    std::uint64_t folderBytes(const Node& folder) const;

    std::uint32_t clusterBytes_;
    std::vector<Node> nodes_;
    std::uint32_t totalClusters_ = 0;
    std::uint32_t fatSectors_ = 0;
    std::uint64_t dataStart_ = 0;
};

}  // namespace vorlin::testing
