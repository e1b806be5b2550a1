// Crafted and damaged FAT images (tests/support/fat_craft.h) read by the real reader process
// through ImageFileSystem and searched window by window as the scanners search: every file that
// holds the signature is either found, or named as not completely read. None may be called clean.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "engine/directory_walk.h"
#include "engine/limits.h"
#include "engine/read_windows.h"
#include "image_drive/client/image_file_system.h"
#include "image_drive/protocol/image_errors.h"
#include "tests/support/disk_image.h"
#include "tests/support/fat_craft.h"
#include "tests/support/planted_files.h"
#include "tests/support/temp_folder.h"

namespace vorlin::testing {
namespace {

using host::ImageFileSystem;
using host::ImageLocation;
using host::ImageReaderSettings;

const std::string kSignature = kSignatures.front();

ImageReaderSettings readerSettings() {
    ImageReaderSettings settings;
    settings.program = VORLIN_IMAGE_READER;
    settings.timeLimit = std::chrono::milliseconds(20000);
    return settings;
}

// `size` bytes with the signature at `at`.
std::string spyFile(std::size_t size, std::size_t at) {
    return fileWith(size, at, kSignature, 0);
}

// What searching one file gave.
struct Searched {
    bool found = false;
    std::error_code error;  // set when the file was not completely read
};

class SignatureVisitor : public WindowVisitor {
  public:
    std::error_code window(std::span<const char> bytes, std::uint64_t) override {
        if (std::string_view(bytes.data(), bytes.size()).find(kSignature) != std::string::npos) {
            found = true;
        }
        return {};
    }
    bool found = false;
};

// The whole drive walked depth-first, as fileprobe walks an image: every file by its listed
// path, every folder that could not be listed by its path (with the error).
class DriveSearch : public WalkVisitor {
  public:
    explicit DriveSearch(FileSystem& files) : files_(files), reader_(files) {}

    void processPendingEvents() override {}
    void folderNotListed(std::string_view folder, std::error_code error) override {
        results[std::string(folder)] = {false, error};
    }
    void file(std::string_view path, const DirEntry&) override {
        SignatureVisitor visitor;
        const WindowReadResult read = reader_.read(path, UnopenedFile::NoWindow, visitor);
        results[std::string(path)] = {visitor.found, read.error};
    }

    std::map<std::string, Searched> results;

