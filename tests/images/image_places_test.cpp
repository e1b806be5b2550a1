// Where a file's bytes lie in the image file (image_places.h), for raw images, VHDs and sparse
// VMDKs: the reader hands these places to the client, which reads the bytes there, and reads
// there itself, so a place that is wrong is a file searched from the wrong bytes. VHD files are
// built here byte by byte: a footer, a dynamic header, a block allocation table and blocks of
// 4 KiB (a bitmap sector, then the data); so are VMDKs: a header, two grain directories, their
// grain tables and grains of 4 KiB.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "image_drive/reader/containers/vhd_places.h"
#include "image_drive/reader/containers/vmdk_places.h"
#include "tests/support/temp_folder.h"

namespace vorlin::testing {
namespace {

using Places = std::vector<image::Run>;

constexpr std::uint32_t kBlock = 4096;
constexpr std::uint32_t kBitmap = 512;  // 8 sectors' bits, in a sector of its own
constexpr std::uint32_t kTableAt = 1536;
constexpr std::uint32_t kBlocksAt = 2048;

void putBig(std::string& bytes, std::size_t at, std::uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value & 0xFF);
        value >>= 8;
    }
}

// A dynamic VHD of `blocks` blocks of kBlock bytes; block k is stored at the k-th place after
// kBlocksAt when `stored[k]`, else not allocated. Every sector's bit is set.
struct DynamicVhd {
    std::string bytes;
    std::uint64_t diskSize = 0;

    explicit DynamicVhd(const std::vector<bool>& stored) {
        diskSize = std::uint64_t{kBlock} * stored.size();
        std::size_t storedBlocks = 0;
        for (const bool s : stored) {
            storedBlocks += s ? 1 : 0;
        }
        bytes.assign(kBlocksAt + storedBlocks * (kBitmap + kBlock) + 512, '\0');
        std::string header(1024, '\0');
        std::memcpy(header.data(), "cxsparse", 8);
        putBig(header, 8, ~std::uint64_t{0}, 8);
        putBig(header, 16, kTableAt, 8);
        putBig(header, 28, stored.size(), 4);
        putBig(header, 32, kBlock, 4);
        bytes.replace(512, header.size(), header);
        std::uint32_t at = kBlocksAt;
        for (std::size_t k = 0; k < stored.size(); ++k) {
            putBig(bytes, kTableAt + 4 * k, stored[k] ? at / 512 : 0xFFFFFFFF, 4);
            if (stored[k]) {
                bytes[at] = static_cast<char>(0xFF);  // all 8 sectors in use
                at += kBitmap + kBlock;
            }
        }
        std::string footer(512, '\0');
        std::memcpy(footer.data(), "conectix", 8);
        putBig(footer, 16, 512, 8);
        putBig(footer, 48, diskSize, 8);
        putBig(footer, 60, 3, 4);
        bytes.replace(bytes.size() - 512, 512, footer);
        bytes.replace(0, 512, footer);
    }
    // Where block `k` (the n-th stored) keeps its data in the file.
    static std::uint64_t dataOf(std::size_t nthStored) {
        return kBlocksAt + nthStored * (kBitmap + kBlock) + kBitmap;
    }
    std::size_t footerAt() const { return bytes.size() - 512; }
};

class VhdPlaces : public ::testing::Test {
  protected:
    // The places of disk bytes [offset, offset + length) in `vhd`, or nullopt when they have
    // none; `whole` false when no places could be told for the file at all.
    std::optional<Places> placesOf(const std::string& vhd, std::uint64_t diskSize,
                                   std::uint64_t offset, std::uint64_t length,
                                   bool* whole = nullptr) {
        const std::string path = folder_.path() + "/disk.vhd";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << vhd;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        std::unique_ptr<image::ImagePlaces> places = image::vhdPlaces(fd, vhd.size(), diskSize);
        if (whole != nullptr) {
            *whole = places != nullptr;
        }
        Places runs;
        const bool placed = places && places->place(offset, length, 100, runs);
        ::close(fd);
        return placed ? std::optional(runs) : std::nullopt;
    }

    TempFolder folder_{"vorlin-places"};
};

