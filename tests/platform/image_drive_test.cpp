// Drives that are disk images: the reader process over a FAT image made by the test support
// (mkfs.fat and mtools), seen through ImageFileSystem and through a prefix's drive link.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "engine/scan_list.h"
#include "image_drive/client/image_file_system.h"
#include "image_drive/protocol/image_errors.h"
#include "platform/host/drives/host_file_system.h"
#include "tests/support/disk_image.h"
#include "tests/support/path_list_paths.h"
#include "tests/support/temp_folder.h"

namespace vorlin::testing {
namespace {

using host::ImageFileSystem;
using host::ImageLocation;
using host::ImageReaderSettings;

// Settings for the real reader program named by the VORLIN_IMAGE_READER macro, with a ten-second
// time limit that only a reader that truly stalls should reach.
ImageReaderSettings readerSettings() {
    ImageReaderSettings settings;
    settings.program = VORLIN_IMAGE_READER;
    settings.timeLimit = std::chrono::milliseconds(10000);
    return settings;
}

// Settings for the faulty reader, which learns from its extra argument where to fail (for example
// "--crash-on=read"); the short 500 ms limit keeps the hang case quick, since a hung reader is
// only noticed when the limit runs out.
ImageReaderSettings faultySettings(std::string fault) {
    ImageReaderSettings settings;
    settings.program = VORLIN_FAULTY_IMAGE_READER;
    settings.extraArguments = {std::move(fault)};
    settings.timeLimit = std::chrono::milliseconds(500);
    return settings;
}

// Bytes that differ at every position of a read window, so a misplaced byte shows.
std::string numberedBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // Example: i = 1 gives 7, i = 251 gives (1757 + 1) & 0xFF = 222; the i / 251 term shifts
        // the pattern every 251 bytes, so a window that starts at a wrong position reads different
        // bytes.
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

// Reads a file from its first byte to its end in calls of `window` bytes. Positions are one-based,
// so the first read is at 1 and each next read starts where the last one ended. A short read ends
// the loop, so a file whose size is an exact multiple of the window costs one extra read that
// returns 0 bytes. Example: BIG.BIN with a 1 MiB window takes reads of 1048576, 1048576 and 40000
// bytes.
std::string readAll(ReadableFile& file, std::size_t window) {
    std::string bytes;
    std::string buffer(window, '\0');
    for (std::uint64_t position = 1;;) {
        const ReadResult result = file.read(position, buffer);
        // An error both fails the test and ends the loop, so the bytes read before it are still
        // returned for the caller's comparison.
        EXPECT_FALSE(result.error) << result.error.message();
        bytes.append(buffer.data(), result.bytes);
        if (result.error || result.bytes < window) {
            return bytes;
        }
        position += result.bytes;
    }
}

// Turns a listing into name-to-bits pairs so it compares with one expected map regardless of
// order; an entry without attributes becomes 0xFFFF, which matches none of the expected values,
// and a name listed twice keeps only its last bits.
std::map<std::string, unsigned> namesAndBits(const DirListing& listing) {
    std::map<std::string, unsigned> found;
    for (const DirEntry& entry : listing.entries) {
        found[entry.name] = entry.attributes.value_or(0xFFFF);
    }
    return found;
}

// A Windows 98-like disk: folders, a hidden file, a system folder, a long name, a deleted file.
class FatImageDrive : public ::testing::Test {
  protected:
    void SetUp() override {
        // A deleted entry is written to the image, but listings and opens must act as if it were
        // absent.
        ImageEntry gone{"GONE.EXE", "deleted"};
        gone.deleted = true;
        // Entries are name, content, then flags; the expected bits in the listing test show that
        // the third flag makes a folder, the fourth a hidden entry and the fifth a system entry.
        ImageVolume volume{FileSystemKind::Fat16,
                           {{"WINDOWS", "", true},
                            {"WINDOWS\\SYSTEM", "", true, false, true},
                            {"WINDOWS\\USER.DAT", "registry"},
                            {"HIDDEN.EXE", "hidden program", false, true},
                            {"SYSFILE.DLL", "system library", false, false, true},
                            {"Program Files", "", true},
                            {"Program Files\\Keystroke Logger.exe", "logger body"},
                            {"BIG.BIN", numberedBytes(kBigSize)},
                            gone}};
        volume.sizeKiB = 16 * 1024;
        description_.volumes.push_back(volume);
        image_ = makeDiskImage(description_, folder_.path(), "disk");
    }

