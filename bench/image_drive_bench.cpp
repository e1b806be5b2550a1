// Reading files in read windows from a FAT32 disk image through the reader process, set against
// the same files in a host folder: the cost of the image drive (reader, protocol, libtsk) over a
// plain file read, page cache warm in both. Listing every folder is measured the same way.
//
// Both copies are built under the temporary directory before the first benchmark: files of
// mixed sizes in a few folders, written to the host folder and copied into the image by mtools.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/limits.h"
#include "image_drive/client/image_file_system.h"
#include "platform/host/drives/host_file_system.h"
#include "tests/support/disk_image.h"
#include "tests/support/temp_folder.h"

namespace vorlin::bench {
namespace {

constexpr int kFolders = 8;
constexpr int kFilesPerFolder = 40;
// Sizes cycle through these, so that small files (one window) and large ones both count.
constexpr std::size_t kSizes[] = {3000, 40000, 200000, 700000};

struct BenchImage {
    BenchImage() : temp("vorlin-image-bench") {
        testing::ImageVolume volume{testing::FileSystemKind::Fat32, {}};
        volume.sizeKiB = 200 * 1024;
        temp.folder("prefix/drive_c");
        for (int folder = 0; folder < kFolders; ++folder) {
            const std::string name = "DIR" + std::to_string(folder);
            for (int file = 0; file < kFilesPerFolder; ++file) {
                const std::size_t size = kSizes[(folder + file) % std::size(kSizes)];
                const std::string fileName = "FILE" + std::to_string(file) + ".EXE";
                temp.write("prefix/drive_c/" + name + "/" + fileName, std::string(size, 'x'));
                paths.push_back(name + "\\" + fileName);
                volume.entries.push_back({paths.back(), std::string(size, 'x')});
                bytes += size;
            }
        }
        testing::ImageDescription description;
        description.volumes.push_back(std::move(volume));
        const std::string image = testing::makeDiskImage(description, temp.path(), "disk");
        temp.link("prefix/dosdevices/c:", "../drive_c");
        temp.link("prefix/dosdevices/e:", image);
        host::ImageReaderSettings settings;
        settings.program = VORLIN_IMAGE_READER;
        files = std::make_unique<HostFileSystem>(temp / "prefix", settings);
    }

    testing::TempFolder temp;
    std::vector<std::string> paths;
    std::uint64_t bytes = 0;
    std::unique_ptr<HostFileSystem> files;
};

BenchImage& benchImage() {
    static BenchImage image;
    return image;
}

void readEveryFile(benchmark::State& state, char drive) {
    BenchImage& image = benchImage();
    std::string window(kReadWindowSize, '\0');
    for (auto _ : state) {
        for (const std::string& path : image.paths) {
            OpenResult opened = image.files->openRead(std::string(1, drive) + ":\\" + path);
            if (!opened.file) {
                state.SkipWithError("a file could not be opened");
                return;
            }
            for (std::uint64_t position = 1;;) {
                const ReadResult read = opened.file->read(position, window);
                benchmark::DoNotOptimize(window.data());
                if (read.error || read.bytes < window.size()) {
                    break;
                }
                position += read.bytes;
            }
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.bytes));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * image.paths.size()));
}

void BM_ReadHostFiles(benchmark::State& state) {
    readEveryFile(state, 'c');
}
void BM_ReadImageFiles(benchmark::State& state) {
    readEveryFile(state, 'e');
}

void listEveryFolder(benchmark::State& state, char drive) {
    BenchImage& image = benchImage();
    for (auto _ : state) {
        for (int folder = 0; folder < kFolders; ++folder) {
            const DirListing listing =
                image.files->list(std::string(1, drive) + ":\\DIR" + std::to_string(folder) + "\\");
            benchmark::DoNotOptimize(listing.entries.data());
        }
    }
}

void BM_ListHostFolders(benchmark::State& state) {
    listEveryFolder(state, 'c');
}
void BM_ListImageFolders(benchmark::State& state) {
    listEveryFolder(state, 'e');
}

BENCHMARK(BM_ReadHostFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadImageFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListHostFolders)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListImageFolders)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorlin::bench

BENCHMARK_MAIN();