TEST_F(VhdPlaces, StoredBlocksArePlacedAndEverythingElseIsNot) {
    // Blocks 0 and 2 stored (in that order), block 1 not.
    const DynamicVhd vhd({true, false, true});
    const std::uint64_t first = DynamicVhd::dataOf(0);
    const std::uint64_t third = DynamicVhd::dataOf(1);

    struct Case {
        const char* what;
        std::string bytes;
        std::uint64_t offset;
        std::uint64_t length;
        std::optional<Places> expected;
    };
    std::string sectorUnused = vhd.bytes;
    sectorUnused[kBlocksAt] = static_cast<char>(0xFB);  // the sector at 2,560 of block 0
    std::string pastTheEnd = vhd.bytes;
    putBig(pastTheEnd, kTableAt + 8, (pastTheEnd.size() + 512) / 512, 4);
    std::string halfInFile = vhd.bytes;  // block 2's data would run past the file's end
    putBig(halfInFile, kTableAt + 8, (halfInFile.size() - 1024) / 512, 4);

    const Case cases[] = {
        {"inside one block", vhd.bytes, 512, 1024, Places{{100, first + 512, 1024}}},
        {"a whole block", vhd.bytes, 0, kBlock, Places{{100, first, kBlock}}},
        {"a block not stored", vhd.bytes, kBlock, 512, std::nullopt},
        {"across a block not stored", vhd.bytes, 0, 3 * kBlock, std::nullopt},
        {"the last block", vhd.bytes, 2 * kBlock, kBlock, Places{{100, third, kBlock}}},
        {"past the disk's end", vhd.bytes, 2 * kBlock, kBlock + 512, std::nullopt},
        {"a sector the bitmap marks unused", sectorUnused, 0, kBlock, std::nullopt},
        {"the sectors beside it", sectorUnused, 3072, 1024, Places{{100, first + 3072, 1024}}},
        {"a block placed past the file's end", pastTheEnd, 2 * kBlock, 512, std::nullopt},
        {"a block running past the file's end", halfInFile, 2 * kBlock, kBlock, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(placesOf(c.bytes, vhd.diskSize, c.offset, c.length), c.expected);
    }
}

TEST_F(VhdPlaces, AFileThatDoesNotCheckOutHasNoPlacesAtAll) {
    const DynamicVhd vhd({true, true});
    struct Case {
        const char* what;
        std::size_t at;  // where the file is changed
        std::uint64_t value;
        int width;
        std::uint64_t diskSize;  // as libvhdi read it
    };
    const std::size_t footer = vhd.footerAt();
    const Case cases[] = {
        {"the footer names another size", footer + 48, 3 * kBlock, 8, 2 * kBlock},
        {"libvhdi read another size", footer + 48, 2 * kBlock, 8, 3 * kBlock},
        {"a differencing disk", footer + 60, 4, 4, 2 * kBlock},
        {"no footer", footer, 0, 8, 2 * kBlock},
        {"the dynamic header past the end", footer + 16, vhd.bytes.size(), 8, 2 * kBlock},
        {"no dynamic header", 512, 0, 8, 2 * kBlock},
        {"the table past the end", 512 + 16, vhd.bytes.size() - 4, 8, 2 * kBlock},
        {"too few blocks for the disk", 512 + 28, 1, 4, 2 * kBlock},
        {"blocks of no power of two", 512 + 32, kBlock + 512, 4, 2 * kBlock},
        {"blocks past the largest", 512 + 32, std::uint64_t{1} << 31, 4, 2 * kBlock},
    };
    bool whole = true;
    ASSERT_TRUE(placesOf(vhd.bytes, vhd.diskSize, 0, kBlock, &whole));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = vhd.bytes;
        putBig(bytes, c.at, c.value, c.width);
        EXPECT_FALSE(placesOf(bytes, c.diskSize, 0, kBlock, &whole));
        EXPECT_FALSE(whole);
    }
}

TEST_F(VhdPlaces, AFixedDiskLiesAsItIsBeforeItsFooter) {
    std::string fixed(3 * kBlock + 512, '\0');
    std::string footer(512, '\0');
    std::memcpy(footer.data(), "conectix", 8);
    putBig(footer, 16, ~std::uint64_t{0}, 8);
    putBig(footer, 48, 3 * kBlock, 8);
    putBig(footer, 60, 2, 4);
    fixed.replace(3 * kBlock, 512, footer);
    EXPECT_EQ(placesOf(fixed, 3 * kBlock, kBlock, kBlock), (Places{{100, kBlock, kBlock}}));
    EXPECT_FALSE(placesOf(fixed, 3 * kBlock, 2 * kBlock, kBlock + 1));
}

void putLittle(std::string& bytes, std::size_t at, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value & 0xFF);
        value >>= 8;
    }
}

