#include "engine/matcher.h"

#include <gtest/gtest.h>

#include <hs/hs.h>

#include <hwy/targets.h>

#include <random>

#include "engine/limits.h"
#include "engine/window_search.h"
#include "tests/support/memory_database_cache.h"
#include "tests/support/naive_matcher.h"

namespace vorlin {
namespace {

std::span<const char> bytes(const std::string& text) {
    return {text.data(), text.size()};
}

// Random texts over a small alphabet, so that patterns and windows meet often.
class RandomTexts {
  public:
    RandomTexts(std::uint32_t seed, std::string alphabet)
        : random_(seed), alphabet_(std::move(alphabet)) {}
    std::size_t pick(std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_);
    }
    std::string text(std::size_t minLength, std::size_t maxLength) {
        std::string text(minLength + pick(maxLength - minLength + 1), ' ');
        for (char& c : text) {
            c = alphabet_[pick(alphabet_.size())];
        }
        return text;
    }

  private:
    std::mt19937 random_;
    std::string alphabet_;
};

TEST(WindowContains, FoldsOnlyLettersAToZ) {
    struct Case {
        std::string window;
        std::string pattern;
        bool found;
    };
    const Case cases[] = {
        {"xxKEYSPYxx", "KeySpy", true},
        {"xxkeyspyxx", "KeySpy", true},
        {"xxKeySp", "KeySpy", false},
        {"\xC9t\xE9", "\xE9T\xE9", false},  // accented letters keep their case
        {"\xE9t\xE9", "\xE9T\xE9", true},
        {"a[b", "A{B", false},  // '[' and '{' differ by the case bit but are not letters
        {"", "", true},
        {"abc", "", true},
        {std::string("a\0b", 3), std::string("A\0B", 3), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WindowContains(bytes(c.window), c.pattern), c.found) << c.pattern;
    }
}

TEST(WideForm, PutsAZeroByteAfterEachCharacter) {
    EXPECT_EQ(WideForm("Ab"), std::string("A\0b\0", 4));
    EXPECT_EQ(WideForm(""), "");
    EXPECT_EQ(WideForm("\xFF"), std::string("\xFF\0", 2));
}

TEST(Matcher, ReportsHitsInSignatureOrderWithWideFirstAndGenericLast) {
    const Matcher matcher({"Beta", "Alpha", ""});
    WindowScanner scanner(matcher);
    const std::string window = std::string("watchdog alpha ") + WideForm("ALPHA") + " BETA";
    EXPECT_EQ(scanner.scan(bytes(window), MatchMode::SuperDetective).hits,
              (std::vector<PatternHit>{{HitKind::Plain, 0},
                                       {HitKind::Wide, 1},
                                       {HitKind::Plain, 1},
                                       {HitKind::Wide, 2},
                                       {HitKind::Plain, 2},
                                       {HitKind::Generic, 1},
                                       {HitKind::Generic, 3}}));
    EXPECT_EQ(
        scanner.scan(bytes(window), MatchMode::Plain).hits,
        (std::vector<PatternHit>{{HitKind::Plain, 0}, {HitKind::Plain, 1}, {HitKind::Plain, 2}}));
    EXPECT_EQ(scanner.scan(bytes(window), MatchMode::AllForms).hits,
              (std::vector<PatternHit>{{HitKind::Plain, 0},
                                       {HitKind::Wide, 1},
                                       {HitKind::Plain, 1},
                                       {HitKind::Wide, 2},
                                       {HitKind::Plain, 2}}));
    EXPECT_EQ(matcher.text({HitKind::Generic, 3}), "Watchdog");
    EXPECT_EQ(matcher.text({HitKind::Wide, 1}), "Alpha");
}

TEST(Matcher, EmptyWindowFindsOnlyEmptySignatures) {
    const Matcher matcher({"A", ""});
    WindowScanner scanner(matcher);
    EXPECT_EQ(scanner.scan({}, MatchMode::Plain).hits,
              (std::vector<PatternHit>{{HitKind::Plain, 1}}));
}

TEST(Matcher, DuplicateSignaturesAreEachReported) {
    const Matcher matcher({"Spy", "spy"});
    WindowScanner scanner(matcher);
    EXPECT_EQ(scanner.scan(bytes(std::string("SPY")), MatchMode::Plain).hits,
              (std::vector<PatternHit>{{HitKind::Plain, 0}, {HitKind::Plain, 1}}));
}

// Random windows and signatures drawn from a tiny alphabet (so that hits are common), holding
// NUL, bytes above 127 and letters of both cases; each matcher engine must find exactly what the
// one-pattern-at-a-time reference finds, in the same order. Some windows end right after a
// pattern's last character, in its plain or its wide form.
class MatcherEngines : public ::testing::TestWithParam<MatcherEngine> {};

TEST_P(MatcherEngines, AgreeWithTheNaiveReferenceOnRandomWindows) {
    std::mt19937 random(20261213);
    const std::string alphabet("aAbB\0\xE9\xC9 zZ[{", 12);
    auto pick = [&](std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };
    auto randomText = [&](std::size_t maxLength) {
        std::string text(pick(maxLength + 1), ' ');
        for (char& c : text) {
            c = alphabet[pick(alphabet.size())];
        }
        return text;
    };
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> signatures;
        const int count = std::uniform_int_distribution<int>(1, 12)(random);
        for (int i = 0; i < count; ++i) {
            signatures.push_back(randomText(4));
        }
        if (round % 7 == 0) {
            signatures.push_back("Watch");  // a signature that is also a generic word
        }
        const Matcher matcher(signatures, GetParam());
        WindowScanner scanner(matcher);
        for (int w = 0; w < 30; ++w) {
            std::string window = randomText(w % 4 == 0 ? 3 : 64);
            if (w % 5 == 0) {
                window += "wATCHdOG";
            }
            if (w % 3 == 1) {
                const std::string& signature = signatures[pick(signatures.size())];
                window += w % 2 == 0 ? signature : WideForm(signature);
            }
            for (MatchMode mode :
                 {MatchMode::Plain, MatchMode::SuperDetective, MatchMode::AllForms}) {
                const ScanResult& scanned = scanner.scan(bytes(window), mode);
                ASSERT_FALSE(scanned.error);
                ASSERT_EQ(scanned.hits, testing::naiveScan(signatures, bytes(window), mode))
                    << "round " << round << " window " << w;
            }
        }
    }
}

