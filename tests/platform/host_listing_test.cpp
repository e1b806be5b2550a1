// Directory listings: order, attributes, links and special files, and the pseudo file systems
// that a walk over the host root must never enter.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/temp_drive.h"

namespace vorlin::testing {
namespace {

using Attributes = std::optional<unsigned>;

// A listed entry reduced to its name and attribute bits. No value means the attributes could not
// be read.
struct Expected {
    std::string name;
    Attributes attributes;
};

std::vector<Expected> describe(const DirListing& listing) {
    std::vector<Expected> described;
    for (const DirEntry& entry : listing.entries) {
        described.push_back({entry.name, entry.attributes});
    }
    return described;
}

// Lets EXPECT_EQ compare vectors of Expected, while PrintTo below lets gtest show them on failure.
bool operator==(const Expected& a, const Expected& b) {
    return a.name == b.name && a.attributes == b.attributes;
}

void PrintTo(const Expected& e, std::ostream* out) {
    *out << '"' << e.name << "\": ";
    if (e.attributes) {
        *out << *e.attributes;
    } else {
        *out << "unreadable";
    }
}

// Names sort by byte value, so a leading dot comes before uppercase and uppercase before
// lowercase. A leading dot adds hidden. Links take the kind of what they lead to, so linkdir and
// outside count as folders. Fifos and sockets are listed with no bits, and the dangling link is
// missing from entries.
TEST(HostListingTest, ListsEveryKindOfEntrySortedByNameBytes) {
    TempDrive drive;
    drive.writeFile("mix\\b.exe", "b");
    drive.writeFile("mix\\A.exe", "a");
    drive.writeFile("mix\\.hidden.exe", "h");
    drive.writeFile("mix\\sub\\inner.exe", "i");
    drive.makeFolder("mix\\.dotdir");
    drive.makeFolder("mix\\Zed");
    drive.makeSymlink("mix\\linkdir", "sub");
    drive.makeSymlink("mix\\linkfile.exe", "b.exe");
    drive.makeSymlink("mix\\dangle.exe", "nowhere.exe");
    drive.makeSymlink("mix\\outside", "/");
    drive.makeFifo("mix\\pipe.exe");
    drive.makeSocket("mix\\sock");

    const DirListing listing = drive.fs().list("c:\\mix\\");
    ASSERT_FALSE(listing.error) << listing.error.message();
    const std::vector<Expected> expected = {
        {".dotdir", kAttrDirectory | kAttrHidden},
        {".hidden.exe", kAttrHidden},
        {"A.exe", 0},
        {"Zed", kAttrDirectory},
        {"b.exe", 0},
        {"linkdir", kAttrDirectory},
        {"linkfile.exe", 0},
        {"outside", kAttrDirectory},
        {"pipe.exe", 0},
        {"sock", 0},
        {"sub", kAttrDirectory},
    };
    EXPECT_EQ(describe(listing), expected);
}

// An entry's kind follows links, so linkpipe is a fifo. Links that cannot be followed move to
// leftOut with the error met: ENOENT for the missing target and ELOOP for the link to itself.
TEST(HostListingTest, SpecialFilesShowTheirKindAndLinksThatLeadNowhereAreNoted) {
    TempDrive drive;
    drive.writeFile("mix\\b.exe", "b");
    drive.makeSymlink("mix\\linkfile.exe", "b.exe");
    drive.makeSymlink("mix\\linkpipe", "pipe.exe");
    drive.makeSymlink("mix\\dangle.exe", "nowhere.exe");
    drive.makeSymlink("mix\\self", "self");
    drive.makeFifo("mix\\pipe.exe");
    drive.makeSocket("mix\\sock");

    const DirListing listing = drive.fs().list("c:\\mix\\");
    ASSERT_FALSE(listing.error) << listing.error.message();
    std::vector<std::pair<std::string, EntryKind>> kinds;
    for (const DirEntry& entry : listing.entries) {
        kinds.emplace_back(entry.name, entry.kind);
    }
    EXPECT_EQ(kinds, (std::vector<std::pair<std::string, EntryKind>>{
                         {"b.exe", EntryKind::regular},
                         {"linkfile.exe", EntryKind::regular},
                         {"linkpipe", EntryKind::fifo},
                         {"pipe.exe", EntryKind::fifo},
                         {"sock", EntryKind::socket},
                     }));
    ASSERT_EQ(listing.leftOut.size(), 2u);
    EXPECT_EQ(listing.leftOut[0].name, "dangle.exe");
    EXPECT_EQ(listing.leftOut[0].why, std::errc::no_such_file_or_directory);
    EXPECT_EQ(listing.leftOut[1].name, "self");
    EXPECT_EQ(listing.leftOut[1].why, std::errc::too_many_symbolic_link_levels);
}

// Link entries carry where they lead: the target folder's device and inode, its canonical host
// path, and a local flag. The plain folder sub has no link data.
TEST(HostListingTest, LinksToFoldersTellWhereTheyLead) {
    TempDrive drive;
    drive.makeFolder("sub");
    drive.makeSymlink("inside", "sub");
    const std::filesystem::path outside = drive.prefix() / "outside";
    std::filesystem::create_directory(outside);
    drive.makeSymlink("out", outside);
    drive.makeSymlink("kernel", "/proc");

    const DirListing listing = drive.fs().list("c:\\");
    ASSERT_FALSE(listing.error) << listing.error.message();
    ASSERT_TRUE(listing.identity);
    const auto entry = [&](std::string_view name) -> const DirEntry& {
        const auto found = std::find_if(listing.entries.begin(), listing.entries.end(),
                                        [&](const DirEntry& e) { return e.name == name; });
        EXPECT_NE(found, listing.entries.end()) << name;
        return *found;
    };
    // stat follows the path to the target, giving the identity that the inside link must report.
    struct stat info {};
    ASSERT_EQ(::stat(drive.hostPath("sub").c_str(), &info), 0);
    const DirEntry& inside = entry("inside");
    ASSERT_TRUE(inside.link);
    EXPECT_FALSE(inside.link->error);
    EXPECT_EQ(inside.link->identity, (FolderIdentity{info.st_dev, info.st_ino}));
    EXPECT_EQ(inside.link->location, std::filesystem::canonical(drive.hostPath("sub")).string());
    EXPECT_TRUE(inside.link->local);
    EXPECT_EQ(entry("out").link->location, std::filesystem::canonical(outside).string());
    // A link to /proc is not local.
    EXPECT_FALSE(entry("kernel").link->local);
    EXPECT_FALSE(entry("sub").link);
    // folderLocation matches names regardless of case and gives the canonical host path, or
    // nothing for a missing folder.
    EXPECT_EQ(drive.fs().folderLocation("C:\\"),
              std::filesystem::canonical(drive.folder()).string());
    EXPECT_EQ(drive.fs().folderLocation("c:\\SUB\\"),
              std::filesystem::canonical(drive.hostPath("sub")).string());
    EXPECT_FALSE(drive.fs().folderLocation("c:\\missing\\"));
}

// A folder path without its trailing backslash, and a bare drive letter with its colon, list the
// same as their backslashed forms.
TEST(HostListingTest, FolderWithoutTrailingBackslashAndDriveRootAreListed) {
    TempDrive drive;
    drive.writeFile("sub\\x.exe", "x");
    drive.writeFile("y.exe", "y");
    EXPECT_EQ(drive.fs().list("c:\\sub").entries.size(), 1u);
    const std::vector<Expected> root = {{"sub", kAttrDirectory}, {"y.exe", 0}};
    EXPECT_EQ(describe(drive.fs().list("c:\\")), root);
    EXPECT_EQ(describe(drive.fs().list("C:")), root);
}

TEST(HostListingTest, EmptyFolderListsNothingWithoutError) {
    TempDrive drive;
    drive.makeFolder("empty");
    const DirListing listing = drive.fs().list("c:\\empty\\");
    EXPECT_FALSE(listing.error);
    EXPECT_TRUE(listing.entries.empty());
}

// A missing folder, a file named as a folder and an unknown drive letter each fail with their own
// error; the unknown drive gives no_such_device.
TEST(HostListingTest, ListingFailuresCarryTheirError) {
    TempDrive drive;
    drive.writeFile("file.exe", "x");
    EXPECT_EQ(drive.fs().list("c:\\missing\\").error, std::errc::no_such_file_or_directory);
    EXPECT_EQ(drive.fs().list("c:\\file.exe\\").error, std::errc::not_a_directory);
    EXPECT_EQ(drive.fs().list("q:\\").error, std::errc::no_such_device);
}

// Skips when user extended attributes cannot be written, since the folder bits under test are read
// from one.
class DosAttributeListingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!drive.userXattrsSupported()) {
            GTEST_SKIP() << "the temporary folder's file system refuses user extended attributes";
        }
    }
    TempDrive drive;
};

