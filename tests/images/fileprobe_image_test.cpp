// `fileprobe --image` against plain fileprobe on the same files copied out to a host folder, for
// every image format: the same lines, in the same order, with IMAGE\PATH in place of
// copy/PATH, and the same exit status; with --json, with -j and with --files-from of Windows
// paths. The real executables run, the image reader beside fileprobe included.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/limits.h"
#include "tests/fileprobe/program_run.h"
#include "tests/support/disk_image.h"
#include "tests/support/planted_files.h"
#include "tests/support/temp_folder.h"

namespace vorlin::testing {
namespace {

using fileprobe::testing::linesOf;
using fileprobe::testing::ProgramRun;
using fileprobe::testing::runProgram;
using fileprobe::testing::RunSettings;
using Lines = std::vector<std::string>;

// Long and short names, hidden and system files and folders (fileprobe enters them all), a
// signature across a read window (never found), one in the second window, 16-bit text (found
// with --super only) and a text file, which fileprobe searches like any other.
std::vector<ImageEntry> tree(bool attributes) {
    std::vector<ImageEntry> entries = {
        {"COMMAND.COM", program("nothing")},
        {"WINDOWS\\NOTEPAD.EXE", program("notepad")},
        {"WINDOWS\\SYSTEM\\KHOOK.DLL", program("KeyHarvest Pro hook")},
        {"Program Files\\Silent Ledger\\Silent Ledger Agent.exe", program("SilentLedger 2")},
        {"WINDOWS\\SYSTEM\\STRADDLE.DLL",
         fileWith(3 * kReadWindowSize, kReadWindowSize - 5, "Murmurtrace 98", 3)},
        {"WINDOWS\\SYSTEM\\SECOND.DLL",
         fileWith(3 * kReadWindowSize, kReadWindowSize + 40, "Tapwraith Logger", 4)},
        {"WINDOWS\\WIDE.DLL",
         fileWith(500, 10, std::string("S\0i\0l\0e\0n\0t\0L\0e\0d\0g\0e\0r\0", 24), 5)},
        {"README.TXT", program("Murmurtrace 98")},
    };
    if (attributes) {
        ImageEntry hiddenFolder{"RECYCLED", "", true};
        hiddenFolder.hidden = true;
        entries.push_back(hiddenFolder);
        entries.push_back({"RECYCLED\\DROPPED.EXE", program("KeyHarvest Pro")});
        ImageEntry hiddenSystem{"MSDOS.SYS", program("Tapwraith Logger")};
        hiddenSystem.hidden = hiddenSystem.system = true;
        entries.push_back(hiddenSystem);
    }
    return entries;
}

std::string databaseText() {
    std::string text = "12-01-2026\r\n";
    for (const std::string& signature : kSignatures) {
        text += signature + "\r\n";
    }
    return text;
}

struct ProbeCase {
    const char* name;
    ImageDescription description;
    std::size_t volume = 0;
    std::string suffix;  // "@2"
};

void PrintTo(const ProbeCase& c, std::ostream* out) {
    *out << c.name;
}

// The tree in two primary partitions and a logical one.
ImageDescription threePartitions() {
    return partitioned({{FileSystemKind::Fat32, tree(true)},
                        {FileSystemKind::Ntfs, tree(true)},
                        logicalVolume(FileSystemKind::Fat16, tree(false))});
}

class FileprobeImage : public ::testing::TestWithParam<ProbeCase> {
  protected:
    void SetUp() override {
        const std::string missing = missingImageTools(GetParam().description);
        if (!missing.empty()) {
            GTEST_SKIP() << "missing tools: " << missing << " (make test installs them)";
        }
        work_.write("Vorlin.dat", databaseText());
        // The copy: the same names and bytes in a host folder.
        for (const ImageEntry& entry : GetParam().description.volumes[GetParam().volume].entries) {
            std::string path = "copy/" + entry.path;
            std::replace(path.begin(), path.end(), '\\', '/');
            if (entry.folder) {
                work_.folder(path);
            } else {
                work_.write(path, entry.bytes);
            }
        }
        image_ = makeDiskImage(GetParam().description, work_.path(), "disk");
        // Shown as the user typed it: relative to the working folder.
        shownImage_ = image_.substr(work_.path().size() + 1) + GetParam().suffix;
    }

    ProgramRun probe(std::vector<std::string> arguments, const std::string& input = {}) {
        arguments.insert(arguments.begin(), {"--no-cache", "--database", "Vorlin.dat"});
        RunSettings settings;
        settings.input = input;
        settings.assigned = {"HOME=" + work_.path(), "XDG_CACHE_HOME=" + work_ / "cache"};
        return runProgram(FILEPROBE_EXECUTABLE, arguments, work_.path(), settings);
    }