constexpr std::uint32_t kGrain = 4096;
constexpr std::uint32_t kTableEntries = 4;  // a table spans 16 KiB of the disk
constexpr std::uint32_t kDirectoryAt = 512;
constexpr std::uint32_t kTwinDirectoryAt = 1024;
constexpr std::uint32_t kTablesAt = 1536;  // one sector per table, the twins' after
constexpr std::uint32_t kGrainsAt = 8192;

// A monolithic sparse VMDK of `stored.size()` grains of kGrain bytes (two tables' worth at most)
// with a redundant directory and tables; grain k is stored at the k-th place after kGrainsAt
// when `stored[k]`, else not allocated.
struct SparseVmdk {
    std::string bytes;
    std::uint64_t diskSize = 0;
    static constexpr std::size_t kTables = 2;

    explicit SparseVmdk(const std::vector<bool>& stored) {
        diskSize = std::uint64_t{kGrain} * stored.size();
        std::size_t storedGrains = 0;
        for (const bool s : stored) {
            storedGrains += s ? 1 : 0;
        }
        bytes.assign(kGrainsAt + storedGrains * kGrain, '\0');
        std::memcpy(bytes.data(), "KDMV", 4);
        putLittle(bytes, 4, 1, 4);                // version
        putLittle(bytes, 8, 3, 4);                // newline test, redundant tables
        putLittle(bytes, 12, diskSize / 512, 8);  // capacity
        putLittle(bytes, 20, kGrain / 512, 8);    // grain size
        putLittle(bytes, 44, kTableEntries, 4);   // entries per grain table
        putLittle(bytes, 48, kTwinDirectoryAt / 512, 8);
        putLittle(bytes, 56, kDirectoryAt / 512, 8);
        for (std::size_t t = 0; t < kTables; ++t) {
            putLittle(bytes, kDirectoryAt + 4 * t, tableAt(t, false) / 512, 4);
            putLittle(bytes, kTwinDirectoryAt + 4 * t, tableAt(t, true) / 512, 4);
        }
        std::uint64_t at = kGrainsAt;
        for (std::size_t k = 0; k < stored.size(); ++k) {
            if (stored[k]) {
                setEntry(k, at / 512);
                at += kGrain;
            }
        }
    }
    static std::uint64_t tableAt(std::size_t table, bool twin) {
        return kTablesAt + 512 * (table + (twin ? kTables : 0));
    }
    // Sets grain k's entry in both copies of its table.
    void setEntry(std::size_t grain, std::uint64_t sector) {
        for (const bool twin : {false, true}) {
            putLittle(bytes, tableAt(grain / kTableEntries, twin) + 4 * (grain % kTableEntries),
                      sector, 4);
        }
    }
    // Where the n-th stored grain keeps its data in the file.
    static std::uint64_t dataOf(std::size_t nthStored) { return kGrainsAt + nthStored * kGrain; }
};

class VmdkPlaces : public ::testing::Test {
  protected:
    // As VhdPlaces::placesOf, for a sparse VMDK of `diskSize` bytes as libvmdk read it.
    std::optional<Places> placesOf(const std::string& vmdk, std::uint64_t diskSize,
                                   std::uint64_t offset, std::uint64_t length,
                                   bool* whole = nullptr) {
        const std::string path = folder_.path() + "/disk.vmdk";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << vmdk;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        std::unique_ptr<image::ImagePlaces> places =
            image::sparseVmdkPlaces(fd, vmdk.size(), diskSize);
        if (whole != nullptr) {
            *whole = places != nullptr;
        }
        Places runs;
        const bool placed = places && places->place(offset, length, 100, runs);
        ::close(fd);
        return placed ? std::optional(runs) : std::nullopt;
    }

    TempFolder folder_{"vorlin-places"};
};

