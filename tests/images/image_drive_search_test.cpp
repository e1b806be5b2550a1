// A drive that is a disk image searches like the same files on a host drive. Each case builds an
// image from a description, copies the same files (names, bytes, hidden and system folders) to a
// host drive D, links the image as drive E, and runs the scan-list walk and the search over both:
// the scan lists (with E: read as D:), the hits and the files not searched must agree. Each case
// also names what it must find, so that two empty results cannot agree by accident.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/limits.h"
#include "engine/matcher.h"
#include "engine/scan_list.h"
#include "engine/search_run.h"
#include "engine/sha256.h"
#include "platform/host/drives/host_file_system.h"
#include "tests/support/disk_image.h"
#include "tests/support/path_list_paths.h"
#include "tests/support/planted_files.h"
#include "tests/support/temp_drive.h"

namespace vorlin::testing {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

ImageEntry hiddenFolder(std::string path) {
    ImageEntry entry{std::move(path), "", true};
    entry.hidden = true;
    return entry;
}

ImageEntry withBits(ImageEntry entry, bool hidden, bool system) {
    entry.hidden = hidden;
    entry.system = system;
    return entry;
}

// A Windows 98-like tree: short and long names, hidden and system files, a hidden folder (not
// entered), a file whose signature straddles two read windows (found in neither) and one whose
// signature lies in the second window.
std::vector<ImageEntry> windowsTree(bool attributes) {
    std::vector<ImageEntry> entries = {
        {"COMMAND.COM", program("clean")},
        // An 8.3 name with a letter beyond ASCII: code page 437 on FAT (0x90).
        {"CAF\u00c9.EXE", program("KeyHarvest Pro")},
        {"WINDOWS\\NOTEPAD.EXE", program("notepad")},
        {"WINDOWS\\SYSTEM\\KHOOK.DLL", program("KeyHarvest Pro hook")},
        {"Program Files\\Silent Ledger\\Silent Ledger Agent.exe", program("SilentLedger 2")},
        {"Program Files\\Accessories\\wordpad32.exe", program("wordpad")},
        {"WINDOWS\\SYSTEM\\STRADDLE.DLL",
         fileWith(3 * kReadWindowSize, kReadWindowSize - 5, "Murmurtrace 98", 3)},
        {"WINDOWS\\SYSTEM\\SECOND.DLL",
         fileWith(3 * kReadWindowSize, kReadWindowSize + 40, "Tapwraith Logger", 4)},
        {"WINDOWS\\README.TXT", program("Glimmerlog Keystroke Suite")},  // not an executable
    };
    if (attributes) {
        entries.push_back(withBits({"MSDOS.EXE", program("Tapwraith Logger")}, true, true));
        entries.push_back(withBits({"WINDOWS\\SYSHIDE.DLL", program("clean")}, true, false));
        entries.push_back(hiddenFolder("RECYCLED"));
        entries.push_back({"RECYCLED\\DROPPED.EXE", program("KeyHarvest Pro")});
        ImageEntry systemFolder{"WINDOWS\\SYSFOLD", "", true};
        systemFolder.system = true;
        entries.push_back(systemFolder);
        entries.push_back({"WINDOWS\\SYSFOLD\\INSIDE.EXE", program("SilentLedger")});
    }
    return entries;
}

std::vector<ImageEntry> deepTree() {
    std::vector<ImageEntry> entries;
    std::string folder;
    for (int level = 0; level < 12; ++level) {
        folder += (folder.empty() ? "" : "\\") + std::string("Level ") + std::to_string(level);
        entries.push_back({folder + "\\Program " + std::to_string(level) + ".exe",
                           program(level == 11 ? "KeyHarvest Pro" : "clean", level)});
    }
    return entries;
}

// What a search of drive X finds, with X's root written as "D:\".
struct DriveSearch {
    Lines scanList;
    Lines hits;  // "path | pattern"
    Lines notSearched;
    Lines notListed;
};

class Recorder : public WalkObserver, public SearchObserver {
  public:
    explicit Recorder(std::string root) : root_(std::move(root)) {}
    void processPendingEvents() override {}
    bool stopRequested() override { return false; }
    void folderNotListed(std::string_view folder, std::error_code) override {
        result.notListed.push_back(asD(folder));
    }
    void found(const SearchHit& hit) override {
        result.hits.push_back(asD(hit.path) + " | " + std::string(hit.pattern));
    }
    void fileSearched(std::size_t, std::size_t, std::string_view) override {}
    void fileNotSearched(std::string_view path, std::error_code) override {
        result.notSearched.push_back(asD(path));
    }

