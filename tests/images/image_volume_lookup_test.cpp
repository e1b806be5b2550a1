// The reader's lookups, in this process: what opening a file of a large folder costs. A file the
// listing named opens by its address, without a lookup; one opened by path costs a halving search
// of the folder's listing (folder_search.h), counted here in names looked at, not a scan, so that
// opening every file of a folder of 100,000 grows with the folder and not with its square.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "image_drive/reader/file_systems/folder_search.h"
#include "image_drive/reader/file_systems/image_volume.h"
#include "tests/support/fat_craft.h"
#include "tests/support/temp_folder.h"

namespace vorlin::testing {
namespace {

using namespace vorlin::image;

constexpr int kFiles = 20000;

std::string fileName(int i) {
    return "F" + std::to_string(i) + ".EXE";
}

TEST(ImageVolumeLookup, EveryFileOfALargeFolderOpensByAddressAndByPath) {
    FatCraft craft;
    const std::uint32_t folder = craft.addFolder(FatCraft::kRoot, fatShortName("BIG"));
    for (int i = 0; i < kFiles; ++i) {
        craft.addFile(folder, fatShortName(fileName(i)), "x");
    }
    TempFolder temp("vorlin-lookup");
    temp.write("big.img", craft.build());
    Ready ready;
    std::unique_ptr<ImageVolume> volume = ImageVolume::open(temp / "big.img", std::nullopt, ready);
    ASSERT_TRUE(volume) << ready.description;
    const Listing listing = volume->list("\\BIG");
    ASSERT_EQ(listing.status, Status::ok);
    ASSERT_EQ(listing.entries.size(), static_cast<std::size_t>(kFiles));

    for (const ListedEntry& entry : listing.entries) {
        const Opened opened = volume->openEntry(entry.address);
        ASSERT_EQ(opened.status, Status::ok) << entry.name;
        EXPECT_EQ(opened.size, entry.size) << entry.name;
        volume->close(opened.handle);
    }
    for (const ListedEntry& entry : {listing.entries.front(), listing.entries.back()}) {
        SCOPED_TRACE(entry.name);
        const Opened opened = volume->openFile("\\BIG\\" + entry.name);
        ASSERT_EQ(opened.status, Status::ok);
        volume->close(opened.handle);
    }
}

// A folder's listing as the lookup sees it: names in byte order, with their other (8.3) names.
struct FolderNames {
    std::vector<std::string> names;
    std::vector<std::string> shortNames;
    std::uint64_t looked = 0;  // names looked at by the search

    std::optional<std::size_t> find(std::string_view component) {
        return findListedName(
            names.size(), component,
            [&](std::size_t i) -> const std::string& {
                ++looked;
                return names[i];
            },
            [&](std::size_t i) -> const std::string& { return shortNames[i]; });
    }
};

TEST(FolderSearch, FindsANameOfALargeFolderByHalving) {
    FolderNames folder;
    for (int i = 0; i < kFiles; ++i) {
        folder.names.push_back(fileName(i));
    }
    std::sort(folder.names.begin(), folder.names.end());
    folder.shortNames.assign(folder.names.size(), "");
    const auto bound = static_cast<std::uint64_t>(std::ceil(std::log2(kFiles))) + 2;
    for (const std::size_t at :
         {std::size_t{0}, folder.names.size() / 2, folder.names.size() - 1}) {
        SCOPED_TRACE(folder.names[at]);
        folder.looked = 0;
        EXPECT_EQ(folder.find(folder.names[at]), at);
        EXPECT_LE(folder.looked, bound);
    }
}

TEST(FolderSearch, FallsBackOnNamesMatchedWithLettersFolded) {
    FolderNames folder{{"Program Files", "README.TXT", "letter.txt"}, {"PROGRA~1", "", ""}};
    struct Case {
        std::string_view component;
        std::optional<std::size_t> found;
    };
    for (const Case& c : {Case{"README.TXT", 1}, Case{"readme.txt", 1}, Case{"PROGRAM FILES", 0},
                          Case{"progra~1", 0}, Case{"LETTER.TXT", 2}, Case{"letter", std::nullopt},
                          Case{"", std::nullopt}}) {
        SCOPED_TRACE(std::string(c.component));
        EXPECT_EQ(folder.find(c.component), c.found);
    }
}

}  // namespace
}  // namespace vorlin::testing
