#include "engine/matcher.h"

#include <hs/hs.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "engine/database_entry.h"
#include "engine/limits.h"
#include "engine/matcher_compaction.h"
#include "engine/sha256.h"
#include "engine/texts.h"
#include "engine/window_search.h"
#include "platform/database_cache.h"

namespace vorlin {
namespace {

// A database is either the library's own (compiled) or placed in a mapping of ours (loaded).
struct DatabaseDeleter {
    std::size_t mapped = 0;
    void operator()(hs_database_t* db) const {
        if (mapped != 0) {
            ::munmap(db, mapped);
        } else {
            hs_free_database(db);
        }
    }
};
using DatabasePtr = std::unique_ptr<hs_database_t, DatabaseDeleter>;

struct Literal {
    std::string text;
    std::uint32_t id;
    // A wide form whose trailing zero may be left to the match callback (see kOpenWideFrom).
    bool openEnd = false;
    // A wide form given by its characters, searched in the window's 16-bit text.
    bool wideChars = false;
    unsigned flags = HS_FLAG_CASELESS | HS_FLAG_SINGLEMATCH;
};

class ScanErrorCategory : public std::error_category {
  public:
    const char* name() const noexcept override { return "matcher"; }
    std::string message(int status) const override {
        switch (status) {
            case HS_NOMEM:
                return "the pattern matcher ran out of memory";
            case HS_SCRATCH_IN_USE:
                return "the pattern matcher's scratch space was in use";
            case HS_DB_PLATFORM_ERROR:
                return "the pattern matcher cannot run on this processor";
            default:
                return "the pattern matcher failed (error " + std::to_string(status) + ")";
        }
    }
};

constexpr unsigned kLiteralFlags = HS_FLAG_CASELESS | HS_FLAG_SINGLEMATCH;

// From this many signatures on, the wide forms go to the library without their trailing zero,
// reported at every end, and the callback counts an end only where a zero byte follows inside the
// window. On Windows binaries with signatures that occur in them (texts of real programs, as a
// real database's product names do) this is faster from 300 signatures on (by a fifth at 300
// and 1,000); with random signatures that occur nowhere it was slower at 1,000 and faster from
// 2,000 on (bench/README.md). Short signatures keep the whole form: without it their ends would
// be reported at almost every place.
constexpr std::size_t kOpenWideFrom = 300;
constexpr std::size_t kOpenWideMinLength = 4;

// Literals that can never match: made of bytes that occur neither in the compacted text (not
// held by any pattern) nor as its filler. With Hyperscan 5.4.0, adding 300 of them to a narrow
// database of 1,000 signatures found in real programs cost 0.73 to 0.76 of the CPU time of the
// whole search (Super-Detective and plain), a choice of the library's literal compiler that
// follows the number of literals; with random signatures they cost the same at 10 and 1,000
// (0.98 and 1.04), a little less at 10,000 (0.95), and at 100 more (1.08; 0.86 with real ones):
// hence only from 300 signatures on (bench/README.md). Their ids lie above every pattern's.
constexpr std::size_t kInertFrom = 300;
constexpr std::size_t kInertLiterals = 300;
constexpr std::size_t kInertLength = 8;

// Raised whenever the way patterns are handed to the library changes (ids, flags, which patterns
// are searched one at a time), so that entries cached by an earlier build are not used.
constexpr std::string_view kLayoutVersion = "matcher layout 4";

}  // namespace

std::string matcherLibrary() {
    std::string identity = "libhs ";
    identity += hs_version();
    hs_platform_info_t platform{};
    if (hs_populate_platform(&platform) == HS_SUCCESS) {
        identity += " tune " + std::to_string(platform.tune);
        identity += " features " + std::to_string(platform.cpu_features);
    }
    return identity;
}

namespace {

// Names a database by everything it is compiled from.
std::string cacheKey(std::string_view setName, const std::vector<Literal>& literals,
                     std::string_view library) {
    Sha256 sha;
    sha.add(kLayoutVersion);
    sha.addNumber(library.size());
    sha.add(library);
    sha.addNumber(setName.size());
    sha.add(setName);
    sha.addNumber(kLiteralFlags);
    sha.addNumber(literals.size());
    for (const Literal& literal : literals) {
        sha.addNumber(literal.id);
        sha.addNumber(literal.flags);
        sha.addNumber(literal.text.size());
        sha.add(literal.text);
    }
    return sha.finishHex();
}

struct SerializedDeleter {
    void operator()(char* bytes) const { std::free(bytes); }
};

std::string serialize(const hs_database_t* db) {
    char* bytes = nullptr;
    std::size_t length = 0;
    if (hs_serialize_database(db, &bytes, &length) != HS_SUCCESS) {
        return {};
    }
    const std::unique_ptr<char, SerializedDeleter> owned(bytes);
    return std::string(bytes, length);
}

// The loaded database goes into memory whose pages are all made present at once: touched one
// by one, the few megabytes of a large database cost thousands of page faults, which were most
// of a start with a cached database.
DatabasePtr deserialize(std::string_view bytes) {
    std::size_t size = 0;
    if (hs_serialized_database_size(bytes.data(), bytes.size(), &size) != HS_SUCCESS || size == 0) {
        return nullptr;
    }
    void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (memory == MAP_FAILED) {
        return nullptr;
    }
    DatabasePtr db(static_cast<hs_database_t*>(memory), DatabaseDeleter{size});
    if (hs_deserialize_database_at(bytes.data(), bytes.size(), db.get()) != HS_SUCCESS) {
        return nullptr;
    }
    return db;
}

// Compiles the literals caseless (Hyperscan folds exactly A to Z) and, but for open wide forms,
// single-match, since only whether a pattern occurs in a window matters. An empty set needs no
// database.
DatabasePtr compileLiterals(const std::vector<Literal>& literals) {
    if (literals.empty()) {
        return nullptr;
    }
    std::vector<const char*> expressions;
    std::vector<std::size_t> lengths;
    std::vector<unsigned> ids;
    std::vector<unsigned> flags;
    for (const Literal& literal : literals) {
        expressions.push_back(literal.text.data());
        lengths.push_back(literal.text.size());
        ids.push_back(literal.id);
        flags.push_back(literal.flags);
    }
    hs_database_t* db = nullptr;
    hs_compile_error_t* error = nullptr;
    if (hs_compile_lit_multi(expressions.data(), flags.data(), ids.data(), lengths.data(),
                             static_cast<unsigned>(literals.size()), HS_MODE_BLOCK, nullptr, &db,
                             &error) != HS_SUCCESS) {
        const std::string message = error && error->message ? error->message : "unknown error";
        hs_free_compile_error(error);
        throw MatcherError("cannot compile the signatures: " + message);
    }
    return DatabasePtr(db);
}

std::uint32_t wideId(std::size_t signature) {
    return static_cast<std::uint32_t>(2 * signature);
}
std::uint32_t plainId(std::size_t signature) {
    return wideId(signature) + 1;
}

// The length of the shortest literal, 0 for none.
std::size_t shortest(const std::vector<Literal>& literals) {
    std::size_t found = 0;
    for (const Literal& literal : literals) {
        if (found == 0 || literal.text.size() < found) {
            found = literal.text.size();
        }
    }
    return found;
}

// Ids of the inert literals, from this one up: above 2 * 2^30 signatures and their words.
constexpr std::uint32_t kInertFirstId = 0xF0000000u;

// Appends kInertLiterals literals of bytes outside `kept` and other than `filler`, the same for
// the same bytes (their text goes into the cache key); none when no such byte exists.
void addInertLiterals(std::vector<Literal>& literals, const ByteSet& kept, unsigned char filler,
                      std::uint32_t firstId) {
    std::vector<char> outside;
    for (unsigned byte = 0; byte < 256; ++byte) {
        if (!kept.contains(static_cast<unsigned char>(byte)) && byte != filler) {
            outside.push_back(static_cast<char>(byte));
        }
    }
    if (outside.empty()) {
        return;
    }
    std::uint32_t state = 20261215;
    for (std::size_t k = 0; k < kInertLiterals; ++k) {
        std::string text(kInertLength, ' ');
        for (char& c : text) {
            state = state * 1103515245u + 12345u;
            c = outside[(state >> 16) % outside.size()];
        }
        literals.push_back({std::move(text), firstId + static_cast<std::uint32_t>(k)});
    }
}

// The patterns of one mode: those the library takes, compiled into databases, and those
// searched one at a time in the whole window (all of them on a processor the library cannot
// use). With a compaction plan, the database of narrow literals is scanned over the window's
// narrow text and the one of wide forms' characters over its wide text (matcher_compaction.h);
// without one (the patterns hold every byte value, so that no filler exists), the one database
// is scanned over the window itself.
struct PatternSet {
    DatabasePtr database;
    DatabasePtr wideDatabase;
    std::optional<CompactionPlan> compaction;
    std::vector<Literal> searchedPlainly;
    // Per signature: 1 when its wide form went to the library without its trailing zero.
    std::vector<std::uint8_t> openWide;
    std::size_t count = 0;
    int fromCache = 0;