// Only hexadecimal text with a 0x or 0X prefix is read, ending at the string's end or at a NUL.
// Decimal text, bad digits or text after the digits leave just the directory bit. Only hidden and
// system are carried over from the value, so 0x11 shows no more than a plain folder.
TEST_F(DosAttributeListingTest, FolderBitsComeFromUserDosattrib) {
    struct FolderCase {
        const char* name;
        std::string value;  // user.DOSATTRIB as written; empty: none
        unsigned attributes;
    };
    const FolderCase cases[] = {
        {"plain", "", kAttrDirectory},
        {"hidden", "0x12", kAttrDirectory | kAttrHidden},
        {"system", "0x14", kAttrDirectory | kAttrSystem},
        {"both", "0x16", kAttrDirectory | kAttrHidden | kAttrSystem},
        {"readonly", "0x11", kAttrDirectory},
        {"upperhex", "0X2", kAttrDirectory | kAttrHidden},
        // Samba adds a NUL and a binary blob after the text.
        {"samba", std::string("0x6\0\3\0\0\0\x11\x22", 10),
         kAttrDirectory | kAttrHidden | kAttrSystem},
        {"decimal", "18", kAttrDirectory},
        {"junk", "0xzz", kAttrDirectory},
        {"trailing", "0x2 junk", kAttrDirectory},
        {"empty", std::string("\0", 1), kAttrDirectory},
    };
    std::vector<Expected> expected;
    for (const FolderCase& c : cases) {
        const std::string relative = std::string("attr\\") + c.name;
        drive.makeFolder(relative);
        if (!c.value.empty()) {
            ASSERT_TRUE(drive.setDosAttributes(relative, c.value));
        }
        expected.push_back({c.name, c.attributes});
    }
    // The listing sorts names by bytes, so the expected list is sorted the same way before
    // comparing.
    std::sort(expected.begin(), expected.end(),
              [](const Expected& a, const Expected& b) { return a.name < b.name; });
    EXPECT_EQ(describe(drive.fs().list("c:\\attr\\")), expected);
}

