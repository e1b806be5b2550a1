// Ways of handing the Super-Detective patterns to Hyperscan, measured on the read windows of the
// benchmark corpus (Windows binaries, rich in UTF-16 text), where the wide forms' prefilter
// passes many places on to confirmation:
//   Product         the Matcher as the program uses it
//   WholeWideForms  one database of the wide forms (with their trailing zero), the signatures
//                   and the generic words, every pattern reported once
//   TwoDatabases    the signatures and generic words in one database, the wide forms in another,
//                   scanned one after the other
//   NoTrailingZero  one database whose wide forms lack the last zero byte; a wide hit counts only
//                   where a zero byte follows inside the window
//   NarrowedCopies  the signatures and generic words over the window, then the signatures over
//                   two narrowed copies of it (the bytes at even, then odd, offsets that a zero
//                   byte follows, every other one replaced by a byte no signature holds)
// Every variant must find exactly what the product finds in every window of the sample; a
// variant that does not is reported as an error instead of a speed. (The product itself is held
// to the naive reference by the engine tests.)
//
// Needs VORLIN_BENCH_CORPUS: the folder that bench/make_corpus.sh built. The windows are those of
// its corpus-100m/ files, cut as the search cuts them.
#include <benchmark/benchmark.h>
#include <hs/hs.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/limits.h"
#include "engine/matcher.h"
#include "engine/texts.h"
#include "engine/window_search.h"

namespace vorlin::bench {
namespace {

namespace fs = std::filesystem;
using Window = std::span<const char>;

fs::path corpusFolder() {
    const char* folder = std::getenv("VORLIN_BENCH_CORPUS");
    if (!folder || !*folder) {
        throw std::runtime_error("set VORLIN_BENCH_CORPUS to a folder built by make_corpus.sh");
    }
    return folder;
}

// The files of corpus-100m in path order, whole, and the windows cut from them.
struct Sample {
    std::vector<std::string> files;
    std::vector<Window> windows;
    std::size_t bytes = 0;
};

const Sample& sample() {
    static const Sample loaded = [] {
        Sample s;
        std::vector<fs::path> paths;
        for (const auto& entry : fs::recursive_directory_iterator(corpusFolder() / "corpus-100m")) {
            if (entry.is_regular_file()) {
                paths.push_back(entry.path());
            }
        }
        std::sort(paths.begin(), paths.end());
        for (const fs::path& path : paths) {
            std::ifstream in(path, std::ios::binary);
            s.files.emplace_back(std::istreambuf_iterator<char>(in),
                                 std::istreambuf_iterator<char>());
        }
        for (const std::string& file : s.files) {
            for (std::size_t at = 0; at < file.size(); at += kReadWindowSize) {
                s.windows.emplace_back(file.data() + at,
                                       std::min(kReadWindowSize, file.size() - at));
            }
            s.bytes += file.size();
        }
        return s;
    }();
    return loaded;
}

// The random sets are prefixes of the largest one; the real-use ones (texts that occur in the
// corpus and product names) prefixes of the real-use list of 1,000.
const std::vector<std::string>& signatures(std::size_t count, bool realUse) {
    static std::map<std::pair<std::size_t, bool>, std::vector<std::string>> lists;
    auto found = lists.find({count, realUse});
    if (found == lists.end()) {
        const char* name = realUse ? "signatures-real-1000.txt" : "signatures-10000.txt";
        std::ifstream in(corpusFolder() / "signatures" / name);
        std::vector<std::string> list;
        for (std::string line; list.size() < count && std::getline(in, line);) {
            list.push_back(line);
        }
        if (list.size() != count) {
            throw std::runtime_error(std::string(name) + " holds fewer signatures");
        }
        found = lists.emplace(std::pair{count, realUse}, std::move(list)).first;
    }
    return found->second;
}

// Hits as ids, in the product's numbering: wide 2i, plain 2i+1, generic word k 2N+k.
using Ids = std::vector<unsigned>;

struct Database {
    hs_database_t* db = nullptr;
    ~Database() { hs_free_database(db); }
};

struct Literal {
    std::string text;
    unsigned id;
    unsigned flags;
};

void compile(Database& out, const std::vector<Literal>& literals) {
    std::vector<const char*> texts;
    std::vector<std::size_t> lengths;
    std::vector<unsigned> ids;
    std::vector<unsigned> flags;
    for (const Literal& l : literals) {
        texts.push_back(l.text.data());
        lengths.push_back(l.text.size());
        ids.push_back(l.id);
        flags.push_back(l.flags);
    }
    hs_compile_error_t* error = nullptr;
    if (hs_compile_lit_multi(texts.data(), flags.data(), ids.data(), lengths.data(),
                             static_cast<unsigned>(literals.size()), HS_MODE_BLOCK, nullptr,
                             &out.db, &error) != HS_SUCCESS) {
        const std::string message = error ? error->message : "?";
        hs_free_compile_error(error);
        throw std::runtime_error("compile: " + message);
    }
}

constexpr unsigned kOnce = HS_FLAG_CASELESS | HS_FLAG_SINGLEMATCH;
constexpr char kFiller = '\x01';  // in no signature of the corpus's sets

class Variant {
  public:
    virtual ~Variant() { hs_free_scratch(scratch_); }
    virtual void scan(Window window, Ids& ids) = 0;

