// A mutation campaign against the image drive, run by hand (never by ctest): seed images of every
// format (the image maker's, and crafted FAT images for what no tool writes), each damaged many
// ways with a fixed seed, each searched through the real reader as the scanners search it.
//
//   vorlin_image_campaign [--reader PATH] [--seed N] [--per-seed N] [--keep FOLDER]
//                         [--show-vanished yes]
//
// Every outcome must be one of: a file searched with the right findings, or a file or folder
// named as not read. What is counted as a fault:
//   called clean  a file that holds the signature in the seed, still listed under its path with
//                 its size, whose signature bytes the mutation did not touch, read without an
//                 error and not found;
//   slow          a drive that took longer than twice the reader's time limit;
//   memory        a reader whose peak resident memory passed the reader's address-space bound.
// A crash of this process is a fault too (the reader's crashes are contained: they name what
// could not be read). Images that show a fault are written to --keep, to become regression
// fixtures. Printed: per format, the inputs tried and the outcomes, and how many signature files
// vanished: their path gone with no folder above it named, either renamed by the damage (a path
// the seed does not have held the signature) or dropped from the listing; --show-vanished names
// each.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/directory_walk.h"
#include "engine/read_windows.h"
#include "image_drive/client/image_file_system.h"
#include "image_drive/reader/reader_confinement.h"
#include "tests/support/disk_image.h"
#include "tests/support/fat_craft.h"
#include "tests/support/temp_folder.h"

namespace vorlin::campaign {
namespace {

using namespace vorlin::testing;

const std::string kSignature = "KeyHarvest Pro";
constexpr auto kTimeLimit = std::chrono::milliseconds(5000);

std::string fileWith(std::size_t size, std::size_t at, unsigned seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>('0' + (i * 7 + seed) % 10);
    }
    if (at + kSignature.size() <= size) {
        bytes.replace(at, kSignature.size(), kSignature);
    }
    return bytes;
}

struct Seed {
    std::string format;
    std::string image;            // bytes
    std::string extension;        // ".img", ".vhd", ...
    std::set<std::string> spies;  // drive paths ("c:\\A\\B.EXE") that hold the signature
    std::map<std::string, std::uint64_t> sizes;  // of the spies
};

struct Searched {
    bool found = false;
    bool error = false;
    std::uint64_t size = 0;
};

struct DriveResult {
    std::map<std::string, Searched> files;
    std::vector<std::string> notListed;  // folders, with a trailing backslash
    double seconds = 0;
    long readerPeakKiB = 0;
};

class SignatureVisitor : public WindowVisitor {
  public:
    std::error_code window(std::span<const char> bytes, std::uint64_t) override {
        found = found || std::string_view(bytes.data(), bytes.size()).find(kSignature) !=
                             std::string_view::npos;
        return {};
    }
    bool found = false;
};

class DriveSearch : public WalkVisitor {
  public:
    DriveSearch(FileSystem& files, DriveResult& result) : reader_(files), result_(result) {}
    void processPendingEvents() override {}
    void folderNotListed(std::string_view folder, std::error_code) override {
        result_.notListed.emplace_back(folder);
    }
    void file(std::string_view path, const DirEntry&) override {
        SignatureVisitor visitor;
        const WindowReadResult read = reader_.read(path, UnopenedFile::NoWindow, visitor);
        result_.files[std::string(path)] = {visitor.found, static_cast<bool>(read.error),
                                            read.size};
    }

