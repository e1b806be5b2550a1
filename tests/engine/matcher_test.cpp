#include "engine/matcher.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/window_search.h"
#include "tests/support/naive_matcher.h"

namespace vorlin {
namespace {

std::span<const char> bytes(const std::string& text) {
    return {text.data(), text.size()};
}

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
    EXPECT_EQ(scanner.scan(bytes(window), MatchMode::SuperDetective),
              (std::vector<PatternHit>{{HitKind::Plain, 0},
                                       {HitKind::Wide, 1},
                                       {HitKind::Plain, 1},
                                       {HitKind::Wide, 2},
                                       {HitKind::Plain, 2},
                                       {HitKind::Generic, 1},
                                       {HitKind::Generic, 3}}));
    EXPECT_EQ(
        scanner.scan(bytes(window), MatchMode::Plain),
        (std::vector<PatternHit>{{HitKind::Plain, 0}, {HitKind::Plain, 1}, {HitKind::Plain, 2}}));
    EXPECT_EQ(scanner.scan(bytes(window), MatchMode::AllForms),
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
    EXPECT_EQ(scanner.scan({}, MatchMode::Plain), (std::vector<PatternHit>{{HitKind::Plain, 1}}));
}

TEST(Matcher, DuplicateSignaturesAreEachReported) {
    const Matcher matcher({"Spy", "spy"});
    WindowScanner scanner(matcher);
    EXPECT_EQ(scanner.scan(bytes(std::string("SPY")), MatchMode::Plain),
              (std::vector<PatternHit>{{HitKind::Plain, 0}, {HitKind::Plain, 1}}));
}

// Random windows and signatures drawn from a tiny alphabet (so that hits are common), holding
// NUL, bytes above 127 and letters of both cases; the compiled matcher must find exactly what
// the one-pattern-at-a-time reference finds, in the same order.
TEST(Matcher, AgreesWithTheNaiveReferenceOnRandomWindows) {
    std::mt19937 random(20261213);
    const std::string alphabet("aAbB\0\xE9\xC9 zZ[{", 12);
    auto randomText = [&](std::size_t maxLength) {
        std::string text(std::uniform_int_distribution<std::size_t>(0, maxLength)(random), ' ');
        for (char& c : text) {
            c = alphabet[std::uniform_int_distribution<std::size_t>(0,
                                                                    alphabet.size() - 1)(random)];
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
        const Matcher matcher(signatures);
        WindowScanner scanner(matcher);
        for (int w = 0; w < 20; ++w) {
            std::string window = randomText(w % 4 == 0 ? 3 : 64);
            if (w % 5 == 0) {
                window += "wATCHdOG";
            }
            for (MatchMode mode :
                 {MatchMode::Plain, MatchMode::SuperDetective, MatchMode::AllForms}) {
                ASSERT_EQ(scanner.scan(bytes(window), mode),
                          testing::naiveScan(signatures, bytes(window), mode))
                    << "round " << round << " window " << w;
            }
        }
    }
}

}  // namespace
}  // namespace vorlin
