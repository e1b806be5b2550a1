// The image reader's confinement, seen from outside: what the kernel says of a running reader,
// what a reader that tries a forbidden action comes to (a test build of it tries on request),
// and that the reader opens every piece of a split image itself and nothing of ours.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "image_drive/client/image_file_system.h"
#include "image_drive/protocol/image_errors.h"
#include "image_drive/reader/reader_confinement.h"
#include "tests/support/disk_image.h"
#include "tests/support/temp_folder.h"

namespace vorlin::testing {
namespace {

using host::ImageFileSystem;
using host::ImageLocation;
using host::ImageReaderSettings;

constexpr const char* kRefusedLine = "the image reader was stopped for an action it may not take";

ImageReaderSettings settingsFor(const char* program, std::vector<std::string> faults,
                                std::chrono::milliseconds timeLimit) {
    ImageReaderSettings settings;
    settings.program = program;
    settings.extraArguments = std::move(faults);
    settings.timeLimit = timeLimit;
    settings.failuresBeforeGivingUp = 1;
    return settings;
}

// One line of /proc/PID/status or /proc/PID/limits that starts with `key`, the key left out.
std::string procLine(int pid, const char* file, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key, 0) == 0) {
            return line.substr(key.size());
        }
    }
    return "(none)";
}

std::string collapsed(std::string text) {
    std::istringstream words(text);
    std::string out;
    for (std::string word; words >> word;) {
        out += (out.empty() ? "" : " ") + word;
    }
    return out;
}

// What the reader's descriptors lead to, from 3 up.
std::set<std::string> openFilesOf(int pid) {
    std::set<std::string> targets;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (std::stoi(entry.path().filename().string()) > 2) {
            targets.insert(std::filesystem::read_symlink(entry.path()).string());
        }
    }
    return targets;
}

std::string numberedBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 13 + i / 509) & 0xFF);
    }
    return bytes;
}

std::string readAll(ReadableFile& file) {
    std::string bytes;
    std::string buffer(65536, '\0');
    for (std::uint64_t position = 1;;) {
        const ReadResult result = file.read(position, buffer);
        EXPECT_FALSE(result.error) << result.error.message();
        bytes.append(buffer.data(), result.bytes);
        if (result.error || result.bytes < buffer.size()) {
            return bytes;
        }
        position += result.bytes;
    }
}

class ConfinedReader : public ::testing::Test {
  protected:
    void SetUp() override {
        ImageVolume volume{FileSystemKind::Fat16,
                           {{"WINDOWS", "", true},
                            {"WINDOWS\\USER.DAT", "registry"},
                            {"BIG.BIN", numberedBytes(3 * 1024 * 1024 + 77)}}};
        volume.sizeKiB = 16 * 1024;
        description_.volumes.push_back(volume);
        image_ = makeDiskImage(description_, folder_.path(), "disk");
    }

    TempFolder folder_{"vorlin-confined"};
    ImageDescription description_;
    std::string image_;
};

TEST_F(ConfinedReader, RunsWithoutNewPrivilegesUnderAFilterAndLimitsHoldingOnlyTheImage) {
    // A descriptor of ours that is not close-on-exec must not reach the reader.
    const std::string ours = folder_ / "ours.txt";
    writeHostFile(ours, "not the reader's");
    const int leaked = ::open(ours.c_str(), O_RDONLY);
    ASSERT_GE(leaked, 0);
    ImageFileSystem files(ImageLocation{image_, std::nullopt},
                          settingsFor(VORLIN_IMAGE_READER, {}, std::chrono::seconds(20)));
    ASSERT_FALSE(files.list("e:\\").error);
    const int pid = files.reader().readerProcessId();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(collapsed(procLine(pid, "status", "NoNewPrivs:")), "1");
    // Started by root too (as the tests may be), it holds no capability.
    for (const char* set : {"CapInh:", "CapPrm:", "CapEff:", "CapBnd:", "CapAmb:"}) {
        EXPECT_EQ(collapsed(procLine(pid, "status", set)), "0000000000000000") << set;
    }
    EXPECT_EQ(collapsed(procLine(pid, "status", "Seccomp:")), "2");
    EXPECT_EQ(collapsed(procLine(pid, "limits", "Max file size")), "0 0 bytes");
    EXPECT_EQ(collapsed(procLine(pid, "limits", "Max core file size")), "0 0 bytes");
#ifdef VORLIN_LENIENT_CONFINEMENT
    EXPECT_EQ(collapsed(procLine(pid, "limits", "Max address space")), "unlimited unlimited bytes");
#else
    const std::string limit = std::to_string(image::kReaderAddressSpaceLimit);
    EXPECT_EQ(collapsed(procLine(pid, "limits", "Max address space")),
              limit + " " + limit + " bytes");
#endif
    EXPECT_EQ(openFilesOf(pid), std::set<std::string>{std::filesystem::canonical(image_).string()});
    ::close(leaked);
}