  private:
    WindowReader reader_;
    DriveResult& result_;
};

long peakKiB(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return 0;
}

DriveResult searchDrive(const std::string& image, const std::string& reader) {
    DriveResult result;
    host::ImageReaderSettings settings;
    settings.program = reader;
    settings.timeLimit = kTimeLimit;
    const auto start = std::chrono::steady_clock::now();
    host::ImageFileSystem files(host::ImageLocation{image, std::nullopt}, settings);
    DriveSearch search(files, result);
    WalkFolders(files, "c:\\", {WalkOrder::depthFirst, HiddenFolders::enter, FolderLinks::passOver},
                search);
    if (const int pid = files.reader().readerProcessId()) {
        result.readerPeakKiB = peakKiB(pid);
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

// The places of the signature in the seed's bytes: a mutation that touches one may destroy it.
std::vector<std::size_t> signaturePlaces(const std::string& image) {
    std::vector<std::size_t> places;
    for (std::size_t at = image.find(kSignature); at != std::string::npos;
         at = image.find(kSignature, at + 1)) {
        places.push_back(at);
    }
    return places;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Seeds from the image maker: one tree in every format.
std::vector<Seed> madeSeeds(TempFolder& temp) {
    const std::vector<ImageEntry> tree = {
        {"COMMAND.COM", fileWith(700, 700, 1)},
        {"WINDOWS\\NOTEPAD.EXE", fileWith(3000, 3000, 2)},
        {"WINDOWS\\SYSTEM\\KHOOK.DLL", fileWith(5000, 1200, 3)},
        {"Program Files\\Silent Ledger\\Agent.exe", fileWith(40000, 33000, 4)},
        {"README.TXT", fileWith(600, 100, 5)},
    };
    const std::set<std::string> spies = {"c:\\WINDOWS\\SYSTEM\\KHOOK.DLL",
                                         "c:\\Program Files\\Silent Ledger\\Agent.exe",
                                         "c:\\README.TXT"};
    struct Made {
        const char* format;
        FileSystemKind kind;
        ImageContainer container;
        const char* extension;
    };
    const Made made[] = {
        {"FAT12", FileSystemKind::Fat12, ImageContainer::Raw, ".img"},
        {"FAT16", FileSystemKind::Fat16, ImageContainer::Raw, ".img"},
        {"FAT32", FileSystemKind::Fat32, ImageContainer::Raw, ".img"},
        {"NTFS", FileSystemKind::Ntfs, ImageContainer::Raw, ".img"},
        {"ISO", FileSystemKind::Iso9660, ImageContainer::Raw, ".img"},
        {"VHD", FileSystemKind::Fat16, ImageContainer::Vhd, ".vhd"},
        {"VMDK", FileSystemKind::Fat16, ImageContainer::Vmdk, ".vmdk"},
        {"E01", FileSystemKind::Fat16, ImageContainer::E01, ".E01"},
    };
    std::vector<Seed> seeds;
    for (const Made& m : made) {
        ImageDescription description = singleVolume(m.kind, tree);
        description.container = m.container;
        if (!missingImageTools(description).empty()) {
            std::printf("%s: skipped, missing %s\n", m.format,
                        missingImageTools(description).c_str());
            continue;
        }
        Seed seed{m.format,
                  readFile(makeDiskImage(description, temp.path(), m.format)),
                  m.extension,
                  spies,
                  {}};
        for (const ImageEntry& entry : tree) {
            seed.sizes["c:\\" + entry.path] = entry.bytes.size();
        }
        seeds.push_back(std::move(seed));
    }
    return seeds;
}

// Crafted FAT seeds: names no tool writes, depth, a folder that contains itself, 4 GiB claims.
std::vector<Seed> craftedSeeds() {
    std::vector<Seed> seeds;
    {
        FatCraft craft;
        Seed seed{"FAT-names", "", ".img", {}, {}};
        auto spy = [&](std::uint32_t parent, const std::string& shortName, const std::string& path,
                       const std::u16string& longName = {}) {
            craft.addFile(parent, shortName, fileWith(900, 200, 7), longName);
            seed.spies.insert(path);
            seed.sizes[path] = 900;
        };
        spy(FatCraft::kRoot, fatShortName("LINE.EXE"), "c:\\A\nB\rC.EXE", u"A\nB\rC.EXE");
        spy(FatCraft::kRoot, fatShortName("ESC.EXE"), "c:\\\x1B[31mRED.EXE", u"\x1B[31mRED.EXE");
        spy(FatCraft::kRoot, fatShortName("SURR.EXE"), "c:\\X\uFFFDY.EXE",
            std::u16string(u"X") + char16_t(0xDC00) + u"Y.EXE");
        spy(FatCraft::kRoot,
            std::string("\xE4\xF6"
                        "BAD   EXE",
                        11),
            "c:\\\u03A3\u00F7BAD.EXE");
        spy(FatCraft::kRoot, "SP CE   EXE", "c:\\SP CE.EXE");
        std::uint32_t deep = FatCraft::kRoot;
        std::string deepPath = "c:\\";
        for (int level = 0; level < 500; ++level) {
            deep = craft.addFolder(deep, fatShortName("L"));
            deepPath += "L\\";
        }
        spy(deep, fatShortName("DEEP.EXE"), deepPath + "DEEP.EXE");
        seed.image = craft.build();
        seeds.push_back(std::move(seed));
    }
    {
        // A folder whose chain leads back into itself, a file that claims 4 GiB, a chain loop.
        FatCraft craft;
        Seed seed{"FAT-loops", "", ".img", {}, {}};
        const std::uint32_t self = craft.addFolder(FatCraft::kRoot, fatShortName("SELF"));
        craft.addFile(self, fatShortName("IN.EXE"), fileWith(900, 200, 8));
        const std::uint32_t big =
            craft.addFile(FatCraft::kRoot, fatShortName("BIG.EXE"), fileWith(2048, 100, 9));
        const std::uint32_t loop =
            craft.addFile(FatCraft::kRoot, fatShortName("LOOP.EXE"), fileWith(4096, 300, 10));
        craft.addFile(FatCraft::kRoot, fatShortName("PLAIN.EXE"), fileWith(900, 500, 11));
        std::string bytes = craft.build();
        // SELF holds an entry "SUB" that is SELF again.
        const std::uint64_t entry = craft.clusterOffset(craft.firstCluster(self)) + 3 * 32;
        bytes.replace(entry, 11, "SUB        ");
        bytes[entry + 11] = 0x10;
        bytes[entry + 26] = static_cast<char>(craft.firstCluster(self) & 0xFF);
        bytes[entry + 27] = static_cast<char>(craft.firstCluster(self) >> 8);
        bytes.replace(craft.entryOffset(big) + 28, 4, "\xFF\xFF\xFF\xFF");
        craft.setFatEntry(bytes, craft.firstCluster(loop) + 7,
                          static_cast<std::uint16_t>(craft.firstCluster(loop) + 2));
        seed.image = bytes;
        for (const auto& [path, size] : std::map<std::string, std::uint64_t>{
                 {"c:\\SELF\\IN.EXE", 900}, {"c:\\PLAIN.EXE", 900}}) {
            seed.spies.insert(path);
            seed.sizes[path] = size;
        }
        seeds.push_back(std::move(seed));
    }
    return seeds;
}

// Seeds of what a reference reader reads differently from a plain one: a FAT32 whose second FAT
// is the one in use (mirroring off) while FAT #0 sends the spy's chain into a clean file, and a
// dynamic VHD whose footer copy at its start is another footer (right checksum) than its end's.
std::vector<Seed> readerDisagreementSeeds(TempFolder& temp) {
    std::vector<Seed> seeds;
    const std::vector<ImageEntry> tree = {{"SPY.EXE", fileWith(64 * 1024, 64 * 1024 - 100, 12)},
                                          {"CLEAN.EXE", fileWith(64 * 1024, 70000, 13)}};
    ImageDescription fat32 = singleVolume(FileSystemKind::Fat32, tree);
    if (missingImageTools(fat32).empty()) {
        std::string bytes = readFile(makeDiskImage(fat32, temp.path(), "active-fat"));
        const auto u16 = [&](std::size_t at) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]) |
                                              static_cast<unsigned char>(bytes[at + 1]) << 8);
        };
        const auto firstCluster = [&](const std::string& name) {
            const std::size_t entry = bytes.find(fatShortName(name));
            return u16(entry + 20) << 16 | u16(entry + 26);
        };
        const std::uint64_t fat0 = std::uint64_t{u16(14)} * u16(11);
        const std::uint32_t clean = firstCluster("CLEAN.EXE");
        bytes.replace(fat0 + 4 * firstCluster("SPY.EXE"), 4,
                      std::string{static_cast<char>(clean), static_cast<char>(clean >> 8),
                                  static_cast<char>(clean >> 16), 0});
        bytes[40] = static_cast<char>(0x81);  // mirroring off, FAT #1 active
        bytes[41] = 0;
        seeds.push_back(
            {"FAT32-activeFAT", bytes, ".img", {"c:\\SPY.EXE"}, {{"c:\\SPY.EXE", 65536}}});
    }
    ImageDescription vhd =
        inContainer(ImageContainer::Vhd, singleVolume(FileSystemKind::Fat16, tree));
    if (missingImageTools(vhd).empty()) {
        std::string bytes = readFile(makeDiskImage(vhd, temp.path(), "footers"));
        bytes[24] = static_cast<char>(bytes[24] ^ 0x55);  // the leading copy's time stamp
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < 512; ++i) {
            sum += i >= 64 && i < 68 ? 0 : static_cast<unsigned char>(bytes[i]);
        }
        sum = ~sum;
        for (std::size_t i = 0; i < 4; ++i) {
            bytes[64 + i] = static_cast<char>(sum >> (24 - 8 * i));
        }
        seeds.push_back({"VHD-footers", bytes, ".vhd", {"c:\\SPY.EXE"}, {{"c:\\SPY.EXE", 65536}}});
    }
    // A dynamic VHD whose bitmap calls the sector holding the signature unused, the data kept.
    ImageDescription raw = singleVolume(FileSystemKind::Fat16, tree);
    if (missingImageTools(vhd).empty()) {
        const std::string disk = readFile(makeDiskImage(raw, temp.path(), "bitmap-raw"));
        std::string bytes = readFile(makeDiskImage(vhd, temp.path(), "bitmap"));
        const auto bigEndian = [&](std::size_t at, int width) {
            std::uint64_t value = 0;
            for (int i = 0; i < width; ++i) {
                value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
            }
            return value;
        };
        const std::size_t header = bigEndian(bytes.size() - 512 + 16, 8);
        const std::size_t table = bigEndian(header + 16, 8);
        const std::uint64_t blockBytes = bigEndian(header + 32, 4);
        const std::size_t signature = disk.find(kSignature);
        const std::uint64_t blockAt = bigEndian(table + 4 * (signature / blockBytes), 4) * 512;
        const std::uint64_t sector = signature % blockBytes / 512;
        bytes[blockAt + sector / 8] =
            static_cast<char>(bytes[blockAt + sector / 8] & ~(0x80 >> (sector % 8)));
        seeds.push_back({"VHD-bitmap", bytes, ".vhd", {"c:\\SPY.EXE"}, {{"c:\\SPY.EXE", 65536}}});
    }
    return seeds;
}

