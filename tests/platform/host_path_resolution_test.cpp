// How path texts find host files: exact names first, then names that differ in the case of
// A-Z; drive letters, host paths, separators, ".." and names that Windows cannot spell.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/platform/test_files.h"
#include "tests/support/temp_drive.h"

namespace vorlin::testing {
namespace {

class PathResolutionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        drive.writeFile("Windows\\User.dat", "user");
        drive.writeFile("Data\\a.txt", "upper");
        drive.writeFile("data\\a.txt", "lower");
        drive.writeFile(
            "\xC3\x9C"
            "ber.txt",
            "umlaut");  // "Über.txt" in UTF-8
    }
    TempDrive drive;
};

struct ResolutionCase {
    const char* path;     // "<c>" stands for the host folder of drive C
    const char* content;  // nullptr: the open fails with `error`
    std::errc error;
};

std::string expand(std::string_view path, const TempDrive& drive) {
    std::string text(path);
    const std::string marker = "<c>";
    if (const std::size_t at = text.find(marker); at != std::string::npos) {
        text.replace(at, marker.size(), drive.folder('c').string());
    }
    return text;
}

TEST_F(PathResolutionTest, ResolvesEachPathToTheExpectedFile) {
    const ResolutionCase cases[] = {
        {"c:\\Windows\\User.dat", "user", {}},
        {"c:\\windows\\user.dat", "user", {}},
        {"C:\\WINDOWS\\USER.DAT", "user", {}},
        {"c:/windows/user.dat", "user", {}},
        {"c:\\\\windows\\.\\\\user.dat", "user", {}},
        {"c:windows\\user.dat", "user", {}},
        {"c:\\windows\\..\\windows\\user.dat", "user", {}},
        // The exact name wins over one that differs in case; among case variants, the first
        // in byte order ("Data" before "data") is taken.
        {"c:\\Data\\a.txt", "upper", {}},
        {"c:\\data\\a.txt", "lower", {}},
        {"c:\\DATA\\A.TXT", "upper", {}},
        // Only A-Z fold: a non-ASCII letter in another case is another name.
        {"c:\\\xC3\x9C"
         "BER.TXT",
         "umlaut",
         {}},
        {"c:\\\xC3\xBC"
         "ber.txt",
         nullptr, std::errc::no_such_file_or_directory},
        {"<c>/Windows/User.dat", "user", {}},
        {"<c>\\windows\\user.dat", "user", {}},
        {"c:\\windows\\missing.dat", nullptr, std::errc::no_such_file_or_directory},
        {"c:\\nowhere\\user.dat", nullptr, std::errc::no_such_file_or_directory},
        {"c:\\windows\\user.dat\\more", nullptr, std::errc::not_a_directory},
        // ".." stops at the drive's folder, so it never reaches the prefix.
        {"c:\\..\\..\\drive_c\\windows\\user.dat", nullptr, std::errc::no_such_file_or_directory},
        {"q:\\windows\\user.dat", nullptr, std::errc::no_such_device},
        {"windows\\user.dat", nullptr, std::errc::invalid_argument},
        {"", nullptr, std::errc::invalid_argument},
    };
    for (const ResolutionCase& c : cases) {
        const std::string path = expand(c.path, drive);
        SCOPED_TRACE(path);
        std::error_code error;
        const std::optional<std::string> content = readWhole(drive.fs(), path, &error);
        if (c.content) {
            EXPECT_EQ(content, std::optional<std::string>(c.content)) << error.message();
        } else {
            EXPECT_FALSE(content);
            EXPECT_EQ(error, std::make_error_code(c.error)) << error.message();
        }
    }
}

TEST_F(PathResolutionTest, PathWithNulByteIsRefused) {
    const std::string path("c:\\windows\\user.dat\0.exe", 25);
    EXPECT_EQ(drive.fs().openRead(path).error, std::errc::invalid_argument);
    EXPECT_FALSE(drive.fs().hostPath(path));
}

TEST_F(PathResolutionTest, HostPathShowsTheRealFolderAndTheNamesFound) {
    const std::string folder = std::filesystem::canonical(drive.folder('c')).string();
    EXPECT_EQ(drive.fs().hostPath("C:\\WINDOWS\\USER.DAT"), folder + "/Windows/User.dat");
    // A missing file keeps its name as given below the folders that were found.
    EXPECT_EQ(drive.fs().hostPath("c:\\windows\\New.txt"), folder + "/Windows/New.txt");
    EXPECT_EQ(drive.fs().hostPath("c:\\"), folder);
    EXPECT_EQ(drive.fs().hostPath("/opt/vorlin\\Vorlin.dat"), "/opt/vorlin/Vorlin.dat");
    EXPECT_FALSE(drive.fs().hostPath("q:\\x"));
}