// The reader's standard error is a pipe of ours: what it says there reaches our standard error.
TEST_F(ConfinedReader, ItsReasonsAreRelayedToOurStandardError) {
    const std::string blank = folder_ / "blank.img";
    writeHostFile(blank, std::string(1 << 20, '\0'));
    ImageFileSystem files(ImageLocation{blank, std::nullopt},
                          settingsFor(VORLIN_IMAGE_READER, {}, std::chrono::seconds(20)));
    ::testing::internal::CaptureStderr();
    const DirListing root = files.list("e:\\");
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(root.error, ImageError::no_file_system);
    EXPECT_EQ(said, "vorlin-image-reader: " + blank +
                        ": no FAT, NTFS or ISO 9660 file system was found\n");
}

// A split raw image of more than libtsk keeps open at once: the reader opens every piece before
// it is confined, and each file reads whole across the pieces.
TEST_F(ConfinedReader, OpensEveryPieceOfASplitImageItself) {
    constexpr int kPieces = 20;
    const std::string whole = readHostFile(image_);
    const std::size_t pieceSize = (whole.size() / kPieces + 511) / 512 * 512;
    std::set<std::string> pieces;
    for (int i = 0; i < kPieces; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "split.%03d", i + 1);
        writeHostFile(folder_ / name,
                      whole.substr(std::min(whole.size(), i * pieceSize), pieceSize));
        pieces.insert(std::filesystem::canonical(folder_ / name).string());
    }
    ImageFileSystem files(ImageLocation{folder_ / "split.001", std::nullopt},
                          settingsFor(VORLIN_IMAGE_READER, {}, std::chrono::seconds(20)));
    ASSERT_FALSE(files.list("e:\\").error);
    EXPECT_EQ(openFilesOf(files.reader().readerProcessId()), pieces);
    OpenResult big = files.openRead("e:\\big.bin");
    ASSERT_TRUE(big.file) << big.error.message();
    EXPECT_TRUE(readAll(*big.file) == description_.volumes[0].entries[2].bytes);
    OpenResult user = files.openRead("e:\\windows\\user.dat");
    ASSERT_TRUE(user.file) << user.error.message();
    EXPECT_EQ(readAll(*user.file), "registry");
}

// The files of an image in each container, as the reader must hold them: an E01 in several
// segments, a VMDK and a VHD, and the raw image itself.
struct ContainerCase {
    ImageContainer container;
    std::string image;             // the file named
    std::set<std::string> pieces;  // every file the reader holds, by its real path
};

class ConfinedContainers : public ConfinedReader {
  protected:
    std::vector<ContainerCase> containerCases() {
        std::vector<ContainerCase> cases;
        for (const ImageContainer container : {ImageContainer::Raw, ImageContainer::Vhd,
                                               ImageContainer::Vmdk, ImageContainer::E01}) {
            ImageDescription description = description_;
            description.container = container;
            description.segmentBytes = 1024 * 1024;  // an E01 in more than one segment
            if (!missingImageTools(description).empty()) {
                continue;
            }
            const std::string name = std::string("in-") + toText(container);
            ContainerCase c{container, makeDiskImage(description, folder_.path(), name), {}};
            for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
                if (entry.path().stem() == name) {
                    c.pieces.insert(std::filesystem::canonical(entry.path()).string());
                }
            }
            cases.push_back(std::move(c));
        }
        return cases;
    }
};