// Regions worth damaging, by format: where the file system keeps what describes the files.
std::vector<std::pair<std::size_t, std::size_t>> structureRegions(const Seed& seed) {
    const std::string& image = seed.image;
    std::vector<std::pair<std::size_t, std::size_t>> regions;
    auto add = [&](std::size_t from, std::size_t length) {
        if (from < image.size()) {
            regions.emplace_back(from, std::min(length, image.size() - from));
        }
    };
    add(0, 512);  // boot sector, partition table or container header
    if (seed.format == "ISO") {
        add(16 * 2048, 2048);      // primary volume descriptor
        add(17 * 2048, 4 * 2048);  // what follows: Joliet, path tables, root records
    }
    // NTFS file records, FAT directory entries: found by their marks.
    for (std::size_t at = image.find("FILE0"); at != std::string::npos && regions.size() < 64;
         at = image.find("FILE0", at + 1024)) {
        add(at, 1024);
    }
    for (const char* name : {"WINDOWS ", "README  ", "KHOOK   ", "COMMAND ", "SELF    ", "LOOP    ",
                             "LINE    ", "L          "}) {
        for (std::size_t at = image.find(name); at != std::string::npos && regions.size() < 96;
             at = image.find(name, at + 1)) {
            add(at / 32 * 32 > 64 ? at / 32 * 32 - 64 : 0, 160);
        }
    }
    add(512, 64 * 1024);  // FATs and the first structures after the boot sector
    return regions;
}

