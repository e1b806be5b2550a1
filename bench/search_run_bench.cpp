// The search run end to end: SearchRun::run over a folder of copied system libraries on the page
// cache, read through the host file system and reported to an observer that only counts, the
// way the main window drives it. Set against the per-window figures of the matcher benchmark,
// the difference is the cost of opening and reading files and of the run's own loop.
//
// The folder is built under the temporary directory before the first benchmark and removed at
// the end. A few planted files hold signatures as 8-bit text, as 16-bit text and a generic word;
// a run that misses one of them fails instead of reporting a speed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "engine/limits.h"
#include "engine/matcher.h"
#include "engine/path_list.h"
#include "engine/search_run.h"
#include "engine/texts.h"
#include "engine/window_search.h"
#include "platform/host/drives/host_file_system.h"
#include "tests/support/temp_folder.h"

namespace vorlin::bench {
namespace {

namespace fs = std::filesystem;

// About the data of a well-filled Windows 98 drive's executables and libraries.
constexpr std::uintmax_t kDriveBytes = 512ull * 1024 * 1024;
// Larger libraries are left out, so the drive holds many files of ordinary sizes.
constexpr std::uintmax_t kMaxCopiedFileBytes = 16ull * 1024 * 1024;
// The signatures that occur are cut from this much of the same libraries.
constexpr std::size_t kSignatureSampleBytes = 16 * 1024 * 1024;
constexpr std::size_t kSignatureSamplePerFileBytes = 4 * 1024 * 1024;

// Planted file k holds signature k as 8-bit text in its first read window, as 16-bit text in its
// third and a generic word in its fourth.
constexpr std::size_t kPlantedFiles = 5;
constexpr std::size_t kPlantedFileBytes = 4 * kReadWindowSize;
constexpr std::size_t kPlainOffset = 1000;
constexpr std::size_t kWideOffset = 2 * kReadWindowSize + 1000;
constexpr std::size_t kGenericOffset = 3 * kReadWindowSize + 1000;
constexpr std::string_view kPlantedGenericWord = texts::kGenericWords[4];

constexpr benchmark::IterationCount kRunIterations = 3;

class BenchDrive {
  public:
    BenchDrive() : temp_("vorlin-search-run-bench"), folder_(temp_.path()) {
        const std::vector<fs::path> libraries = systemLibraries();
        sample_ = readSample(libraries, kSignatureSampleBytes, kSignatureSamplePerFileBytes);
        fs::create_directories(folder_ / "planted");
        copyLibraries(libraries);
        plantSignatures();
        ::sync();  // so that write-back does not run during the measurements
    }
    BenchDrive(const BenchDrive&) = delete;
    BenchDrive& operator=(const BenchDrive&) = delete;

    const PathList& scanList() const { return scanList_; }
    std::uintmax_t bytes() const { return bytes_; }
    const std::string& sample() const { return sample_; }

  private:
    // Copies the libraries in name order, again into a further folder each time the list runs
    // out, until the drive holds kDriveBytes.
    void copyLibraries(const std::vector<fs::path>& libraries) {
        for (int pass = 1; bytes_ < kDriveBytes; ++pass) {
            const fs::path copies = folder_ / ("lib" + std::to_string(pass));
            fs::create_directories(copies);
            const std::uintmax_t before = bytes_;
            for (const fs::path& library : libraries) {
                std::error_code error;
                const std::uintmax_t size = fs::file_size(library, error);
                if (error || size > kMaxCopiedFileBytes || bytes_ + size > kDriveBytes) {
                    continue;
                }
                const fs::path copy = copies / library.filename();
                if (fs::copy_file(library, copy, error)) {
                    add(copy, size);
                }
            }
            if (bytes_ == before) {
                break;  // nothing more fits
            }
        }
    }

    // Needs the signatures' first kPlantedFiles entries, which every list shares.
    void plantSignatures() {
        const std::vector<std::string> signatures = makeSignatures(kPlantedFiles, sample_);
        for (std::size_t k = 0; k < kPlantedFiles; ++k) {
            std::string bytes = sample_.substr(k * kPlantedFileBytes, kPlantedFileBytes);
            bytes.replace(kPlainOffset, signatures[k].size(), signatures[k]);
            const std::string wide = WideForm(signatures[k]);
            bytes.replace(kWideOffset, wide.size(), wide);
            bytes.replace(kGenericOffset, kPlantedGenericWord.size(), kPlantedGenericWord);
            const fs::path file = folder_ / "planted" / ("spy" + std::to_string(k) + ".exe");
            std::ofstream(file, std::ios::binary)
                .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            add(file, bytes.size());
        }
    }