// Every container is opened by descriptors the reader opened before its confinement: it holds
// every file of the image (all segments of an E01) and reads each file whole through them.
TEST_F(ConfinedContainers, EveryContainerIsReadThroughTheFilesOpenedBeforeTheConfinement) {
    const std::vector<ContainerCase> cases = containerCases();
    ASSERT_FALSE(cases.empty());
    for (const ContainerCase& c : cases) {
        SCOPED_TRACE(toText(c.container));
        if (c.container == ImageContainer::E01) {
            EXPECT_GT(c.pieces.size(), 2u) << "the E01 was meant to have several segments";
        }
        ImageFileSystem files(ImageLocation{c.image, std::nullopt},
                              settingsFor(VORLIN_IMAGE_READER, {}, std::chrono::seconds(20)));
        ASSERT_FALSE(files.list("e:\\").error) << files.list("e:\\").error.message();
        const int pid = files.reader().readerProcessId();
        EXPECT_EQ(collapsed(procLine(pid, "status", "Seccomp:")), "2");
        EXPECT_EQ(openFilesOf(pid), c.pieces);
        OpenResult big = files.openRead("e:\\big.bin");
        ASSERT_TRUE(big.file) << big.error.message();
        EXPECT_TRUE(readAll(*big.file) == description_.volumes[0].entries[2].bytes);
    }
}

// Once confined, the reader opens nothing by name, whatever the container, also a file it was
// allowed to open a moment before (the image itself, beside which its other files lie), and
// also where the kernel has no Landlock.
TEST_F(ConfinedContainers, NoContainerLetsTheConfinedReaderOpenAFileByName) {
    const std::vector<ContainerCase> cases = containerCases();
    ASSERT_FALSE(cases.empty());
    for (const ContainerCase& c : cases) {
        for (const bool landlock : {true, false}) {
            SCOPED_TRACE(std::string(toText(c.container)) + (landlock ? "" : ", no Landlock"));
            std::vector<std::string> faults = {"--attempt=open:" + c.image};
            if (!landlock) {
                faults.push_back("--no-landlock");
            }
            ImageFileSystem files(
                ImageLocation{c.image, std::nullopt},
                settingsFor(VORLIN_FAULTY_IMAGE_READER, faults, std::chrono::seconds(20)));
            ::testing::internal::CaptureStderr();
            const DirListing root = files.list("e:\\");
            const std::string said = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(root.error, ImageError::reader_failed) << root.error.message();
            EXPECT_EQ(said, "vorlin: " + c.image + ": " + kRefusedLine + "\n");
        }
    }
}

// Each forbidden action kills the reader; the drive's folder cannot be listed, and standard
// error says why in one line. Without Landlock the filter alone refuses the opens.
TEST_F(ConfinedReader, AReaderThatTriesAForbiddenActionIsStoppedAndNamedSo) {
    const std::string made = folder_ / "made-by-the-reader";
    const std::vector<std::vector<std::string>> attempts = {
        {"--attempt=open:/etc/passwd"},
        {"--attempt=open:/etc/passwd", "--no-landlock"},
        {"--attempt=create:" + made},
        {"--attempt=create:" + made, "--no-landlock"},
        {"--attempt=socket"},
        {"--attempt=execve"},
        {"--attempt=fork"},
    };
    for (const std::vector<std::string>& faults : attempts) {
        SCOPED_TRACE(::testing::PrintToString(faults));
        ImageFileSystem files(
            ImageLocation{image_, std::nullopt},
            settingsFor(VORLIN_FAULTY_IMAGE_READER, faults, std::chrono::seconds(20)));
        ::testing::internal::CaptureStderr();
        const DirListing root = files.list("e:\\");
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(root.error, ImageError::reader_failed) << root.error.message();
        EXPECT_EQ(said, "vorlin: " + image_ + ": " + kRefusedLine + "\n");
        EXPECT_FALSE(std::filesystem::exists(made));
    }
}

// A reader stuck in a loop ends by its processor-time limit, or by the client's time limit when
// that comes first.
TEST_F(ConfinedReader, AReaderThatLoopsIsEndedByItsProcessorLimitOrTheTimeLimit) {
    {
        ImageFileSystem files(
            ImageLocation{image_, std::nullopt},
            settingsFor(VORLIN_FAULTY_IMAGE_READER, {"--spin-on=list", "--cpu-seconds=1"},
                        std::chrono::minutes(4)));
        EXPECT_EQ(files.list("e:\\").error, ImageError::reader_failed);
    }
    {
        ImageFileSystem files(ImageLocation{image_, std::nullopt},
                              settingsFor(VORLIN_FAULTY_IMAGE_READER, {"--spin-on=list"},
                                          std::chrono::milliseconds(300)));
        EXPECT_EQ(files.list("e:\\").error, ImageError::reader_timed_out);
    }
}

}  // namespace
}  // namespace vorlin::testing