// A regular file's user.DOSATTRIB is ignored, so hidden.exe shows no bits despite its value.
TEST_F(DosAttributeListingTest, FileBitsAreNotRead) {
    drive.writeFile("files\\hidden.exe", "x");
    ASSERT_TRUE(drive.setDosAttributes("files\\hidden.exe", "0x26"));
    const std::vector<Expected> expected = {{"hidden.exe", 0}};
    EXPECT_EQ(describe(drive.fs().list("c:\\files\\")), expected);
}

TEST(HostListingTest, FifoIsRefusedWithoutBlocking) {
    TempDrive drive;
    drive.makeFifo("pipe.exe");
    drive.makeSocket("sock.exe");
    // Neither has a writer or a listener: a blocking open would hang this test.
    EXPECT_EQ(drive.fs().openRead("c:\\pipe.exe").error, std::errc::not_supported);
    EXPECT_EQ(drive.fs().openRead("c:\\sock.exe").error, std::errc::not_supported);
    EXPECT_EQ(drive.fs().openAppend("c:\\pipe.exe").error, std::errc::not_supported);
    // A folder is refused with is_a_directory.
    EXPECT_EQ(drive.fs().openRead("c:\\").error, std::errc::is_a_directory);
}

// Opening a link reads its target, so the size is the target's 12 bytes.
TEST(HostListingTest, LinkToFileReadsAsTheFile) {
    TempDrive drive;
    drive.writeFile("target.exe", "target bytes");
    drive.makeSymlink("link.exe", "target.exe");
    OpenResult opened = drive.fs().openRead("c:\\link.exe");
    ASSERT_TRUE(opened.file);
    EXPECT_EQ(opened.file->size(), 12u);
}