  private:
    FileSystem& files_;
    WindowReader reader_;
};

std::map<std::string, Searched> searchDrive(const std::string& image,
                                            ImageReaderSettings settings = readerSettings()) {
    ImageFileSystem files(ImageLocation{image, std::nullopt}, std::move(settings));
    DriveSearch search(files);
    WalkFolders(files, "c:\\", {WalkOrder::depthFirst, HiddenFolders::enter, FolderLinks::passOver},
                search);
    return search.results;
}

class HostileImage : public ::testing::Test {
  protected:
    std::string write(const std::string& name, const std::string& bytes) {
        folder_.write(name, bytes);
        return folder_ / name;
    }
    TempFolder folder_{"vorlin-hostile"};
};

// A cluster chain that loops: the reader must not take the loop for the end of the file. What
// the clusters before the loop hold is still searched, and the file is named as not read whole.
TEST_F(HostileImage, ClusterChainThatLoopsIsAReadErrorAfterItsFirstClustersAreSearched) {
    struct Case {
        const char* name;
        std::size_t size;      // the recorded size
        std::uint32_t loopAt;  // the cluster (counted from 0) whose FAT entry is bent
        std::uint32_t loopTo;  // ... to point at this one
    };
    const Case cases[] = {
        {"one-cluster self-loop", 3 * 512, 0, 0},
        {"back to the first cluster", 8 * 512, 3, 0},
        {"into its own middle", 8 * 512, 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FatCraft craft;
        const std::uint32_t spy =
            craft.addFile(FatCraft::kRoot, fatShortName("SPY.EXE"), spyFile(c.size, 100));
        craft.addFile(FatCraft::kRoot, fatShortName("CLEAN.EXE"), fillerBytes(700, 0));
        std::string bytes = craft.build();
        const std::uint32_t first = craft.firstCluster(spy);
        craft.setFatEntry(bytes, first + c.loopAt, static_cast<std::uint16_t>(first + c.loopTo));
        const auto results = searchDrive(write("loop.img", bytes));
        ASSERT_TRUE(results.contains("c:\\SPY.EXE"));
        const Searched& searched = results.at("c:\\SPY.EXE");
        EXPECT_TRUE(searched.found);
        EXPECT_TRUE(searched.error) << "a looping chain was taken for the end of the file";
        ASSERT_TRUE(results.contains("c:\\CLEAN.EXE"));
        EXPECT_FALSE(results.at("c:\\CLEAN.EXE").error);
    }
}

// Found by the mutation campaign: one changed byte of a directory entry pointed a file at a
// free cluster, and the zeros there were searched as the file. A chain through clusters marked
// free or bad is not the file's: named as not read, after what lies before the damage.
TEST_F(HostileImage, ChainThroughAFreeOrBadClusterIsNamedAsNotRead) {
    struct Case {
        const char* name;
        std::size_t size;
        bool firstCluster;       // the damage is the entry's first cluster, else the FAT
        std::uint16_t fatValue;  // written as the second cluster's FAT entry
        bool signatureFound;
    };
    const Case cases[] = {
        {"one-cluster file pointed at a free cluster", 400, true, 0, false},
        {"entry points at a free cluster", 3 * 512, true, 0, false},
        {"second cluster marked free", 3 * 512, false, 0x0000, true},
        {"second cluster marked bad", 3 * 512, false, 0xFFF7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FatCraft craft;
        const std::uint32_t spy =
            craft.addFile(FatCraft::kRoot, fatShortName("SPY.EXE"), spyFile(c.size, 100));
        std::string bytes = craft.build();
        if (c.firstCluster) {
            const std::uint32_t free = craft.totalClusters() - 5;
            bytes[craft.entryOffset(spy) + 26] = static_cast<char>(free & 0xFF);
            bytes[craft.entryOffset(spy) + 27] = static_cast<char>(free >> 8);
        } else {
            craft.setFatEntry(bytes, craft.firstCluster(spy) + 1, c.fatValue);
        }
        const auto results = searchDrive(write("damaged-chain.img", bytes));
        ASSERT_TRUE(results.contains("c:\\SPY.EXE"));
        EXPECT_TRUE(results.at("c:\\SPY.EXE").error);
        EXPECT_EQ(results.at("c:\\SPY.EXE").found, c.signatureFound);
    }
}

// A folder whose chain breaks after its first cluster: the library listed the entries it could
// reach as if they were the whole folder, and the rest vanished without a word (the campaign's
// "vanished" files). Now the folder is named as one that could not be listed.
TEST_F(HostileImage, FolderWhoseChainBreaksIsNamedAsNotListed) {
    enum class Break { cutShort, freeCluster, loop };
    struct Case {
        const char* name;
        Break how;
    };
    const Case cases[] = {
        {"image cut inside the folder", Break::cutShort},
        {"second cluster marked free", Break::freeCluster},
        {"second cluster leads back to the first", Break::loop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FatCraft craft;
        craft.addFile(FatCraft::kRoot, fatShortName("FIRST.EXE"), spyFile(700, 10));
        const std::uint32_t sub = craft.addFolder(FatCraft::kRoot, fatShortName("SUB"));
        for (int i = 0; i < 40; ++i) {
            craft.addFile(sub, fatShortName("F" + std::to_string(i) + ".EXE"), spyFile(100, 10));
        }
        std::string bytes = craft.build();
        const std::uint32_t first = craft.firstCluster(sub);
        switch (c.how) {
            case Break::cutShort:
                bytes.resize(craft.clusterOffset(first + 1) + 100);
                break;
            case Break::freeCluster:
                craft.setFatEntry(bytes, first + 1, 0);
                break;
            case Break::loop:
                craft.setFatEntry(bytes, first + 1, static_cast<std::uint16_t>(first));
                break;
        }
        const auto results = searchDrive(write("broken-folder.img", bytes));
        ASSERT_TRUE(results.contains("c:\\FIRST.EXE"));
        EXPECT_TRUE(results.at("c:\\FIRST.EXE").found);
        ASSERT_TRUE(results.contains("c:\\SUB\\")) << "a broken folder passed for a whole one";
        EXPECT_TRUE(results.at("c:\\SUB\\").error);
    }
}

// A file that claims 4 GiB whose chain loops at once: the first cluster is searched, the rest
// is named as unread, and the reader neither spins nor fills memory on the way.
TEST_F(HostileImage, FileClaimingFourGibibytesOnALoopingChainIsNamedAsNotRead) {
    FatCraft craft;
    const std::uint32_t spy =
        craft.addFile(FatCraft::kRoot, fatShortName("HUGE.EXE"), spyFile(1024, 10));
    std::string bytes = craft.build();
    bytes[craft.entryOffset(spy) + 28] = '\xFF';
    bytes[craft.entryOffset(spy) + 29] = '\xFF';
    bytes[craft.entryOffset(spy) + 30] = '\xFF';
    bytes[craft.entryOffset(spy) + 31] = '\xFF';
    craft.setFatEntry(bytes, craft.firstCluster(spy) + 1,
                      static_cast<std::uint16_t>(craft.firstCluster(spy)));
    const auto results = searchDrive(write("huge.img", bytes));
    ASSERT_TRUE(results.contains("c:\\HUGE.EXE"));
    EXPECT_TRUE(results.at("c:\\HUGE.EXE").error);
}

// Names that hold a backslash (possible in a directory written by hand, and written by ntfs-3g)
// or stand twice in one folder: each file is read as itself, never as the file its shown path
// would resolve to. A backslash shows as U+F05C, a second entry of one name with U+F03A and a
// number.
TEST_F(HostileImage, NamesThatLookLikePathsOrRepeatAreReadAsThemselves) {
    FatCraft craft;
    const std::uint32_t sub = craft.addFolder(FatCraft::kRoot, fatShortName("SUB"));
    craft.addFile(sub, fatShortName("KEEP.TXT"), fillerBytes(300, 0));
    const std::uint32_t windows = craft.addFolder(FatCraft::kRoot, fatShortName("WINDOWS"));
    craft.addFile(windows, fatShortName("NOTEPAD.EXE"), fillerBytes(700, 0));
    craft.addFile(FatCraft::kRoot, fatShortName("CLEAN.EXE"), fillerBytes(700, 0));
    craft.addFile(FatCraft::kRoot, fatShortName("SUBCLEAN.EXE"), spyFile(700, 20),
                  u"SUB\\..\\CLEAN.EXE");
    craft.addFile(FatCraft::kRoot, fatShortName("WINNOTE.EXE"), spyFile(700, 30),
                  u"WINDOWS\\NOTEPAD.EXE");
    craft.addFile(FatCraft::kRoot, fatShortName("TWICE.EXE"), fillerBytes(700, 0));
    craft.addFile(FatCraft::kRoot, fatShortName("TWICE.EXE"), spyFile(700, 40));
    // Found by the campaign: a NUL byte in an 8.3 name ended the path there.
    craft.addFile(FatCraft::kRoot, std::string("KHOOK\0  DLL", 11), spyFile(700, 50));
    const auto results = searchDrive(write("names.img", craft.build()));
    const std::map<std::string, bool> expected = {
        {"c:\\CLEAN.EXE", false},
        {"c:\\KHOOK\uF000.DLL", true},
        {"c:\\SUB\\KEEP.TXT", false},
        {"c:\\SUB\uF05C..\uF05CCLEAN.EXE", true},
        {"c:\\TWICE.EXE", false},
        {"c:\\TWICE.EXE\uF03A2", true},
        {"c:\\WINDOWS\\NOTEPAD.EXE", false},
        {"c:\\WINDOWS\uF05CNOTEPAD.EXE", true},
    };
    std::map<std::string, bool> found;
    for (const auto& [path, searched] : results) {
        EXPECT_FALSE(searched.error) << path << ": " << searched.error.message();
        found[path] = searched.found;
    }
    EXPECT_EQ(found, expected);
}

// Entries the library leaves out of its listing are listed and searched all the same: 8.3 names
// with a space or a control character (DOS tools and fsck.fat list them), a size past the end of
// the volume (read up to where its clusters end, then named as not read whole). A long name
// with an unpaired surrogate keeps the letters after it.
TEST_F(HostileImage, EntriesTheLibraryDropsAreSearchedOrNamed) {
    FatCraft craft;
    craft.addFile(FatCraft::kRoot, "A B     EXE", spyFile(700, 50));
    craft.addFile(FatCraft::kRoot,
                  std::string("A\x01"
                              "B     EXE",
                              11),
                  spyFile(700, 60));
    craft.addFile(FatCraft::kRoot, fatShortName("SURR.EXE"), spyFile(700, 70),
                  std::u16string(u"A") + char16_t(0xD800) + u"BC.EXE");
    const std::uint32_t past =
        craft.addFile(FatCraft::kRoot, fatShortName("PAST.EXE"), spyFile(1024, 80));
    const std::uint32_t subfolder = craft.addFolder(FatCraft::kRoot, "SUB DIR    ");
    craft.addFile(subfolder, fatShortName("INNER.EXE"), spyFile(700, 90));
    std::string bytes = craft.build();
    // 100 MiB recorded on a volume of about 2 MiB; its two clusters end the chain.
    const std::uint64_t size = craft.entryOffset(past) + 28;
    bytes.replace(size, 4, std::string("\x00\x00\x40\x06", 4));
    const auto results = searchDrive(write("dropped.img", bytes));
    struct Expected {
        const char* path;
        bool error;
    };
    const Expected expected[] = {
        {"c:\\A B.EXE", false},
        {"c:\\A\x01"
         "B.EXE",
         false},
        {"c:\\A\uFFFDBC.EXE", false},
        {"c:\\PAST.EXE", true},
        {"c:\\SUB DIR\\INNER.EXE", false},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.path);
        ASSERT_TRUE(results.contains(e.path));
        EXPECT_TRUE(results.at(e.path).found);
        EXPECT_EQ(static_cast<bool>(results.at(e.path).error), e.error);
    }
    EXPECT_EQ(results.size(), std::size(expected));
}

// Folders 3,000 levels deep, walked on a thread with a 256 KiB stack: neither the walk nor the
// drive follows the tree on the call stack, and the file at the bottom is found.
TEST_F(HostileImage, FoldersThousandsOfLevelsDeepAreWalkedToTheBottom) {
    constexpr int kLevels = 3000;
    FatCraft craft;
    std::uint32_t folder = FatCraft::kRoot;
    for (int level = 0; level < kLevels; ++level) {
        folder = craft.addFolder(folder, fatShortName("D"));
    }
    craft.addFile(folder, fatShortName("SPY.EXE"), spyFile(700, 10));
    const std::string image = write("deep.img", craft.build());
    std::map<std::string, Searched> results;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    struct Work {
        const std::string* image;
        std::map<std::string, Searched>* results;
    } work{&image, &results};
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* argument) -> void* {
                      auto* w = static_cast<Work*>(argument);
                      *w->results = searchDrive(*w->image);
                      return nullptr;
                  },
                  &work),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    std::string deepest = "c:\\";
    for (int level = 0; level < kLevels; ++level) {
        deepest += "D\\";
    }
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[deepest + "SPY.EXE"].found);
}

// A folder whose cluster chain claims more than the reader lists of one folder (16 MiB of
// entries): named as a folder that could not be listed, while the rest of the drive is searched.
TEST_F(HostileImage, FolderPastTheListingBoundIsNamedAsNotListed) {
    constexpr std::uint32_t kClusterBytes = 4096;
    FatCraft craft(kClusterBytes);
    const std::uint32_t huge = craft.addFolder(FatCraft::kRoot, fatShortName("HUGE"));
    craft.addFile(huge, fatShortName("INSIDE.EXE"), spyFile(700, 10));
    craft.addFile(FatCraft::kRoot, fatShortName("SPY.EXE"), spyFile(700, 20));
    std::string bytes = craft.build();
    // The folder's chain runs on through the clusters after it: 4,150 clusters, about 17 MB.
    const std::uint32_t first = craft.firstCluster(huge);
    const std::uint32_t last = first + 4150 - 1;
    ASSERT_LT(last, craft.totalClusters() + 2);
    for (std::uint32_t cluster = first; cluster < last; ++cluster) {
        craft.setFatEntry(bytes, cluster, static_cast<std::uint16_t>(cluster + 1));
    }
    craft.setFatEntry(bytes, last, 0xFFFF);
    const auto results = searchDrive(write("huge-folder.img", bytes));
    ASSERT_TRUE(results.contains("c:\\HUGE\\"));
    EXPECT_TRUE(results.at("c:\\HUGE\\").error);
    ASSERT_TRUE(results.contains("c:\\SPY.EXE"));
    EXPECT_TRUE(results.at("c:\\SPY.EXE").found);
}

// NTFS files in records 12 to 23 (reserved, not metadata files): listed and searched as any
// other, a folder there with its subtree; only the metadata files are left out, by number and
// name. The records are moved there as a tool would write them, the root's index pointing at them.
TEST_F(HostileImage, NtfsFilesInReservedRecordsAreSearched) {
    const ImageDescription description =
        singleVolume(FileSystemKind::Ntfs,
                     {{"SPY.EXE", spyFile(700, 30)}, {"DIR\\INNER.EXE", spyFile(900, 60)}});
    if (const std::string missing = missingImageTools(description); !missing.empty()) {
        GTEST_SKIP() << "missing tools: " << missing;
    }
    std::string bytes = readHostFile(makeDiskImage(description, folder_.path(), "reserved"));
    const auto le = [&](std::size_t at, int width) {
        std::uint64_t value = 0;
        for (int i = width - 1; i >= 0; --i) {
            value =
                value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        }
        return value;
    };
    const std::uint64_t clusterBytes = le(0x0B, 2) * le(0x0D, 1);
    const auto recordSetting = static_cast<std::int8_t>(bytes[0x40]);
    const std::uint64_t recordBytes =
        recordSetting < 0 ? std::uint64_t{1} << -recordSetting : recordSetting * clusterBytes;
    const std::uint64_t mft = le(0x30, 8) * clusterBytes;
    const std::size_t root = mft + 5 * recordBytes;
    const auto utf16 = [](const std::string& text) {
        std::string out;
        for (const char c : text) {
            out += c;
            out += '\0';
        }
        return out;
    };
    std::uint64_t target = 16;
    for (const char* name : {"SPY.EXE", "DIR"}) {
        SCOPED_TRACE(name);
        // The root's index entry (in its record, or in an index block) and its file reference,
        // 0x52 bytes before the name; not the name in the file's own record.
        std::size_t reference = std::string::npos;
        for (std::size_t at = bytes.find(utf16(name), mft); at != std::string::npos;
             at = bytes.find(utf16(name), at + 1)) {
            const bool inOwnRecord =
                bytes.compare(at / recordBytes * recordBytes, 4, "FILE") == 0 &&
                at / recordBytes * recordBytes != root;
            if (!inOwnRecord && at >= 0x52 &&
                bytes[at - 2] == static_cast<char>(std::strlen(name))) {
                reference = at - 0x52;
                break;
            }
        }
        ASSERT_NE(reference, std::string::npos);
        ASSERT_LT(reference % 512, 504u) << "the reference holds a sector's fixup bytes";
        const std::uint64_t from = le(reference, 6);
        ASSERT_GE(from, 24u);
        const std::size_t source = mft + from * recordBytes;
        const std::size_t slot = mft + target * recordBytes;
        ASSERT_EQ(bytes.compare(source, 4, "FILE"), 0);
        bytes.replace(slot, recordBytes, bytes.substr(source, recordBytes));
        for (int i = 0; i < 4; ++i) {
            bytes[slot + 0x2C + static_cast<std::size_t>(i)] = static_cast<char>(target >> (8 * i));
        }
        for (int i = 0; i < 6; ++i) {
            bytes[reference + static_cast<std::size_t>(i)] = static_cast<char>(target >> (8 * i));
        }
        bytes.replace(source, 4, "BAAD");  // the old record is no file any more
        // What names this record as its parent (the $FILE_NAME of INNER.EXE, in its record and
        // in the folder's index) names the new one.
        for (std::size_t at = bytes.find(utf16("INNER.EXE")); at != std::string::npos;
             at = bytes.find(utf16("INNER.EXE"), at + 1)) {
            if (at >= 0x42 && le(at - 0x42, 6) == from) {
                ASSERT_LT((at - 0x42) % 512, 504u);
                for (int i = 0; i < 6; ++i) {
                    bytes[at - 0x42 + static_cast<std::size_t>(i)] =
                        static_cast<char>(target >> (8 * i));
                }
            }
        }
        ++target;
    }
    const auto results = searchDrive(write("reserved.img", bytes));
    for (const char* path : {"c:\\SPY.EXE", "c:\\DIR\\INNER.EXE"}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(results.contains(path)) << "dropped with its reserved record";
        EXPECT_TRUE(results.at(path).found) << results.at(path).error.message();
    }
    for (const auto& [path, searched] : results) {
        EXPECT_EQ(path.find('$'), std::string::npos) << "a metadata file listed: " << path;
    }
}

// One damaged MFT record of one user file: the rest of the NTFS drive is searched, and that
// file is named as not read.
TEST_F(HostileImage, DamagedMftRecordCostsOnlyItsOwnFile) {
    const ImageDescription description =
        singleVolume(FileSystemKind::Ntfs, {{"AAA.EXE", fillerBytes(700, 0)},
                                            {"DAMAGED.EXE", spyFile(700, 30)},
                                            {"SUB\\SPY.EXE", spyFile(700, 40)},
                                            {"ZZZ.EXE", spyFile(700, 50)}});
    if (const std::string missing = missingImageTools(description); !missing.empty()) {
        GTEST_SKIP() << "missing tools: " << missing;
    }
    const std::string path = makeDiskImage(description, folder_.path(), "ntfs");
    std::string bytes = readHostFile(path);
    // The record whose file name is DAMAGED.EXE (UTF-16): its update sequence number no longer
    // matches the end of its first sector, as after a torn write.
    const std::string name = std::string("D\0A\0M\0A\0G\0E\0D\0.\0E\0X\0E\0", 22);
    std::size_t record = std::string::npos;
    for (std::size_t at = bytes.find(name); at != std::string::npos;
         at = bytes.find(name, at + 1)) {
        const std::size_t start = at / 1024 * 1024;
        if (bytes.compare(start, 4, "FILE") == 0) {
            record = start;
            break;
        }
    }
    ASSERT_NE(record, std::string::npos);
    struct Damage {
        const char* name;
        std::size_t at;  // from the record's start
        std::string bytes;
    };
    const Damage damages[] = {
        // The update sequence number no longer matches the end of the first sector (a torn
        // write).
        {"torn write", 510, std::string("\x5A\x5A", 2)},
        {"not a record", 0, "BAAD"},
        {"first attribute past the record", 0x14, std::string("\xF0\x03", 2)},
        {"attributes overlapping", 0x14, std::string("\x08\x00", 2)},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        std::string damaged = bytes;
        damaged.replace(record + damage.at, damage.bytes.size(), damage.bytes);
        const auto results = searchDrive(write("damaged-mft.img", damaged));
        ASSERT_TRUE(results.contains("c:\\SUB\\SPY.EXE"));
        EXPECT_TRUE(results.at("c:\\SUB\\SPY.EXE").found);
        ASSERT_TRUE(results.contains("c:\\ZZZ.EXE"));
        EXPECT_TRUE(results.at("c:\\ZZZ.EXE").found);
        ASSERT_TRUE(results.contains("c:\\DAMAGED.EXE"));
        EXPECT_TRUE(results.at("c:\\DAMAGED.EXE").error);
    }
}

// NTFS: a name whose UTF-16 holds an unpaired surrogate (possible on disk, whatever Windows
// allows) shows it as U+FFFD and keeps every letter after it.
TEST_F(HostileImage, UnpairedSurrogateInAnNtfsNameKeepsTheNextLetter) {
    const ImageDescription description =
        singleVolume(FileSystemKind::Ntfs, {{"SURRXAB.EXE", spyFile(700, 30)}});
    if (const std::string missing = missingImageTools(description); !missing.empty()) {
        GTEST_SKIP() << "missing tools: " << missing;
    }
    std::string bytes = readHostFile(makeDiskImage(description, folder_.path(), "ntfs"));
    // Every copy of the name (the file record's, the folder index's) gets the lone surrogate.
    const std::string name = std::string("S\0U\0R\0R\0X\0A\0B\0", 14);
    int copies = 0;
    for (std::size_t at = bytes.find(name); at != std::string::npos; at = bytes.find(name, at)) {
        bytes.replace(at + 8, 2, std::string("\x00\xD8", 2));
        ++copies;
    }
    ASSERT_GE(copies, 2);
    const auto results = searchDrive(write("surrogate.img", bytes));
    ASSERT_TRUE(results.contains("c:\\SURR\uFFFDAB.EXE")) << results.begin()->first;
    EXPECT_TRUE(results.at("c:\\SURR\uFFFDAB.EXE").found);
    EXPECT_FALSE(results.at("c:\\SURR\uFFFDAB.EXE").error);
}

// An E01 chunk whose checksum fails: libewf hands its bytes back as if read, so the reader
// checks every read against the sectors libewf found damaged. The file whose bytes lie in the
// chunk is named as not read; files elsewhere are searched as ever.
TEST_F(HostileImage, DamagedE01ChunkNamesTheFileItHoldsAsNotRead) {
    ImageDescription description =
        singleVolume(FileSystemKind::Fat16, {{"CLEAN.TXT", fillerBytes(3000, 0)},
                                             {"SPY.EXE", spyFile(256 * 1024, 128 * 1024)},
                                             {"AFTER.TXT", fillerBytes(3000, 0)}});
    description.container = ImageContainer::E01;
    if (const std::string missing = missingImageTools(description); !missing.empty()) {
        GTEST_SKIP() << "missing tools: " << missing;
    }
    const std::string pristine = readHostFile(makeDiskImage(description, folder_.path(), "e01"));
    // Stored without compression, the signature lies in the segment file as it lies in the file.
    const std::size_t signature = pristine.find(kSignature);
    ASSERT_NE(signature, std::string::npos);
    ASSERT_EQ(pristine.find(kSignature, signature + 1), std::string::npos);
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "intact");
        std::string bytes = pristine;
        if (damaged) {
            bytes[signature + kSignature.size() + 20] ^= 0x55;  // beside it, in the same chunk
        }
        const std::string image = write("damaged.E01", bytes);
        const auto results = searchDrive(image);
        ASSERT_TRUE(results.contains("c:\\SPY.EXE"));
        if (damaged) {
            EXPECT_TRUE(results.at("c:\\SPY.EXE").error) << "a damaged chunk was read as good";
        } else {
            EXPECT_TRUE(results.at("c:\\SPY.EXE").found);
            EXPECT_FALSE(results.at("c:\\SPY.EXE").error);
        }
        for (const char* clean : {"c:\\CLEAN.TXT", "c:\\AFTER.TXT"}) {
            ASSERT_TRUE(results.contains(clean)) << clean;
            EXPECT_FALSE(results.at(clean).error) << clean;
        }
    }
}

