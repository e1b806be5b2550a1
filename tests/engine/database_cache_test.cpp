/*
 * Tests SHA-256 against known digests, then the database-entry format: an entry packed with a key
 * and library name unpacks only when both match and every byte is intact. The Matcher tests build
 * compiled matchers through an in-memory cache that counts loads and stores. They check that each
 * mode's database is stored once, reused on later builds, kept apart from other signature lists,
 * and rebuilt when damaged, foreign or refused. Each build also compares its hits with a naive
 * scan.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/database_entry.h"
#include "engine/matcher.h"
#include "engine/sha256.h"
#include "engine/window_search.h"
#include "tests/support/memory_database_cache.h"
#include "tests/support/naive_matcher.h"

namespace vorlin {
namespace {

TEST(Sha256, MatchesTheStandardsExamples) {
    struct Case {
        std::string input;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        Sha256 sha;
        // Splitting at a third checks that add carries partial blocks across calls; for empty
        // input both pieces are empty.
        sha.add(c.input.substr(0, c.input.size() / 3));  // in two pieces
        sha.add(c.input.substr(c.input.size() / 3));
        EXPECT_EQ(sha.finishHex(), c.digest) << c.input.size();
    }
}

TEST(DatabaseEntry, OnlyAnIntactEntryForTheSameKeyAndLibraryIsUsed) {
    // The explicit length 14 keeps the embedded NUL and the bytes after it.
    const std::string payload("compiled\0bytes", 14);
    const std::string entry = packDatabaseEntry("k1", "libhs 5.4.0", payload);
    EXPECT_EQ(unpackDatabaseEntry(entry, "k1", "libhs 5.4.0"), payload);

    struct Case {
        const char* name;
        std::string entry;
        std::string key;
        std::string library;
    };
    std::string flipped = entry;
    // The last byte belongs to the payload, while byte 3 lies in the header.
    flipped.back() ^= 1;
    std::string flippedHeader = entry;
    flippedHeader[3] ^= 1;
    // HeaderOnly drops exactly the payload, and TrailingByte shows the length must match exactly.
    // The last three cases change only the key, only the library, or hold no entry format at all.
    const Case cases[] = {
        {"Empty", "", "k1", "libhs 5.4.0"},
        {"Truncated", entry.substr(0, entry.size() - 1), "k1", "libhs 5.4.0"},
        {"HeaderOnly", entry.substr(0, entry.size() - payload.size()), "k1", "libhs 5.4.0"},
        {"TrailingByte", entry + "x", "k1", "libhs 5.4.0"},
        {"DamagedPayload", flipped, "k1", "libhs 5.4.0"},
        {"DamagedHeader", flippedHeader, "k1", "libhs 5.4.0"},
        {"AnotherKeys", entry, "k2", "libhs 5.4.0"},
        {"AnotherLibrarys", entry, "k1", "libhs 5.4.9"},
        {"NotAnEntry", std::string(200, '\xff'), "k1", "libhs 5.4.0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unpackDatabaseEntry(c.entry, c.key, c.library), std::nullopt) << c.name;
    }
}

// The payload check sees any one damaged bit, wherever it lies (in the 32-byte blocks, the
// 8-byte words after them or the last bytes), and words that changed places.
TEST(DatabaseEntry, AnyDamagedBitOrSwappedWordOfThePayloadIsSeen) {
    // 32*3+8*2+5 = 117 bytes: three 32-byte blocks, two 8-byte words, then 5 tail bytes.
    std::string payload(32 * 3 + 8 * 2 + 5, '\0');
    for (std::size_t i = 0; i < payload.size(); ++i) {
        // The stride 37 makes neighbouring 8-byte words differ, so the swaps below really change
        // the bytes.
        payload[i] = static_cast<char>(i * 37 + 11);
    }
    const std::string entry = packDatabaseEntry("k", "lib", payload);
    // The payload is the entry's tail, so start is where the header ends.
    const std::size_t start = entry.size() - payload.size();
    for (std::size_t i = start; i < entry.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string damaged = entry;
            damaged[i] = static_cast<char>(damaged[i] ^ (1 << bit));
            // 117 bytes times 8 bits is 936 entries; ASSERT stops at the first one accepted.
            ASSERT_EQ(unpackDatabaseEntry(damaged, "k", "lib"), std::nullopt)
                << "byte " << i - start << " bit " << bit;
        }
    }
    // Offsets 0, 8 and 32 swap words inside the 32-byte blocks; 96 swaps the two 8-byte words
    // after them.
    for (std::size_t first : {0u, 8u, 32u, 96u}) {
        std::string swapped = entry;
        std::swap_ranges(swapped.begin() + start + first, swapped.begin() + start + first + 8,
                         swapped.begin() + start + first + 8);
        EXPECT_EQ(unpackDatabaseEntry(swapped, "k", "lib"), std::nullopt) << first;
    }
}

class MatcherCacheTest : public ::testing::Test {
  protected:
    // Builds a matcher through the cache and checks it finds what the reference finds.
    int build(const std::vector<std::string>& signatures) {
        const Matcher matcher(signatures, MatcherEngine::Compiled, &cache);
        WindowScanner scanner(matcher);
        // The first signature appears narrow and the last one wide, so hits occur in both text
        // forms of the window.
        const std::string window =
            "xx " + signatures.front() + " " + WideForm(signatures.back()) + " watchdog";
        const std::span<const char> bytes(window.data(), window.size());
        for (MatchMode mode : {MatchMode::Plain, MatchMode::SuperDetective, MatchMode::AllForms}) {
            // The naive scan is the reference: the cached or compiled database must find exactly
            // the same hits in every mode.
            EXPECT_EQ(scanner.scan(bytes, mode).hits, testing::naiveScan(signatures, bytes, mode));
        }
        // The count, from 0 to 3, of databases this build took from the cache instead of
        // compiling.
        return matcher.databasesFromCache();
    }

    // One cache per test, reused by every build in it, so a later build sees the earlier builds'
    // entries.
    testing::MemoryDatabaseCache cache;
    const std::vector<std::string> signatures_{"KeySpy", "LogMaster", "Net Watcher"};
};

// Three databases: the plain one, and for the other modes one for the window's narrow text and
// one for its wide text.
TEST_F(MatcherCacheTest, SecondBuildTakesEveryDatabaseFromTheCache) {
    EXPECT_EQ(build(signatures_), 0);
    EXPECT_EQ(cache.entries.size(), 3u);
    EXPECT_EQ(build(signatures_), 3);
    // Stores stays at 3, so entries taken from the cache are not written back.
    EXPECT_EQ(cache.stores, 3);
}

// A matcher for one mode loads and stores only that mode's entry, and shares it with a matcher
// that prepares both.
TEST_F(MatcherCacheTest, OneModeUsesOnlyItsOwnEntry) {
    const Matcher forms(signatures_, MatcherEngine::Compiled, &cache, MatcherDatabases::FormsOnly);
    EXPECT_EQ(cache.entries.size(), 2u);
    // Both misses on the empty cache count as loads.
    EXPECT_EQ(cache.loads, 2);
    // The forms entries are reused, and only the plain one is compiled, making 3 entries.
    EXPECT_EQ(build(signatures_), 2);
    EXPECT_EQ(cache.entries.size(), 3u);
    const Matcher plain(signatures_, MatcherEngine::Compiled, &cache, MatcherDatabases::PlainOnly);
    EXPECT_EQ(plain.databasesFromCache(), 1);
}

TEST_F(MatcherCacheTest, OtherSignaturesGetEntriesOfTheirOwn) {
    build(signatures_);
    std::vector<std::string> changed = signatures_;
    changed[1] = "logmaster";  // letter case counts in the key, though not in the search
    // New key, so nothing is reused and three more entries are added: 6 in all.
    EXPECT_EQ(build(changed), 0);
    EXPECT_EQ(cache.entries.size(), 6u);
}

TEST_F(MatcherCacheTest, BadEntriesAreRebuiltAndReplaced) {
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
    };
    const Case cases[] = {
        {"Truncated", [](std::string& bytes) { bytes.resize(bytes.size() / 2); }},
        {"Damaged", [](std::string& bytes) { bytes[bytes.size() - 10] ^= 0x55; }},
        {"Empty", [](std::string& bytes) { bytes.clear(); }},
        // A whole, well-formed entry that another library version made.
        {"Foreign",
         [](std::string& bytes) {
             bytes = packDatabaseEntry("other", "libhs 0.0", std::string(100, 'x'));
         }},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty cache with zeroed counters.
        cache = {};
        build(signatures_);
        cache.damageEach(c.damage);
        // Nothing damaged is used; the next build taking all 3 shows the rebuilt entries replaced
        // the bad ones.
        EXPECT_EQ(build(signatures_), 0) << c.name;
        EXPECT_EQ(build(signatures_), 3) << c.name << ": the rebuilt entries are good";
    }
}

// An entry whose header is right but whose payload the library refuses is still not used.
TEST_F(MatcherCacheTest, PayloadTheLibraryRefusesIsRebuilt) {
    build(signatures_);
    for (auto& [key, bytes] : cache.entries) {
        // The header matches this key and the current library, so only the library's own rejection
        // of the payload can stop it.
        bytes = packDatabaseEntry(key, matcherLibrary(), "not a database");
    }
    EXPECT_EQ(build(signatures_), 0);
}

TEST_F(MatcherCacheTest, UnwritableCacheCostsOnlyTheCompile) {
    cache.writable = false;
    // Both builds still compile and succeed; nothing is ever stored.
    EXPECT_EQ(build(signatures_), 0);
    EXPECT_EQ(build(signatures_), 0);
    EXPECT_TRUE(cache.entries.empty());
}

TEST_F(MatcherCacheTest, FallbackNeedsNoCache) {
    const Matcher matcher(signatures_, MatcherEngine::Fallback, &cache);
    // The fallback engine neither loads from nor stores to the cache.
    EXPECT_EQ(cache.loads + cache.stores, 0);
}

}  // namespace
}  // namespace vorlin