// A drive whose folder is "/" (no prefix, or Wine's z:) is walked from the host root.
TEST(PseudoFileSystemTest, HostRootListingLeavesOutKernelFolders) {
    HostFileSystem host(std::nullopt);
    const DirListing listing = host.list("c:\\");
    ASSERT_FALSE(listing.error) << listing.error.message();
    for (const char* name : {"proc", "sys", "dev", "run"}) {
        EXPECT_TRUE(std::none_of(listing.entries.begin(), listing.entries.end(),
                                 [&](const DirEntry& entry) { return entry.name == name; }))
            << name;
    }
    EXPECT_TRUE(std::any_of(listing.entries.begin(), listing.entries.end(),
                            [](const DirEntry& entry) { return entry.name == "tmp"; }));
    // Noted as left out, so that a walk that reports what it passes over can name them.
    if (std::filesystem::exists("/proc/self")) {
        EXPECT_TRUE(std::any_of(
            listing.leftOut.begin(), listing.leftOut.end(), [](const LeftOutEntry& entry) {
                return entry.name == "proc" && entry.why == std::errc::not_supported;
            }));
    }
}

// A file of a kernel pseudo file system named directly (as fileprobe's arguments name files) is
// refused before a byte is read: some such files block a reader for good.
TEST(PseudoFileSystemTest, KernelFilesAreRefusedWithoutBeingRead) {
    // Skips on hosts without /proc.
    if (!std::filesystem::exists("/proc/self/status")) {
        GTEST_SKIP() << "no /proc";
    }
    HostFileSystem host(std::nullopt);
    // Files are named directly as host paths, and any that are missing on this host are passed
    // over.
    for (const char* file : {"/proc/self/status", "/proc/version", "/sys/kernel/uevent_seqnum"}) {
        if (!std::filesystem::exists(file)) {
            continue;
        }
        SCOPED_TRACE(file);
        EXPECT_EQ(host.openRead(file).error, std::errc::not_supported);
    }
    TempDrive drive;
    drive.makeSymlink("status.exe", "/proc/self/status");
    // A drive link that leads into /proc is refused the same way.
    EXPECT_EQ(drive.fs().openRead("c:\\status.exe").error, std::errc::not_supported);
}

TEST(PseudoFileSystemTest, KernelFoldersAreNotListedByAnyPath) {
    if (!std::filesystem::exists("/proc/self")) {
        GTEST_SKIP() << "no /proc";
    }
    HostFileSystem host(std::nullopt);
    // Drive-form and host-form paths are all refused, inner folders included.
    for (const char* folder :
         {"c:\\proc\\", "c:\\proc\\self\\", "/proc", "c:\\sys\\", "c:\\dev\\", "c:\\run\\"}) {
        // hostPath may give no path, and an empty path is never a directory, so such folders are
        // passed over.
        if (!std::filesystem::is_directory(host.hostPath(folder).value_or(""))) {
            continue;
        }
        EXPECT_EQ(host.list(folder).error, std::errc::not_supported) << folder;
    }
    // Reached through a link, the folder is still known.
    TempDrive drive;
    drive.makeSymlink("kernel", "/proc");
    // Through a drive link to /proc, the listing is still refused.
    EXPECT_EQ(drive.fs().list("c:\\kernel\\").error, std::errc::not_supported);
}

}  // namespace
}  // namespace vorlin::testing
