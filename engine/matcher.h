#pragma once
// The compiled matcher: every signature, its wide form and the generic words, built once into
// Hyperscan literal databases when the signature database has loaded. A read window is first cut
// down to the text its patterns can occur in (matcher_compaction.h): the runs of bytes they
// hold, and the characters of 16-bit text, which the signatures' own forms find in place of their
// wide forms. Scanning then costs one pass over that text whatever the number of signatures.
// When the patterns hold every byte value, nothing can separate the runs, and the window itself is
// scanned with one database of every form.
//
// Pattern ids encode the order in which hits are reported: signature i has the wide-form id 2i
// and the plain id 2i+1, and generic word k has the id 2N+k (N signatures). Sorting the ids found
// in a window gives the report order: signatures in list order, the wide hit of a signature
// before its plain hit, the generic words last. Empty signatures cannot be compiled; they occur
// in every window and are added to each scan's result directly. Patterns longer than the library
// takes, or beginning with a zero byte, are searched one at a time, and patterns longer than a
// read window never occur in one.
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

struct hs_database;

namespace vorlin {

class DatabaseCache;
class TextCompactor;

enum class MatchMode {
    Plain,           // each signature as written
    SuperDetective,  // each signature's wide form and itself, then the generic words
    AllForms,        // wide form and itself, no generic words (the explain command)
};

enum class HitKind : std::uint8_t { Wide, Plain, Generic };

struct PatternHit {
    HitKind kind;
    std::uint32_t index;  // into the signatures, or into the generic words
    bool operator==(const PatternHit&) const = default;
};

// Which way windows are matched.
enum class MatcherEngine {
    Automatic,  // compiled when the processor can run it, else one pattern at a time
    Compiled,   // the compiled databases; refused on a processor that cannot run them
    Fallback,   // one pattern at a time, for processors the library cannot use
};

// Which compiled databases a Matcher prepares. Scanning needs the one of its mode: the plain one
// for MatchMode::Plain, the one of all forms for the other two. A program that knows its mode
// from the start (the command-line scanner) loads or compiles only that one.
enum class MatcherDatabases : std::uint8_t {
    Both,
    PlainOnly,
    FormsOnly,
};

// The database that scanning in `mode` needs.
MatcherDatabases databasesFor(MatchMode mode);

class MatcherError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The pattern library as far as a compiled database depends on it: its version and build, and
// the processor features it compiles for.
std::string matcherLibrary();

// A scan that the library gave up on; the window counts as not searched.
std::error_code scanFailure(int libraryStatus);

// The signatures (their indices) that are longer than a read window: no window can hold one, so
// they can never be found, and callers say so rather than drop them without a word.
std::vector<std::size_t> signaturesLongerThanAWindow(const std::vector<std::string>& signatures);

class Matcher {
  public:
    // Compiles the signatures; throws MatcherError when the pattern compiler refuses them. With a
    // cache, compiled databases are taken from it when a checked entry is there, and stored in it
    // when they had to be compiled. Only the databases named by `databases` are prepared;
    // scanning in a mode whose database was left out throws std::logic_error.
    explicit Matcher(std::vector<std::string> signatures,
                     MatcherEngine engine = MatcherEngine::Automatic,
                     DatabaseCache* cache = nullptr,
                     MatcherDatabases databases = MatcherDatabases::Both);
    ~Matcher();
    Matcher(const Matcher&) = delete;
    Matcher& operator=(const Matcher&) = delete;

    const std::vector<std::string>& signatures() const { return signatures_; }
    // The text a hit stands for: the signature, or the generic word.
    std::string_view text(PatternHit hit) const;
    // How many of the compiled databases came from the cache rather than the compiler.
    int databasesFromCache() const;
    // Whether scanning in `mode` is possible (its database was prepared).
    bool prepared(MatchMode mode) const;

  private:
    friend class WindowScanner;
    struct Compiled;
    std::vector<std::string> signatures_;
    std::vector<std::uint32_t> emptySignatures_;
    std::unique_ptr<Compiled> compiled_;
};

struct ScanResult {
    std::vector<PatternHit> hits;  // each pattern found once, in report order
    std::error_code error;         // set when the window could not be searched whole
};

// Scans read windows against a shared Matcher. Owns its scratch space and its result buffer, so
// each user (the search run, the explain command) has its own.
class WindowScanner {
  public:
    explicit WindowScanner(const Matcher& matcher);
    virtual ~WindowScanner();
    WindowScanner(const WindowScanner&) = delete;
    WindowScanner& operator=(const WindowScanner&) = delete;

    // The patterns found in `window`. Valid until the next scan. Hits found before a failure are
    // kept: they are there.
    virtual const ScanResult& scan(std::span<const char> window, MatchMode mode);

    const Matcher& matcher() const { return matcher_; }

  private:
    static int onMatch(unsigned id, unsigned long long, unsigned long long, unsigned, void* self);
    void scanText(const hs_database* database, std::span<const char> text);

    const Matcher& matcher_;
    struct Scratch;
    std::unique_ptr<Scratch> scratch_;
    std::unique_ptr<TextCompactor> compactor_;  // the window's texts, when the set has a plan
    std::vector<std::uint32_t> ids_;
    ScanResult result_;
    // The window being scanned and, for wide forms given to the library without their trailing
    // zero, which signatures have one (null when none) and which were already counted.
    std::span<const char> window_;
    const std::vector<std::uint8_t>* open_ = nullptr;
    std::vector<std::uint8_t> seen_;
};

}  // namespace vorlin
