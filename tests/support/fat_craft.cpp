/*
 * Builds a FAT16 volume image in memory from a tree of folders and files added by index, with the
 * root as the first node. build() gives each node one contiguous run of clusters in the order the
 * nodes were added. It then writes the boot sector, two identical FATs, the fixed root folder and
 * the data area. Node queries and clusterOffset() read values that build() sets, so they are
 * meaningful only after it. setFatEntry() then patches both FAT copies of the built image.
 */
#include "tests/support/fat_craft.h"

#include <stdexcept>

namespace vorlin::testing {
namespace {

constexpr std::uint32_t kSector = 512;
constexpr std::uint32_t kEntry = 32;
constexpr std::uint32_t kRootEntries = 512;
constexpr std::uint32_t kFewestClusters = 4200;  // FAT16 starts at 4,085
constexpr std::uint32_t kMostClusters = 65524;
constexpr std::uint8_t kDirectory = 0x10;
constexpr std::uint16_t kEndOfChain = 0xFFFF;
// One fixed value, stamped into every entry's creation, access and write date fields at offsets
// 16, 18 and 24.
constexpr std::uint16_t kDate = ((2000 - 1980) << 9) | (1 << 5) | 1;

void put16(std::string& out, std::uint64_t at, std::uint32_t value) {
    // Little-endian; 0x1234 at `at` becomes 0x34, then 0x12. The writes are unchecked, so the
    // caller keeps at + 1 inside `out`.
    out[at] = static_cast<char>(value & 0xFF);
    out[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, std::uint64_t at, std::uint32_t value) {
    put16(out, at, value & 0xFFFF);
    put16(out, at + 2, value >> 16);
}

std::uint8_t checksum(const std::string& shortName) {
    std::uint8_t sum = 0;
    for (const char c : shortName) {
        // Rotates the sum right by one bit and then adds the next byte, over all 11 name bytes.
        // Every long-name entry stores this sum, which ties it to its 8.3 entry.
        sum =
            static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + static_cast<std::uint8_t>(c));
    }
    return sum;
}

std::uint32_t longEntries(const std::u16string& name) {
    // Each long entry holds 13 UTF-16 units. A 13-unit name needs 1 entry, a 14-unit name needs
    // (14 + 12) / 13 = 2, and an empty name needs none.
    return name.empty() ? 0 : static_cast<std::uint32_t>((name.size() + 12) / 13);
}

// The 32 bytes of an 8.3 entry.
std::string shortEntry(const std::string& name, std::uint8_t attributes, std::uint32_t cluster,
                       std::uint32_t size) {
    std::string entry(kEntry, '\0');
    // `name` must be exactly 11 bytes; any other length would change the entry's size. add()
    // checks this, and the dot entries are padded to 11.
    entry.replace(0, 11, name);
    entry[11] = static_cast<char>(attributes);
    put16(entry, 16, kDate);
    put16(entry, 18, kDate);
    // The first cluster is split: the high half goes at 20 and the low half at 26. Folders get
    // size 0.
    put16(entry, 20, cluster >> 16);
    put16(entry, 24, kDate);
    put16(entry, 26, cluster & 0xFFFF);
    put32(entry, 28, size);
    return entry;
}

// The long-name entries of `name`, last piece first, as they stand before the 8.3 entry.
std::string longNameEntries(const std::u16string& name, const std::string& shortName) {
    const std::uint32_t count = longEntries(name);
    std::u16string padded = name;
    // A name of 5 units becomes those 5, one NUL and 7 units of 0xFFFF. A name that already fills
    // its entries gets no terminator at all.
    if (padded.size() % 13 != 0) {
        padded.push_back(u'\0');
        while (padded.size() % 13 != 0) {
            padded.push_back(u'\xFFFF');
        }
    }
    // The byte offsets of the 13 name slots inside a long entry: 5 slots from 1, 6 slots from 14
    // and 2 slots from 28.
    static constexpr int kPlaces[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    std::string out;
    for (std::uint32_t piece = count; piece >= 1; --piece) {
        std::string entry(kEntry, '\0');
        // The sequence number, with 0x40 added on the last piece. That piece is written first,
        // nearest the start of the folder. When count is 0, the loop does not run.
        entry[0] = static_cast<char>(piece | (piece == count ? 0x40 : 0));
        // This attribute value marks the entry as a long-name entry.
        entry[11] = 0x0F;
        entry[13] = static_cast<char>(checksum(shortName));
        for (int i = 0; i < 13; ++i) {
            put16(entry, kPlaces[i], padded[(piece - 1) * 13 + i]);
        }
        out += entry;
    }
    return out;
}

}  // namespace

std::string fatShortName(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    std::string base = name.substr(0, dot);
    // Splits at the last dot and pads with spaces, cutting anything longer. For example, "read.me"
    // gives "read    me ". A name without a dot keeps all of it as the base. Letters are not
    // upper-cased.
    std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    base.resize(8, ' ');
    extension.resize(3, ' ');
    return base + extension;
}

FatCraft::FatCraft(std::uint32_t clusterBytes) : clusterBytes_(clusterBytes) {
    if (clusterBytes == 0 || clusterBytes % kSector != 0 || clusterBytes > 32768) {
        throw std::invalid_argument("a FAT cluster is a multiple of 512 bytes, at most 32 KiB");
    }
    Node root;
    root.attributes = kDirectory;
    // The root is node 0. It holds the folder attribute so that add() accepts children under it.
    nodes_.push_back(root);
}

std::uint32_t FatCraft::add(std::uint32_t parent, Node node) {
    // The parent must be an existing folder. Children keep their adding order, which is the order
    // of their entries in the folder.
    if (parent >= nodes_.size() || (nodes_[parent].attributes & kDirectory) == 0) {
        throw std::invalid_argument("a node is added to a folder");
    }
    if (node.shortName.size() != 11) {
        throw std::invalid_argument("an 8.3 name is 11 bytes");
    }
    node.parent = parent;
    const auto number = static_cast<std::uint32_t>(nodes_.size());
    nodes_.push_back(std::move(node));
    nodes_[parent].children.push_back(number);
    return number;
}

std::uint32_t FatCraft::addFolder(std::uint32_t parent, const std::string& shortName,
                                  const std::u16string& longName) {
    Node node;
    node.shortName = shortName;
    node.longName = longName;
    node.attributes = kDirectory;
    return add(parent, std::move(node));
}

std::uint32_t FatCraft::addFile(std::uint32_t parent, const std::string& shortName,
                                const std::string& bytes, const std::u16string& longName,
                                std::uint8_t attributes) {
    Node node;
    node.shortName = shortName;
    node.longName = longName;
    node.attributes = attributes;
    node.bytes = bytes;
    return add(parent, std::move(node));
}

std::uint64_t FatCraft::folderBytes(const Node& folder) const {
    // Dot entries are counted for every folder. build() subtracts them again for the root, which
    // has none.
    std::uint64_t entries = 2;  // "." and ".."
    for (const std::uint32_t child : folder.children) {
        entries += 1 + longEntries(nodes_[child].longName);
    }
    return entries * kEntry;
}

std::string FatCraft::build() {
    // Clusters, in the order the nodes were added.
    std::uint32_t next = 2;
    // The root is skipped because it lives in the fixed root area, not in clusters. With 2048-byte
    // clusters, a 5000-byte file takes 3 clusters. An empty file takes none and keeps first
    // cluster 0. An empty folder still takes 1 cluster, because its dot entries need 64 bytes.
    for (std::uint32_t i = 1; i < nodes_.size(); ++i) {
        Node& node = nodes_[i];
        const std::uint64_t bytes =
            (node.attributes & kDirectory) != 0 ? folderBytes(node) : node.bytes.size();
        node.clusters = static_cast<std::uint32_t>((bytes + clusterBytes_ - 1) / clusterBytes_);
        node.firstCluster = node.clusters != 0 ? next : 0;
        next += node.clusters;
    }
    if (folderBytes(nodes_[kRoot]) - 2 * kEntry > kRootEntries * kEntry) {
        throw std::invalid_argument("the root folder holds at most 512 entries");
    }
    // The clusters used, next - 2, plus 16 spare, and never fewer than kFewestClusters.
    totalClusters_ = std::max(next - 2 + 16, kFewestClusters);
    if (totalClusters_ > kMostClusters) {
        throw std::invalid_argument("too much for a FAT16 volume of this cluster size");
    }
    // Two bytes per cluster plus the two reserved entries, rounded up to whole sectors. With 4200
    // clusters that is (8404 + 511) / 512 = 17 sectors.
    fatSectors_ = ((totalClusters_ + 2) * 2 + kSector - 1) / kSector;
    const std::uint32_t rootSectors = kRootEntries * kEntry / kSector;
    // One boot sector, two FATs, then the 32 root sectors. With 17-sector FATs, data starts at
    // sector 67, which is byte 34304.
    dataStart_ = static_cast<std::uint64_t>(1 + 2 * fatSectors_ + rootSectors) * kSector;
    const std::uint64_t totalBytes = dataStart_ + std::uint64_t{totalClusters_} * clusterBytes_;
    const auto totalSectors = static_cast<std::uint32_t>(totalBytes / kSector);

    std::string image(totalBytes, '\0');
    // The boot sector.
    image.replace(0, 11, "\xEB\x3C\x90MSWIN4.1");
    put16(image, 11, kSector);
    image[13] = static_cast<char>(clusterBytes_ / kSector);
    put16(image, 14, 1);
    image[16] = 2;
    put16(image, 17, kRootEntries);
    // The 16-bit count field is used when the total fits in it. Otherwise it is 0 and the 32-bit
    // field at 32 holds the total.
    put16(image, 19, totalSectors < 65536 ? totalSectors : 0);
    image[21] = static_cast<char>(0xF8);
    put16(image, 22, fatSectors_);
    put16(image, 24, 32);
    put16(image, 26, 64);
    put32(image, 32, totalSectors < 65536 ? 0 : totalSectors);
    image[36] = static_cast<char>(0x80);
    image[38] = 0x29;
    put32(image, 39, 0x12345678);
    image.replace(43, 11, "NO NAME    ");
    image.replace(54, 8, "FAT16   ");
    image[510] = 0x55;
    image[511] = static_cast<char>(0xAA);

    // The FATs: each node's clusters in one chain.
    std::string fat((totalClusters_ + 2) * 2, '\0');
    // FAT entries 0 and 1 are reserved and hold fixed values, not chains, so cluster numbering
    // starts at 2.
    put16(fat, 0, 0xFFF8);
    put16(fat, 2, 0xFFFF);
    // The root has no clusters, so it adds nothing here.
    for (const Node& node : nodes_) {
        for (std::uint32_t k = 0; k < node.clusters; ++k) {
            const std::uint32_t cluster = node.firstCluster + k;
            put16(fat, cluster * 2, k + 1 < node.clusters ? cluster + 1 : kEndOfChain);
        }
    }
    for (std::uint32_t copy = 0; copy < 2; ++copy) {
        // The first copy starts at sector 1 and the second right after it, at sector 1 +
        // fatSectors_.
        image.replace((1 + copy * fatSectors_) * kSector, fat.size(), fat);
    }

    // Folders and file contents.
    const std::uint64_t rootStart = static_cast<std::uint64_t>(1 + 2 * fatSectors_) * kSector;
    for (std::uint32_t i = 0; i < nodes_.size(); ++i) {
        Node& node = nodes_[i];
        if ((node.attributes & kDirectory) == 0) {
            if (node.clusters != 0) {
                // The clusters are contiguous, so a single replace covers all of them. The unused
                // end of the last cluster stays zero.
                image.replace(clusterOffset(node.firstCluster), node.bytes.size(), node.bytes);
            }
            continue;
        }
        std::string entries;
        if (i != kRoot) {
            const std::uint32_t parentCluster =
                node.parent == kRoot ? 0 : nodes_[node.parent].firstCluster;
            entries += shortEntry(".          ", kDirectory, node.firstCluster, 0);
            entries += shortEntry("..         ", kDirectory, parentCluster, 0);
        }
        const std::uint64_t start = i == kRoot ? rootStart : clusterOffset(node.firstCluster);
        for (const std::uint32_t number : node.children) {
            Node& child = nodes_[number];
            entries += longNameEntries(child.longName, child.shortName);
            // Taken after the child's long entries and before its 8.3 entry. It is the image
            // offset of that 8.3 entry, where a test can patch it.
            child.entryOffset = start + entries.size();
            const bool folder = (child.attributes & kDirectory) != 0;
            entries += shortEntry(child.shortName, child.attributes, child.firstCluster,
                                  folder ? 0 : static_cast<std::uint32_t>(child.bytes.size()));
        }
        // The entries fit because the cluster count was derived from folderBytes(), which counts
        // the same entries.
        image.replace(start, entries.size(), entries);
    }
    return image;
}

std::uint32_t FatCraft::firstCluster(std::uint32_t node) const {
    // at() throws for an unknown node. Before build(), the value is 0.
    return nodes_.at(node).firstCluster;
}

std::uint32_t FatCraft::clusterCount(std::uint32_t node) const {
    return nodes_.at(node).clusters;
}

std::uint64_t FatCraft::entryOffset(std::uint32_t node) const {
    return nodes_.at(node).entryOffset;
}

std::uint64_t FatCraft::clusterOffset(std::uint32_t cluster) const {
    // Cluster 2 starts at dataStart_, which build() sets.
    return dataStart_ + std::uint64_t{cluster - 2} * clusterBytes_;
}

void FatCraft::setFatEntry(std::string& image, std::uint32_t cluster, std::uint16_t value) const {
    for (std::uint32_t copy = 0; copy < 2; ++copy) {
        // Writes both copies so that they agree. The image must come from this object's build(),
        // because the offsets use its fatSectors_.
        put16(image, (1 + copy * fatSectors_) * kSector + cluster * 2, value);
    }
}

}  // namespace vorlin::testing
