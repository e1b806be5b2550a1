/*
 * Checks the drive walk that gathers files into a PathList, and the walk beneath it.
 * appendDriveFiles lists executables one folder level at a time and libraries after them, reports
 * folders it cannot list to its observer, and lets attributes decide which folders it enters.
 * appendRegistryFiles then adds the two registry files. WalkFolders is driven with an
 * event-logging visitor to pin down breadth-first and depth-first order, the handling of hidden
 * folders, and a walk 5000 levels deep on a small stack. Wildcard matching, RemoveOwnExecutable
 * and PathList size are checked at the end.
 */
#include "engine/directory_walk.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <functional>

#include "engine/scan_list.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/path_list_paths.h"

namespace vorlin {
namespace {

using Paths = std::vector<std::string>;

// Counts how often the walk asks for pending events to be processed, and keeps, in order, each
// folder that could not be listed.
class RecordingWalk : public WalkObserver {
  public:
    void processPendingEvents() override { ++eventPasses; }
    void folderNotListed(std::string_view folder, std::error_code) override {
        unlisted.emplace_back(folder);
    }
    int eventPasses = 0;
    Paths unlisted;
};

// Drive files come first and registry files after, so every expected list built with this helper
// ends with the two registry paths.
Paths driveFiles(testing::MemoryFileSystem& files, std::string_view root, RecordingWalk& walk) {
    PathList list;
    appendDriveFiles(list, files, root, walk);
    appendRegistryFiles(list);
    return testing::pathsOf(list);
}

// Executables come out by depth: a.exe at the root, then d.exe one level down, then c.exe two
// levels down. b.dll is shallower than c.exe but still follows every executable.
TEST(DirectoryWalk, ExecutablesLevelByLevelThenLibraries) {
    testing::MemoryFileSystem files;
    files.addFile("c:\\a.exe");
    files.addFile("c:\\sub\\b.dll");
    files.addFile("c:\\sub\\deep\\c.exe");
    files.addFile("c:\\z\\d.exe");
    RecordingWalk walk;
    EXPECT_EQ(driveFiles(files, "c:\\", walk),
              (Paths{"c:\\a.exe", "c:\\z\\d.exe", "c:\\sub\\deep\\c.exe", "c:\\sub\\b.dll",
                     "c:\\windows\\system.dat", "c:\\windows\\user.dat"}));
    // One pass of event processing per folder taken from the queue: c:\, sub, z, deep.
    EXPECT_EQ(walk.eventPasses, 4);
}

// Walked paths keep the root's spelling "C:\", while the registry entries stay lower case whatever
// root is given.
TEST(DirectoryWalk, UpperCaseRootKeepsRegistryFilesLowerCase) {
    testing::MemoryFileSystem files;
    files.addFile("c:\\a.exe");
    RecordingWalk walk;
    EXPECT_EQ(driveFiles(files, "C:\\", walk),
              (Paths{"C:\\a.exe", "c:\\windows\\system.dat", "c:\\windows\\user.dat"}));
}

TEST(DirectoryWalk, AttributesDecideWhatIsEnteredAndWhatIsListed) {
    testing::MemoryFileSystem files;
    files.addFolder("c:\\hidden\\", kAttrHidden);
    files.addFile("c:\\hidden\\inside.exe");
    files.addFolder("c:\\system\\", kAttrSystem);
    files.addFile("c:\\system\\inside.exe");
    files.addFile("c:\\plain\\shown.exe");
    files.setAttributes("c:\\plain\\shown.exe", kAttrHidden | kAttrSystem);
    files.addFolder("c:\\folder.exe\\");
    files.addFile("c:\\folder.exe\\within.EXE");
    files.addFile("c:\\unknown\\lost.exe");
    files.setAttributes("c:\\unknown", std::nullopt);  // still entered
    files.addFile("c:\\odd");
    // The reported path gets the trailing backslash of a folder.
    files.setAttributes("c:\\odd", std::nullopt);  // taken as a folder, whose listing fails
    RecordingWalk walk;
    PathList list;
    appendDriveFiles(list, files, "c:", walk);  // a missing trailing backslash is added
    EXPECT_EQ(testing::pathsOf(list), (Paths{"c:\\folder.exe\\within.EXE", "c:\\plain\\shown.exe",
                                             "c:\\unknown\\lost.exe"}));
    EXPECT_EQ(walk.unlisted, (Paths{"c:\\odd\\"}));
}

// The failing folder is reported with its trailing backslash, its file is missing from the result,
// and the rest of the drive is still listed.
TEST(DirectoryWalk, UnlistableFolderContributesNothingAndIsReported) {
    testing::MemoryFileSystem files;
    files.addFile("c:\\a.exe");
    files.addFile("c:\\locked\\secret.exe");
    files.failListing("c:\\locked\\", std::make_error_code(std::errc::permission_denied));
    RecordingWalk walk;
    EXPECT_EQ(driveFiles(files, "c:\\", walk),
              (Paths{"c:\\a.exe", "c:\\windows\\system.dat", "c:\\windows\\user.dat"}));
    EXPECT_EQ(walk.unlisted, (Paths{"c:\\locked\\"}));
}

// No folder is taken from the queue, so event processing is never asked for either.
TEST(DirectoryWalk, MissingDriveAddsNothingAndIsNotReported) {
    testing::MemoryFileSystem files;
    RecordingWalk walk;
    PathList list;
    appendDriveFiles(list, files, "D:\\", walk);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(walk.unlisted.empty());
    EXPECT_EQ(walk.eventPasses, 0);
}

// The folder is added as "d:\" but is found under "D:\", and it is reported in the spelling that
// was passed in.
TEST(DirectoryWalk, DriveWhoseRootCannotBeListedIsReported) {
    testing::MemoryFileSystem files;
    files.addFolder("d:\\");
    files.failListing("d:\\", std::make_error_code(std::errc::permission_denied));
    RecordingWalk walk;
    PathList list;
    appendDriveFiles(list, files, "D:\\", walk);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(walk.unlisted, (Paths{"D:\\"}));
}

// Records every event of a walk in the order met, one line each.
class EventLog : public WalkVisitor {
  public:
    void processPendingEvents() override {}
    // Every folder offered is logged, even the one refused, so the log shows "enter c:\x\" with
    // none of x's files after it.
    bool entersFolder(std::string_view folder) override {
        events.push_back("enter " + std::string(folder));
        return folder != skippedFolder;
    }
    void folderNotListed(std::string_view folder, std::error_code) override {
        events.push_back("unlisted " + std::string(folder));
    }
    void file(std::string_view path, const DirEntry&) override {
        events.push_back("file " + std::string(path));
    }
    void leftOut(std::string_view path, std::error_code why) override {
        events.push_back("left out " + std::string(path) + " " + why.message());
    }
    std::string skippedFolder;
    Paths events;
};

// A memory file system whose listing of c:\ also notes a left-out entry, as the host's listing
// does for a dangling link.
class LeavingOut : public testing::MemoryFileSystem {
  public:
    // Only the root's listing gains the left-out entry. It sorts by name between k.bin and z.bin
    // in both expected event orders.
    DirListing list(std::string_view folder) override {
        DirListing listing = MemoryFileSystem::list(folder);
        if (folder == "c:\\") {
            listing.leftOut.push_back(
                {"m-dangling", std::make_error_code(std::errc::no_such_file_or_directory)});
        }
        return listing;
    }
};

struct WalkRulesCase {
    const char* title;
    WalkRules rules;
    Paths events;
};

TEST(WalkFolders, RulesDecideOrderAndHiddenFolders) {
    // Built from the platform's own message text, so the expected line matches whatever wording
    // the standard library gives.
    const std::string dangling =
        "left out c:\\m-dangling " +
        std::make_error_code(std::errc::no_such_file_or_directory).message();
    const WalkRulesCase cases[] = {
        {"breadth-first, hidden passed over",
         {WalkOrder::breadthFirst, HiddenFolders::passOver, FolderLinks::passOver},
         {"enter c:\\", "file c:\\a.bin", "file c:\\k.bin", dangling, "file c:\\z.bin",
          "enter c:\\b\\", "file c:\\b\\inner.bin", "file c:\\b\\zz.bin", "enter c:\\x\\"}},
        {"depth-first, hidden entered",
         {WalkOrder::depthFirst, HiddenFolders::enter, FolderLinks::passOver},
         {"enter c:\\", "file c:\\a.bin", "enter c:\\b\\", "file c:\\b\\inner.bin",
          "enter c:\\b\\secret\\", "file c:\\b\\secret\\s.bin", "file c:\\b\\zz.bin",
          "file c:\\k.bin", dangling, "enter c:\\x\\", "file c:\\z.bin"}},
    };
    for (const WalkRulesCase& c : cases) {
        SCOPED_TRACE(c.title);
        LeavingOut files;
        files.addFile("c:\\a.bin");
        files.addFile("c:\\b\\inner.bin");
        files.addFolder("c:\\b\\secret\\", kAttrHidden);
        files.addFile("c:\\b\\secret\\s.bin");
        files.addFile("c:\\b\\zz.bin");
        files.addFile("c:\\k.bin");
        files.addFile("c:\\x\\excluded.bin");
        files.addFile("c:\\z.bin");
        EventLog log;
        log.skippedFolder = "c:\\x\\";
        // A root given without its backslash still appears as "c:\" in the first event.
        WalkFolders(files, "c:", c.rules, log);
        EXPECT_EQ(log.events, c.events);
    }
}

// A tree deeper than a small call stack could follow: every folder holds one file and one
// folder, down to kDepth levels. Built on the fly, so that it costs nothing to make.
class DeepTree : public FileSystem {
  public:
    // Folder depth, counted as backslashes in the path, at which the tree stops adding a
    // subfolder.
    static constexpr std::size_t kDepth = 5000;