struct Mutation {
    std::string name;
    std::string image;
    std::vector<std::pair<std::size_t, std::size_t>> touched;  // byte ranges changed
};

// The `i`th of `perSeed` mutations of a seed, made one at a time (a seed of 40 MB damaged 400
// ways must not sit in memory 400 times): the first quarter truncate it, denser near the start
// where the structures lie; the rest change 1 to 8 bytes in its structures.
Mutation mutation(const Seed& seed, const std::vector<std::pair<std::size_t, std::size_t>>& regions,
                  std::mt19937& random, int i, int perSeed) {
    const std::string& image = seed.image;
    if (i < perSeed / 4) {
        const std::size_t cut = i % 2 == 0 ? random() % std::min<std::size_t>(image.size(), 1 << 17)
                                           : random() % image.size();
        return {
            "truncate@" + std::to_string(cut), image.substr(0, cut), {{cut, image.size() - cut}}};
    }
    Mutation m{"", image, {}};
    const int flips = 1 + static_cast<int>(random() % 8);
    for (int f = 0; f < flips; ++f) {
        const auto& region = regions[random() % regions.size()];
        const std::size_t at = region.first + random() % std::max<std::size_t>(region.second, 1);
        if (at >= m.image.size()) {
            continue;
        }
        const int kind = static_cast<int>(random() % 4);
        const char value = kind == 0   ? static_cast<char>(m.image[at] ^ (1 << (random() % 8)))
                           : kind == 1 ? '\0'
                           : kind == 2 ? '\xFF'
                                       : static_cast<char>(random());
        m.image[at] = value;
        m.touched.emplace_back(at, 1);
        m.name += (m.name.empty() ? "flip@" : ",") + std::to_string(at);
    }
    return m;
}