  protected:
    void prepare(const Database& db) {
        if (hs_alloc_scratch(db.db, &scratch_) != HS_SUCCESS) {
            throw std::runtime_error("scratch");
        }
    }
    void run(const Database& db, Window w, match_event_handler onMatch, void* context) {
        hs_scan(db.db, w.data(), static_cast<unsigned>(w.size()), 0, scratch_, onMatch, context);
    }
    static int collect(unsigned id, unsigned long long, unsigned long long, unsigned, void* ids) {
        static_cast<Ids*>(ids)->push_back(id);
        return 0;
    }
    hs_scratch_t* scratch_ = nullptr;
};

std::vector<Literal> plainAndGeneric(const std::vector<std::string>& signatures) {
    std::vector<Literal> literals;
    for (unsigned i = 0; i < signatures.size(); ++i) {
        literals.push_back({signatures[i], 2 * i + 1, kOnce});
    }
    for (unsigned k = 0; k < texts::kGenericWords.size(); ++k) {
        literals.push_back({std::string(texts::kGenericWords[k]),
                            static_cast<unsigned>(2 * signatures.size() + k), kOnce});
    }
    return literals;
}

class Product : public Variant {
  public:
    explicit Product(const std::vector<std::string>& signatures)
        : matcher_(signatures, MatcherEngine::Compiled, nullptr, MatcherDatabases::FormsOnly),
          scanner_(matcher_),
          count_(signatures.size()) {}
    void scan(Window window, Ids& ids) override {
        for (const PatternHit& hit : scanner_.scan(window, MatchMode::SuperDetective).hits) {
            ids.push_back(hit.kind == HitKind::Generic ? 2 * count_ + hit.index
                          : hit.kind == HitKind::Wide  ? 2 * hit.index
                                                       : 2 * hit.index + 1);
        }
    }

  private:
    Matcher matcher_;
    WindowScanner scanner_;
    unsigned count_;
};

class WholeWideForms : public Variant {
  public:
    explicit WholeWideForms(const std::vector<std::string>& signatures) {
        std::vector<Literal> literals = plainAndGeneric(signatures);
        for (unsigned i = 0; i < signatures.size(); ++i) {
            literals.push_back({WideForm(signatures[i]), 2 * i, kOnce});
        }
        compile(db_, literals);
        prepare(db_);
    }
    void scan(Window window, Ids& ids) override { run(db_, window, collect, &ids); }

  private:
    Database db_;
};

class TwoDatabases : public Variant {
  public:
    explicit TwoDatabases(const std::vector<std::string>& signatures) {
        compile(plain_, plainAndGeneric(signatures));
        std::vector<Literal> wide;
        for (unsigned i = 0; i < signatures.size(); ++i) {
            wide.push_back({WideForm(signatures[i]), 2 * i, kOnce});
        }
        compile(wide_, wide);
        prepare(plain_);
        prepare(wide_);
    }
    void scan(Window window, Ids& ids) override {
        run(plain_, window, collect, &ids);
        run(wide_, window, collect, &ids);
    }

  private:
    Database plain_, wide_;
};

class NoTrailingZero : public Variant {
  public:
    explicit NoTrailingZero(const std::vector<std::string>& signatures)
        : seen_(2 * signatures.size() + 8) {
        std::vector<Literal> literals = plainAndGeneric(signatures);
        for (unsigned i = 0; i < signatures.size(); ++i) {
            std::string wide = WideForm(signatures[i]);
            wide.pop_back();
            // Every end is needed: the first may lack the zero after it where a later one has it.
            literals.push_back({wide, 2 * i, HS_FLAG_CASELESS});
        }
        compile(db_, literals);
        prepare(db_);
    }
    void scan(Window window, Ids& ids) override {
        Context context{window, ids, seen_, {}};
        run(db_, window, onMatch, &context);
        for (unsigned id : context.marked) {
            seen_[id] = false;
        }
    }