    void add(const fs::path& file, std::uintmax_t size) {
        scanList_.push_back(file.string());
        bytes_ += size;
    }

    vorlin::testing::TempFolder temp_;  // removed with everything in it at the end
    fs::path folder_;
    std::string sample_;
    PathList scanList_;
    std::uintmax_t bytes_ = 0;
};

std::unique_ptr<BenchDrive> drive;

const Matcher& matcher(std::size_t count) {
    static std::map<std::size_t, std::unique_ptr<Matcher>> matchers;
    auto found = matchers.find(count);
    if (found == matchers.end()) {
        found =
            matchers
                .emplace(count, std::make_unique<Matcher>(makeSignatures(count, drive->sample())))
                .first;
    }
    return *found->second;
}

class CountingObserver : public SearchObserver {
  public:
    void processPendingEvents() override {}
    bool stopRequested() override { return false; }
    void found(const SearchHit& hit) override {
        ++hits[static_cast<std::size_t>(hit.kind)];
        if (hit.path.find("planted") != std::string_view::npos) {
            ++plantedHits[static_cast<std::size_t>(hit.kind)];
        }
    }
    void fileSearched(std::size_t, std::size_t, std::string_view) override { ++files; }
    void fileNotSearched(std::string_view, std::error_code) override { ++notSearched; }
    void reset() {
        hits = {};
        plantedHits = {};
        files = 0;
        notSearched = 0;
    }

    std::array<std::size_t, 3> hits{};  // by HitKind
    std::array<std::size_t, 3> plantedHits{};
    std::size_t files = 0;
    std::size_t notSearched = 0;
};

bool foundEveryPlant(const CountingObserver& observer, bool superDetective) {
    const auto atLeastPlanted = [&observer](HitKind kind) {
        return observer.plantedHits[static_cast<std::size_t>(kind)] >= kPlantedFiles;
    };
    return atLeastPlanted(HitKind::Plain) &&
           (!superDetective || (atLeastPlanted(HitKind::Wide) && atLeastPlanted(HitKind::Generic)));
}

void BM_SearchRun(benchmark::State& state) {
    const bool superDetective = state.range(1) != 0;
    HostFileSystem files(std::nullopt);
    SearchRun run(files, matcher(static_cast<std::size_t>(state.range(0))));
    CountingObserver observer;
    for (auto _ : state) {
        observer.reset();
        run.run(drive->scanList(), superDetective, observer);
    }
    if (observer.files != drive->scanList().size() || observer.notSearched != 0 ||
        !foundEveryPlant(observer, superDetective)) {
        state.SkipWithError("the run missed files or planted signatures");
        return;
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(drive->bytes()));
    state.counters["files"] = static_cast<double>(observer.files);
    state.counters["hits"] =
        static_cast<double>(observer.hits[0] + observer.hits[1] + observer.hits[2]);
}

// The reading alone: the same files opened and read in the same read windows, nothing searched.
void BM_ReadOnly(benchmark::State& state) {
    HostFileSystem files(std::nullopt);
    std::vector<char> window(kReadWindowSize);
    for (auto _ : state) {
        for (std::size_t i = 0; i < drive->scanList().size(); ++i) {
            OpenResult opened = files.openRead(drive->scanList()[i]);
            if (!opened.file) {
                state.SkipWithError("cannot open a file of the drive");
                return;
            }
            for (std::uint64_t position = 1;; position += window.size()) {
                const ReadResult read = opened.file->read(position, window);
                benchmark::DoNotOptimize(window.data());
                if (read.bytes < window.size() || read.error) {
                    break;
                }
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(drive->bytes()));
}

BENCHMARK(BM_ReadOnly)->Unit(benchmark::kMillisecond)->Iterations(kRunIterations);
BENCHMARK(BM_SearchRun)
    ->ArgsProduct({{10, 1000, 10000}, {0, 1}})
    ->ArgNames({"signatures", "superDetective"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kRunIterations);

}  // namespace
}  // namespace vorlin::bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    using vorlin::bench::drive;
    drive = std::make_unique<vorlin::bench::BenchDrive>();
    std::cerr << "Drive: " << drive->scanList().size() << " files, " << drive->bytes()
              << " bytes\n";
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    drive.reset();
    return 0;
}