// Large databases hand the wide forms to the library without their trailing zero and check the
// zero byte themselves. Windows that end right after a wide form's last character (its zero
// missing), or where another byte follows, must give no wide hit; one where the zero follows
// only a later occurrence must.
TEST(Matcher, LargeDatabasesAgreeWithTheNaiveReference) {
    RandomTexts texts(20261214, std::string("abcdefghijKLMNOP\0\xE9", 18));
    auto pick = [&](std::size_t count) { return texts.pick(count); };
    auto randomText = [&](std::size_t minLength, std::size_t maxLength) {
        return texts.text(minLength, maxLength);
    };
    std::vector<std::string> signatures;
    for (int i = 0; i < 6000; ++i) {
        signatures.push_back(randomText(i % 50 == 0 ? 0 : 2, 7));
    }
    const Matcher matcher(signatures, MatcherEngine::Compiled);
    WindowScanner scanner(matcher);
    for (int w = 0; w < 300; ++w) {
        const std::string& signature = signatures[pick(signatures.size())];
        const std::string wide = WideForm(signature);
        std::string window = randomText(0, 40);
        switch (w % 5) {
            case 0:  // the zero missing at the window's end
                window += wide.substr(0, wide.empty() ? 0 : wide.size() - 1);
                break;
            case 1:  // another byte where the zero belongs, then the whole form later
                window += wide.substr(0, wide.empty() ? 0 : wide.size() - 1) + "x" +
                          randomText(0, 8) + wide;
                break;
            case 2:
                window += wide;
                break;
            case 3:
                window += wide + randomText(0, 8);
                break;
            default:
                window += signature;
                break;
        }
        for (MatchMode mode : {MatchMode::Plain, MatchMode::SuperDetective, MatchMode::AllForms}) {
            const ScanResult& scanned = scanner.scan(bytes(window), mode);
            ASSERT_FALSE(scanned.error);
            ASSERT_EQ(scanned.hits, testing::naiveScan(signatures, bytes(window), mode))
                << "window " << w;
        }
    }
}

// Runs `check` once for each instruction set of this processor that Highway can dispatch to (the
// compaction picks the best at run time); returns how many.
template <class Check>
int onEveryInstructionSet(Check check) {
    const std::int64_t supported = hwy::SupportedTargets();
    int tried = 0;
    for (std::int64_t target = 1; target > 0 && target <= supported; target <<= 1) {
        if ((supported & target) != 0) {
            hwy::SetSupportedTargetsForTest(target);
            SCOPED_TRACE(hwy::TargetName(target));
            check();
            ++tried;
        }
    }
    return tried;
}

class CompactedTextsOnEveryInstructionSet : public ::testing::Test {
  protected:
    ~CompactedTextsOnEveryInstructionSet() override { hwy::SetSupportedTargetsForTest(0); }
};