// A path with its control characters shown as \xHH, for one line of the campaign's output.
std::string printable(const std::string& path) {
    std::string out;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

bool touches(const Mutation& m, std::size_t from, std::size_t length) {
    return std::any_of(m.touched.begin(), m.touched.end(), [&](const auto& range) {
        return range.first < from + length && from < range.first + range.second;
    });
}

// Whether the mutation changed a FAT directory entry that bears the spy's 8.3 name: its first
// cluster may now point elsewhere, and the file then holds what lies there, as any reader of
// the volume (mtools, DOS) reads it.
bool touchesOwnEntry(const Mutation& m, const Seed& seed, const std::string& spy) {
    std::string name = spy.substr(spy.rfind('\\') + 1);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const std::size_t dot = name.rfind('.');
    const std::string base = name.substr(0, std::min<std::size_t>(dot, 8));
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1, 3);
    const std::string shortName = (base + std::string(8 - base.size(), ' ')) + extension +
                                  std::string(3 - extension.size(), ' ');
    for (std::size_t at = seed.image.find(shortName); at != std::string::npos;
         at = seed.image.find(shortName, at + 1)) {
        if (touches(m, at, 32)) {
            return true;
        }
    }
    return false;
}

struct Tally {
    int inputs = 0;
    int allAccounted = 0;  // every spy found or named as not read
    int driveUnreadable = 0;
    int calledClean = 0;
    int slow = 0;
    int memory = 0;
    int spiesVanished = 0;    // a spy's path gone without a word (renamed or dropped by the damage)
    int vanishedRenamed = 0;  // ... its signature searched under a path the seed does not have
    long peakKiB = 0;
};

}  // namespace
}  // namespace vorlin::campaign

