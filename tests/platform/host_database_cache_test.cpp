#include "platform/host/host_database_cache.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/temp_folder.h"

namespace vorlin {
namespace {

namespace fs = std::filesystem;

class HostDatabaseCacheTest : public ::testing::Test {
  protected:
    std::vector<std::string> namesIn(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const fs::directory_entry& item : fs::directory_iterator(folder)) {
            names.push_back(item.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    testing::TempFolder folder_{"vorlin-cache-test"};
    const fs::path root_{folder_.path()};
};

TEST_F(HostDatabaseCacheTest, StoresEntriesWholeInAFolderItCreates) {
    HostDatabaseCache cache(root_ / "deep" / "vorlin");
    EXPECT_EQ(cache.load("abc"), std::nullopt);
    const std::string bytes("entry\0bytes", 11);
    cache.store("abc", bytes);
    EXPECT_EQ(cache.load("abc"), bytes);
    cache.store("abc", "replaced");
    EXPECT_EQ(cache.load("abc"), "replaced");
    // No temporary file is left beside the entry.
    EXPECT_EQ(namesIn(root_ / "deep" / "vorlin"), std::vector<std::string>{"abc.hsdb"});
}

TEST_F(HostDatabaseCacheTest, KeepsTheEntriesUsedLast) {
    HostDatabaseCache cache(root_, 2);
    cache.store("first", "1");
    cache.store("second", "2");
    // Loading marks an entry as used, so the second is now the oldest.
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(root_ / "first.hsdb", past - std::chrono::minutes(1));
    fs::last_write_time(root_ / "second.hsdb", past);
    EXPECT_EQ(cache.load("first"), "1");
    cache.store("third", "3");
    EXPECT_EQ(namesIn(root_), (std::vector<std::string>{"first.hsdb", "third.hsdb"}));
}

// A store killed half-way leaves its temporary file; a later store removes it once it is old.
TEST_F(HostDatabaseCacheTest, LeftoverTemporaryFilesAreRemovedWhenOld) {
    std::ofstream(root_ / "abc.Xy12Zq") << "half";
    std::ofstream(root_ / "def.Ab34Cd") << "half";
    fs::last_write_time(root_ / "abc.Xy12Zq",
                        fs::file_time_type::clock::now() - std::chrono::hours(2));
    HostDatabaseCache cache(root_);
    cache.store("new", "bytes");
    EXPECT_EQ(namesIn(root_), (std::vector<std::string>{"def.Ab34Cd", "new.hsdb"}));
}

TEST_F(HostDatabaseCacheTest, FolderThatCannotBeMadeCostsNothing) {
    std::ofstream(root_ / "file") << "a file where the folder should be";
    HostDatabaseCache cache(root_ / "file" / "vorlin");
    cache.store("abc", "bytes");
    EXPECT_EQ(cache.load("abc"), std::nullopt);
}

TEST_F(HostDatabaseCacheTest, KeysThatAreNotPlainNamesAreRefused) {
    HostDatabaseCache cache(root_ / "vorlin");
    for (const char* key : {"", "../escape", "a/b", ".hidden", "a b"}) {
        cache.store(key, "bytes");
        EXPECT_EQ(cache.load(key), std::nullopt) << key;
    }
    EXPECT_FALSE(fs::exists(root_ / "escape.hsdb"));
}

TEST_F(HostDatabaseCacheTest, EntryThatIsNotARegularFileIsNotRead) {
    fs::create_directories(root_ / "k.hsdb");
    fs::create_symlink("/etc/hostname", root_ / "link.hsdb");
    HostDatabaseCache cache(root_);
    EXPECT_EQ(cache.load("k"), std::nullopt);
    EXPECT_EQ(cache.load("link"), std::nullopt);
}

// Programs starting together each write their own temporary file and rename it into place: a
// reader sees an old entry or a new one, whole.
TEST_F(HostDatabaseCacheTest, ConcurrentStoresLeaveOneWholeEntry) {
    const std::string a(1 << 20, 'a');
    const std::string b(1 << 20, 'b');
    std::vector<std::thread> writers;
    for (int i = 0; i < 4; ++i) {
        writers.emplace_back([&, i] {
            HostDatabaseCache cache(root_);
            for (int round = 0; round < 5; ++round) {
                cache.store("shared", i % 2 ? a : b);
            }
        });
    }
    HostDatabaseCache reader(root_);
    for (int round = 0; round < 20; ++round) {
        const std::optional<std::string> seen = reader.load("shared");
        if (seen) {
            EXPECT_TRUE(*seen == a || *seen == b);
        }
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    EXPECT_EQ(namesIn(root_), std::vector<std::string>{"shared.hsdb"});
}

TEST(HostDatabaseCacheFolder, FollowsTheBaseDirectoryRules) {
    struct Case {
        const char* xdg;
        const char* home;
        std::optional<std::string> folder;
    };
    const Case cases[] = {
        {"/x/cache", "/home/u", "/x/cache/vorlin"},
        {nullptr, "/home/u", "/home/u/.cache/vorlin"},
        {"", "/home/u", "/home/u/.cache/vorlin"},
        {"relative", "/home/u", "/home/u/.cache/vorlin"},
        {nullptr, nullptr, std::nullopt},
    };
    const char* savedXdg = std::getenv("XDG_CACHE_HOME");
    const char* savedHome = std::getenv("HOME");
    const std::optional<std::string> xdgBefore =
        savedXdg ? std::optional<std::string>(savedXdg) : std::nullopt;
    const std::optional<std::string> homeBefore =
        savedHome ? std::optional<std::string>(savedHome) : std::nullopt;
    auto set = [](const char* name, const char* value) {
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    };
    for (const Case& c : cases) {
        set("XDG_CACHE_HOME", c.xdg);
        set("HOME", c.home);
        const std::optional<fs::path> folder = HostDatabaseCache::userFolder();
        EXPECT_EQ(folder ? std::optional<std::string>(folder->string()) : std::nullopt, c.folder);
    }
    set("XDG_CACHE_HOME", xdgBefore ? xdgBefore->c_str() : nullptr);
    set("HOME", homeBefore ? homeBefore->c_str() : nullptr);
}

}  // namespace
}  // namespace vorlin