    DriveSearch result;

  private:
    std::string asD(std::string_view path) const {
        std::string text(path);
        if (text.rfind(root_, 0) == 0) {
            text.replace(0, root_.size(), "D:\\");
        }
        return text;
    }
    std::string root_;
};

DriveSearch searchDrive(FileSystem& files, char letter, bool superDetective) {
    const std::string root = driveRoot(letter);
    Recorder recorder(root);
    PathList scanList;
    appendDriveFiles(scanList, files, root, recorder);
    Matcher matcher(kSignatures);
    SearchRun run(files, matcher);
    run.run(scanList, superDetective, recorder);
    recorder.result.scanList = pathsOf(scanList);
    for (std::string& path : recorder.result.scanList) {
        path.replace(0, root.size(), "D:\\");
    }
    return recorder.result;
}

// The reader built with the tests, whatever program runs them.
host::ImageReaderSettings readerSettings() {
    host::ImageReaderSettings settings;
    settings.program = VORLIN_IMAGE_READER;
    return settings;
}

std::string hashOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    Sha256 hash;
    hash.add(bytes);
    return hash.finishHex();
}

struct TableCase {
    const char* name;
    ImageDescription description;
    std::size_t volume = 0;  // which volume drive E shows
    std::string suffix;      // appended to the link's target ("@2")
    // What the search of drive E must find, in D: terms.
    Lines expectedHits;
};

void PrintTo(const TableCase& c, std::ostream* out) {
    *out << c.name;
}

// Hits of windowsTree(): the straddling signature and README.TXT are never found, nor anything
// in the hidden or system folder.
Lines windowsTreeHits(bool attributes) {
    Lines hits = {
        "D:\\CAF\u00c9.EXE | KeyHarvest Pro",
        "D:\\WINDOWS\\SYSTEM\\KHOOK.DLL | KeyHarvest Pro",
        "D:\\Program Files\\Silent Ledger\\Silent Ledger Agent.exe | SilentLedger",
        "D:\\WINDOWS\\SYSTEM\\SECOND.DLL | Tapwraith Logger",
    };
    if (attributes) {
        hits.push_back("D:\\MSDOS.EXE | Tapwraith Logger");
    }
    return hits;
}

class ImageDriveSearch : public ::testing::TestWithParam<TableCase> {
  protected:
    void SetUp() override {
        const std::string missing = missingImageTools(GetParam().description);
        if (!missing.empty()) {
            GTEST_SKIP() << "missing tools: " << missing << " (make test installs them)";
        }
    }

    // Copies the volume's entries to drive D; false when hidden folders cannot be marked.
    bool copyToHostDrive(const ImageVolume& volume) {
        drive_.addDrive('d');
        for (const ImageEntry& entry : volume.entries) {
            if (entry.folder) {
                drive_.makeFolder(entry.path, 'd');
            } else {
                drive_.writeFile(entry.path, entry.bytes, 'd');
            }
        }
        for (const ImageEntry& entry : volume.entries) {
            if (entry.folder && (entry.hidden || entry.system)) {
                const char* bits = entry.hidden && entry.system ? "0x6"
                                   : entry.hidden               ? "0x2"
                                                                : "0x4";
                if (!drive_.setDosAttributes(entry.path, bits, 'd')) {
                    return false;
                }
            }
        }
        return true;
    }