TEST_F(VmdkPlaces, StoredGrainsArePlacedAndEverythingElseIsNot) {
    // Grains 0, 1, 3, 4 and 6 stored, in that order; 2, 5 and 7 not. Table 0 holds grains 0-3.
    const SparseVmdk vmdk({true, true, false, true, true, false, true, false});
    const std::uint64_t end = vmdk.bytes.size();

    SparseVmdk zeroed = vmdk;
    zeroed.setEntry(3, 1);  // a zeroed grain: libvmdk gives its zeros
    SparseVmdk pastTheEnd = vmdk;
    pastTheEnd.setEntry(3, (end + kGrain) / 512);
    SparseVmdk halfInFile = vmdk;  // grain 6 would run past the file's end
    halfInFile.setEntry(6, (end - 1024) / 512);
    SparseVmdk tablePastTheEnd = vmdk;
    for (const std::uint32_t directory : {kDirectoryAt, kTwinDirectoryAt}) {
        putLittle(tablePastTheEnd.bytes, directory + 4, end / 512, 4);
    }
    SparseVmdk repeated = vmdk;  // both directories send table 1's grains to table 0's
    putLittle(repeated.bytes, kDirectoryAt + 4, SparseVmdk::tableAt(0, false) / 512, 4);
    putLittle(repeated.bytes, kTwinDirectoryAt + 4, SparseVmdk::tableAt(0, true) / 512, 4);
    SparseVmdk twinsDisagree = vmdk;  // grain 4's entry differs between the tables' copies
    putLittle(twinsDisagree.bytes, SparseVmdk::tableAt(1, true), SparseVmdk::dataOf(4) / 512, 4);
    SparseVmdk tableIsItsDirectory = vmdk;  // a table that is the directory itself
    putLittle(tableIsItsDirectory.bytes, kDirectoryAt + 4, kDirectoryAt / 512, 4);
    putLittle(tableIsItsDirectory.bytes, kTwinDirectoryAt + 4, kDirectoryAt / 512, 4);

    struct Case {
        const char* what;
        const std::string& bytes;
        std::uint64_t offset;
        std::uint64_t length;
        std::optional<Places> expected;
    };
    const Case cases[] = {
        {"inside one grain", vmdk.bytes, 512, 1024,
         Places{{100, SparseVmdk::dataOf(0) + 512, 1024}}},
        {"two grains stored in a row", vmdk.bytes, 1024, 2 * kGrain - 1024,
         Places{{100, SparseVmdk::dataOf(0) + 1024, 2 * kGrain - 1024}}},
        {"across two tables", vmdk.bytes, 3 * kGrain, 2 * kGrain,
         Places{{100, SparseVmdk::dataOf(2), 2 * kGrain}}},
        {"a grain not stored", vmdk.bytes, 2 * kGrain, 512, std::nullopt},
        {"across a grain not stored", vmdk.bytes, 0, 4 * kGrain, std::nullopt},
        {"past the disk's end", vmdk.bytes, 6 * kGrain, 2 * kGrain + 512, std::nullopt},
        {"a zeroed grain", zeroed.bytes, 3 * kGrain, 512, std::nullopt},
        {"a grain placed past the file's end", pastTheEnd.bytes, 3 * kGrain, 512, std::nullopt},
        {"a grain running past the file's end", halfInFile.bytes, 6 * kGrain, kGrain, std::nullopt},
        {"the part of it in the file", halfInFile.bytes, 6 * kGrain, 1024,
         Places{{100, end - 1024, 1024}}},
        {"a table placed past the file's end", tablePastTheEnd.bytes, 4 * kGrain, 512,
         std::nullopt},
        {"the other table beside it", tablePastTheEnd.bytes, 0, 512,
         Places{{100, SparseVmdk::dataOf(0), 512}}},
        {"a directory that repeats a table", repeated.bytes, 4 * kGrain, kGrain,
         Places{{100, SparseVmdk::dataOf(0), kGrain}}},
        {"tables whose copies disagree", twinsDisagree.bytes, 4 * kGrain, 512, std::nullopt},
        {"the table whose copies agree", twinsDisagree.bytes, kGrain, 512,
         Places{{100, SparseVmdk::dataOf(1), 512}}},
        // The directory read as a table ([3, 1, 0, 0]) puts grain 4 over the tables themselves,
        // which is what libvmdk reads too, and calls grain 5 zeroed; no place leaves the file.
        {"a table that is the directory", tableIsItsDirectory.bytes, 4 * kGrain, kGrain,
         Places{{100, SparseVmdk::tableAt(0, false), kGrain}}},
        {"the grain it calls zeroed", tableIsItsDirectory.bytes, 5 * kGrain, 512, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(placesOf(c.bytes, vmdk.diskSize, c.offset, c.length), c.expected);
    }
}

TEST_F(VmdkPlaces, AVmdkThatDoesNotCheckOutHasNoPlacesAtAll) {
    const SparseVmdk vmdk({true, true, true, true, true});
    struct Case {
        const char* what;
        std::size_t at;  // where the header is changed
        std::uint64_t value;
        int width;
        std::uint64_t diskSize;  // as libvmdk read it
    };
    const std::uint64_t disk = vmdk.diskSize;
    const Case cases[] = {
        {"not a sparse extent", 0, 0x44574F43, 4, disk},
        {"a version not known", 4, 4, 4, disk},
        {"compressed grains", 8, 3 | (1u << 16), 4, disk},
        {"markers", 8, 3 | (1u << 17), 4, disk},
        {"a compression method", 77, 1, 2, disk},
        {"the header names another size", 12, disk / 512 + 1, 8, disk},
        {"libvmdk read another size", 12, disk / 512, 8, disk + kGrain},
        {"grains of no sectors", 20, 0, 8, disk},
        {"grains of no power of two", 20, 12, 8, disk},
        {"grains past the largest", 20, (image::kMaxVmdkGrainBytes / 512) * 2, 8, disk},
        {"tables of no entries", 44, 0, 4, disk},
        {"tables past the largest", 44, image::kMaxVmdkTableEntries + 1, 4, disk},
        {"a directory past the file's end", 56, vmdk.bytes.size() / 512, 8, disk},
        {"a directory at the end, as a stream-optimized file has", 56, ~std::uint64_t{0}, 8, disk},
        {"no directory", 56, 0, 8, disk},
        {"redundant tables with no directory of theirs", 48, 0, 8, disk},
        {"a disk as large as numbers go", 12, (~std::uint64_t{0} >> 9), 8,
         (~std::uint64_t{0} >> 9) * 512},
    };
    bool whole = true;
    ASSERT_TRUE(placesOf(vmdk.bytes, disk, 0, kGrain, &whole));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = vmdk.bytes;
        putLittle(bytes, c.at, c.value, c.width);
        EXPECT_FALSE(placesOf(bytes, c.diskSize, 0, kGrain, &whole));
        EXPECT_FALSE(whole);
    }
    // Without the redundant tables' flag their directory is not needed.
    std::string single = vmdk.bytes;
    putLittle(single, 8, 1, 4);
    putLittle(single, 48, 0, 8);
    EXPECT_TRUE(placesOf(single, disk, 0, kGrain, &whole));
}