    DirListing list(std::string_view folder) override {
        DirListing listing;
        // The root "c:\" has depth 1, so folders with 0 to 4999 "g\" levels each get a "g" child
        // except the last. That makes 5000 folders, each holding one f.bin.
        const auto depth = static_cast<std::size_t>(std::count(folder.begin(), folder.end(), '\\'));
        listing.entries.push_back({"f.bin", 0u, std::nullopt, EntryKind::regular});
        if (depth < kDepth) {
            listing.entries.push_back({"g", kAttrDirectory, std::nullopt, EntryKind::regular});
        }
        return listing;
    }
    // Every operation except listing returns nothing, not_supported, or the single drive c.
    std::optional<std::string> folderLocation(std::string_view) override { return std::nullopt; }
    OpenResult openRead(std::string_view) override {
        return {nullptr, std::make_error_code(std::errc::not_supported)};
    }
    AppendResult openAppend(std::string_view) override {
        return {nullptr, std::make_error_code(std::errc::not_supported)};
    }
    std::error_code remove(std::string_view) override {
        return std::make_error_code(std::errc::not_supported);
    }
    std::vector<Drive> drives() override { return {{'c', true}}; }
    std::optional<char> currentDrive() override { return 'c'; }
    std::optional<std::string> hostPath(std::string_view) override { return std::nullopt; }
};

// Counts reported files and remembers the longest path among them, which proves how deep the walk
// went.
class CountingVisitor : public WalkVisitor {
  public:
    void processPendingEvents() override {}
    void folderNotListed(std::string_view, std::error_code) override {}
    void file(std::string_view path, const DirEntry&) override {
        ++files;
        deepest = std::max(deepest, path.size());
    }
    std::size_t files = 0;
    std::size_t deepest = 0;
};

// Runs `work` on a thread whose stack holds 256 KiB: a walk that called itself per folder level
// would overflow it within a few thousand levels.
void onSmallStack(const std::function<void()>& work) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    // The callable's address passes through pthread_create's void* argument, and the run lambda
    // casts it back. The const_cast is needed only because the parameter is non-const.
    ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)),
              0);
    // Joining before returning keeps `work` alive for as long as the thread calls it.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

