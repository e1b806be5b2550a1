// The image makers build what they are told: every file of every volume, with its bytes, at the
// partition offset they report, in each container. Checked through The Sleuth Kit directly, so
// that a fault in the makers does not hide behind a fault in Vorlin's reader (or the reverse).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "sleuth_kit_listing.h"
#include "tests/support/disk_image.h"
#include "tests/support/temp_folder.h"

namespace vorlin::testing {
namespace {

// Deterministic filler: byte i is (i*31 + seed) mod 256, so with seed 5 the bytes run 5, 36, 67,
// ...; since 31 is odd the pattern repeats only every 256 bytes, so a misplaced cluster shows as a
// difference.
std::string bigBytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 31 + seed) % 256);
    }
    return bytes;
}

// One tree for every maker: a root file, a nested long name with spaces, an empty folder (third
// field true), a file over two read windows, and an empty file.
std::vector<ImageEntry> sampleTree() {
    return {
        {"AUTOEXEC.BAT", "@ECHO OFF\r\n"},
        {"WINDOWS\\NOTEPAD.EXE", "MZ notepad"},
        {"WINDOWS\\SYSTEM", "", true},
        {"Program Files\\Long Folder Name\\Some Long Program.exe", "MZ long"},
        // Larger than a cluster and than a read window of 32,767 bytes.
        {"WINDOWS\\SYSTEM\\BIG.DLL", bigBytes(70000, 5)},
        {"EMPTY.EXE", ""},
    };
}

// A file with a second, named data stream: only the unnamed one is the file's contents.
std::vector<ImageEntry> withNamedStream() {
    ImageEntry entry{"STREAMED.EXE", "unnamed stream"};
    entry.streamName = "hidden.bin";
    // The stream holds 5,000 bytes while the unnamed stream holds 14; the expected listing takes
    // only bytes, so any stream contents surfacing in the file would differ.
    entry.streamBytes = bigBytes(5000, 9);
    return {entry};
}

// Folder entries are skipped, so only files are compared, keyed by their backslash paths.
Files expectedFiles(const std::vector<ImageEntry>& entries) {
    Files files;
    for (const ImageEntry& entry : entries) {
        if (!entry.folder) {
            files[entry.path] = entry.bytes;
        }
    }
    return files;
}

struct MakerCase {
    const char* name;
    ImageDescription description;
};

// Lets GoogleTest print a case by its name instead of dumping the whole description.
void PrintTo(const MakerCase& c, std::ostream* out) {
    *out << c.name;
}

// Two primary partitions and two logical ones, NTFS among them.
ImageDescription fourPartitions() {
    // The primaries come before the logicals; the reverse order is refused, as tested below.
    return partitioned(
        {{FileSystemKind::Fat32, {{"FIRST.EXE", "first volume"}}},
         {FileSystemKind::Fat16, sampleTree()},
         logicalVolume(FileSystemKind::Fat12, {{"LOGICAL\\THIRD.EXE", "logical one"}}),
         logicalVolume(FileSystemKind::Ntfs, {{"Fourth Volume\\fourth.exe", "an NTFS logical"}})});
}

class DiskImageMaker : public ::testing::TestWithParam<MakerCase> {};

TEST_P(DiskImageMaker, EveryVolumeHoldsItsFilesAtItsOffset) {
    const ImageDescription& description = GetParam().description;
    const std::string missing = missingImageTools(description);
    if (!missing.empty()) {
        GTEST_SKIP() << "missing tools: " << missing << " (make test installs them)";
    }
    TempFolder folder("vorlin-images");
    const std::string image = makeDiskImage(description, folder.path(), "disk");

    // One offset is expected per volume, in the order the volumes are described, and volume i is
    // read at offsets[i].
    const std::vector<unsigned long long> offsets = partitionOffsets(description);
    ASSERT_EQ(offsets.size(), description.volumes.size());
    for (std::size_t i = 0; i < description.volumes.size(); ++i) {
        SCOPED_TRACE("volume " + std::to_string(i));
        const std::optional<Files> files = readWithSleuthKit(image, offsets[i]);
        ASSERT_TRUE(files.has_value()) << "no file system at offset " << offsets[i];
        EXPECT_EQ(differences(*files, expectedFiles(description.volumes[i].entries)), "");
    }
}

// The case name becomes the test name, so each must be letters, digits or underscores only.
INSTANTIATE_TEST_SUITE_P(
    Images, DiskImageMaker,
    ::testing::Values(
        MakerCase{"FAT12", singleVolume(FileSystemKind::Fat12, sampleTree())},
        MakerCase{"FAT16", singleVolume(FileSystemKind::Fat16, sampleTree())},
        MakerCase{"FAT32", singleVolume(FileSystemKind::Fat32, sampleTree())},
        MakerCase{"NTFS", singleVolume(FileSystemKind::Ntfs, sampleTree())},
        MakerCase{"NtfsNamedStream", singleVolume(FileSystemKind::Ntfs, withNamedStream())},
        MakerCase{"ISO9660", singleVolume(FileSystemKind::Iso9660, sampleTree())},
        MakerCase{"PartitionsWithLogicals", fourPartitions()},
        MakerCase{"VHD", inContainer(ImageContainer::Vhd,
                                     singleVolume(FileSystemKind::Fat16, sampleTree()))},
        MakerCase{"VMDK", inContainer(ImageContainer::Vmdk,
                                      singleVolume(FileSystemKind::Fat16, sampleTree()))},
        MakerCase{"E01", inContainer(ImageContainer::E01,
                                     singleVolume(FileSystemKind::Fat16, sampleTree()))},
        MakerCase{"VhdWithPartitions", inContainer(ImageContainer::Vhd, fourPartitions())}),
    [](const auto& info) { return std::string(info.param.name); });

// A None volume is written without a file system; the listing must then fail rather than return an
// empty set.
TEST(DiskImageMakerErrors, ABlankVolumeHoldsNoFileSystem) {
    const ImageDescription description = singleVolume(FileSystemKind::None, {});
    TempFolder folder("vorlin-images");
    const std::string image = makeDiskImage(description, folder.path(), "blank");
    EXPECT_FALSE(readWithSleuthKit(image, 0).has_value());
}

TEST(DiskImageMakerErrors, ImpossibleDescriptionsAreRefused) {
    TempFolder folder("vorlin-images");
    ImageDescription twoWithoutTable = singleVolume(FileSystemKind::None, {});
    // Two volumes without a partition table cannot both be placed, so the maker must throw.
    twoWithoutTable.volumes.push_back(twoWithoutTable.volumes.front());
    EXPECT_THROW(makeDiskImage(twoWithoutTable, folder.path(), "a"), std::runtime_error);

    ImageDescription primaryAfterLogical;
    primaryAfterLogical.partitionTable = true;
    // The third field marks a volume as logical: here a logical comes first and a primary follows
    // it.
    primaryAfterLogical.volumes.push_back({FileSystemKind::None, {}, true});
    primaryAfterLogical.volumes.push_back({FileSystemKind::None, {}, false});
    EXPECT_THROW(makeDiskImage(primaryAfterLogical, folder.path(), "b"), std::runtime_error);
}

}  // namespace
}  // namespace vorlin::testing