// The matcher searches only the runs of a window's bytes that its patterns can hold (and, for
// the wide forms, the characters of runs of character-zero pairs), each run followed by a byte
// no pattern holds. These are the places where cutting the window could lose or invent a hit.
TEST_F(CompactedTextsOnEveryInstructionSet, FindExactlyWhatTheWindowHolds) {
    const std::string pad(100, '\x90');  // a byte none of the signatures below holds
    const std::string allBytes = [] {
        std::string text;
        for (int byte = 0; byte < 256; ++byte) {
            text += static_cast<char>(byte);
        }
        return text;
    }();
    const std::string nulSignature("a\0b", 3);
    struct Case {
        const char* name;
        std::vector<std::string> signatures;
        std::string window;
        std::vector<PatternHit> superHits;  // what Super-Detective finds
    };
    using H = PatternHit;
    const H plain0{HitKind::Plain, 0};
    const H plain1{HitKind::Plain, 1};
    const H wide0{HitKind::Wide, 0};
    const H wide1{HitKind::Wide, 1};
    const Case cases[] = {
        {"first and last byte", {"KeySpy", "LogIt"}, "keyspy" + pad + "LOGIT", {plain0, plain1}},
        {"last bytes of a whole read window",
         {"KeySpy"},
         std::string(kReadWindowSize - 6, '\x90') + "KEYSPY",
         {plain0}},
        {"wide form at an even offset", {"Spy"}, WideForm("SPY") + pad, {wide0}},
        {"wide form at an odd offset", {"Spy"}, "\x90" + WideForm("sPy"), {wide0}},
        {"wide form whose last zero lies past the window's end",
         {"Spy"},
         "\x90" + WideForm("Spy").substr(0, 5),
         {}},
        {"wide form at the end of a whole read window, both parities",
         {"Spy", "Log"},
         std::string(kReadWindowSize - 13, '\x90') + WideForm("LOG") + "\x90" + WideForm("spy"),
         {wide0, wide1}},
        {"wide forms across bitmap words at both parities",
         {"Spy1234567", "Log1234567"},
         std::string(59, '\x90') + WideForm("spy1234567") + "\x90" + WideForm("LOG1234567") +
             "\x90",
         {wide0, wide1}},
        {"wide form one character short, then one zero short",
         {"Spy12"},
         WideForm("spy1") + "\x90" + WideForm("Spy12").substr(0, 9) + "\x90",
         {}},
        {"wide form inside a longer run of pairs",
         {"Spy"},
         "\x90" + WideForm("sSpyy") + pad,
         {wide0}},
        {"one-byte signatures",
         {"q", "\xE9"},
         pad + "q" + pad + WideForm("\xE9"),
         {plain0, wide1, plain1}},
        {"bytes above 127, a blank and a NUL",
         {"\xC9t\xE9 x", nulSignature},
         pad + "\xC9T\xE9 X" + pad + WideForm(nulSignature),
         {plain0, wide1}},
        {"a run exactly as long as the shortest pattern", {"abc"}, pad + "aBc" + pad, {plain0}},
        {"a run one byte shorter than the shortest pattern", {"abc"}, pad + "ab" + pad + "c", {}},
        {"wide run exactly as long as the shortest signature",
         {"abc", "Watchdog"},
         pad + WideForm("ABC") + pad,
         {wide0}},
        {"shortest pattern longer than the opening",
         {std::string(40, 'k')},
         pad + std::string(39, 'K') + pad + "\x90" + WideForm(std::string(40, 'K')) +
             std::string(40, 'k'),
         {wide0, plain0}},
        {"generic words inside longer text", {"zz"}, pad + "xxWATCHDOGxx" + pad, {}},
        {"signatures that leave no filler byte",
         {allBytes, "Spy"},
         WideForm("spy") + allBytes,
         {plain0, wide1}},
        {"no filler byte, wide form cut by the window's end",
         {allBytes, "Spy"},
         "x" + WideForm("spy").substr(0, 5),
         {}},
    };
    const int tried = onEveryInstructionSet([&] {
        for (const Case& c : cases) {
            const std::span<const char> window = bytes(c.window);
            std::vector<PatternHit> expected = c.superHits;
            // The generic words of the case's window, after the signatures.
            for (const PatternHit& hit :
                 testing::naiveScan({}, window, MatchMode::SuperDetective)) {
                expected.push_back(hit);
            }
            ASSERT_EQ(testing::naiveScan(c.signatures, window, MatchMode::SuperDetective), expected)
                << c.name << ": the case itself";
            const Matcher matcher(c.signatures, MatcherEngine::Compiled);
            WindowScanner scanner(matcher);
            for (MatchMode mode :
                 {MatchMode::Plain, MatchMode::SuperDetective, MatchMode::AllForms}) {
                const ScanResult& scanned = scanner.scan(window, mode);
                EXPECT_FALSE(scanned.error) << c.name;
                EXPECT_EQ(scanned.hits, testing::naiveScan(c.signatures, window, mode)) << c.name;
            }
        }
    });
    EXPECT_GT(tried, 0);
}