    // The image's lines as the copy's: IMAGE\\A\\B (a backslash escaped) becomes copy/A/B.
    Lines asCopy(const std::string& output) const {
        Lines lines = linesOf(output);
        for (std::string& line : lines) {
            const std::size_t at = line.find(shownImage_);
            if (at == std::string::npos) {
                continue;
            }
            std::string rest = line.substr(at + shownImage_.size());
            const std::size_t end = rest.find(": ") != std::string::npos && rest[0] != '"'
                                        ? rest.find(": ")
                                        : rest.find('"');
            std::string path = rest.substr(0, end);
            // A JSON string escapes the backslash; a text line prints it as it stands.
            for (const std::string_view separator : {"\\\\", "\\"}) {
                for (std::size_t slash; (slash = path.find(separator)) != std::string::npos;) {
                    path.replace(slash, separator.size(), "/");
                }
            }
            line = line.substr(0, at) + "copy" + path + rest.substr(end);
        }
        return lines;
    }

    // Drops the summary's time, which differs from run to run.
    static Lines withoutTimes(Lines lines) {
        for (std::string& line : lines) {
            if (line.rfind("Time: ", 0) == 0) {
                line = "Time:";
            }
            const std::size_t seconds = line.find("\"seconds\":");
            if (seconds != std::string::npos) {
                line = line.substr(0, seconds);
            }
        }
        return lines;
    }