TEST(WalkFolders, ATreeThousandsOfLevelsDeepCostsNoCallStack) {
    for (const WalkOrder order : {WalkOrder::depthFirst, WalkOrder::breadthFirst}) {
        SCOPED_TRACE(order == WalkOrder::depthFirst ? "depth-first" : "breadth-first");
        DeepTree files;
        CountingVisitor visitor;
        onSmallStack([&] {
            WalkFolders(files, "c:", {order, HiddenFolders::enter, FolderLinks::passOver}, visitor);
        });
        // One file per folder, so 5000 files in both orders.
        EXPECT_EQ(visitor.files, DeepTree::kDepth);
        // The deepest file is "c:\" (3 characters) plus 4999 "g\" pairs (9998) plus "f.bin" (5),
        // which gives 10006.
        EXPECT_EQ(visitor.deepest, std::string("c:\\").size() + 2 * (DeepTree::kDepth - 1) + 5);
    }
}

struct WildcardCase {
    const char* name;
    const char* pattern;
    bool matches;
};

// Letter case is folded for ASCII only: \xC9 matches "*.exe" through its ".EXE", but \xC9 and \xE9
// stay different. "*" may match nothing, as with ".exe". "?" needs exactly one character, and
// "*.*" matches a name with no dot.
TEST(Wildcard, MatchesNamesWithoutRegardToLetterCase) {
    const WildcardCase cases[] = {
        {"a.exe", "*.exe", true},      {"A.EXE", "*.exe", true},    {"a.Exe", "*.EXE", true},
        {"a.exe.bak", "*.exe", false}, {"exe", "*.exe", false},     {".exe", "*.exe", true},
        {"a.b.dll", "*.dll", true},    {"noext", "*.*", true},      {"a.ex", "*.ex?", false},
        {"a.exx", "*.ex?", true},      {"\xC9.EXE", "*.exe", true}, {"\xC9.exe", "\xE9.exe", false},
    };
    for (const WildcardCase& c : cases) {
        EXPECT_EQ(matchesWildcard(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
    }
}

// An entry is dropped wherever "Vorlin.exe" occurs in it with exactly that case: inside a longer
// name such as OldVorlin.exe, or as a folder. Other spellings such as VORLIN.EXE stay.
TEST(RemoveOwnExecutable, DropsEveryEntryHoldingTheExactName) {
    struct Case {
        Paths before;
        Paths after;
    };
    const Case cases[] = {
        {{"c:\\a.exe", "c:\\vorlin\\Vorlin.exe", "c:\\b.exe"}, {"c:\\a.exe", "c:\\b.exe"}},
        {{"c:\\x\\Vorlin.exe", "c:\\y\\Vorlin.exe", "c:\\z.exe"}, {"c:\\z.exe"}},
        {{"c:\\OldVorlin.exe"}, {}},
        {{"c:\\VORLIN.EXE", "c:\\vorlin.exe"}, {"c:\\VORLIN.EXE", "c:\\vorlin.exe"}},
        {{"c:\\Vorlin.exe\\inner.dll"}, {}},
    };
    for (const Case& c : cases) {
        PathList list;
        for (const std::string& path : c.before) {
            list.push_back(path);
        }
        RemoveOwnExecutable(list);
        EXPECT_EQ(testing::pathsOf(list), c.after);
    }
}

// 40000 entries reach indexes past 32767, the largest signed 16-bit value.
TEST(PathList, HoldsMoreThanSixteenBitCounts) {
    PathList list;
    for (int i = 0; i < 40000; ++i) {
        list.push_back("c:\\f" + std::to_string(i) + ".exe");
    }
    ASSERT_EQ(list.size(), 40000u);
    EXPECT_EQ(list[32767], "c:\\f32767.exe");
    EXPECT_EQ(list[39999], "c:\\f39999.exe");
}

}  // namespace
}  // namespace vorlin
