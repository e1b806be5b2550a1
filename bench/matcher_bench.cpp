// The matcher per read window: the compiled matcher against the naive one (one pattern at a
// time) and against a plain memory read of the same bytes, the limit of any search. Windows are
// cut from real libraries, so the figures reflect the mix of machine code, zero runs and string
// tables that a search meets in executables.
#include <benchmark/benchmark.h>
#include <hs/hs.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "engine/limits.h"
#include "engine/matcher.h"
#include "tests/support/naive_matcher.h"

namespace vorlin::bench {
namespace {

// 64 MB of windows: more than the processor's caches, so every window comes from memory as it
// would from the page cache.
constexpr std::size_t kSampleBytes = 64 * 1024 * 1024;
constexpr std::size_t kSamplePerFileBytes = 4 * 1024 * 1024;

// The naive matcher needs most of a second per window at 10,000 signatures.
constexpr benchmark::IterationCount kNaiveLargeIterations = 4;
constexpr benchmark::IterationCount kCompileLargeIterations = 3;

class Windows {
  public:
    Windows() : sample_(readSample(systemLibraries(), kSampleBytes, kSamplePerFileBytes)) {
        count_ = sample_.size() / kReadWindowSize;
        if (count_ == 0) {
            throw std::runtime_error("no library bytes to cut read windows from");
        }
    }
    // Window i, cycling through the sample.
    std::span<const char> operator[](std::size_t i) const {
        return {sample_.data() + (i % count_) * kReadWindowSize, kReadWindowSize};
    }
    const std::string& sample() const { return sample_; }

  private:
    std::string sample_;
    std::size_t count_ = 0;
};

const Windows& windows() {
    static const Windows all;
    return all;
}

const std::vector<std::string>& signatures(std::size_t count) {
    static std::map<std::size_t, std::vector<std::string>> lists;
    auto found = lists.find(count);
    if (found == lists.end()) {
        found = lists.emplace(count, makeSignatures(count, windows().sample())).first;
    }
    return found->second;
}

// Compiled once per count and shared by both modes, as the program shares one Matcher.
const Matcher& matcher(std::size_t count) {
    static std::map<std::size_t, std::unique_ptr<Matcher>> matchers;
    auto found = matchers.find(count);
    if (found == matchers.end()) {
        found = matchers.emplace(count, std::make_unique<Matcher>(signatures(count))).first;
    }
    return *found->second;
}

std::size_t signatureCount(const benchmark::State& state) {
    return static_cast<std::size_t>(state.range(0));
}

MatchMode modeOf(const benchmark::State& state) {
    return state.range(1) != 0 ? MatchMode::SuperDetective : MatchMode::Plain;
}

void reportWindows(benchmark::State& state) {
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kReadWindowSize));
}

void reportWindows(benchmark::State& state, std::size_t hits) {
    reportWindows(state);
    state.counters["hits_per_window"] =
        benchmark::Counter(static_cast<double>(hits), benchmark::Counter::kAvgIterations);
}

void BM_Compiled(benchmark::State& state) {
    const Windows& all = windows();
    const MatchMode mode = modeOf(state);
    WindowScanner scanner(matcher(signatureCount(state)));
    if (hs_valid_platform() != HS_SUCCESS) {
        state.SkipWithError("this processor cannot run the compiled matcher");
        return;
    }
    std::size_t next = 0;
    std::size_t hits = 0;
    for (auto _ : state) {
        const std::vector<PatternHit>& found = scanner.scan(all[next++], mode).hits;
        hits += found.size();
        benchmark::DoNotOptimize(found.data());
    }
    reportWindows(state, hits);
}

void BM_Naive(benchmark::State& state) {
    const Windows& all = windows();
    const MatchMode mode = modeOf(state);
    const std::vector<std::string>& list = signatures(signatureCount(state));
    std::size_t next = 0;
    std::size_t hits = 0;
    for (auto _ : state) {
        const std::vector<PatternHit> found = testing::naiveScan(list, all[next++], mode);
        hits += found.size();
        benchmark::DoNotOptimize(found.data());
    }
    reportWindows(state, hits);
}

// The limit: copying each window once, which reads every byte from memory and writes it to a
// buffer that stays in the first-level cache.
void BM_MemoryCopy(benchmark::State& state) {
    const Windows& all = windows();
    std::vector<char> buffer(kReadWindowSize);
    std::size_t next = 0;
    for (auto _ : state) {
        const std::span<const char> window = all[next++];
        std::memcpy(buffer.data(), window.data(), window.size());
        benchmark::ClobberMemory();
    }
    reportWindows(state);
}

// What the splash window waits for at start-up: compiling the signature list.
void BM_Compile(benchmark::State& state) {
    const std::vector<std::string>& list = signatures(signatureCount(state));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> copy = list;
        state.ResumeTiming();
        const Matcher compiled(std::move(copy));
        benchmark::DoNotOptimize(&compiled);
    }
}

// The most the signature list holds (its counts are 16-bit): the worst case for start-up.
constexpr std::int64_t kMaxSignatureCount = 32767;

const std::vector<std::int64_t> kSignatureCounts = {10, 100, 1000, 10000};
const std::vector<std::int64_t> kSmallSignatureCounts = {10, 100, 1000};
const std::vector<std::int64_t> kModes = {0, 1};  // Plain, Super-Detective

BENCHMARK(BM_Compiled)
    ->ArgsProduct({kSignatureCounts, kModes})
    ->ArgNames({"signatures", "superDetective"});
BENCHMARK(BM_Naive)
    ->ArgsProduct({kSmallSignatureCounts, kModes})
    ->ArgNames({"signatures", "superDetective"});
BENCHMARK(BM_Naive)
    ->ArgsProduct({{10000}, kModes})
    ->ArgNames({"signatures", "superDetective"})
    ->Iterations(kNaiveLargeIterations);
BENCHMARK(BM_MemoryCopy);
BENCHMARK(BM_Compile)
    ->ArgsProduct({kSmallSignatureCounts})
    ->ArgNames({"signatures"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compile)
    ->ArgsProduct({{10000, kMaxSignatureCount}})
    ->ArgNames({"signatures"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kCompileLargeIterations);

}  // namespace
}  // namespace vorlin::bench

int main(int argc, char** argv) {
    // Which library ran: the Hyperscan and Vectorscan comparison loads either under one name.
    benchmark::AddCustomContext("matcher library", vorlin::matcherLibrary());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