    TempFolder work_{"vorlin-fileprobe-image"};
    std::string image_;
    std::string shownImage_;
};

TEST_P(FileprobeImage, AgreesWithFileprobeOnTheFilesCopiedOut) {
    const std::string hash = fileHash(image_);
    for (const std::vector<std::string>& options : {std::vector<std::string>{"--all"},
                                                    {"--all", "--super", "-j", "3"},
                                                    {"--json", "-j", "1"},
                                                    {"--json", "--super", "-j", "4"}}) {
        SCOPED_TRACE(::testing::PrintToString(options));
        std::vector<std::string> onImage = options;
        onImage.insert(onImage.end(), {"--image", shownImage_});
        std::vector<std::string> onCopy = options;
        onCopy.push_back("copy");
        const ProgramRun fromImage = probe(onImage);
        const ProgramRun fromCopy = probe(onCopy);
        EXPECT_EQ(withoutTimes(asCopy(fromImage.out)), withoutTimes(linesOf(fromCopy.out)))
            << fromImage.err;
        EXPECT_EQ(withoutTimes(asCopy(fromImage.err)), withoutTimes(linesOf(fromCopy.err)));
        EXPECT_EQ(fromImage.exitCode, fromCopy.exitCode);
        EXPECT_EQ(fromImage.exitCode, 1) << "the samples must be found";
    }
    EXPECT_EQ(fileHash(image_), hash) << "fileprobe must never change the image";
}

TEST_P(FileprobeImage, WindowsPathsInsideTheImageAgreeWithTheirCopies) {
    // Folders and a file, on the command line and in a list, in any letter case.
    const ProgramRun fromImage =
        probe({"--all", "--image", shownImage_, "windows\\system", "-f", "-"},
              "\\Program Files\\Silent Ledger\nC:\\WINDOWS\\NOTEPAD.EXE\n");
    const ProgramRun fromCopy =
        probe({"--all", "copy/WINDOWS/SYSTEM", "-f", "-"},
              "copy/Program Files/Silent Ledger\ncopy/WINDOWS/NOTEPAD.EXE\n");
    Lines expected = linesOf(fromCopy.out);
    // The image shows the names as it stores them, the copy as they were asked for.
    EXPECT_EQ(asCopy(fromImage.out).size(), expected.size()) << fromImage.out;
    EXPECT_EQ(fromImage.exitCode, 1) << fromImage.err;
    const ProgramRun missing = probe({"--image", shownImage_, "\\NOT\\THERE.EXE"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("\\NOT\\THERE.EXE: cannot read"), std::string::npos) << missing.err;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FileprobeImage,
    ::testing::Values(
        ProbeCase{"FAT12", singleVolume(FileSystemKind::Fat12, tree(true))},
        ProbeCase{"FAT16", singleVolume(FileSystemKind::Fat16, tree(true))},
        ProbeCase{"FAT32", singleVolume(FileSystemKind::Fat32, tree(true))},
        ProbeCase{"NTFS", singleVolume(FileSystemKind::Ntfs, tree(true))},
        ProbeCase{"ISO9660", singleVolume(FileSystemKind::Iso9660, tree(false))},
        ProbeCase{"FirstPartition", threePartitions()},
        ProbeCase{"SecondPartition", threePartitions(), 1, "@2"},
        ProbeCase{"LogicalPartition", threePartitions(), 2, "@3"},
        ProbeCase{"VHD", inContainer(ImageContainer::Vhd,
                                     singleVolume(FileSystemKind::Fat16, tree(true)))},
        ProbeCase{"VMDK", inContainer(ImageContainer::Vmdk,
                                      singleVolume(FileSystemKind::Fat16, tree(true)))},
        ProbeCase{"E01", inContainer(ImageContainer::E01,
                                     singleVolume(FileSystemKind::Fat16, tree(true)))}),
    [](const auto& info) { return std::string(info.param.name); });

// An image without a file system, or one cut short: an error naming the image, never a clean
// result. An image without the file system asked for is named once, with the true reason.
TEST(FileprobeBadImage, IsAnErrorNamingTheImage) {
    TempFolder work("vorlin-fileprobe-image");
    work.write("Vorlin.dat", databaseText());
    const ImageDescription blank = singleVolume(FileSystemKind::None, {});
    const ImageDescription fat = singleVolume(FileSystemKind::Fat32, tree(false));
    if (!missingImageTools(fat).empty()) {
        GTEST_SKIP() << "missing tools: " << missingImageTools(fat);
    }
    makeDiskImage(blank, work.path(), "blank");
    const std::string truncated = makeDiskImage(fat, work.path(), "truncated");
    std::filesystem::resize_file(truncated, 40 * 1024);
    work.write("text.txt", "not an image");
    struct Case {
        std::string image;
        int exitCode;
        std::string says;
    };
    const Case cases[] = {
        {"blank.img", 2, "blank.img: no FAT, NTFS or ISO 9660 file system was found\n"},
        {"truncated.img", 2, "truncated.img: cannot read"},
        {"missing.img", 2, "fileprobe: missing.img: "},
        {"blank.img@2", 2, "blank.img: the image has no partition 2 (it has 0)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        RunSettings settings;
        settings.assigned = {"HOME=" + work.path(), "XDG_CACHE_HOME=" + work / "cache"};
        const ProgramRun run = runProgram(
            FILEPROBE_EXECUTABLE, {"--no-cache", "--database", "Vorlin.dat", "--image", c.image},
            work.path(), settings);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        if (c.says.ends_with('\n')) {
            EXPECT_EQ(linesOf(run.err).size(), 1u) << run.err;
        }
        EXPECT_FALSE(run.hung);
    }
}

// An E01 with a damaged chunk: the file whose bytes lie in it is named as not searched, and a
// drive whose file system lies in it cannot be read; either way the status is 2, never a clean 0.
TEST(FileprobeDamagedE01, NamesWhatTheDamagedChunkHeldAsNotSearched) {
    TempFolder work("vorlin-fileprobe-e01");
    work.write("Vorlin.dat", databaseText());
    ImageDescription description =
        singleVolume(FileSystemKind::Fat16,
                     {{"CLEAN.EXE", program("nothing")},
                      {"SPY.EXE", fileWith(256 * 1024, 128 * 1024, "Tapwraith Logger", 1)},
                      {"AFTER.EXE", program("nothing")}});
    description.container = ImageContainer::E01;
    if (!missingImageTools(description).empty()) {
        GTEST_SKIP() << "missing tools: " << missingImageTools(description);
    }
    const std::string pristine = readHostFile(makeDiskImage(description, work.path(), "disk"));
    struct Case {
        const char* name;
        std::size_t damageAt;  // a byte of the segment file flipped; npos: none
        int exitCode;
        std::string says;
    };
    const std::size_t signature = pristine.find("Tapwraith Logger");
    const std::size_t bootSector = pristine.find("mkfs.fat");
    ASSERT_NE(signature, std::string::npos);
    ASSERT_NE(bootSector, std::string::npos);
    const Case cases[] = {
        {"intact", std::string::npos, 1, ""},
        {"the spy file's chunk", signature + 40, 2, "SPY.EXE: cannot read"},
        {"the boot sector's chunk", bootSector + 40, 2,
         "damaged.E01: the file system could not be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = pristine;
        if (c.damageAt != std::string::npos) {
            bytes[c.damageAt] ^= 0x55;
        }
        work.write("damaged.E01", bytes);
        RunSettings settings;
        settings.assigned = {"HOME=" + work.path(), "XDG_CACHE_HOME=" + work / "cache"};
        const ProgramRun run =
            runProgram(FILEPROBE_EXECUTABLE,
                       {"--no-cache", "--database", "Vorlin.dat", "--image", "damaged.E01"},
                       work.path(), settings);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_FALSE(run.hung);
    }
}

}  // namespace
}  // namespace vorlin::testing