// A damaged chunk where the file system begins: the drive is one that could not be read, not
// one that holds no file system (which would scan as an empty drive).
TEST_F(HostileImage, DamagedE01ChunkUnderTheBootSectorMakesTheDriveUnreadable) {
    ImageDescription description =
        singleVolume(FileSystemKind::Fat16, {{"SPY.EXE", spyFile(4000, 100)}});
    description.container = ImageContainer::E01;
    if (const std::string missing = missingImageTools(description); !missing.empty()) {
        GTEST_SKIP() << "missing tools: " << missing;
    }
    std::string bytes = readHostFile(makeDiskImage(description, folder_.path(), "boot"));
    const std::size_t oemName = bytes.find("mkfs.fat");
    ASSERT_NE(oemName, std::string::npos);
    bytes[oemName + 40] ^= 0x55;
    ImageFileSystem files(ImageLocation{write("boot.E01", bytes), std::nullopt}, readerSettings());
    const DirListing root = files.list("c:\\");
    EXPECT_EQ(root.error, ImageError::unreadable_image) << root.error.message();
}

// A sparse VMDK cut short in the middle of a grain: libvmdk reads what is gone as zeros (and
// libtsk passes on such a failure as a read of zeros), so the file whose bytes lay there is
// named as not read, never called clean; a file before the cut is still searched.
TEST_F(HostileImage, VmdkCutShortInAGrainNamesTheFileThatLayThereAsNotRead) {
    ImageDescription description = singleVolume(
        FileSystemKind::Fat16,
        {{"CLEAN.TXT", fillerBytes(3000, 0)}, {"SPY.EXE", spyFile(256 * 1024, 200 * 1024)}});
    description.container = ImageContainer::Vmdk;
    if (const std::string missing = missingImageTools(description); !missing.empty()) {
        GTEST_SKIP() << "missing tools: " << missing;
    }
    const std::string bytes = readHostFile(makeDiskImage(description, folder_.path(), "vmdk"));
    const std::size_t signature = bytes.find(kSignature);
    ASSERT_NE(signature, std::string::npos);
    const auto results = searchDrive(write("cut.vmdk", bytes.substr(0, signature - 10)));
    ASSERT_TRUE(results.contains("c:\\SPY.EXE"));
    EXPECT_TRUE(results.at("c:\\SPY.EXE").error) << "a grain cut off was read as zeros";
    ASSERT_TRUE(results.contains("c:\\CLEAN.TXT"));
    EXPECT_FALSE(results.at("c:\\CLEAN.TXT").error);
}