    void build(std::string_view name, std::vector<Literal> literals, bool compile,
               DatabaseCache* cache, const ByteSet& bytes, std::size_t signatures) {
        std::vector<Literal> narrow;
        std::vector<Literal> wide;
        narrow.reserve(literals.size());
        for (Literal& literal : literals) {
            const std::size_t length = literal.text.size() * (literal.wideChars ? 2 : 1);
            if (length > kReadWindowSize) {
                continue;  // can never be found in one window
            }
            ++count;
            // Vectorscan's literal compiler refuses a literal that begins with a zero byte (as
            // if it were empty); such signatures are rare, so they are searched one at a time
            // with either library.
            if (compile && literal.text.size() <= kMaxCompiledLiteralBytes &&
                literal.text.front() != '\0') {
                if (literal.openEnd) {
                    literal.text.pop_back();
                    literal.flags = HS_FLAG_CASELESS;
                    openWide.resize(std::max<std::size_t>(openWide.size(), literal.id / 2 + 1));
                    openWide[literal.id / 2] = 1;
                }
                (literal.wideChars ? wide : narrow).push_back(std::move(literal));
            } else {
                if (literal.wideChars) {
                    literal.text = WideForm(literal.text);
                    literal.wideChars = false;
                }
                searchedPlainly.push_back(std::move(literal));
            }
        }
        if (const std::optional<unsigned char> filler = bytes.firstOutside();
            filler && (!narrow.empty() || !wide.empty())) {
            compaction.emplace(bytes, *filler, shortest(narrow), shortest(wide));
        } else if (!wide.empty()) {
            throw std::logic_error("wide forms by their characters need a filler byte");
        }
        if (compaction && signatures >= kInertFrom) {
            addInertLiterals(narrow, bytes, static_cast<unsigned char>(compaction->filler()),
                             kInertFirstId);
        }
        database = load(name, narrow, cache);
        wideDatabase = load(std::string(name) + ", 16-bit text", wide, cache);
    }