// Random signature sets over a wider alphabet and windows of up to a whole read window, cut at
// random places: every run length and both parities meet the bitmap's word edges. Run once for
// each instruction set this processor has, since the compaction takes the best at run time.
void checkLongWindows(std::uint32_t seed) {
    RandomTexts texts(seed, std::string("aAbBcC\0\x01\xE9\xC9 zZ[{\x90", 16));
    auto pick = [&](std::size_t count) { return texts.pick(count); };
    auto randomText = [&](std::size_t minLength, std::size_t maxLength) {
        return texts.text(minLength, maxLength);
    };
    for (int round = 0; round < 20; ++round) {
        std::vector<std::string> signatures;
        const int count = 1 + static_cast<int>(pick(8));
        for (int i = 0; i < count; ++i) {
            signatures.push_back(randomText(1, round % 4 == 0 ? 40 : 6));
        }
        const Matcher matcher(signatures, MatcherEngine::Compiled);
        WindowScanner scanner(matcher);
        std::string window;
        while (window.size() < kReadWindowSize) {
            const std::string& signature = signatures[pick(signatures.size())];
            switch (pick(4)) {
                case 0:
                    window += signature;
                    break;
                case 1:
                    window += WideForm(signature);
                    break;
                default:
                    window += randomText(0, 70);
                    break;
            }
        }
        for (int cut = 0; cut < 20; ++cut) {
            const std::size_t start = cut == 0 ? 0 : pick(window.size());
            const std::size_t length =
                cut == 0 ? kReadWindowSize
                         : 1 + pick(std::min(kReadWindowSize, window.size() - start));
            const std::span<const char> part = bytes(window).subspan(start, length);
            for (MatchMode mode : {MatchMode::Plain, MatchMode::SuperDetective}) {
                ASSERT_EQ(scanner.scan(part, mode).hits, testing::naiveScan(signatures, part, mode))
                    << "round " << round << " cut " << cut << " size " << part.size();
            }
        }
    }
}

TEST_F(CompactedTextsOnEveryInstructionSet, AgreeWithTheNaiveReferenceOnLongWindows) {
    EXPECT_GT(onEveryInstructionSet([] { checkLongWindows(20261215); }), 0);
}

// Patterns past the library's limit are searched one at a time; patterns longer than a read
// window cannot occur in one. Neither keeps a database from loading.
TEST_P(MatcherEngines, LongPatternsAreSearchedWithoutTheLibrary) {
    const std::string overLimitWide(kMaxCompiledLiteralBytes / 2 + 1, 'w');  // wide form too long
    const std::string overLimit(kMaxCompiledLiteralBytes + 1, 'p');
    const std::string longest(kReadWindowSize, 'q');
    const std::string tooLong(kReadWindowSize + 1, 'r');
    const std::vector<std::string> signatures{"Short", overLimitWide, overLimit, longest, tooLong};
    const Matcher matcher(signatures, GetParam());
    WindowScanner scanner(matcher);
    const std::vector<std::string> windows{
        "short " + WideForm(overLimitWide),
        overLimit.substr(1) + "P",  // ends right after the last character
        overLimit.substr(1),
        longest,
        tooLong.substr(0, kReadWindowSize),
        WideForm(overLimitWide).substr(1),
    };
    for (const std::string& window : windows) {
        for (MatchMode mode : {MatchMode::Plain, MatchMode::SuperDetective, MatchMode::AllForms}) {
            const ScanResult& scanned = scanner.scan(bytes(window), mode);
            EXPECT_FALSE(scanned.error);
            EXPECT_EQ(scanned.hits, testing::naiveScan(signatures, bytes(window), mode))
                << window.size() << " bytes";
        }
    }
    EXPECT_EQ(scanner.scan(bytes(windows[0]), MatchMode::AllForms).hits,
              (std::vector<PatternHit>{{HitKind::Plain, 0}, {HitKind::Wide, 1}}));
}