    std::string linkImageAsDriveE(const std::string& image, const std::string& suffix) {
        fs::create_symlink(image + suffix, drive_.prefix() / "dosdevices" / "e:");
        return image;
    }

    TempDrive drive_;
    TempFolder images_{"vorlin-images"};
};

TEST_P(ImageDriveSearch, AgreesWithTheSameFilesOnAHostDrive) {
    const TableCase& c = GetParam();
    const std::string image = makeDiskImage(c.description, images_.path(), "disk");
    if (!copyToHostDrive(c.description.volumes[c.volume])) {
        GTEST_SKIP() << "this file system refuses user extended attributes";
    }
    linkImageAsDriveE(image, c.suffix);
    const std::string before = hashOf(image);

    HostFileSystem files(drive_.prefix(), readerSettings());
    for (bool superDetective : {false, true}) {
        SCOPED_TRACE(superDetective ? "Super-Detective" : "normal");
        const DriveSearch host = searchDrive(files, 'd', superDetective);
        const DriveSearch fromImage = searchDrive(files, 'e', superDetective);
        EXPECT_EQ(fromImage.scanList, host.scanList);
        EXPECT_EQ(fromImage.hits, host.hits);
        EXPECT_EQ(fromImage.notSearched, host.notSearched);
        EXPECT_EQ(fromImage.notListed, Lines{});
        Lines expected = c.expectedHits;
        Lines found = fromImage.hits;
        std::sort(expected.begin(), expected.end());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected);
    }
    const std::string sample =
        "E:\\" + c.expectedHits.front().substr(3, c.expectedHits.front().find(" | ") - 3);
    EXPECT_EQ(files.remove(sample), std::errc::read_only_file_system) << sample;
    EXPECT_TRUE(files.openRead(sample).file) << "a refused erase leaves the file";
    EXPECT_EQ(hashOf(image), before) << "searching and erasing must never change the image";
}

// The first volume's files, then a second primary partition and a logical one, one finding each.
ImageDescription withTwoMorePartitions(FileSystemKind first, std::vector<ImageEntry> firstEntries) {
    return partitioned(
        {{first, std::move(firstEntries)},
         {FileSystemKind::Fat16, {{"SECOND\\SECOND.EXE", program("Murmurtrace 98")}}},
         logicalVolume(FileSystemKind::Fat12, {{"LOGICAL.EXE", program("SilentLedger")}})});
}

TableCase windowsCase(const char* name, ImageDescription description, bool attributes) {
    return {name, std::move(description), 0, "", windowsTreeHits(attributes)};
}

