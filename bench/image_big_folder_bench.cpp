// Opening files of one folder of 100,000 files inside a disk image (built byte by byte by
// tests/support/fat_craft.h, since mtools slows down sharply as a folder grows): the first
// 1,000 files against the last 1,000. Opens by the listing's addresses cost the same wherever
// the file stands, so the two figures should agree; a lookup that scans the folder would make
// the last ones cost a hundred times more.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "image_drive/client/image_file_system.h"
#include "tests/support/fat_craft.h"
#include "tests/support/temp_folder.h"

namespace vorlin::bench {
namespace {

constexpr int kFiles = 100000;
constexpr int kOpened = 1000;

struct BigFolder {
    BigFolder() : temp("vorlin-big-folder-bench") {
        testing::FatCraft craft(4096);
        const std::uint32_t folder = craft.addFolder(testing::FatCraft::kRoot, "BIG        ");
        for (int i = 0; i < kFiles; ++i) {
            craft.addFile(folder, testing::fatShortName("F" + std::to_string(i) + ".EXE"), "");
        }
        temp.write("big.img", craft.build());
        host::ImageReaderSettings settings;
        settings.program = VORLIN_IMAGE_READER;
        files = std::make_unique<host::ImageFileSystem>(
            host::ImageLocation{temp / "big.img", std::nullopt}, settings);
        for (const DirEntry& entry : files->list("c:\\BIG\\").entries) {
            paths.push_back("c:\\BIG\\" + entry.name);
        }
    }
    testing::TempFolder temp;
    std::unique_ptr<host::ImageFileSystem> files;
    std::vector<std::string> paths;  // in listing order
};

BigFolder& bigFolder() {
    static BigFolder folder;
    return folder;
}

void openRange(benchmark::State& state, bool last) {
    BigFolder& big = bigFolder();
    if (big.paths.size() != static_cast<std::size_t>(kFiles)) {
        state.SkipWithError("the folder was not listed whole");
        return;
    }
    const std::size_t from = last ? big.paths.size() - kOpened : 0;
    for (auto _ : state) {
        for (std::size_t i = from; i < from + kOpened; ++i) {
            OpenResult opened = big.files->openRead(big.paths[i]);
            benchmark::DoNotOptimize(opened.file.get());
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kOpened));
}

void BM_OpenFirstThousand(benchmark::State& state) {
    openRange(state, false);
}
void BM_OpenLastThousand(benchmark::State& state) {
    openRange(state, true);
}

BENCHMARK(BM_OpenFirstThousand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenLastThousand)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorlin::bench

BENCHMARK_MAIN();
