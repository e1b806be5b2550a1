// The reader's own side, in this process: what opening a file of a large folder costs, counted
// in listed names compared. A file the listing named opens by its address with no comparison at
// all; one opened by path costs a halving search, not a scan of the folder, so that opening
// every file of a folder of 100,000 grows with the folder and not with its square.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "image_drive/reader/file_systems/image_volume.h"
#include "tests/support/fat_craft.h"
#include "tests/support/temp_folder.h"

namespace vorlin::testing {
namespace {

using namespace vorlin::image;

TEST(ImageVolumeLookup, OpensCostNoScanOfTheFolder) {
    constexpr int kFiles = 20000;
    FatCraft craft;
    const std::uint32_t folder = craft.addFolder(FatCraft::kRoot, fatShortName("BIG"));
    for (int i = 0; i < kFiles; ++i) {
        craft.addFile(folder, fatShortName("F" + std::to_string(i) + ".EXE"), "x");
    }
    TempFolder temp("vorlin-lookup");
    temp.write("big.img", craft.build());
    Ready ready;
    std::unique_ptr<ImageVolume> volume = ImageVolume::open(temp / "big.img", std::nullopt, ready);
    ASSERT_TRUE(volume) << ready.description;
    const Listing listing = volume->list("\\BIG");
    ASSERT_EQ(listing.status, Status::ok);
    ASSERT_EQ(listing.entries.size(), static_cast<std::size_t>(kFiles));

    const std::uint64_t before = volume->namesCompared();
    for (const ListedEntry& entry : listing.entries) {
        const Opened opened = volume->openEntry(entry.address);
        ASSERT_EQ(opened.status, Status::ok) << entry.name;
        volume->close(opened.handle);
    }
    EXPECT_EQ(volume->namesCompared(), before) << "opening by address looked names up";

    // By path: the root's few entries, then a halving search of the large folder.
    const auto bound = static_cast<std::uint64_t>(std::ceil(std::log2(kFiles))) + 2 + 3;
    for (const ListedEntry& entry : {listing.entries.front(), listing.entries.back()}) {
        SCOPED_TRACE(entry.name);
        const std::uint64_t start = volume->namesCompared();
        const Opened opened = volume->openFile("\\BIG\\" + entry.name);
        ASSERT_EQ(opened.status, Status::ok);
        volume->close(opened.handle);
        EXPECT_LE(volume->namesCompared() - start, bound);
    }
}

}  // namespace
}  // namespace vorlin::testing
