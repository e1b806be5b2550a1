/*
 * Tests a cache that keeps one file per key, named the key plus .hsdb, in a folder it creates with
 * owner-only permissions. A store replaces an entry by renaming a temporary file into place, so a
 * load returns the whole bytes or nothing. A capacity argument bounds how many entries stay, and
 * the least recently used one is removed, judged by last-write time. Store and load refuse keys
 * that are not plain names, entries that are not regular files, and any entry, folder or folder
 * above that another user could write; such a reason is reported once through a callback.
 * userFolder picks the folder from XDG_CACHE_HOME or HOME.
 */
#include "platform/host/files/host_database_cache.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "tests/support/temp_folder.h"

namespace vorlin {
namespace {

namespace fs = std::filesystem;

class HostDatabaseCacheTest : public ::testing::Test {
  protected:
    // The names are sorted so that comparisons do not depend on the order the directory returns
    // them in.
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
    // The first store creates both missing folder levels.
    HostDatabaseCache cache(root_ / "deep" / "vorlin");
    EXPECT_EQ(cache.load("abc"), std::nullopt);
    // The string is built with an explicit length so that the embedded NUL is part of the 11
    // bytes, showing that bytes are kept whole.
    const std::string bytes("entry\0bytes", 11);
    cache.store("abc", bytes);
    EXPECT_EQ(cache.load("abc"), bytes);
    cache.store("abc", "replaced");
    EXPECT_EQ(cache.load("abc"), "replaced");
    // No temporary file is left beside the entry.
    EXPECT_EQ(namesIn(root_ / "deep" / "vorlin"), std::vector<std::string>{"abc.hsdb"});
}

TEST_F(HostDatabaseCacheTest, KeepsTheEntriesUsedLast) {
    // Capacity 2: storing a third entry removes the one used least recently.
    HostDatabaseCache cache(root_, 2);
    cache.store("first", "1");
    cache.store("second", "2");
    // Loading marks an entry as used, so the second is now the oldest.
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // Both times are set an hour back, so the load's own touch is clearly the newest. first starts
    // older than second, so without the load it would be the entry removed.
    fs::last_write_time(root_ / "first.hsdb", past - std::chrono::minutes(1));
    fs::last_write_time(root_ / "second.hsdb", past);
    EXPECT_EQ(cache.load("first"), "1");
    cache.store("third", "3");
    EXPECT_EQ(namesIn(root_), (std::vector<std::string>{"first.hsdb", "third.hsdb"}));
}

// A store killed half-way leaves its temporary file; a later store removes it once it is old.
TEST_F(HostDatabaseCacheTest, LeftoverTemporaryFilesAreRemovedWhenOld) {
    // Names without .hsdb stand for temporary files. Only abc is made two hours old, so def, which
    // might belong to a store still under way, stays.
    std::ofstream(root_ / "abc.Xy12Zq") << "half";
    std::ofstream(root_ / "def.Ab34Cd") << "half";
    fs::last_write_time(root_ / "abc.Xy12Zq",
                        fs::file_time_type::clock::now() - std::chrono::hours(2));
    HostDatabaseCache cache(root_);
    cache.store("new", "bytes");
    EXPECT_EQ(namesIn(root_), (std::vector<std::string>{"def.Ab34Cd", "new.hsdb"}));
}

TEST_F(HostDatabaseCacheTest, FolderThatCannotBeMadeCostsNothing) {
    // A regular file sits where a folder level should be, so the folder cannot be created. store
    // then writes nothing and reports no error, and load finds nothing.
    std::ofstream(root_ / "file") << "a file where the folder should be";
    HostDatabaseCache cache(root_ / "file" / "vorlin");
    cache.store("abc", "bytes");
    EXPECT_EQ(cache.load("abc"), std::nullopt);
}

TEST_F(HostDatabaseCacheTest, KeysThatAreNotPlainNamesAreRefused) {
    HostDatabaseCache cache(root_ / "vorlin");
    // An empty key, path separators, a leading dot and a space are each refused by store and by
    // load alike.
    for (const char* key : {"", "../escape", "a/b", ".hidden", "a b"}) {
        cache.store(key, "bytes");
        EXPECT_EQ(cache.load(key), std::nullopt) << key;
    }
    // root_/vorlin/../escape would resolve here, so the file's absence shows the key never became
    // a path.
    EXPECT_FALSE(fs::exists(root_ / "escape.hsdb"));
}

TEST_F(HostDatabaseCacheTest, EntryThatIsNotARegularFileIsNotRead) {
    // A folder and a symbolic link each carry an entry's name, and load gives nothing for either.
    fs::create_directories(root_ / "k.hsdb");
    fs::create_symlink("/etc/hostname", root_ / "link.hsdb");
    HostDatabaseCache cache(root_);
    EXPECT_EQ(cache.load("k"), std::nullopt);
    EXPECT_EQ(cache.load("link"), std::nullopt);
}

// Programs starting together each write their own temporary file and rename it into place: a
// reader sees an old entry or a new one, whole.
TEST_F(HostDatabaseCacheTest, ConcurrentStoresLeaveOneWholeEntry) {
    // 1 MiB values make each write long enough for the reader's loads to overlap the writers'
    // renames.
    const std::string a(1 << 20, 'a');
    const std::string b(1 << 20, 'b');
    std::vector<std::thread> writers;
    for (int i = 0; i < 4; ++i) {
        writers.emplace_back([&, i] {
            HostDatabaseCache cache(root_);
            for (int round = 0; round < 5; ++round) {
                // Odd writers store the a string and even ones the b string, so both values
                // compete for the same entry.
                cache.store("shared", i % 2 ? a : b);
            }
        });
    }
    HostDatabaseCache reader(root_);
    for (int round = 0; round < 20; ++round) {
        const std::optional<std::string> seen = reader.load("shared");
        // Before the first rename completes there may be no entry yet.
        if (seen) {
            EXPECT_TRUE(*seen == a || *seen == b);
        }
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    // Once every writer has finished, one entry remains and no temporary file is left.
    EXPECT_EQ(namesIn(root_), std::vector<std::string>{"shared.hsdb"});
}

// An entry is loaded as code the matcher trusts: one that somebody else could have written (in
// the folder, or by replacing a folder above it) is not used, and why is told once.
TEST_F(HostDatabaseCacheTest, EntriesOthersCouldWriteAreNotUsedAndWhyIsToldOnce) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& above, const fs::path& folder)> spoil;
        std::string told;  // empty: the entry is used
    };
    // An ASSERT inside a lambda returns only from the lambda, so it fails the test without leaving
    // the loop.
    const auto mode = [](const fs::path& path, unsigned bits) {
        ASSERT_EQ(::chmod(path.c_str(), bits), 0) << path;
    };
    const Case cases[] = {
        {"own folder and entry", [](const fs::path&, const fs::path&) {}, ""},
        {"sticky folder above, as tmp is",
         [&](const fs::path& above, const fs::path&) { mode(above, 01777); }, ""},
        {"folder others may write in",
         [&](const fs::path&, const fs::path& folder) { mode(folder, 0777); },
         "the folder @/cache may be written by others (mode 0777)"},
        {"folder above others may write in",
         [&](const fs::path& above, const fs::path&) { mode(above, 0775); },
         "the folder above it @ may be written by others (mode 0775)"},
        {"entry others may write",
         [&](const fs::path&, const fs::path& folder) { mode(folder / "k.hsdb", 0646); },
         "the entry k.hsdb may be written by others (mode 0646)"},
        {"entry that is a link to our own file",
         [](const fs::path&, const fs::path& folder) {
             fs::rename(folder / "k.hsdb", folder / "real");
             fs::create_symlink("real", folder / "k.hsdb");
         },
         "the entry k.hsdb is a symbolic link"},
        {"entry of another user",
         [](const fs::path&, const fs::path& folder) {
             // chown to another uid works only as root. Otherwise the entry stays the user's own
             // and is used.
             if (::geteuid() == 0) {
                 ASSERT_EQ(::chown((folder / "k.hsdb").c_str(), 4321, 4321), 0);
             }
         },
         ::geteuid() == 0 ? "the entry k.hsdb belongs to another user (uid 4321)" : ""},
    };
    // Each case gets its own folder above, so a mode spoiled in one case cannot affect the next.
    for (const Case& c : cases) {
        const fs::path above = root_ / c.name;
        const fs::path folder = above / "cache";
        // An unspoiled cache writes the entry first, so only the spoiling decides whether the
        // entry is used.
        HostDatabaseCache(folder).store("k", "entry");
        c.spoil(above, folder);
        std::vector<std::string> told;
        // Capacity 4, with a callback that collects every reason told.
        HostDatabaseCache cache(folder, 4, [&](const std::string& why) { told.push_back(why); });
        std::string expected;
        if (!c.told.empty()) {
            expected = c.told;
            // @ in a case's text stands for the folder above, which differs from case to case.
            if (const std::size_t at = expected.find('@'); at != std::string::npos) {
                expected.replace(at, 1, above.string());
            }
            expected = folder.string() + ": compiled signatures not kept here, since " + expected;
        }
        EXPECT_EQ(cache.load("k"),
                  c.told.empty() ? std::optional<std::string>("entry") : std::nullopt)
            << c.name;
        // A second load and a store repeat the check, yet the reason must still appear only once.
        cache.load("k");
        cache.store("other", "bytes");
        EXPECT_EQ(told,
                  c.told.empty() ? std::vector<std::string>{} : std::vector<std::string>{expected})
            << c.name;
        // Returns the folder above to owner-only, the mode the cache gave it, before the next
        // case.
        mode(above, 0700);
    }
}

