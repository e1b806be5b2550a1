// Where a file's bytes lie in the image file (image_places.h), for raw images and VHDs: the
// reader hands these places to the client, which reads the bytes there, so a place that is wrong
// is a file searched from the wrong bytes. VHD files are built here byte by byte: a footer, a
// dynamic header, a block allocation table and blocks of 4 KiB (a bitmap sector, then the data).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/image_reader/vhd_places.h"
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

}  // namespace
}  // namespace vorlin::testing