INSTANTIATE_TEST_SUITE_P(
    Table, ImageDriveSearch,
    ::testing::Values(
        windowsCase("FAT12", singleVolume(FileSystemKind::Fat12, windowsTree(true)), true),
        windowsCase("FAT16", singleVolume(FileSystemKind::Fat16, windowsTree(true)), true),
        windowsCase("FAT32", singleVolume(FileSystemKind::Fat32, windowsTree(true)), true),
        windowsCase("NTFS", singleVolume(FileSystemKind::Ntfs, windowsTree(true)), true),
        windowsCase("FAT32InPartition",
                    withTwoMorePartitions(FileSystemKind::Fat32, windowsTree(true)), true),
        windowsCase("NTFSInPartition",
                    withTwoMorePartitions(FileSystemKind::Ntfs, windowsTree(true)), true),
        TableCase{"SecondPartitionBySuffix",
                  withTwoMorePartitions(FileSystemKind::Fat32, windowsTree(false)),
                  1,
                  "@2",
                  {"D:\\SECOND\\SECOND.EXE | Murmurtrace 98"}},
        TableCase{"LogicalPartitionBySuffix",
                  withTwoMorePartitions(FileSystemKind::Fat32, windowsTree(false)),
                  2,
                  "@3",
                  {"D:\\LOGICAL.EXE | SilentLedger"}},
        windowsCase("VHD",
                    inContainer(ImageContainer::Vhd,
                                singleVolume(FileSystemKind::Fat16, windowsTree(true))),
                    true),
        windowsCase("VMDK",
                    inContainer(ImageContainer::Vmdk,
                                singleVolume(FileSystemKind::Fat16, windowsTree(true))),
                    true),
        // qemu-img's descriptor is shorter than the blocks libvmdk reads of its head.
        windowsCase("FlatVMDKWithAShortDescriptor",
                    inContainer(ImageContainer::VmdkFlat,
                                singleVolume(FileSystemKind::Fat16, windowsTree(true))),
                    true),
        windowsCase("E01",
                    inContainer(ImageContainer::E01,
                                singleVolume(FileSystemKind::Fat16, windowsTree(true))),
                    true),
        windowsCase("VhdWithPartitions",
                    inContainer(ImageContainer::Vhd,
                                withTwoMorePartitions(FileSystemKind::Fat32, windowsTree(true))),
                    true),
        windowsCase("ISO9660", singleVolume(FileSystemKind::Iso9660, windowsTree(false)), false),
        TableCase{"DeepTreeFAT32",
                  singleVolume(FileSystemKind::Fat32, deepTree()),
                  0,
                  "",
                  {"D:\\Level 0\\Level 1\\Level 2\\Level 3\\Level 4\\Level 5\\Level 6\\Level "
                   "7\\Level 8\\Level 9\\Level 10\\Level 11\\Program 11.exe | KeyHarvest Pro"}},
        TableCase{"DeepTreeNTFS",
                  singleVolume(FileSystemKind::Ntfs, deepTree()),
                  0,
                  "",
                  {"D:\\Level 0\\Level 1\\Level 2\\Level 3\\Level 4\\Level 5\\Level 6\\Level "
                   "7\\Level 8\\Level 9\\Level 10\\Level 11\\Program 11.exe | KeyHarvest Pro"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Images a drive cannot show: each is a drive whose root could not be listed, adds nothing to
// the scan list, and leaves the image as it was.
struct UnreadableCase {
    const char* name;
    ImageDescription description;
    // Cuts the made image to this many bytes; 0 keeps it whole.
    std::uintmax_t truncateTo = 0;
};

void PrintTo(const UnreadableCase& c, std::ostream* out) {
    *out << c.name;
}

class UnreadableImageDrive : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableImageDrive, CountsAsARootThatCouldNotBeListed) {
    const UnreadableCase& c = GetParam();
    const std::string missing = missingImageTools(c.description);
    if (!missing.empty()) {
        GTEST_SKIP() << "missing tools: " << missing << " (make test installs them)";
    }
    TempDrive drive;
    TempFolder images("vorlin-images");
    const std::string image = makeDiskImage(c.description, images.path(), "disk");
    if (c.truncateTo != 0) {
        fs::resize_file(image, c.truncateTo);
    }
    fs::create_symlink(image, drive.prefix() / "dosdevices" / "e:");
    const std::string before = hashOf(image);

    HostFileSystem files(drive.prefix(), readerSettings());
    const DriveSearch result = searchDrive(files, 'e', false);
    EXPECT_EQ(result.scanList, Lines{});
    EXPECT_EQ(result.hits, Lines{});
    EXPECT_EQ(result.notListed, Lines{"D:\\"}) << "the verdict's line must count it";
    EXPECT_EQ(hashOf(image), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnreadableImageDrive,
    ::testing::Values(UnreadableCase{"NoFileSystem", singleVolume(FileSystemKind::None, {})},
                      UnreadableCase{"TruncatedToItsBootSector",
                                     singleVolume(FileSystemKind::Fat32, windowsTree(false)), 512},
                      UnreadableCase{"OneByte", singleVolume(FileSystemKind::None, {}), 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorlin::testing