// The layout read as qemu-img writes it: every byte placed reads as the disk holds it, and every
// grain that holds anything but zeros is placed.
TEST_F(VmdkPlaces, AQemuImageReadsAtItsPlacesAsTheDisk) {
    if (std::system("qemu-img --version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "missing tools: qemu-img";
    }
    constexpr std::uint64_t kDisk = 3 * 1024 * 1024 + 64 * 1024;  // past one grain table's span
    std::string disk(kDisk, '\0');
    std::uint32_t state = 12345;
    for (std::uint64_t at = 0; at < kDisk; at += 4096) {
        if ((at / 4096) % 5 == 2) {
            continue;  // left as zeros: some grains are not stored at all
        }
        for (std::uint64_t i = at; i < at + 4096; i += 4) {
            state = state * 1664525 + 1013904223;
            std::memcpy(disk.data() + i, &state, 4);
        }
    }
    const std::string raw = folder_.path() + "/disk.raw";
    const std::string vmdk = folder_.path() + "/disk.vmdk";
    writeHostFile(raw, disk);
    const std::string command = "qemu-img convert -q -f raw -O vmdk '" + raw + "' '" + vmdk + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string bytes = readHostFile(vmdk);
    const int fd = ::open(vmdk.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::unique_ptr<image::ImagePlaces> places = image::sparseVmdkPlaces(fd, bytes.size(), kDisk);
    ASSERT_TRUE(places);
    std::size_t placed = 0;
    for (std::uint64_t at = 0; at < kDisk; at += 16 * 1024) {
        Places runs;
        const std::string_view wanted(disk.data() + at, 16 * 1024);
        if (!places->place(at, 16 * 1024, 0, runs)) {
            EXPECT_EQ(wanted.find_first_not_of('\0'), std::string_view::npos) << at;
            continue;
        }
        ++placed;
        std::string got;
        for (const image::Run& run : runs) {
            ASSERT_LE(run.imageOffset + run.length, bytes.size());
            got.append(bytes, run.imageOffset, run.length);
        }
        EXPECT_TRUE(got == wanted) << "disk bytes at " << at << " placed elsewhere";
    }
    ::close(fd);
    EXPECT_GT(placed, 0u);
}

}  // namespace
}  // namespace vorlin::testing
