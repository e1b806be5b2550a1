// Writes image_volume_fuzzer's seeds into the folder named on the command line: one small real
// image of every format the reader opens, made by the tests' image maker, each behind the byte
// that picks its partition (0: the first file system found).
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/disk_image.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace vorlin::testing;

// Every volume gets the same three entries: a nested path, a long folder name holding a 5000-byte
// file, and a short root file. Each seed therefore has folders to descend and files to read.
std::vector<ImageEntry> sampleTree() {
    return {{"WINDOWS\\SYSTEM\\HOOK.DLL", "KeyHarvest Pro hook"},
            {"Program Files\\Long Name Folder\\Agent.exe", std::string(5000, 'a')},
            {"README.TXT", "nothing here"}};
}

struct Seed {
    std::string name;
    ImageDescription description;
};

// One seed per file system kind, one per container (each around a FAT12 volume), and one
// partitioned image with a FAT16 volume and then a logical FAT12 volume. Names come from toText
// and become the output file names.
std::vector<Seed> seeds() {
    std::vector<Seed> all;
    for (FileSystemKind kind : {FileSystemKind::Fat12, FileSystemKind::Fat16, FileSystemKind::Fat32,
                                FileSystemKind::Ntfs, FileSystemKind::Iso9660}) {
        all.push_back({toText(kind), singleVolume(kind, sampleTree())});
    }
    for (ImageContainer container :
         {ImageContainer::Vhd, ImageContainer::Vmdk, ImageContainer::E01}) {
        ImageDescription description = singleVolume(FileSystemKind::Fat12, sampleTree());
        description.container = container;
        all.push_back({toText(container), description});
    }
    ImageDescription partitioned;
    partitioned.partitionTable = true;
    partitioned.volumes.push_back({FileSystemKind::Fat16, sampleTree()});
    ImageVolume logical{FileSystemKind::Fat12, sampleTree()};
    logical.logical = true;
    partitioned.volumes.push_back(logical);
    all.push_back({"partitioned", partitioned});
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    // Exit status 2 is for wrong usage, 1 for any failure while building or writing.
    if (argc != 2) {
        std::fputs("usage: image_seed_maker FOLDER\n", stderr);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    try {
        std::filesystem::create_directories(folder);
        TempFolder scratch("vorlin-image-seeds");
        for (const Seed& seed : seeds()) {
            // A missing tool ends the run rather than skipping that seed. Seeds already written
            // stay in the folder.
            const std::string missing = missingImageTools(seed.description);
            if (!missing.empty()) {
                std::fprintf(stderr, "image_seed_maker: missing tools: %s\n", missing.c_str());
                return 1;
            }
            const std::string image = makeDiskImage(seed.description, scratch.path(), seed.name);
            std::ofstream out(folder / seed.name, std::ios::binary | std::ios::trunc);
            // The zero byte goes first because the fuzzer strips its first byte before writing the
            // image, so the image bytes reach it unchanged.
            out.put('\0');
            out << readHostFile(image);
            // Checked once after both writes: a failed put or insertion leaves the stream failed,
            // and that shows here.
            if (!out) {
                std::fprintf(stderr, "image_seed_maker: %s cannot be written\n", seed.name.c_str());
                return 1;
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "image_seed_maker: %s\n", error.what());
        return 1;
    }
    return 0;
}