    // 2097152 + 40000 = 2137152 bytes, so a 1 MiB window needs three reads and some reads cross
    // the 1 MiB and 2 MiB marks.
    static constexpr std::size_t kBigSize = 2 * 1024 * 1024 + 40000;  // more than one request
    TempFolder folder_{"vorlin-image"};
    ImageDescription description_;
    std::string image_;
};

TEST_F(FatImageDrive, ListsLongNamesWithTheFileSystemsOwnAttributeBits) {
    // The second field of ImageLocation is the partition; with nullopt the first file system is
    // used, as the partitioned-image test shows.
    ImageFileSystem files(ImageLocation{image_, std::nullopt}, readerSettings());
    const DirListing root = files.list("e:\\");
    ASSERT_FALSE(root.error) << root.error.message();
    // No volume label, no deleted entry; sorted by name bytes.
    const std::map<std::string, unsigned> expected{
        {"BIG.BIN", 0},
        {"HIDDEN.EXE", kAttrHidden},
        {"Program Files", kAttrDirectory},
        {"SYSFILE.DLL", kAttrSystem},
        {"WINDOWS", kAttrDirectory},
    };
    // The map comparison checks names and bits but not order, which is checked on its own below.
    EXPECT_EQ(namesAndBits(root), expected);
    std::vector<std::string> order;
    for (const DirEntry& entry : root.entries) {
        order.push_back(entry.name);
    }
    // std::string compares bytes, so "BIG.BIN" comes first and "Program Files" sorts before
    // "SYSFILE.DLL" because 'P' is below 'S'.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));

    const DirListing windows = files.list("e:\\windows\\");
    ASSERT_FALSE(windows.error);
    // SYSTEM was made with the folder and system flags, so both bits show; USER.DAT has no flag
    // and lists as 0.
    const std::map<std::string, unsigned> expectedWindows{{"SYSTEM", kAttrDirectory | kAttrSystem},
                                                          {"USER.DAT", 0}};
    EXPECT_EQ(namesAndBits(windows), expectedWindows);
}

TEST_F(FatImageDrive, FindsFilesByLongOrShortNameInAnyCase) {
    ImageFileSystem files(ImageLocation{image_, std::nullopt}, readerSettings());
    struct Case {
        const char* path;
        const char* content;
    };
    // The same file by its long name in any case and by its 8.3 aliases; the drive letter is
    // ignored, and "." and ".." are resolved inside the image.
    const Case cases[] = {
        {"e:\\Program Files\\Keystroke Logger.exe", "logger body"},
        {"E:\\PROGRAM FILES\\keystroke logger.EXE", "logger body"},
        {"e:\\PROGRA~1\\KEYSTR~1.EXE", "logger body"},
        {"c:\\progra~1\\keystr~1.exe", "logger body"},  // the letter is not the image's business
        {"e:\\windows\\.\\system\\..\\user.dat", "registry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        OpenResult opened = files.openRead(c.path);
        ASSERT_TRUE(opened.file) << opened.error.message();
        // The size is checked before any read, so it must be known right after the open.
        EXPECT_EQ(opened.file->size(), std::string(c.content).size());
        // A 32767-byte window exceeds each of these contents, so one short read returns the whole
        // file.
        EXPECT_EQ(readAll(*opened.file, 32767), c.content);
    }
}

TEST_F(FatImageDrive, MissingPathsAndFoldersAreRefusedAsOnTheHost) {
    ImageFileSystem files(ImageLocation{image_, std::nullopt}, readerSettings());
    // Each refusal matches the host's codes: a deleted entry counts as missing, a folder opened as
    // a file is is_a_directory, and a file used as a folder is not_a_directory.
    EXPECT_EQ(files.openRead("e:\\nothere.exe").error, std::errc::no_such_file_or_directory);
    EXPECT_EQ(files.openRead("e:\\gone.exe").error, std::errc::no_such_file_or_directory);
    EXPECT_EQ(files.openRead("e:\\windows").error, std::errc::is_a_directory);
    EXPECT_EQ(files.list("e:\\hidden.exe\\").error, std::errc::not_a_directory);
    EXPECT_EQ(files.list("e:\\nothere\\").error, std::errc::no_such_file_or_directory);
    EXPECT_EQ(files.openRead("e:\\windows\\user.dat\\x").error, std::errc::not_a_directory);
}

TEST_F(FatImageDrive, ReadsEveryByteWhateverTheWindowAndPosition) {
    ImageFileSystem files(ImageLocation{image_, std::nullopt}, readerSettings());
    const std::string expected = numberedBytes(kBigSize);
    // Three windows: one that does not divide the file size, one of exactly 1 MiB, and one larger
    // than the file, for which a single call returns everything as a short read.
    for (const std::size_t window : {std::size_t{32767}, std::size_t{1} << 20, kBigSize + 10}) {
        SCOPED_TRACE(window);
        OpenResult opened = files.openRead("e:\\big.bin");
        ASSERT_TRUE(opened.file);
        EXPECT_EQ(readAll(*opened.file, window), expected);
    }
    // Reads that straddle a window, a request and the end of the file.
    OpenResult opened = files.openRead("e:\\big.bin");
    ASSERT_TRUE(opened.file);
    struct Piece {
        std::uint64_t position;
        std::size_t length;
        std::size_t expectedBytes;
    };
    // Positions are one-based. Example: position kBigSize - 4 starts at zero-based byte kBigSize -
    // 5, so only 5 of the 100 requested bytes remain; kBigSize + 1 is just past the end and yields
    // 0 bytes without an error.
    const Piece pieces[] = {
        {32767 - 5, 20, 20},   {(1u << 20) - 3, 10, 10}, {kBigSize - 4, 100, 5},
        {kBigSize + 1, 10, 0}, {kBigSize + 1000, 10, 0},
    };
    for (const Piece& piece : pieces) {
        SCOPED_TRACE(piece.position);
        std::string buffer(piece.length, '\0');
        const ReadResult result = opened.file->read(piece.position, buffer);
        EXPECT_FALSE(result.error);
        ASSERT_EQ(result.bytes, piece.expectedBytes);
        // The min clamps the start for reads past the end, because substr throws std::out_of_range
        // for a start beyond the size; those pieces compare two empty strings.
        EXPECT_EQ(buffer.substr(0, result.bytes),
                  expected.substr(std::min<std::size_t>(piece.position - 1, kBigSize),
                                  piece.expectedBytes));
    }
}

// Files are closed as they go, without a round trip each: more opens than the reader keeps
// open at once all succeed, and every reply still meets its own request.
TEST_F(FatImageDrive, ClosedFilesFreeTheirPlaceAndRepliesStayInStep) {
    ImageFileSystem files(ImageLocation{image_, std::nullopt}, readerSettings());
    // Each OpenResult goes out of scope at the end of its iteration, so every file is closed
    // before the next open and 600 opens can only succeed if closing frees the reader's places.
    // The files alternate so that a reply meant for an earlier request would show up as wrong
    // content.
    for (int i = 0; i < 600; ++i) {
        const bool big = i % 2 == 0;
        OpenResult opened = files.openRead(big ? "e:\\big.bin" : "e:\\windows\\user.dat");
        ASSERT_TRUE(opened.file) << i << ": " << opened.error.message();
        std::string buffer(8, '\0');
        ASSERT_EQ(opened.file->read(1, buffer).bytes, 8u);
        EXPECT_EQ(buffer, big ? numberedBytes(8) : std::string("registry")) << i;
    }
    // A listing after all these closes must still get its own reply rather than a leftover one.
    EXPECT_FALSE(files.list("e:\\windows\\").error);
}

// In a raw image or a VHD a file's bytes are read from the image file, wherever its pieces lie:
// a reader that would crash at any read request never gets one.
TEST(RawImage, FilesInPiecesAreReadFromTheImageFileItself) {
    TempFolder folder("vorlin-image");
    // The first file is emptied and deleted only after the second is written, so the third
    // fills the hole the first left, then goes on after the second.
    const std::string third = numberedBytes(300000).substr(7);
    ImageEntry emptiedFirst{"FIRST.BIN", ""};
    emptiedFirst.deleted = true;
    ImageVolume volume{FileSystemKind::Fat16,
                       {{"FIRST.BIN", numberedBytes(40000)},
                        {"SECOND.BIN", "between"},
                        emptiedFirst,
                        {"THIRD.BIN", third}}};
    volume.sizeKiB = 16 * 1024;
    ImageDescription description;
    description.volumes.push_back(volume);
    // Both containers come from one description; the reader crashes on any read request, so
    // correct content proves the bytes came straight from the image file.
    for (const ImageContainer container : {ImageContainer::Raw, ImageContainer::Vhd}) {
        SCOPED_TRACE(toText(container));
        description.container = container;
        const std::string image = makeDiskImage(description, folder.path(), "pieces");
        ImageFileSystem files(ImageLocation{image, std::nullopt},
                              faultySettings("--crash-on=read"));
        for (const std::size_t window :
             {std::size_t{32767}, std::size_t{4096}, std::size_t{1} << 20}) {
            SCOPED_TRACE(window);
            OpenResult opened = files.openRead("e:\\third.bin");
            ASSERT_TRUE(opened.file) << opened.error.message();
            EXPECT_EQ(readAll(*opened.file, window), third);
        }
        // A reader that crashed would leave the process id at 0, as the failing-reader test shows,
        // so a live id means no read request reached it.
        EXPECT_NE(files.reader().readerProcessId(), 0) << "no read request reached the reader";
    }
}

TEST_F(FatImageDrive, NeverWritesAndRefusesToEraseWithItsOwnError) {
    // The hash is taken before any access and compared after the block, once the file system and
    // its reader have been destroyed.
    const std::string before = fileHash(image_);
    {
        ImageFileSystem files(ImageLocation{image_, std::nullopt}, readerSettings());
        ASSERT_FALSE(files.list("e:\\").error);
        OpenResult opened = files.openRead("e:\\hidden.exe");
        ASSERT_TRUE(opened.file);
        readAll(*opened.file, 32767);
        const std::error_code refused = files.remove("e:\\hidden.exe");
        // One code equals both ImageError::read_only_image and errc::read_only_file_system,
        // because comparing an error_code with an errc goes through error conditions: the image
        // error category must map this error to the generic read-only condition.
        EXPECT_EQ(refused, ImageError::read_only_image);
        EXPECT_EQ(refused, std::errc::read_only_file_system);
        EXPECT_NE(refused, std::errc::no_such_file_or_directory);  // the window keeps the entry
        EXPECT_EQ(files.openAppend("e:\\results.txt").error, ImageError::read_only_image);
        EXPECT_TRUE(files.openRead("e:\\hidden.exe").file);  // still there
    }
    EXPECT_EQ(fileHash(image_), before);
}

TEST_F(FatImageDrive, ShowsTheImageAndPathAndLocatesFoldersInsideIt) {
    // Partition 1 is asked for on an image without a partition table: hostPath still formats
    // image@1 plus the path as given, while folderLocation needs the file system and so gets
    // nothing.
    ImageFileSystem files(ImageLocation{image_, 1u}, readerSettings());
    EXPECT_EQ(files.hostPath("e:\\windows\\user.dat"), image_ + "@1\\windows\\user.dat");
    EXPECT_EQ(files.folderLocation("e:\\WINDOWS\\"), std::nullopt)
        << "partition 1 does not exist on an image without a table";

    ImageFileSystem whole(ImageLocation{image_, std::nullopt}, readerSettings());
    const auto windows = whole.folderLocation("e:\\WINDOWS\\");
    const auto system = whole.folderLocation("e:\\windows\\system\\");
    ASSERT_TRUE(windows && system);
    // Containment runs one way only: SYSTEM lies within WINDOWS, not the reverse.
    EXPECT_TRUE(locationWithin(*system, *windows));
    EXPECT_FALSE(locationWithin(*windows, *system));
    // A file named as a folder has no folder location.
    EXPECT_EQ(whole.folderLocation("e:\\hidden.exe\\"), std::nullopt);
}

// Images the reader cannot use: the root cannot be listed, with a reason of its own.
TEST(BadImage, RootListsWithTheReasonAndNothingElse) {
    TempFolder folder("vorlin-image");
    const std::string zeros = folder / "zeros.img";
    // One MiB of zero bytes and an empty file both lack any file system; a missing file cannot be
    // read at all.
    writeHostFile(zeros, std::string(1 << 20, '\0'));
    const std::string empty = folder / "empty.img";
    writeHostFile(empty, "");
    ImageVolume big{FileSystemKind::Fat32,
                    {{"WINDOWS", "", true}, {"WINDOWS\\USER.DAT", "registry"}}};
    big.sizeKiB = 40 * 1024;
    const std::string truncated = makeDiskImage({{big}}, folder.path(), "truncated");
    // Cut down to 40960 bytes, as the comment on the right says.
    std::filesystem::resize_file(truncated, 40 * 1024);  // the boot sector and part of a FAT
    const std::string compressed =
        makeDiskImage(singleVolume(FileSystemKind::Fat16,
                                   {{"DRVSPACE.000", "compressed volume"}, {"IO.SYS", "boot"}}),
                      folder.path(), "drvspace");
    struct Case {
        std::string image;
        std::error_code expected;
    };
    const Case cases[] = {
        {zeros, ImageError::no_file_system},
        {empty, ImageError::no_file_system},
        {folder / "missing.img", ImageError::unreadable_image},
        {compressed, ImageError::compressed_volume},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        ImageFileSystem files(ImageLocation{c.image, std::nullopt}, readerSettings());
        const DirListing root = files.list("c:\\");
        // The reason appears on the root listing with no entries, and an open fails with the same
        // code.
        EXPECT_EQ(root.error, c.expected) << root.error.message();
        EXPECT_TRUE(root.entries.empty());
        EXPECT_EQ(files.openRead("c:\\io.sys").error, c.expected);
    }
    // A truncated image opens (its boot sector is there), but its root folder lies past the
    // end: the root cannot be listed, which is never an empty success.
    ImageFileSystem files(ImageLocation{truncated, std::nullopt}, readerSettings());
    const DirListing root = files.list("c:\\");
    // The truncated image gives the generic io_error rather than an image-specific code, and never
    // an empty listing that passes for success.
    EXPECT_EQ(root.error, std::errc::io_error) << root.error.message();
    EXPECT_EQ(files.openRead("c:\\windows\\user.dat").error, std::errc::io_error);
}

TEST(PartitionedImage, TakesTheFirstFileSystemOrThePartitionNamed) {
    TempFolder folder("vorlin-image");
    ImageDescription description;
    description.partitionTable = true;
    // Two 12 MiB FAT16 volumes behind a partition table, one file each, so the listed name shows
    // which partition was opened.
    description.volumes = {{FileSystemKind::Fat16, {{"FIRST.TXT", "first"}}, false, 12 * 1024},
                           {FileSystemKind::Fat16, {{"SECOND.TXT", "second"}}, false, 12 * 1024}};
    const std::string image = makeDiskImage(description, folder.path(), "disk");
    struct Case {
        std::optional<unsigned> partition;
        std::string expectedName;  // empty: no file system
    };
    const Case cases[] = {
        {std::nullopt, "FIRST.TXT"}, {1u, "FIRST.TXT"}, {2u, "SECOND.TXT"}, {3u, ""}};
    for (const Case& c : cases) {
        // The trace shows 0 for the nullopt case.
        SCOPED_TRACE(c.partition.value_or(0));
        ImageFileSystem files(ImageLocation{image, c.partition}, readerSettings());
        const DirListing root = files.list("d:\\");
        if (c.expectedName.empty()) {
            EXPECT_EQ(root.error, ImageError::no_file_system);
            continue;
        }
        ASSERT_FALSE(root.error) << root.error.message();
        ASSERT_EQ(root.entries.size(), 1u);
        EXPECT_EQ(root.entries[0].name, c.expectedName);
    }
}

// Stops the test binary when a walk goes on and on, instead of waiting for ctest's time limit.
class BoundedWalk : public WalkObserver {
  public:
    // Counts every call; past 1000 it records the failure first so the reason is printed, then
    // aborts, since a walk that never returns cannot be ended by a failed expectation alone.
    void processPendingEvents() override {
        if (++folders_ > 1000) {
            ADD_FAILURE() << "the walk does not end";
            std::abort();
        }
    }
    // Collects each folder the walk reports as not listed, without failing the test.
    void folderNotListed(std::string_view folder, std::error_code) override {
        notListed.emplace_back(folder);
    }
    std::vector<std::string> notListed;

  private:
    int folders_ = 0;
};

// A damaged FAT whose folder B leads back to its parent A: the walk enters A once.
TEST(DamagedImage, AFolderLinkedIntoItselfIsWalkedOnce) {
    TempFolder folder("vorlin-image");
    const std::string image =
        makeDiskImage(singleVolume(FileSystemKind::Fat32,
                                   {{"A", "", true}, {"A\\B", "", true}, {"A\\X.EXE", "x"}}),
                      folder.path(), "loop");
    std::fstream bytes(image, std::ios::in | std::ios::out | std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(bytes)), std::istreambuf_iterator<char>());
    // Scans the whole image in 32-byte steps for the first directory entry whose 11-byte short
    // name matches and whose attribute byte at offset 11 has the folder bit 0x10; it throws when
    // none is found.
    auto entryOf = [&](std::string_view shortName) {
        for (std::size_t at = 0; at + 32 <= content.size(); at += 32) {
            if (content.compare(at, 11, shortName) == 0 && (content[at + 11] & 0x10) != 0) {
                return at;
            }
        }
        throw std::runtime_error("no directory entry " + std::string(shortName));
    };
    // FAT stores short names padded with spaces to 11 bytes.
    const std::size_t a = entryOf("A          ");
    const std::size_t b = entryOf("B          ");
    // B's first cluster (high word at 20, low word at 26) becomes A's.
    for (const std::size_t field : {std::size_t{20}, std::size_t{26}}) {
        // Copies A's two first-cluster fields over B's, so B's data is A's folder, which holds B
        // again.
        bytes.seekp(static_cast<std::streamoff>(b + field));
        bytes.write(content.data() + a + field, 2);
    }
    bytes.close();

    ImageFileSystem files(ImageLocation{image, std::nullopt}, readerSettings(), 'e');
    const DirListing inA = files.list("e:\\a\\");
    const DirListing inB = files.list("e:\\a\\b\\");
    ASSERT_FALSE(inA.error || inB.error);
    // A and B give one identity because both lead to the same folder data, while the root's
    // identity differs.
    EXPECT_EQ(inA.identity, inB.identity);
    EXPECT_NE(files.list("e:\\").identity, inA.identity);

    PathList scanList;
    BoundedWalk walk;
    appendDriveFiles(scanList, files, "E:\\", walk);
    EXPECT_EQ(pathsOf(scanList), std::vector<std::string>{"E:\\A\\X.EXE"});
}

// The same small drive in each container and file system the reader opens.
TEST(ImageFormats, EachFormatListsAndReadsTheSameFile) {
    TempFolder folder("vorlin-image");
    ImageDescription fat = singleVolume(
        FileSystemKind::Fat16, {{"WINDOWS", "", true}, {"WINDOWS\\SPY.EXE", "SpyOne inside"}});
    fat.volumes[0].sizeKiB = 16 * 1024;
    const std::string raw = makeDiskImage(fat, folder.path(), "disk");
    std::vector<std::string> containers;
    // The same description in three more containers, stored in order as containers[0] VHD, [1]
    // VMDK and [2] E01.
    for (const ImageContainer container :
         {ImageContainer::Vhd, ImageContainer::Vmdk, ImageContainer::E01}) {
        fat.container = container;
        containers.push_back(makeDiskImage(fat, folder.path(), "disk"));
    }
    const std::string iso = makeDiskImage(
        singleVolume(FileSystemKind::Iso9660, {{"WINDOWS\\SPY.EXE", "SpyOne inside"}}),
        folder.path(), "cd");
    // NTFS with the file in its root.
    const std::string ntfs = makeDiskImage(
        singleVolume(FileSystemKind::Ntfs, {{"SPY.EXE", "SpyOne inside"}}), folder.path(), "ntfs");

    struct Case {
        std::string image;
        std::string folder;  // where SPY.EXE lies
    };
    const Case cases[] = {
        {raw, "e:\\windows\\"},           {containers[0], "e:\\windows\\"},
        {containers[1], "e:\\windows\\"}, {containers[2], "e:\\windows\\"},
        {iso, "e:\\windows\\"},           {ntfs, "e:\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        ImageFileSystem files(ImageLocation{c.image, std::nullopt}, readerSettings());
        const DirListing listing = files.list(c.folder);
        ASSERT_FALSE(listing.error) << listing.error.message();
        // Exactly one entry, so NTFS's own metadata files must not appear in the root listing.
        ASSERT_EQ(listing.entries.size(), 1u) << "metadata files are not listed";
        EXPECT_EQ(listing.entries[0].name, "SPY.EXE");
        OpenResult opened = files.openRead(c.folder + "spy.exe");
        ASSERT_TRUE(opened.file) << opened.error.message();
        EXPECT_EQ(readAll(*opened.file, 32767), "SpyOne inside");
    }
}

// A reader that crashes, hangs or talks nonsense: the request fails as unreadable, the caller
// lives on, and the next request gets a new reader.
TEST_F(FatImageDrive, OutlivesAReaderThatFailsAndStartsANewOne) {
    struct Case {
        std::string fault;
        std::error_code expected;
    };
    const Case cases[] = {
        {"--crash-on=read", ImageError::reader_failed},
        {"--hang-on=read", ImageError::reader_timed_out},
        {"--garble-on=read", ImageError::reader_failed},
    };
    // A raw image's, a VHD's or a sparse VMDK's files are read from the image file itself;
    // through an E01 every read is a request to the reader.
    ImageDescription asE01 = description_;
    // E01 is used because, unlike the other containers, each of its reads is a request to the
    // reader, where the fault can strike.
    asE01.container = ImageContainer::E01;
    // The test is skipped when the tools needed to build an E01 image are missing.
    if (const std::string missing = missingImageTools(asE01); !missing.empty()) {
        GTEST_SKIP() << "missing tools: " << missing;
    }
    const std::string e01 = makeDiskImage(asE01, folder_.path(), "disk");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        ImageFileSystem files(ImageLocation{e01, std::nullopt}, faultySettings(c.fault));
        ASSERT_FALSE(files.list("e:\\").error);
        // The first reader's id is kept to check below that its process is gone.
        const int firstReader = files.reader().readerProcessId();
        OpenResult opened = files.openRead("e:\\windows\\user.dat");
        ASSERT_TRUE(opened.file);
        std::string buffer(100, '\0');
        const ReadResult result = opened.file->read(1, buffer);
        EXPECT_EQ(result.error, c.expected) << result.error.message();
        // The failed read yields no bytes along with its error.
        EXPECT_EQ(result.bytes, 0u);
        // The failed reader is gone (killed and reaped) and a listing starts another.
        EXPECT_EQ(files.reader().readerProcessId(), 0);
        // Signal 0 sends nothing and only checks the process; -1 shows that no process with that
        // id exists any more.
        EXPECT_EQ(::kill(firstReader, 0), -1);
        const DirListing again = files.list("e:\\windows\\");
        EXPECT_FALSE(again.error) << again.error.message();
        // The listing above started a new reader.
        EXPECT_NE(files.reader().readerProcessId(), 0);
    }
}

TEST_F(FatImageDrive, StopsStartingReadersAfterFailuresInARow) {
    ImageReaderSettings settings = faultySettings("--crash-on=list");
    // Two failed readers in a row are the limit here.
    settings.failuresBeforeGivingUp = 2;
    ImageFileSystem files(ImageLocation{image_, std::nullopt}, settings);
    // The first two listings crash two readers; the third listing and the open below fail with the
    // same code without a new reader, which the last check confirms.
    EXPECT_EQ(files.list("e:\\").error, ImageError::reader_failed);
    EXPECT_EQ(files.list("e:\\").error, ImageError::reader_failed);
    EXPECT_EQ(files.list("e:\\").error, ImageError::reader_failed);
    EXPECT_EQ(files.openRead("e:\\hidden.exe").error, ImageError::reader_failed);
    EXPECT_EQ(files.reader().readerProcessId(), 0) << "no reader was started after giving up";
}

TEST(ImageReaderProgram, MissingProgramIsAnErrorNotACrash) {
    ImageReaderSettings settings;
    settings.program = "/nonexistent/vorlin-image-reader";
    // The program path does not exist, so the listing fails before the image, /dev/null, is ever
    // looked at.
    ImageFileSystem files(ImageLocation{"/dev/null", std::nullopt}, settings);
    EXPECT_EQ(files.list("c:\\").error, ImageError::reader_missing);
}

// A drive link of a prefix that leads to an image file.
class PrefixWithImage : public FatImageDrive {
  protected:
    void SetUp() override {
        FatImageDrive::SetUp();
        // The prefix holds a drive_c folder and dosdevices links: c: is a relative link to that
        // folder, e: points at the image file.
        folder_.folder("prefix/drive_c/windows");
        folder_.link("prefix/dosdevices/c:", "../drive_c");
        folder_.link("prefix/dosdevices/e:", image_);
        // f: names partition 1 of an image without a partition table, so the listing below finds
        // no file system.
        folder_.link("prefix/dosdevices/f:", image_ + "@1");  // no partition table: unusable
    }
};

TEST_F(PrefixWithImage, AnImageLinkIsADriveOfItsOwn) {
    const std::string before = fileHash(image_);
    {
        HostFileSystem files(folder_ / "prefix", readerSettings());
        const std::vector<Drive> drives = files.drives();
        ASSERT_EQ(drives.size(), 3u);
        EXPECT_TRUE(drives[1].ready && drives[2].ready);
        EXPECT_FALSE(files.isDiskImage('c'));
        EXPECT_TRUE(files.isDiskImage('e'));
        // The drive letter is matched in either case.
        EXPECT_TRUE(files.isDiskImage('E'));
        EXPECT_EQ(namesAndBits(files.list("E:\\WINDOWS\\")).count("USER.DAT"), 1u);
        EXPECT_EQ(files.list("f:\\").error, ImageError::no_file_system);
        EXPECT_EQ(files.remove("e:\\hidden.exe"), ImageError::read_only_image);
        EXPECT_TRUE(files.openRead("e:\\hidden.exe").file);
        // For e: the host path is the image path plus the Windows path as given, with no partition
        // marker because the link has none.
        EXPECT_EQ(files.hostPath("e:\\windows\\user.dat"), image_ + "\\windows\\user.dat");
        EXPECT_FALSE(files.list("c:\\windows\\").error);
    }
    EXPECT_EQ(fileHash(image_), before);
}

TEST(HostDesktop, ComesFromXdgDesktopDirElseHome) {
    // Both variables are saved here and restored at the end so other tests see the environment
    // unchanged.
    const char* savedDesktop = std::getenv("XDG_DESKTOP_DIR");
    const std::string keptDesktop = savedDesktop ? savedDesktop : "";
    const std::string keptHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    // Built before the environment changes, yet the results below follow those changes, so the
    // desktop folder is looked up on each call.
    HostFileSystem files(std::nullopt, readerSettings());
    ::setenv("HOME", "/tmp/vorlin-home", 1);
    ::setenv("XDG_DESKTOP_DIR", "/tmp/vorlin-home/Schreibtisch", 1);
    // XDG_DESKTOP_DIR is taken as it stands.
    EXPECT_EQ(files.hostDesktopFolder(), "/tmp/vorlin-home/Schreibtisch");
    ::unsetenv("XDG_DESKTOP_DIR");
    // Without XDG_DESKTOP_DIR the folder is HOME followed by "/Desktop".
    EXPECT_EQ(files.hostDesktopFolder(), "/tmp/vorlin-home/Desktop");
    ::setenv("HOME", keptHome.c_str(), 1);
    // XDG_DESKTOP_DIR is only set again if it existed before; otherwise it stays unset after the
    // unsetenv above.
    if (savedDesktop) {
        ::setenv("XDG_DESKTOP_DIR", keptDesktop.c_str(), 1);
    }
}

}  // namespace
}  // namespace vorlin::testing