// A cache folder is made for this user alone, whatever the umask says.
TEST_F(HostDatabaseCacheTest, FoldersAreMadeForTheUserAlone) {
    // With umask 0, the umask could not have made the folders owner-only, so owner_all on both new
    // levels comes from the cache itself.
    const mode_t saved = ::umask(0);
    HostDatabaseCache cache(root_ / "made" / "vorlin");
    cache.store("k", "entry");
    ::umask(saved);
    EXPECT_EQ(fs::status(root_ / "made").permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(root_ / "made" / "vorlin").permissions(), fs::perms::owner_all);
    EXPECT_EQ(cache.load("k"), "entry");
}

TEST(HostDatabaseCacheFolder, FollowsTheBaseDirectoryRules) {
    struct Case {
        const char* xdg;
        const char* home;
        std::optional<std::string> folder;
    };
    // An unset, empty or relative XDG_CACHE_HOME falls back to HOME/.cache. With neither variable
    // set there is no folder.
    const Case cases[] = {
        {"/x/cache", "/home/u", "/x/cache/vorlin"},
        {nullptr, "/home/u", "/home/u/.cache/vorlin"},
        {"", "/home/u", "/home/u/.cache/vorlin"},
        {"relative", "/home/u", "/home/u/.cache/vorlin"},
        {nullptr, nullptr, std::nullopt},
    };
    const char* savedXdg = std::getenv("XDG_CACHE_HOME");
    const char* savedHome = std::getenv("HOME");
    // The saved values are copied into strings first, since setenv may overwrite the memory that
    // getenv's pointers refer to.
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