// A dynamic VHD whose block allocation table puts the block holding a file's signature past the
// end of the VHD file: neither the reader's own layout nor libvhdi may read it as zeros.
TEST_F(HostileImage, VhdBlockPlacedPastItsFileNamesTheFileThatLayThereAsNotRead) {
    ImageDescription description = singleVolume(
        FileSystemKind::Fat16, {{"CLEAN.TXT", fillerBytes(3000, 0)},
                                {"SPY.EXE", spyFile(3 * 1024 * 1024, 5 * 1024 * 1024 / 2)}});
    description.volumes[0].sizeKiB = 16 * 1024;
    const std::string disk = readHostFile(makeDiskImage(description, folder_.path(), "raw"));
    description.container = ImageContainer::Vhd;
    if (const std::string missing = missingImageTools(description); !missing.empty()) {
        GTEST_SKIP() << "missing tools: " << missing;
    }
    std::string bytes = readHostFile(makeDiskImage(description, folder_.path(), "dynamic"));
    auto bigEndian = [&](std::size_t at, int width) {
        std::uint64_t value = 0;
        for (int i = 0; i < width; ++i) {
            value =
                (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        }
        return value;
    };
    const std::size_t header = bigEndian(bytes.size() - 512 + 16, 8);
    ASSERT_EQ(bytes.compare(header, 8, "cxsparse"), 0);
    const std::size_t table = bigEndian(header + 16, 8);
    const std::uint64_t blockBytes = bigEndian(header + 32, 4);
    const std::size_t signature = disk.find(kSignature);
    ASSERT_NE(signature, std::string::npos);
    ASSERT_GT(signature / blockBytes, 0u) << "the signature must lie past the folders' block";
    const std::size_t entry = table + 4 * (signature / blockBytes);
    ASSERT_NE(bigEndian(entry, 4), 0xFFFFFFFFu);
    bytes.replace(entry, 4, "\x00\xFF\xFF\x00", 4);  // about 8 GB into a file of a few MB
    const auto results = searchDrive(write("misplaced.vhd", bytes));
    ASSERT_TRUE(results.contains("c:\\SPY.EXE"));
    EXPECT_TRUE(results.at("c:\\SPY.EXE").error) << "a block past the file was read as zeros";
    ASSERT_TRUE(results.contains("c:\\CLEAN.TXT"));
    EXPECT_FALSE(results.at("c:\\CLEAN.TXT").error);
}

// A dynamic VHD whose sector bitmap marks the sector holding a file's signature as unused while
// the block still holds it: libvhdi reads zeros there, qemu the bytes. Never called clean: the
// file is named as not read.
TEST_F(HostileImage, VhdSectorTheBitmapCallsUnusedButHoldingDataNamesTheFileAsNotRead) {
    ImageDescription description = singleVolume(
        FileSystemKind::Fat16, {{"CLEAN.TXT", fillerBytes(3000, 0)},
                                {"SPY.EXE", spyFile(3 * 1024 * 1024, 5 * 1024 * 1024 / 2)}});
    description.volumes[0].sizeKiB = 16 * 1024;
    const std::string disk = readHostFile(makeDiskImage(description, folder_.path(), "raw"));
    description.container = ImageContainer::Vhd;
    if (const std::string missing = missingImageTools(description); !missing.empty()) {
        GTEST_SKIP() << "missing tools: " << missing;
    }
    std::string bytes = readHostFile(makeDiskImage(description, folder_.path(), "bitmap"));
    auto bigEndian = [&](std::size_t at, int width) {
        std::uint64_t value = 0;
        for (int i = 0; i < width; ++i) {
            value =
                (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        }
        return value;
    };
    const std::size_t header = bigEndian(bytes.size() - 512 + 16, 8);
    ASSERT_EQ(bytes.compare(header, 8, "cxsparse"), 0);
    const std::size_t table = bigEndian(header + 16, 8);
    const std::uint64_t blockBytes = bigEndian(header + 32, 4);
    const std::size_t signature = disk.find(kSignature);
    ASSERT_NE(signature, std::string::npos);
    const std::uint64_t blockAt = bigEndian(table + 4 * (signature / blockBytes), 4) * 512;
    ASSERT_NE(blockAt, 0xFFFFFFFFull * 512);
    const std::uint64_t sector = signature % blockBytes / 512;
    const std::size_t bit = blockAt + sector / 8;
    ASSERT_NE(bytes[bit] & (0x80 >> (sector % 8)), 0);
    bytes[bit] = static_cast<char>(bytes[bit] & ~(0x80 >> (sector % 8)));
    const auto results = searchDrive(write("bitmap.vhd", bytes));
    ASSERT_TRUE(results.contains("c:\\SPY.EXE"));
    const Searched& spy = results.at("c:\\SPY.EXE");
    EXPECT_TRUE(spy.found || spy.error) << "called clean";
    EXPECT_TRUE(spy.error) << "read as one reader reads it, silently";
    ASSERT_TRUE(results.contains("c:\\CLEAN.TXT"));
    EXPECT_FALSE(results.at("c:\\CLEAN.TXT").error);
}

// A dynamic VHD whose footer copy at its start is another footer than the one at its end (its
// own checksum right): readers differ on which they follow, so the drive is named unreadable.
TEST_F(HostileImage, VhdWhoseFooterCopiesDifferIsNamedUnreadable) {
    const ImageDescription description =
        inContainer(ImageContainer::Vhd,
                    singleVolume(FileSystemKind::Fat16, {{"SPY.EXE", spyFile(3000, 100)}}));
    if (const std::string missing = missingImageTools(description); !missing.empty()) {
        GTEST_SKIP() << "missing tools: " << missing;
    }
    const std::string made = readHostFile(makeDiskImage(description, folder_.path(), "copies"));
    ASSERT_EQ(made.compare(0, 512, made, made.size() - 512, 512), 0) << "qemu-img writes both";
    ASSERT_TRUE(searchDrive(write("agreeing.vhd", made)).at("c:\\SPY.EXE").found);
    std::string bytes = made;
    bytes[24] = static_cast<char>(bytes[24] ^ 0x55);  // the time stamp of the leading copy
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < 512; ++i) {
        sum += i >= 64 && i < 68 ? 0 : static_cast<unsigned char>(bytes[i]);
    }
    sum = ~sum;
    for (int i = 0; i < 4; ++i) {
        bytes[64 + static_cast<std::size_t>(i)] = static_cast<char>(sum >> (24 - 8 * i));
    }
    const auto results = searchDrive(write("differing.vhd", bytes));
    ASSERT_TRUE(results.contains("c:\\")) << "the drive was read from one of the copies";
    EXPECT_EQ(results.at("c:\\").error, ImageError::unreadable_image);
}

// A sparse VMDK whose grain tables (both copies) put the grain holding a file's signature past
// the end of the VMDK file: neither the reader's own layout nor libvmdk may read it as zeros.
TEST_F(HostileImage, VmdkGrainPlacedPastItsFileNamesTheFileThatLayThereAsNotRead) {
    ImageDescription description = singleVolume(
        FileSystemKind::Fat16,
        {{"CLEAN.TXT", fillerBytes(3000, 0)}, {"SPY.EXE", spyFile(256 * 1024, 200 * 1024)}});
    const std::string disk = readHostFile(makeDiskImage(description, folder_.path(), "raw"));
    description.container = ImageContainer::Vmdk;
    if (const std::string missing = missingImageTools(description); !missing.empty()) {
        GTEST_SKIP() << "missing tools: " << missing;
    }
    std::string bytes = readHostFile(makeDiskImage(description, folder_.path(), "vmdk"));
    auto littleEndian = [&](std::size_t at, int width) {
        std::uint64_t value = 0;
        for (int i = width - 1; i >= 0; --i) {
            value =
                (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        }
        return value;
    };
    ASSERT_EQ(bytes.compare(0, 4, "KDMV"), 0);
    const std::uint64_t grainBytes = littleEndian(20, 8) * 512;
    const std::uint64_t tableEntries = littleEndian(44, 4);
    const std::size_t signature = disk.find(kSignature);
    ASSERT_NE(signature, std::string::npos);
    const std::uint64_t grain = signature / grainBytes;
    for (const std::size_t directoryField : {48, 56}) {
        const std::size_t directory = littleEndian(directoryField, 8) * 512;
        const std::size_t table = littleEndian(directory + 4 * (grain / tableEntries), 4) * 512;
        const std::size_t entry = table + 4 * (grain % tableEntries);
        ASSERT_GT(littleEndian(entry, 4), 1u) << "the signature's grain must be stored";
        bytes.replace(entry, 4, "\x00\xFF\xFF\x00", 4);  // about 8 GB into a file of a few MB
    }
    const auto results = searchDrive(write("misplaced.vmdk", bytes));
    ASSERT_TRUE(results.contains("c:\\SPY.EXE"));
    EXPECT_TRUE(results.at("c:\\SPY.EXE").error) << "a grain past the file was read as zeros";
    ASSERT_TRUE(results.contains("c:\\CLEAN.TXT"));
    EXPECT_FALSE(results.at("c:\\CLEAN.TXT").error);
}

// Found by the campaign: a folder whose MFT record is no longer marked as a folder in use was
// listed as an empty folder, so that what it held vanished without a word (a drive of "0 files"
// when it was the root). Such a folder, like one whose record is torn, is named as a folder that
// could not be listed.
TEST_F(HostileImage, DamagedMftRecordOfAFolderNamesTheFolderAsNotListed) {
    const ImageDescription description = singleVolume(
        FileSystemKind::Ntfs, {{"AAA.EXE", spyFile(700, 30)}, {"SUB\\SPY.EXE", spyFile(700, 40)}});
    if (const std::string missing = missingImageTools(description); !missing.empty()) {
        GTEST_SKIP() << "missing tools: " << missing;
    }
    std::string bytes = readHostFile(makeDiskImage(description, folder_.path(), "ntfs"));
    // SUB's own record: it names SUB, and not AAA.EXE as the root's index does.
    const std::string sub = std::string("S\0U\0B\0", 6);
    const std::string other = std::string("A\0A\0A\0", 6);
    std::size_t record = std::string::npos;
    for (std::size_t at = bytes.find(sub); at != std::string::npos; at = bytes.find(sub, at + 1)) {
        const std::size_t start = at / 1024 * 1024;
        if (bytes.compare(start, 4, "FILE") == 0 &&
            std::string_view(bytes).substr(start, 1024).find(other) == std::string::npos) {
            record = start;
            break;
        }
    }
    ASSERT_NE(record, std::string::npos);
    const struct {
        const char* name;
        std::size_t at;  // from the record's start
        std::string bytes;
    } damages[] = {
        {"torn write", 510, std::string("\x5A\x5A", 2)},
        {"no longer marked as a folder", 0x16, std::string("\x01", 1)},
        {"no longer marked in use", 0x16, std::string("\x02", 1)},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        std::string damaged = bytes;
        damaged.replace(record + damage.at, damage.bytes.size(), damage.bytes);
        const auto results = searchDrive(write("damaged-folder.img", damaged));
        ASSERT_TRUE(results.contains("c:\\SUB\\")) << "the folder's contents vanished";
        EXPECT_TRUE(results.at("c:\\SUB\\").error);
        EXPECT_FALSE(results.contains("c:\\SUB\\SPY.EXE"));
        ASSERT_TRUE(results.contains("c:\\AAA.EXE"));
        EXPECT_TRUE(results.at("c:\\AAA.EXE").found);
    }
}

// A raw image's listing hands over where each file's bytes lie, and the client then reads them
// there without asking the reader: such places stay bounded, are checked against the image, and
// are dropped once the image turns out to have changed. A reader that dies at every open shows
// which files were opened through it.
TEST_F(HostileImage, ListedPlacesAreBoundedCheckedAndDroppedWhenTheImageChanges) {
    FatCraft craft;
    craft.addFile(FatCraft::kRoot, fatShortName("CLEAN.EXE"), fillerBytes(700, 0));
    // 40 clusters chained out of order (0, 2, ..., 38, 1, 3, ..., 39): 40 pieces, more than a
    // listing names; the signature lies inside the 31st cluster, which stays whole.
    const std::uint32_t scattered = craft.addFile(FatCraft::kRoot, fatShortName("SCATTER.EXE"),
                                                  spyFile(40 * 512, 30 * 512 + 100));
    const std::uint32_t spy =
        craft.addFile(FatCraft::kRoot, fatShortName("SPY.EXE"), spyFile(6 * 512, 4 * 512));
    std::string bytes = craft.build();
    const std::uint32_t first = craft.firstCluster(scattered);
    std::vector<std::uint32_t> chain;
    for (std::uint32_t i = 0; i < 40; i += 2) {
        chain.push_back(first + i);
    }
    for (std::uint32_t i = 1; i < 40; i += 2) {
        chain.push_back(first + i);
    }
    for (std::size_t i = 0; i < chain.size(); ++i) {
        craft.setFatEntry(bytes, chain[i],
                          static_cast<std::uint16_t>(i + 1 < chain.size() ? chain[i + 1] : 0xFFFF));
    }
    // Two thirds of SPY.EXE's clusters (its signature among them) past the image's end.
    const std::size_t cutAt = craft.clusterOffset(craft.firstCluster(spy) + 2);

    ImageReaderSettings crashAtOpen = readerSettings();
    crashAtOpen.program = VORLIN_FAULTY_IMAGE_READER;
    crashAtOpen.extraArguments = {"--crash-on=open"};
    crashAtOpen.failuresBeforeGivingUp = 0;
    struct Case {
        const char* what;
        std::string image;
        ImageReaderSettings settings;
        std::map<std::string, Searched> expected;
    };
    const std::error_code failed = ImageError::reader_failed;
    const Case cases[] = {
        {"read as listed",
         bytes,
         readerSettings(),
         {{"c:\\CLEAN.EXE", {}}, {"c:\\SCATTER.EXE", {true, {}}}, {"c:\\SPY.EXE", {true, {}}}}},
        {"only the file in too many pieces is opened through the reader",
         bytes,
         crashAtOpen,
         {{"c:\\CLEAN.EXE", {}},
          {"c:\\SCATTER.EXE", {false, failed}},
          {"c:\\SPY.EXE", {true, {}}}}},
        {"places past the image's end are not handed over",
         bytes.substr(0, cutAt),
         crashAtOpen,
         {{"c:\\CLEAN.EXE", {}},
          {"c:\\SCATTER.EXE", {false, failed}},
          {"c:\\SPY.EXE", {false, failed}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto results = searchDrive(write("places.img", c.image), c.settings);
        for (const auto& [path, expected] : c.expected) {
            SCOPED_TRACE(path);
            ASSERT_TRUE(results.contains(path));
            EXPECT_EQ(results.at(path).found, expected.found);
            EXPECT_EQ(results.at(path).error, expected.error);
        }
    }

    // The image cut short after it was listed: the file whose places now lie past its end is a
    // read error, and no listed place is used again (the next open goes to the reader).
    const std::string image = write("changed.img", bytes);
    ImageFileSystem files(ImageLocation{image, std::nullopt}, crashAtOpen);
    ASSERT_FALSE(files.list("c:\\").error);
    OpenResult clean = files.openRead("c:\\CLEAN.EXE");
    ASSERT_TRUE(clean.file) << clean.error.message();
    std::filesystem::resize_file(image, cutAt);
    OpenResult cut = files.openRead("c:\\SPY.EXE");
    ASSERT_TRUE(cut.file) << cut.error.message();
    std::string buffer(6 * 512, '\0');
    const ReadResult read = cut.file->read(1, buffer);
    EXPECT_TRUE(read.error) << "a file cut short was read as shorter";
    EXPECT_LT(read.bytes, buffer.size());
    EXPECT_EQ(files.openRead("c:\\CLEAN.EXE").error, failed) << "a listed place was used again";
}

// FAT32 with mirroring off and FAT #1 active: Windows follows FAT #1, so must the reader. Here
// FAT #0 (stale) sends the spy program's chain into a clean file's clusters.
TEST_F(HostileImage, Fat32ReadsTheActiveFatWhenMirroringIsOff) {
    const ImageDescription description =
        singleVolume(FileSystemKind::Fat32, {{"SPY.EXE", spyFile(64 * 1024, 64 * 1024 - 100)},
                                             {"CLEAN.EXE", fillerBytes(64 * 1024, 0)}});
    if (const std::string missing = missingImageTools(description); !missing.empty()) {
        GTEST_SKIP() << "missing tools: " << missing;
    }
    std::string bytes = readHostFile(makeDiskImage(description, folder_.path(), "fat32"));
    const auto u16 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]) |
                                          static_cast<unsigned char>(bytes[at + 1]) << 8);
    };
    const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    const std::uint64_t fat0 = std::uint64_t{u16(14)} * u16(11);
    ASSERT_EQ(u16(22), 0u) << "not a FAT32 boot sector";
    const auto firstCluster = [&](const std::string& shortName) {
        const std::size_t entry = bytes.find(fatShortName(shortName));
        EXPECT_NE(entry, std::string::npos) << shortName;
        return u16(entry + 20) << 16 | u16(entry + 26);
    };
    const std::uint32_t spy = firstCluster("SPY.EXE");
    const std::uint32_t clean = firstCluster("CLEAN.EXE");
    // FAT #0: the spy's first cluster leads into the clean file. Then FAT #1 is made the one in
    // use, mirroring off.
    bytes.replace(fat0 + 4 * spy, 4,
                  std::string{static_cast<char>(clean), static_cast<char>(clean >> 8),
                              static_cast<char>(clean >> 16), 0});
    bytes[40] = static_cast<char>(0x81);
    bytes[41] = 0;
    ASSERT_NE(u32(36), 0u);
    const auto results = searchDrive(write("active-fat.img", bytes));
    ASSERT_TRUE(results.contains("c:\\SPY.EXE"));
    EXPECT_TRUE(results.at("c:\\SPY.EXE").found) << results.at("c:\\SPY.EXE").error.message();
    EXPECT_FALSE(results.at("c:\\SPY.EXE").error);
    EXPECT_FALSE(results.at("c:\\CLEAN.EXE").found);
}

// An image renamed over, or replaced by a FIFO, after the reader listed it: its files are read
// from the image the reader opened (through the reader), never from what now bears its name, and
// a FIFO holds nothing up.
TEST_F(HostileImage, ImageReplacedWhileSearchedIsNeverReadInItsPlace) {
    FatCraft spyCraft;
    spyCraft.addFile(FatCraft::kRoot, fatShortName("SPY.EXE"), spyFile(6 * 512, 4 * 512));
    FatCraft cleanCraft;
    cleanCraft.addFile(FatCraft::kRoot, fatShortName("SPY.EXE"), fillerBytes(6 * 512, 0));
    const std::string spyImage = spyCraft.build();
    const std::string cleanImage = cleanCraft.build();
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "replaced by a FIFO" : "renamed over");
        const std::string image = write("live.img", spyImage);
        const std::string other = write("other.img", cleanImage);
        ImageFileSystem files(ImageLocation{image, std::nullopt}, readerSettings());
        ASSERT_FALSE(files.list("c:\\").error);
        if (fifo) {
            std::filesystem::remove(image);
            ASSERT_EQ(::mkfifo(image.c_str(), 0600), 0);
        } else {
            std::filesystem::rename(other, image);
        }
        auto searched = std::async(std::launch::async, [&] {
            SignatureVisitor visitor;
            const WindowReadResult read =
                WindowReader(files).read("c:\\SPY.EXE", UnopenedFile::NoWindow, visitor);
            return Searched{visitor.found, read.error};
        });
        if (searched.wait_for(std::chrono::seconds(15)) != std::future_status::ready) {
            // Held in open(): a writer lets it go, so that the test can end.
            const int writer = ::open(image.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            searched.wait();
            if (writer >= 0) {
                ::close(writer);
            }
            ADD_FAILURE() << "the search waited on the FIFO";
            continue;
        }
        const Searched result = searched.get();
        EXPECT_TRUE(result.found) << result.error.message();
        EXPECT_FALSE(result.error) << result.error.message();
        std::filesystem::remove(image);
    }
}

// The reason given for an image without a usable file system is true of ISO images and of a
// partition that does not exist as well.
TEST(ImageErrorText, NoFileSystemNamesEveryKindReadAndAMissingPartition) {
    const std::string text = make_error_code(ImageError::no_file_system).message();
    EXPECT_NE(text.find("ISO 9660"), std::string::npos) << text;
    EXPECT_NE(text.find("partition"), std::string::npos) << text;
}

}  // namespace
}  // namespace vorlin::testing