int main(int argc, char** argv) {
    using namespace vorlin::campaign;
    std::string reader = "build/dist/vorlin-image-reader";
    unsigned seedNumber = 20261214;
    int perSeed = 400;
    std::string keep;
    bool showVanished = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--reader") {
            reader = argv[i + 1];
        } else if (option == "--seed") {
            seedNumber = static_cast<unsigned>(std::stoul(argv[i + 1]));
        } else if (option == "--per-seed") {
            perSeed = std::stoi(argv[i + 1]);
        } else if (option == "--keep") {
            keep = argv[i + 1];
        } else if (option == "--show-vanished") {
            showVanished = std::string(argv[i + 1]) == "yes";
        }
    }
    vorlin::testing::TempFolder temp("vorlin-campaign");
    std::vector<Seed> seeds = madeSeeds(temp);
    for (Seed& crafted : craftedSeeds()) {
        seeds.push_back(std::move(crafted));
    }
    for (Seed& disagreeing : readerDisagreementSeeds(temp)) {
        seeds.push_back(std::move(disagreeing));
    }
    std::mt19937 random(seedNumber);
    std::map<std::string, Tally> tallies;
    const long memoryBoundKiB = static_cast<long>(vorlin::image::kReaderAddressSpaceLimit / 1024);
    int kept = 0;
    int keptDropped = 0;  // inputs whose spy was dropped, written to --keep as well
    for (const Seed& seed : seeds) {
        Tally& tally = tallies[seed.format];
        const std::vector<std::size_t> places = signaturePlaces(seed.image);
        const auto regions = structureRegions(seed);
        for (int i = 0; i < perSeed; ++i) {
            const Mutation m = mutation(seed, regions, random, i, perSeed);
            const std::string path = temp / ("input" + seed.extension);
            {
                std::ofstream out(path, std::ios::binary | std::ios::trunc);
                out << m.image;
            }
            const DriveResult result = searchDrive(path, reader);
            ++tally.inputs;
            tally.peakKiB = std::max(tally.peakKiB, result.readerPeakKiB);
            std::vector<std::string> faults;
            if (result.seconds > 2 * std::chrono::duration<double>(kTimeLimit).count()) {
                ++tally.slow;
                faults.push_back("slow");
            }
            if (result.readerPeakKiB > memoryBoundKiB) {
                ++tally.memory;
                faults.push_back("memory");
            }
            const bool rootUnread = std::find(result.notListed.begin(), result.notListed.end(),
                                              "c:\\") != result.notListed.end();
            tally.driveUnreadable += rootUnread ? 1 : 0;
            bool accounted = true;
            // A changed boot-sector geometry (sector and cluster sizes, reserved sectors, FAT
            // count and size, root entries) moves where every file's bytes lie: the files then
            // hold what lies there, as any reader of the volume (mtools, DOS) reads them.
            const bool geometryTouched = seed.extension == ".img" && touches(m, 11, 37);
            const bool signatureTouched =
                geometryTouched || std::any_of(places.begin(), places.end(), [&](std::size_t at) {
                    return touches(m, at, kSignature.size());
                });
            for (const std::string& spy : seed.spies) {
                const auto file = result.files.find(spy);
                const bool named = std::any_of(
                    result.notListed.begin(), result.notListed.end(),
                    [&](const std::string& folder) { return spy.rfind(folder, 0) == 0; });
                if (file == result.files.end()) {
                    if (!named) {
                        ++tally.spiesVanished;
                        accounted = false;
                        // The damage renamed it when a path the seed does not have held the
                        // signature, or was named as not read with the spy's own size.
                        std::string renamedTo;
                        for (const auto& [path, searched] : result.files) {
                            if (!seed.sizes.contains(path) &&
                                (searched.found ||
                                 (searched.error && searched.size == seed.sizes.at(spy)))) {
                                renamedTo = path;
                                break;
                            }
                        }
                        tally.vanishedRenamed += renamedTo.empty() ? 0 : 1;
                        if (renamedTo.empty() && !keep.empty() && keptDropped < 100) {
                            std::ofstream out(keep + "/dropped-" + seed.format + "-" +
                                                  std::to_string(keptDropped++) + seed.extension,
                                              std::ios::binary);
                            out << m.image;
                        }
                        if (showVanished) {
                            std::printf("%s %s: vanished %s, %s\n", seed.format.c_str(),
                                        m.name.substr(0, 60).c_str(), printable(spy).c_str(),
                                        renamedTo.empty()
                                            ? "dropped"
                                            : ("renamed to " + printable(renamedTo)).c_str());
                        }
                    }
                    continue;
                }
                if (file->second.found || file->second.error) {
                    continue;
                }
                accounted = false;
                if (!signatureTouched && !touchesOwnEntry(m, seed, spy) &&
                    file->second.size == seed.sizes.at(spy)) {
                    ++tally.calledClean;
                    faults.push_back("called clean: " + spy);
                }
            }
            tally.allAccounted += accounted ? 1 : 0;
            if (!faults.empty()) {
                std::printf("%s %s:", seed.format.c_str(), m.name.substr(0, 60).c_str());
                for (const std::string& fault : faults) {
                    std::printf(" [%s]", fault.c_str());
                }
                std::printf("\n");
                if (!keep.empty() && kept < 200) {
                    std::ofstream out(
                        keep + "/" + seed.format + "-" + std::to_string(kept++) + seed.extension,
                        std::ios::binary);
                    out << m.image;
                }
            }
        }
        std::printf(
            "%s: %d inputs, %d accounted, %d unreadable, %d called clean, %d slow, "
            "%d memory, %d vanished (%d renamed), reader peak %ld KiB\n",
            seed.format.c_str(), tally.inputs, tally.allAccounted, tally.driveUnreadable,
            tally.calledClean, tally.slow, tally.memory, tally.spiesVanished, tally.vanishedRenamed,
            tally.peakKiB);
        std::fflush(stdout);
    }
    std::printf("\n%-10s %7s %9s %10s %11s %5s %7s %9s %8s %10s\n", "format", "inputs", "accounted",
                "unreadable", "calledClean", "slow", "memory", "vanished", "renamed", "peakKiB");
    for (const auto& [format, t] : tallies) {
        std::printf("%-10s %7d %9d %10d %11d %5d %7d %9d %8d %10ld\n", format.c_str(), t.inputs,
                    t.allAccounted, t.driveUnreadable, t.calledClean, t.slow, t.memory,
                    t.spiesVanished, t.vanishedRenamed, t.peakKiB);
    }
    return 0;
}
