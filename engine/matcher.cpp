#include "engine/matcher.h"

#include <hs/hs.h>

#include <algorithm>

#include "engine/texts.h"
#include "engine/window_search.h"

namespace vorlin {
namespace {

struct DatabaseDeleter {
    void operator()(hs_database_t* db) const { hs_free_database(db); }
};
using DatabasePtr = std::unique_ptr<hs_database_t, DatabaseDeleter>;

struct LiteralSet {
    std::vector<std::string> texts;
    std::vector<unsigned> ids;

    void add(std::string text, unsigned id) {
        texts.push_back(std::move(text));
        ids.push_back(id);
    }
};

// Compiles the literals caseless (Hyperscan folds exactly A to Z) and single-match, since only
// whether a pattern occurs in a window matters. An empty set needs no database.
DatabasePtr compileLiterals(const LiteralSet& set) {
    if (set.texts.empty()) {
        return nullptr;
    }
    std::vector<const char*> expressions;
    std::vector<std::size_t> lengths;
    for (const std::string& text : set.texts) {
        expressions.push_back(text.data());
        lengths.push_back(text.size());
    }
    const std::vector<unsigned> flags(set.texts.size(), HS_FLAG_CASELESS | HS_FLAG_SINGLEMATCH);
    hs_database_t* db = nullptr;
    hs_compile_error_t* error = nullptr;
    if (hs_compile_lit_multi(expressions.data(), flags.data(), set.ids.data(), lengths.data(),
                             static_cast<unsigned>(set.texts.size()), HS_MODE_BLOCK, nullptr, &db,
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

}  // namespace

struct Matcher::Compiled {
    bool accelerated = false;
    DatabasePtr plain;  // the signatures as written
    DatabasePtr full;   // wide forms, signatures and generic words
};

Matcher::Matcher(std::vector<std::string> signatures)
    : signatures_(std::move(signatures)), compiled_(std::make_unique<Compiled>()) {
    if (signatures_.size() >= (1u << 30)) {
        throw MatcherError("too many signatures");
    }
    LiteralSet plain;
    LiteralSet full;
    for (std::size_t i = 0; i < signatures_.size(); ++i) {
        const std::string& signature = signatures_[i];
        if (signature.empty()) {
            emptySignatures_.push_back(static_cast<std::uint32_t>(i));
            continue;
        }
        plain.add(signature, plainId(i));
        full.add(WideForm(signature), wideId(i));
        full.add(signature, plainId(i));
    }
    const std::size_t genericBase = 2 * signatures_.size();
    for (std::size_t k = 0; k < texts::kGenericWords.size(); ++k) {
        full.add(std::string(texts::kGenericWords[k]), static_cast<unsigned>(genericBase + k));
    }
    compiled_->accelerated = hs_valid_platform() == HS_SUCCESS;
    if (compiled_->accelerated) {
        compiled_->plain = compileLiterals(plain);
        compiled_->full = compileLiterals(full);
    }
}

Matcher::~Matcher() = default;

bool Matcher::accelerated() const {
    return compiled_->accelerated;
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
    : matcher_(matcher), scratch_(std::make_unique<Scratch>()) {
    for (hs_database_t* db : {matcher.compiled_->plain.get(), matcher.compiled_->full.get()}) {
        if (db && hs_alloc_scratch(db, &scratch_->space) != HS_SUCCESS) {
            throw MatcherError("cannot allocate matcher scratch space");
        }
    }
}

WindowScanner::~WindowScanner() = default;

int WindowScanner::onMatch(unsigned id, unsigned long long, unsigned long long, unsigned,
                           void* self) {
    static_cast<WindowScanner*>(self)->ids_.push_back(id);
    return 0;
}

const std::vector<PatternHit>& WindowScanner::scan(std::span<const char> window, MatchMode mode) {
    ids_.clear();
    const std::uint32_t genericBase = static_cast<std::uint32_t>(2 * matcher_.signatures_.size());
    if (!matcher_.compiled_->accelerated) {
        scanWithFallback(window, mode);
    } else {
        hs_database_t* db = mode == MatchMode::Plain ? matcher_.compiled_->plain.get()
                                                     : matcher_.compiled_->full.get();
        // No non-empty literal fits in an empty window.
        if (db && !window.empty()) {
            hs_scan(db, window.data(), static_cast<unsigned>(window.size()), 0, scratch_->space,
                    &WindowScanner::onMatch, this);
        }
        if (mode == MatchMode::AllForms) {
            std::erase_if(ids_, [genericBase](std::uint32_t id) { return id >= genericBase; });
        }
    }
    for (std::uint32_t signature : matcher_.emptySignatures_) {
        if (mode != MatchMode::Plain) {
            ids_.push_back(wideId(signature));
        }
        ids_.push_back(plainId(signature));
    }
    std::sort(ids_.begin(), ids_.end());

    hits_.clear();
    for (std::uint32_t id : ids_) {
        if (id >= genericBase) {
            hits_.push_back({HitKind::Generic, id - genericBase});
        } else {
            hits_.push_back({id % 2 == 0 ? HitKind::Wide : HitKind::Plain, id / 2});
        }
    }
    return hits_;
}

// For processors the compiled matcher cannot run on: the same answers, one pattern at a time.
void WindowScanner::scanWithFallback(std::span<const char> window, MatchMode mode) {
    const std::vector<std::string>& signatures = matcher_.signatures_;
    for (std::size_t i = 0; i < signatures.size(); ++i) {
        if (signatures[i].empty()) {
            continue;  // added by the caller
        }
        if (mode != MatchMode::Plain && WindowContains(window, WideForm(signatures[i]))) {
            ids_.push_back(wideId(i));
        }
        if (WindowContains(window, signatures[i])) {
            ids_.push_back(plainId(i));
        }
    }
    if (mode == MatchMode::SuperDetective) {
        for (std::size_t k = 0; k < texts::kGenericWords.size(); ++k) {
            if (WindowContains(window, texts::kGenericWords[k])) {
                ids_.push_back(static_cast<std::uint32_t>(2 * signatures.size() + k));
            }
        }
    }
}

}  // namespace vorlin