  private:
    struct Context {
        Window window;
        Ids& ids;
        std::vector<bool>& seen;
        std::vector<unsigned> marked;
    };
    static int onMatch(unsigned id, unsigned long long, unsigned long long to, unsigned,
                       void* self) {
        auto& c = *static_cast<Context*>(self);
        if (id % 2 == 0 && id < c.seen.size() - 8) {
            if (c.seen[id] || to >= c.window.size() || c.window[to] != '\0') {
                return 0;
            }
            c.seen[id] = true;
            c.marked.push_back(id);
        }
        c.ids.push_back(id);
        return 0;
    }
    Database db_;
    std::vector<bool> seen_;
};

class NarrowedCopies : public Variant {
  public:
    explicit NarrowedCopies(const std::vector<std::string>& signatures) {
        compile(full_, plainAndGeneric(signatures));
        std::vector<Literal> wide;
        for (unsigned i = 0; i < signatures.size(); ++i) {
            wide.push_back({signatures[i], 2 * i, kOnce});
        }
        compile(narrow_, wide);
        prepare(full_);
        prepare(narrow_);
        copy_.resize(kReadWindowSize / 2 + 1);
    }
    void scan(Window window, Ids& ids) override {
        run(full_, window, collect, &ids);
        const std::size_t before = ids.size();
        for (std::size_t parity = 0; parity < 2; ++parity) {
            std::size_t n = 0;
            for (std::size_t i = parity; i < window.size(); i += 2) {
                copy_[n++] = i + 1 < window.size() && window[i + 1] == '\0' ? window[i] : kFiller;
            }
            run(narrow_, Window(copy_.data(), n), collect, &ids);
        }
        // A signature found at both parities is one wide hit.
        std::sort(ids.begin() + static_cast<std::ptrdiff_t>(before), ids.end());
        ids.erase(std::unique(ids.begin() + static_cast<std::ptrdiff_t>(before), ids.end()),
                  ids.end());
    }

  private:
    Database full_, narrow_;
    std::vector<char> copy_;
};

std::unique_ptr<Variant> make(int kind, const std::vector<std::string>& signatures) {
    switch (kind) {
        case 0:
            return std::make_unique<Product>(signatures);
        case 1:
            return std::make_unique<WholeWideForms>(signatures);
        case 2:
            return std::make_unique<TwoDatabases>(signatures);
        case 3:
            return std::make_unique<NoTrailingZero>(signatures);
        default:
            return std::make_unique<NarrowedCopies>(signatures);
    }
}

// Whether `variant` finds what the product finds in every window of the sample.
bool agreesWithProduct(Variant& variant, const std::vector<std::string>& list) {
    Product product(list);
    Ids expected, got;
    for (Window window : sample().windows) {
        expected.clear();
        got.clear();
        product.scan(window, expected);
        variant.scan(window, got);
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        if (expected != got) {
            return false;
        }
    }
    return true;
}

void BM_SuperDetective(benchmark::State& state) {
    const auto& list = signatures(static_cast<std::size_t>(state.range(0)), state.range(2) == 1);
    const std::unique_ptr<Variant> variant = make(static_cast<int>(state.range(1)), list);
    if (state.range(1) != 0 && !agreesWithProduct(*variant, list)) {
        state.SkipWithError("finds other hits than the product");
        return;
    }
    const auto& windows = sample().windows;
    Ids ids;
    std::size_t hits = 0;
    for (auto _ : state) {
        for (Window window : windows) {
            ids.clear();
            variant->scan(window, ids);
            hits += ids.size();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample().bytes));
    state.counters["hits_per_pass"] =
        benchmark::Counter(static_cast<double>(hits) / static_cast<double>(state.iterations()));
}

void variants(benchmark::internal::Benchmark* b) {
    // real_use 1: a prefix of the real-use set of 1,000 instead of the random list.
    b->ArgNames({"signatures", "variant", "real_use"});
    for (long count : {300, 1000}) {
        for (long kind : {0, 1, 2, 3, 4}) {
            b->Args({count, kind, 1});
        }
    }
    for (long count : {10, 1000, 2000, 3000, 5000, 10000}) {
        for (long kind : {0, 1, 2, 3, 4}) {
            b->Args({count, kind, 0});
        }
    }
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_SuperDetective)->Apply(variants);

}  // namespace
}  // namespace vorlin::bench

BENCHMARK_MAIN();