TEST_F(PathResolutionTest, AppendFindsAFileThatDiffersInCase) {
    AppendResult appended = drive.fs().openAppend("c:\\WINDOWS\\user.DAT");
    ASSERT_TRUE(appended.file) << appended.error.message();
    EXPECT_FALSE(appended.file->write("+"));
    EXPECT_FALSE(appended.file->close());
    EXPECT_EQ(readWhole(drive.fs(), "c:\\Windows\\User.dat"), "user+");
    EXPECT_FALSE(std::filesystem::exists(drive.folder() / "Windows" / "user.DAT"));
}

TEST_F(PathResolutionTest, RemoveFindsAFileThatDiffersInCase) {
    EXPECT_FALSE(drive.fs().remove("c:\\windows\\USER.DAT"));
    EXPECT_FALSE(std::filesystem::exists(drive.hostPath("Windows\\User.dat")));
    EXPECT_EQ(drive.fs().remove("c:\\windows\\user.dat"), std::errc::no_such_file_or_directory);
}

TEST_F(PathResolutionTest, ListingFindsAFolderThatDiffersInCase) {
    const DirListing listing = drive.fs().list("c:\\WINDOWS\\");
    ASSERT_FALSE(listing.error) << listing.error.message();
    ASSERT_EQ(listing.entries.size(), 1u);
    EXPECT_EQ(listing.entries[0].name, "User.dat");
}

// Names a Windows program could not write: every one that a listing shows must open and
// delete again by the name shown.
TEST(OddNamesTest, ListedNameOpensAndRemoves) {
    struct OddName {
        std::string hostName;
        std::string listedName;
    };
    const OddName names[] = {
        {"bad\xFF\xFE.exe", "bad\xFF\xFE.exe"},
        {"back\\slash.exe", "back\xEF\x81\x9Cslash.exe"},
        {"new\nline.exe", "new\nline.exe"},
        {"carriage\r.exe", "carriage\r.exe"},
        {"star*and?.exe", "star*and?.exe"},
        {"co:lon.exe", "co:lon.exe"},
        {" lead and trail. ", " lead and trail. "},
        // A host name that holds the stand-in itself, with no backslash twin beside it.
        {"real\xEF\x81\x9Cstand-in.exe", "real\xEF\x81\x9Cstand-in.exe"},
    };
    TempDrive drive;
    drive.makeFolder("odd");
    for (const OddName& name : names) {
        std::ofstream(drive.folder() / "odd" / name.hostName) << "content of " << name.hostName;
    }
    const DirListing listing = drive.fs().list("c:\\odd\\");
    ASSERT_FALSE(listing.error);
    ASSERT_EQ(listing.entries.size(), std::size(names));
    for (const OddName& name : names) {
        SCOPED_TRACE(name.listedName);
        const auto listed =
            std::find_if(listing.entries.begin(), listing.entries.end(),
                         [&](const DirEntry& entry) { return entry.name == name.listedName; });
        ASSERT_NE(listed, listing.entries.end());
        const std::string path = "c:\\odd\\" + listed->name;
        EXPECT_EQ(readWhole(drive.fs(), path), "content of " + name.hostName);
        EXPECT_FALSE(drive.fs().remove(path));
        EXPECT_FALSE(std::filesystem::exists(drive.folder() / "odd" / name.hostName));
    }
}

TEST(DeepTreeTest, FolderTwoHundredLevelsDownIsListedReadAndRemoved) {
    constexpr int kLevels = 200;
    TempDrive drive;
    std::string relative;
    for (int level = 0; level < kLevels; ++level) {
        relative += "level" + std::to_string(level) + "\\";
    }
    drive.writeFile(relative + "deep.exe", "deep");
    const std::string folder = "c:\\" + relative;
    const DirListing listing = drive.fs().list(folder);
    ASSERT_FALSE(listing.error) << listing.error.message();
    ASSERT_EQ(listing.entries.size(), 1u);
    EXPECT_EQ(readWhole(drive.fs(), folder + "DEEP.EXE"), "deep");
    EXPECT_FALSE(drive.fs().remove(folder + "deep.exe"));
}

}  // namespace
}  // namespace vorlin::testing