    DatabasePtr load(std::string_view name, const std::vector<Literal>& compiled,
                     DatabaseCache* cache) {
        if (compiled.empty()) {
            return nullptr;
        }
        if (!cache) {
            return compileLiterals(compiled);
        }
        const std::string library = matcherLibrary();
        const std::string key = cacheKey(name, compiled, library);
        if (const std::optional<std::string> entry = cache->load(key)) {
            if (const auto payload = unpackDatabaseEntry(*entry, key, library)) {
                if (DatabasePtr loaded = deserialize(*payload)) {
                    ++fromCache;
                    return loaded;
                }
            }
        }
        DatabasePtr compiledDb = compileLiterals(compiled);
        if (const std::string payload = serialize(compiledDb.get()); !payload.empty()) {
            cache->store(key, packDatabaseEntry(key, library, payload));
        }
        return compiledDb;
    }
};

}  // namespace

std::error_code scanFailure(int libraryStatus) {
    static const ScanErrorCategory category;
    return {libraryStatus, category};
}

MatcherDatabases databasesFor(MatchMode mode) {
    return mode == MatchMode::Plain ? MatcherDatabases::PlainOnly : MatcherDatabases::FormsOnly;
}

struct Matcher::Compiled {
    bool accelerated = false;
    bool plainPrepared = false;
    bool fullPrepared = false;
    PatternSet plain;  // the signatures as written
    PatternSet full;   // wide forms, signatures and generic words
};

Matcher::Matcher(std::vector<std::string> signatures, MatcherEngine engine, DatabaseCache* cache,
                 MatcherDatabases databases)
    : signatures_(std::move(signatures)), compiled_(std::make_unique<Compiled>()) {
    if (signatures_.size() >= (1u << 30)) {
        throw MatcherError("too many signatures");
    }
    compiled_->plainPrepared = databases != MatcherDatabases::FormsOnly;
    compiled_->fullPrepared = databases != MatcherDatabases::PlainOnly;
    // Sized once: grown step by step, the lists of a large database are copied several times
    // into fresh memory, which a start from the cache pays in page faults.
    std::vector<Literal> plain;
    std::vector<Literal> full;
    plain.reserve(compiled_->plainPrepared ? signatures_.size() : 0);
    full.reserve(compiled_->fullPrepared ? 2 * signatures_.size() + texts::kGenericWords.size()
                                         : 0);
    // The byte values each set's patterns hold decide whether its windows can be compacted.
    ByteSet plainBytes;
    for (const std::string& signature : signatures_) {
        plainBytes.addCaseless(signature);
    }
    ByteSet fullBytes = plainBytes;
    for (std::string_view word : texts::kGenericWords) {
        fullBytes.addCaseless(word);
    }
    const bool wideByCharacters = fullBytes.firstOutside().has_value();
    for (std::size_t i = 0; i < signatures_.size(); ++i) {
        const std::string& signature = signatures_[i];
        if (signature.empty()) {
            emptySignatures_.push_back(static_cast<std::uint32_t>(i));
            continue;
        }
        if (compiled_->plainPrepared) {
            plain.push_back({signature, plainId(i)});
        }
        if (compiled_->fullPrepared && wideByCharacters) {
            Literal wide{signature, wideId(i)};
            wide.wideChars = true;
            full.push_back(std::move(wide));
            full.push_back({signature, plainId(i)});
        } else if (compiled_->fullPrepared) {
            const bool openEnd =
                signatures_.size() >= kOpenWideFrom && signature.size() >= kOpenWideMinLength;
            full.push_back({WideForm(signature), wideId(i), openEnd});
            full.push_back({signature, plainId(i)});
        }
    }
    const std::size_t genericBase = 2 * signatures_.size();
    for (std::size_t k = 0; compiled_->fullPrepared && k < texts::kGenericWords.size(); ++k) {
        full.push_back(
            {std::string(texts::kGenericWords[k]), static_cast<std::uint32_t>(genericBase + k)});
    }
    const bool canCompile = hs_valid_platform() == HS_SUCCESS;
    if (engine == MatcherEngine::Compiled && !canCompile) {
        throw MatcherError("this processor cannot run the compiled matcher");
    }
    compiled_->accelerated = engine != MatcherEngine::Fallback && canCompile;
    compiled_->plain.build("plain", std::move(plain), compiled_->accelerated, cache, plainBytes,
                           signatures_.size());
    compiled_->full.build("all forms and words", std::move(full), compiled_->accelerated, cache,
                          fullBytes, signatures_.size());
}

Matcher::~Matcher() = default;

int Matcher::databasesFromCache() const {
    return compiled_->plain.fromCache + compiled_->full.fromCache;
}

bool Matcher::prepared(MatchMode mode) const {
    return mode == MatchMode::Plain ? compiled_->plainPrepared : compiled_->fullPrepared;
}

std::string_view Matcher::text(PatternHit hit) const {
    if (hit.kind == HitKind::Generic) {
        return texts::kGenericWords.at(hit.index);
    }
    return signatures_.at(hit.index);
}

struct WindowScanner::Scratch {
    hs_scratch_t* space = nullptr;
    ~Scratch() { hs_free_scratch(space); }
};

WindowScanner::WindowScanner(const Matcher& matcher)
    : matcher_(matcher),
      scratch_(std::make_unique<Scratch>()),
      compactor_(std::make_unique<TextCompactor>()) {
    const Matcher::Compiled& compiled = *matcher.compiled_;
    for (hs_database_t* db : {compiled.plain.database.get(), compiled.full.database.get(),
                              compiled.full.wideDatabase.get()}) {
        if (db && hs_alloc_scratch(db, &scratch_->space) != HS_SUCCESS) {
            throw MatcherError("cannot allocate matcher scratch space");
        }
    }
    seen_.assign(compiled.full.openWide.size(), 0);
    // Every pattern is reported at most once per scan, so the match callback never allocates.
    ids_.reserve(std::max(compiled.plain.count, compiled.full.count) +
                 2 * matcher.emptySignatures_.size());
    result_.hits.reserve(ids_.capacity());
}

WindowScanner::~WindowScanner() = default;

int WindowScanner::onMatch(unsigned id, unsigned long long, unsigned long long to, unsigned,
                           void* self) {
    WindowScanner& scanner = *static_cast<WindowScanner*>(self);
    if (id >= kInertFirstId) {
        return 0;  // cannot occur in the text it is scanned over; kept out all the same
    }
    // An open wide form counts where a zero byte follows its end inside the window, once.
    if (id % 2 == 0 && id / 2 < scanner.seen_.size() && scanner.open_ && (*scanner.open_)[id / 2]) {
        if (to >= scanner.window_.size() || scanner.window_[to] != '\0' || scanner.seen_[id / 2]) {
            return 0;
        }
        scanner.seen_[id / 2] = 1;
    }
    scanner.ids_.push_back(id);
    return 0;
}

void WindowScanner::scanText(const hs_database* database, std::span<const char> text) {
    // No non-empty literal fits in an empty text.
    if (!database || text.empty()) {
        return;
    }
    const hs_error_t status = hs_scan(database, text.data(), static_cast<unsigned>(text.size()), 0,
                                      scratch_->space, &WindowScanner::onMatch, this);
    if (status != HS_SUCCESS && !result_.error) {
        result_.error = scanFailure(status);
    }
}

const ScanResult& WindowScanner::scan(std::span<const char> window, MatchMode mode) {
    if (!matcher_.prepared(mode)) {
        throw std::logic_error("the matcher was built without the database of this mode");
    }
    ids_.clear();
    result_.error.clear();
    const Matcher::Compiled& compiled = *matcher_.compiled_;
    const PatternSet& patterns = mode == MatchMode::Plain ? compiled.plain : compiled.full;
    window_ = window;
    open_ = patterns.openWide.empty() ? nullptr : &patterns.openWide;
    if (patterns.compaction) {
        const bool wide = patterns.wideDatabase && mode != MatchMode::Plain;
        compactor_->compact(window, *patterns.compaction, patterns.database != nullptr, wide);
        scanText(patterns.database.get(), compactor_->narrowText());
        if (wide) {
            scanText(patterns.wideDatabase.get(), compactor_->wideText());
        }
    } else {
        scanText(patterns.database.get(), window);
    }
    for (const Literal& literal : patterns.searchedPlainly) {
        if (WindowContains(window, literal.text)) {
            ids_.push_back(literal.id);
        }
    }
    const std::uint32_t genericBase = static_cast<std::uint32_t>(2 * matcher_.signatures_.size());
    if (mode == MatchMode::AllForms) {
        std::erase_if(ids_, [genericBase](std::uint32_t id) { return id >= genericBase; });
    }
    for (std::uint32_t signature : matcher_.emptySignatures_) {
        if (mode != MatchMode::Plain) {
            ids_.push_back(wideId(signature));
        }
        ids_.push_back(plainId(signature));
    }
    if (open_) {
        for (std::uint32_t id : ids_) {
            if (id % 2 == 0 && id / 2 < seen_.size()) {
                seen_[id / 2] = 0;
            }
        }
    }
    std::sort(ids_.begin(), ids_.end());

    result_.hits.clear();
    for (std::uint32_t id : ids_) {
        if (id >= genericBase) {
            result_.hits.push_back({HitKind::Generic, id - genericBase});
        } else {
            result_.hits.push_back({id % 2 == 0 ? HitKind::Wide : HitKind::Plain, id / 2});
        }
    }
    return result_;
}

std::vector<std::size_t> signaturesLongerThanAWindow(const std::vector<std::string>& signatures) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < signatures.size(); ++i) {
        if (signatures[i].size() > kReadWindowSize) {
            found.push_back(i);
        }
    }
    return found;
}

}  // namespace vorlin