// Vectorscan refuses literals that begin with a zero byte; the database still loads with either
// library and finds them.
TEST_P(MatcherEngines, SignaturesBeginningWithAZeroByteAreFound) {
    const std::vector<std::string> signatures{std::string("\0Spy", 4), std::string("\0", 1), "Spy"};
    const Matcher matcher(signatures, GetParam());
    WindowScanner scanner(matcher);
    const std::string window("x\0spy", 5);
    EXPECT_EQ(
        scanner.scan(bytes(window), MatchMode::Plain).hits,
        (std::vector<PatternHit>{{HitKind::Plain, 0}, {HitKind::Plain, 1}, {HitKind::Plain, 2}}));
    EXPECT_EQ(scanner.scan(bytes(window), MatchMode::SuperDetective).hits,
              testing::naiveScan(signatures, bytes(window), MatchMode::SuperDetective));
}

INSTANTIATE_TEST_SUITE_P(Engines, MatcherEngines,
                         ::testing::Values(MatcherEngine::Compiled, MatcherEngine::Fallback),
                         [](const ::testing::TestParamInfo<MatcherEngine>& info) {
                             return info.param == MatcherEngine::Compiled ? "Compiled" : "Fallback";
                         });

// A matcher prepared with one database finds in its modes exactly what a matcher with both
// finds, and refuses the mode whose database it left out rather than missing its hits.
TEST(Matcher, OneDatabaseServesItsOwnModesOnly) {
    const std::vector<std::string> signatures{"Beta", "Alpha", ""};
    const std::string window = std::string("watchdog alpha ") + WideForm("ALPHA") + " BETA";
    const Matcher both(signatures);
    WindowScanner all(both);
    struct Case {
        MatcherDatabases databases;
        std::vector<MatchMode> served;
        std::vector<MatchMode> refused;
    };
    const Case cases[] = {
        {MatcherDatabases::PlainOnly,
         {MatchMode::Plain},
         {MatchMode::SuperDetective, MatchMode::AllForms}},
        {MatcherDatabases::FormsOnly,
         {MatchMode::SuperDetective, MatchMode::AllForms},
         {MatchMode::Plain}},
    };
    for (const Case& c : cases) {
        for (MatcherEngine engine : {MatcherEngine::Compiled, MatcherEngine::Fallback}) {
            const Matcher one(signatures, engine, nullptr, c.databases);
            WindowScanner scanner(one);
            for (MatchMode mode : c.served) {
                EXPECT_TRUE(one.prepared(mode));
                EXPECT_EQ(databasesFor(mode), c.databases);
                EXPECT_EQ(scanner.scan(bytes(window), mode).hits,
                          all.scan(bytes(window), mode).hits);
            }
            for (MatchMode mode : c.refused) {
                EXPECT_FALSE(one.prepared(mode));
                EXPECT_THROW(scanner.scan(bytes(window), mode), std::logic_error);
            }
        }
    }
}

// Compiled, the matcher builds its three databases (and keeps them in the cache); the fallback
// builds none and never asks the cache.
TEST(Matcher, FallbackIsNotAccelerated) {
    testing::MemoryDatabaseCache compiledCache;
    testing::MemoryDatabaseCache fallbackCache;
    const Matcher compiled({"a"}, MatcherEngine::Compiled, &compiledCache);
    const Matcher fallback({"a"}, MatcherEngine::Fallback, &fallbackCache);
    EXPECT_EQ(compiledCache.entries.size(), 3u);
    EXPECT_EQ(fallbackCache.loads + fallbackCache.stores, 0);
}

// The limit the matcher routes by is the installed library's: the longest literal it compiles.
TEST(Matcher, CompiledLiteralLimitIsTheLibrarys) {
    auto compiles = [](std::size_t length) {
        const std::string literal(length, 'a');
        const char* expression = literal.data();
        const unsigned flags = HS_FLAG_CASELESS | HS_FLAG_SINGLEMATCH;
        const unsigned id = 0;
        hs_database_t* db = nullptr;
        hs_compile_error_t* error = nullptr;
        const bool compiled =
            hs_compile_lit_multi(&expression, &flags, &id, &length, 1, HS_MODE_BLOCK, nullptr, &db,
                                 &error) == HS_SUCCESS;
        hs_free_database(db);
        hs_free_compile_error(error);
        return compiled;
    };
    EXPECT_TRUE(compiles(kMaxCompiledLiteralBytes));
    EXPECT_FALSE(compiles(kMaxCompiledLiteralBytes + 1));
}

TEST(Matcher, ScanFailuresHaveAMessage) {
    EXPECT_EQ(scanFailure(HS_NOMEM).message(), "the pattern matcher ran out of memory");
    EXPECT_EQ(scanFailure(HS_INVALID).message(), "the pattern matcher failed (error -1)");
    EXPECT_TRUE(scanFailure(HS_INVALID));
}

}  // namespace
}  // namespace vorlin
