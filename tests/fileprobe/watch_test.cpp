// The watch on real inotify over temporary folders: each case acts on the watched folder and
// waits (with a bound) for the lines it expects; no case sleeps. The kernel's own limits are
// machine-wide, so a full event queue and the limit on watches come from a seam in front of it.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/host/drives/host_file_system.h"
#include "platform/host/files/inotify_folder_watch.h"
#include "tests/fileprobe/program_run.h"
#include "tests/fileprobe/watch_harness.h"
#include "tools/fileprobe/probe_command.h"
#include "tools/fileprobe/watch/default_folders.h"

namespace vorlin::fileprobe {
namespace {

using testing::linesOf;
using testing::WatchHarness;
namespace fs = std::filesystem;

// Drives the watch through WatchHarness, and tests InotifyFolderWatch, refused option combinations
// and the user-dirs parser directly. Most cases are WatchCase rows run by one parameterized test:
// an optional prepare step runs before start, then the folder w is passed last on the command
// line. Each act step changes the tree, waits for the lines it expects, and checks the status from
// stop. Files are written through appendTo, whose close after writing is what several cases rely
// on the watch to react to. writeSyncFile serves as an ordering point before absence checks. A
// final test compares the watch's lines with a one-shot runCommand search over the same tree.
void appendTo(const std::string& path, const std::string& bytes) {
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0) << path;
    ASSERT_EQ(::write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(file);
}

// The ":" after the path keeps "w/a.exe" from matching a line about "w/a.exe2".
bool hasLineAbout(const std::vector<std::string>& lines, const std::string& path) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.starts_with(path + ":"); });
}

// Counts overlapping matches too, because each search restarts one character past the last match.
// An empty part counts the text's size + 1.
std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// One row of the parameterized watch test. prepare may be null, since it is checked before use,
// but act is always called.
struct WatchCase {
    const char* name;
    std::vector<std::string> options;  // before the watched folder, which is "w"
    std::function<void(WatchHarness&)> prepare;
    std::function<void(WatchHarness&)> act;  // acts and checks
    // The exit status expected from stop: 1 when something was found, 0 when nothing was.
    int status;                              // once stopped
};

// ctest lists a case by its name rather than its bytes.
void PrintTo(const WatchCase& c, std::ostream* out) {
    *out << c.name;
}

// The file "w/sync.exe": once its line is out, every event before its write has been handled.
void writeSyncFile(WatchHarness& h) {
    appendTo(h.path("w/sync.exe"), "SilentLedger");
    // The ASSERT only returns from this helper. A caller whose sync line never came goes on, and
    // the failure still shows in the report.
    ASSERT_TRUE(h.out.waitForLine(h.path("w/sync.exe") + ": Found SilentLedger")) << h.err.text();
}

const std::vector<WatchCase> kCases = {
    {"WrittenAndClosed",
     {},
     nullptr,
     [](WatchHarness& h) {
         // The text is in lower and mixed case with bytes around it, yet the line gives the
         // signature's own name. Matching here ignores case and surrounding bytes.
         appendTo(h.path("w/a.exe"), "..keyharvest PRO..");
         EXPECT_TRUE(h.out.waitForLine(h.path("w/a.exe") + ": Found KeyHarvest Pro"));
     },
     1},
    {"WrittenInTwoBursts",
     {},
     nullptr,
     [](WatchHarness& h) {
         appendTo(h.path("w/b.exe"), "SilentLedger ");
         EXPECT_TRUE(h.out.waitForLine(h.path("w/b.exe") + ": Found SilentLedger"));
         // The second append closes the file again, so it is searched again and the signature
         // added later is found.
         appendTo(h.path("w/b.exe"), "Tapwraith Logger");
         EXPECT_TRUE(h.out.waitForLine(h.path("w/b.exe") + ": Found Tapwraith Logger"));
     },
     1},
    {"FolderMadeAndWrittenIntoAtOnce",
     {},
     nullptr,
     [](WatchHarness& h) {
         // The nested folders exist before the watch can add them. Their files must be found by
         // searching each new folder as it arrives, not only through events from inside it.
         fs::create_directories(h.path("w/new/deeper/deepest"));
         appendTo(h.path("w/new/deeper/deepest/c.exe"), "SilentLedger");
         appendTo(h.path("w/new/d.exe"), "KeyHarvest Pro");
         EXPECT_TRUE(
             h.out.waitForLine(h.path("w/new/deeper/deepest/c.exe") + ": Found SilentLedger"));
         EXPECT_TRUE(h.out.waitForLine(h.path("w/new/d.exe") + ": Found KeyHarvest Pro"));
     },
     1},
    {"FileMovedInFromOutside",
     {},
     [](WatchHarness& h) { h.folder.write("outside/e.exe", "Tapwraith Logger"); },
     [](WatchHarness& h) {
         // A rename into w brings a file with no write or close in the tree. The move alone must
         // trigger the search.
         fs::rename(h.path("outside/e.exe"), h.path("w/e.exe"));
         EXPECT_TRUE(h.out.waitForLine(h.path("w/e.exe") + ": Found Tapwraith Logger"));
     },
     1},
    {"FolderMovedInWithFiles",
     {},
     [](WatchHarness& h) {
         h.folder.write("outside/pack/f.exe", "KeyHarvest Pro");
         h.folder.write("outside/pack/sub/g.dll", "SilentLedger");
     },
     [](WatchHarness& h) {
         // The moved-in folder's files, including those in its subfolder, are found with no event
         // for them in the tree.
         fs::rename(h.path("outside/pack"), h.path("w/pack"));
         EXPECT_TRUE(h.out.waitForLine(h.path("w/pack/f.exe") + ": Found KeyHarvest Pro"));
         EXPECT_TRUE(h.out.waitForLine(h.path("w/pack/sub/g.dll") + ": Found SilentLedger"));
         // What comes into the moved-in folder afterwards is watched too.
         appendTo(h.path("w/pack/sub/h.exe"), "Tapwraith Logger");
         EXPECT_TRUE(h.out.waitForLine(h.path("w/pack/sub/h.exe") + ": Found Tapwraith Logger"));
     },
     1},
    {"FolderRenamedThenWrittenInto",
     {"--all"},
     [](WatchHarness& h) { h.folder.folder("w/old/inner"); },
     [](WatchHarness& h) {
         // After the rename, files written inside are reported under the new path, so the watch
         // follows the folder's new name.
         fs::rename(h.path("w/old"), h.path("w/renamed"));
         appendTo(h.path("w/renamed/inner/i.exe"), "SilentLedger");
         EXPECT_TRUE(h.out.waitForLine(h.path("w/renamed/inner/i.exe") + ": Found SilentLedger"));
         // Moved out of the tree, it is no longer watched.
         fs::rename(h.path("w/renamed"), h.path("away"));
         appendTo(h.path("away/inner/j.exe"), "SilentLedger");
         // Once sync.exe's line is out, any line about j.exe would already have been printed, so
         // its absence below is meaningful.
         writeSyncFile(h);
         const std::vector<std::string> lines = h.outLines();
         EXPECT_FALSE(hasLineAbout(lines, h.path("w/old/inner/i.exe")));
         EXPECT_FALSE(hasLineAbout(lines, h.path("w/renamed/inner/j.exe")));
         EXPECT_FALSE(hasLineAbout(lines, h.path("away/inner/j.exe")));
     },
     1},
    {"OpenFileIsSearchedWhenClosed",
     {"--all"},
     nullptr,
     [](WatchHarness& h) {
         const std::string open = h.path("w/open.exe");
         // The file is held open across the sync point. Its first half alone is not a full
         // signature.
         const int file = ::open(open.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
         ASSERT_GE(file, 0);
         ASSERT_EQ(::write(file, "KeyHarvest", 10), 10);
         writeSyncFile(h);
         // The earlier write's event has been handled, yet no line exists, because a file still
         // open for writing is not searched.
         EXPECT_FALSE(hasLineAbout(h.outLines(), open));
         // Only the close after this second write triggers the search, which then sees both halves
         // as one signature.
         ASSERT_EQ(::write(file, " Pro", 4), 4);
         ::close(file);
         EXPECT_TRUE(h.out.waitForLine(open + ": Found KeyHarvest Pro"));
     },
     1},
    {"ExcludedNamesAreLeftOut",
     {"--exclude", "*.tmp", "--exclude-dir", "cache"},
     [](WatchHarness& h) { h.folder.folder("w/cache"); },
     [](WatchHarness& h) {
         appendTo(h.path("w/k.tmp"), "SilentLedger");
         appendTo(h.path("w/cache/l.exe"), "SilentLedger");
         // sub/cache appears after start, so --exclude-dir must also apply to folders that arrive
         // later, not just at the first scan.
         fs::create_directories(h.path("w/sub/cache"));
         appendTo(h.path("w/sub/cache/m.exe"), "SilentLedger");
         writeSyncFile(h);
         const std::vector<std::string> lines = h.outLines();
         // The one line is sync.exe's. All three excluded writes gave nothing.
         EXPECT_EQ(lines.size(), 1u) << h.out.text();
     },
     1},
    {"HardLinkIsSearchedWithoutAWrite",
     {},
     [](WatchHarness& h) { h.folder.write("outside/n.exe", "Tapwraith Logger"); },
     [](WatchHarness& h) {
         // A hard link adds a name with no write and no close, so the watch must search the file
         // on the new name alone.
         ASSERT_EQ(::link(h.path("outside/n.exe").c_str(), h.path("w/n.exe").c_str()), 0);
         EXPECT_TRUE(h.out.waitForLine(h.path("w/n.exe") + ": Found Tapwraith Logger"));
     },
     1},
    {"UnnamedFileGivenItsNameIsSearched",
     {},
     nullptr,
     [](WatchHarness& h) {
         // Written with no name (O_TMPFILE), here and outside the tree, then linked in: the close
         // comes before the name, under none the tree holds.
         for (const char* folder : {"w", "."}) {
             // O_TMPFILE opens a file with no name in the given folder: once inside w, and once in
             // the harness's own folder outside the tree.
             const int file =
                 ::open(h.path(folder).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
             // Skipped where the file system does not support O_TMPFILE.
             if (file < 0) {
                 GTEST_SKIP() << "no O_TMPFILE here: " << std::strerror(errno);
             }
             ASSERT_EQ(::write(file, "SilentLedger", 12), 12);
             const std::string target = h.path(std::string("w/unnamed-from-") +
                                               (folder[0] == 'w' ? "inside" : "outside") + ".exe");
             const std::string self = "/proc/self/fd/" + std::to_string(file);
             // Linking through /proc/self/fd with AT_SYMLINK_FOLLOW gives the unnamed file its
             // name inside w.
             ASSERT_EQ(
                 ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW), 0)
                 << std::strerror(errno);
             ::close(file);
             EXPECT_TRUE(h.out.waitForLine(target + ": Found SilentLedger")) << h.out.text();
         }
     },
     1},
    {"LargeFilesDoNotHoldUpSmallOnes",
     {"-j", "1", "--all"},
     nullptr,
     [](WatchHarness& h) {
         // Two sparse files of 256 MiB take the one job a while each; a spy program landing
         // after them is searched meanwhile.
         for (const char* name : {"w/large1.img", "w/large2.img"}) {
             const int file = ::open(h.path(name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
             ASSERT_GE(file, 0);
             // 256ll << 20 is 268,435,456 bytes, set by truncation and never written.
             ASSERT_EQ(::ftruncate(file, 256ll << 20), 0);
             ::close(file);
         }
         appendTo(h.path("w/small.exe"), "KeyHarvest Pro");
         EXPECT_TRUE(h.out.waitForLine(h.path("w/small.exe") + ": Found KeyHarvest Pro"));
         // At that moment small.exe's line is the only one. Neither large file has been reported,
         // so the small file was not queued behind them.
         EXPECT_EQ(h.outLines(),
                   std::vector<std::string>{h.path("w/small.exe") + ": Found KeyHarvest Pro"});
     },
     1},
    {"CleanFilesGiveNothingAndStatusZero",
     {"--all", "-j", "1"},
     nullptr,
     [](WatchHarness& h) {
         // --all makes the .txt file searched at all. A clean result prints "OK" and leaves the
         // status at 0.
         appendTo(h.path("w/clean.txt"), "nothing here");
         EXPECT_TRUE(h.out.waitForLine(h.path("w/clean.txt") + ": OK"));
     },
     0},
    {"QueueOverflowSearchesEverythingAgain",
     {},
     [](WatchHarness& h) { h.folder.write("w/sub/before.exe", "KeyHarvest Pro"); },
     [](WatchHarness& h) {
         // The seam drops the next read as a full kernel queue would, so the event for lost.exe
         // never arrives as such.
         h.inotify.loseNextRead = true;
         appendTo(h.path("w/lost.exe"), "SilentLedger");
         EXPECT_TRUE(
             h.err.waitForPart("fileprobe: the kernel's event queue overflowed; searching "
                               "the watched folders again\n"));
         EXPECT_TRUE(h.out.waitForLine(h.path("w/lost.exe") + ": Found SilentLedger"));
         // The rescan reaches files already present, such as before.exe written in prepare, as
         // well as the one whose event was lost.
         EXPECT_TRUE(h.out.waitForLine(h.path("w/sub/before.exe") + ": Found KeyHarvest Pro"));
         // The tree is watched as before.
         appendTo(h.path("w/sub/after.exe"), "Tapwraith Logger");
         EXPECT_TRUE(h.out.waitForLine(h.path("w/sub/after.exe") + ": Found Tapwraith Logger"));
     },
     1},
    {"WatchLimitIsNamedOnceAndCounted",
     {},
     [](WatchHarness& h) {
         // The seam refuses any folder named "full" as if the watch limit were reached. One is
         // present at start and another is made later under other.
         h.inotify.refusedName = "full";
         h.folder.folder("w/full");
         h.folder.folder("w/other");
     },
     [](WatchHarness& h) {
         fs::create_directories(h.path("w/other/full"));
         appendTo(h.path("w/other/o.exe"), "SilentLedger");
         EXPECT_TRUE(h.out.waitForLine(h.path("w/other/o.exe") + ": Found SilentLedger"));
         const std::string err = h.err.text();
         // The sysctl name is mentioned once, although two folders were refused.
         EXPECT_EQ(countOf(err, "fs.inotify.max_user_watches"), 1u) << err;
         EXPECT_NE(err.find("fileprobe: " + h.path("w/full") + ": cannot be watched"),
                   std::string::npos)
             << err;
     },
     1},
};

class WatchCases : public ::testing::TestWithParam<WatchCase> {};

TEST_P(WatchCases, FilesAreSearchedAsTheyLand) {
    const WatchCase& c = GetParam();
    // Each case gets its own harness, and so its own temporary folder and seam.
    WatchHarness h;
    h.folder.folder("w");
    // prepare runs before start, so its files exist before the watch begins.
    if (c.prepare) {
        c.prepare(h);
    }
    std::vector<std::string> arguments = c.options;
    arguments.push_back(h.path("w"));
    ASSERT_TRUE(h.start(arguments)) << h.err.text();
    c.act(h);
    EXPECT_EQ(h.stop(), c.status) << h.err.text();
    // Without --quiet, the summary is printed however the watch ended.
    EXPECT_NE(h.err.text().find("----------- SCAN SUMMARY -----------"), std::string::npos);
}

// Each case is named after its name field, so test names read like WatchCases/WrittenAndClosed
// rather than a number.
INSTANTIATE_TEST_SUITE_P(Watch, WatchCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Watch, TheSummaryCountsOverflowsAndFoldersNotWatched) {
    WatchHarness h;
    h.inotify.refusedName = "full";
    h.folder.folder("w/full");
    ASSERT_TRUE(h.start({h.path("w")}));
    // Set after start, so only the read following p.exe's write is lost, not one during setup.
    h.inotify.loseNextRead = true;
    appendTo(h.path("w/p.exe"), "SilentLedger");
    ASSERT_TRUE(h.out.waitForLine(h.path("w/p.exe") + ": Found SilentLedger"));
    EXPECT_EQ(h.stop(), 1);
    const std::string err = h.err.text();
    // The rescan met the refused folder again: counted again, named only once.
    EXPECT_NE(err.find("Folders not watched: 2\n"), std::string::npos) << err;
    // One lost read counts as one overflow. The rescan it triggered is what met w/full a second
    // time.
    EXPECT_NE(err.find("Event queue overflows: 1\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Folders watched: 1\n"), std::string::npos) << err;
    EXPECT_EQ(countOf(err, "fs.inotify.max_user_watches"), 1u) << err;
}

TEST(Watch, AMissingFolderIsNamedOnceAndTheOthersAreWatched) {
    WatchHarness h;
    h.folder.folder("w");
    ASSERT_TRUE(h.start({h.path("missing"), h.path("w")}));
    appendTo(h.path("w/q.exe"), "SilentLedger");
    ASSERT_TRUE(h.out.waitForLine(h.path("w/q.exe") + ": Found SilentLedger"));
    EXPECT_EQ(h.stop(), 1);
    const std::string err = h.err.text();
    // The path appears once in all of stderr: only in its "not watched" line, neither in the
    // summary nor anywhere else.
    EXPECT_EQ(countOf(err, h.path("missing")), 1u) << err;
    EXPECT_NE(
        err.find("fileprobe: " + h.path("missing") + ": not watched (No such file or directory)\n"),
        std::string::npos)
        << err;
    EXPECT_EQ(countOf(err, "fileprobe: watching " + h.path("w") + "\n"), 1u) << err;
    EXPECT_NE(err.find("Folders not watched: 1\n"), std::string::npos) << err;
}

TEST(Watch, WithoutAnyFolderToWatchItEndsWithAnError) {
    WatchHarness h;
    // h only supplies the paths. Each round runs its own harness named run.
    h.folder.write("file.exe", "");
    for (const std::string& named : {h.path("missing"), h.path("file.exe")}) {
        WatchHarness run;
        ASSERT_TRUE(run.start({named}, false));
        ASSERT_TRUE(run.err.waitForPart("fileprobe: no folder to watch\n")) << run.err.text();
        // Status 2 when neither a missing path nor a plain file leaves any folder to watch.
        EXPECT_EQ(run.stop(), 2);
    }
}

// A watched folder that goes is named once each time and watched again when it comes back, also
// when the folders above it went with it. --quiet still names the folder watched.
TEST(Watch, AWatchedFolderThatGoesIsWatchedAgainWhenItComesBack) {
    WatchHarness h;
    // Writing r.exe makes the folders a/b/w/sub along the way, so w starts with a subfolder.
    h.folder.write("a/b/w/sub/r.exe", "");
    const std::string w = h.path("a/b/w");
    ASSERT_TRUE(h.start({"--quiet", w})) << h.err.text();
    appendTo(w + "/s.exe", "SilentLedger");
    ASSERT_TRUE(h.out.waitForLine(w + "/s.exe: Found SilentLedger"));

    const std::string away = "fileprobe: " + w +
                             ": no longer watched (it was removed or moved away); it is watched "
                             "again when it comes back\n";
    const std::string back = "fileprobe: " + w + ": back, and watched again\n";
    // Moved away, and a new empty folder made in its place.
    fs::rename(w, h.path("a/b/w.gone"));
    ASSERT_TRUE(h.err.waitForPart(away)) << h.err.text();
    // The new w is empty. The "back" line shows the watch noticed a folder at the old path.
    fs::create_directory(w);
    ASSERT_TRUE(h.err.waitForPart(back)) << h.err.text();
    appendTo(w + "/t.exe", "SilentLedger");
    ASSERT_TRUE(h.out.waitForLine(w + "/t.exe: Found SilentLedger"));

    // Removed with the folders above it, then made again with a file in it at once.
    fs::remove_all(h.path("a"));
    // Waits for the second "no longer watched" line, one for each time w went.
    ASSERT_TRUE(h.err.waitFor([&](const std::string& err) { return countOf(err, away) == 2; }))
        << h.err.text();
    fs::create_directories(h.path("a/b"));
    // w comes back with a subfolder, and u.exe is written at once. The file must be found by
    // searching w on its return, before any event from deep.
    fs::create_directories(w + "/deep");
    appendTo(w + "/deep/u.exe", "KeyHarvest Pro");
    ASSERT_TRUE(h.out.waitForLine(w + "/deep/u.exe: Found KeyHarvest Pro")) << h.err.text();
    appendTo(w + "/v.exe", "SilentLedger");
    ASSERT_TRUE(h.out.waitForLine(w + "/v.exe: Found SilentLedger"));

    EXPECT_EQ(h.stop(), 1);
    const std::string err = h.err.text();
    // The "watching" line is printed only at start. Returns print the "back" line instead, twice
    // here.
    EXPECT_EQ(countOf(err, "fileprobe: watching " + w + "\n"), 1u) << err;
    EXPECT_EQ(countOf(err, back), 2u) << err;
    EXPECT_EQ(err.find("no folder left to watch"), std::string::npos) << err;
    EXPECT_EQ(err.find("SCAN SUMMARY"), std::string::npos) << err;  // --quiet
}

// A folder that is away when the watch ends is counted as not watched.
TEST(Watch, AFolderAwayAtTheEndIsCountedAsNotWatched) {
    WatchHarness h;
    h.folder.folder("w");
    h.folder.folder("x");
    ASSERT_TRUE(h.start({h.path("w"), h.path("x")}));
    // x is empty, so fs::remove takes it away. The watch ends while it is still gone.
    fs::remove(h.path("x"));
    ASSERT_TRUE(h.err.waitForPart(h.path("x") + ": no longer watched")) << h.err.text();
    // Status 0 because no file was written anywhere.
    EXPECT_EQ(h.stop(), 0);
    const std::string err = h.err.text();
    EXPECT_NE(err.find("Folders watched: 1\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Folders not watched: 1\n"), std::string::npos) << err;
}

TEST(Watch, JsonObjectsComeOnePerFile) {
    WatchHarness h;
    h.folder.folder("w");
    ASSERT_TRUE(h.start({"--json", h.path("w")}));
    appendTo(h.path("w/t.exe"), "SilentLedger");
    ASSERT_TRUE(h.out.waitForLine(
        "{\"type\":\"file\",\"path\":\"" + h.path("w/t.exe") +
        "\",\"status\":\"searched\",\"findings\":[{\"signature\":\"SilentLedger\",\"form\":"
        "\"8-bit text\"}]}"))
        << h.out.text();
    EXPECT_EQ(h.stop(), 1);
    // The summary object comes last on stdout and counts the one file searched.
    const std::string last = h.outLines().back();
    EXPECT_TRUE(last.starts_with("{\"type\":\"summary\",\"files_scanned\":1,")) << last;
    EXPECT_NE(last.find("\"folders_watched\":1,"), std::string::npos) << last;
}

// What the watch reports for a set of files is what fileprobe reports for them afterwards, as a
// set: the watch may search a file more than once, and in its own order. A folder's arrival makes
// the watch search what the folder holds at once, which may catch a file opened but not yet
// written: that earlier search may say "OK", and the search at the writer's close then reports
// the file as it ended. No other line may differ.
TEST(Watch, ItsLinesAreTheLinesOfASearchAfterwards) {
    WatchHarness h;
    h.folder.folder("w");
    h.folder.write("outside/pack/u.exe", "KeyHarvest Pro and SilentLedger");
    // The explicit length of 32 keeps the embedded NUL bytes. Without it, the string would stop at
    // the first NUL.
    h.folder.write("outside/v.dll",
                   std::string("T\0a\0p\0w\0r\0a\0i\0t\0h\0 \0L\0o\0g\0g\0e\0r\0", 32));
    ASSERT_TRUE(h.start({"--super", "--all", "-j", "3", h.path("w")}));
    fs::create_directories(h.path("w/a/b"));
    // w1.exe is appended to twice, so the watch may search it after each close and print its line
    // more than once.
    appendTo(h.path("w/a/b/w1.exe"), "keylogger SilentLedger");
    appendTo(h.path("w/a/clean.txt"), "clean");
    appendTo(h.path("w/a/b/w1.exe"), " more");
    fs::rename(h.path("outside/pack"), h.path("w/a/pack"));
    fs::rename(h.path("outside/v.dll"), h.path("w/v.dll"));
    // Twenty files: the ten with even i carry a signature, the ten with odd i are plain.
    for (int i = 0; i < 20; ++i) {
        appendTo(h.path("w/a/many" + std::to_string(i) + ".exe"),
                 i % 2 == 0 ? "Tapwraith Logger" : "plain");
    }
    // Once sync.exe's line is out, the events from all the changes above have been handled.
    writeSyncFile(h);
    EXPECT_EQ(h.stop(), 1);

    // The one-shot search uses the same database and options but no -j, and its status must also
    // be 1.
    HostFileSystem files(std::nullopt);
    std::ostringstream out;
    std::ostringstream err;
    CommandEnvironment env{files, std::nullopt, out, err};
    const std::vector<std::string> search = {"--database", h.path("Vorlin.dat"), "--super", "--all",
                                             h.path("w")};
    EXPECT_EQ(runCommand(search, env), 1) << err.str();
    const std::vector<std::string> watched = h.outLines();
    const std::vector<std::string> searched = linesOf(out.str());
    const std::set<std::string> watchedSet(watched.begin(), watched.end());
    const std::set<std::string> searchedSet(searched.begin(), searched.end());
    // Every line from the one-shot search must also have come from the watch.
    for (const std::string& line : searchedSet) {
        EXPECT_TRUE(watchedSet.contains(line)) << "not reported by the watch: " << line;
    }
    for (const std::string& line : watchedSet) {
        if (searchedSet.contains(line)) {
            continue;
        }
        // rfind takes the last ": ", so a path that itself holds ": " is still split from its
        // verdict.
        const std::string path = line.substr(0, line.rfind(": "));
        // A line only the watch gave is allowed when it says "OK" for a file the later search
        // reports. That is the early search of a file not yet written.
        EXPECT_TRUE(line.ends_with(": OK") && hasLineAbout(searched, path))
            << "reported by the watch only: " << line;
    }
}

TEST(Watch, RefusedCombinations) {
    HostFileSystem files(std::nullopt);
    for (const auto& [arguments, message] :
         {std::pair{std::vector<std::string>{"--watch", "--image", "x.img"},
                    "--watch cannot be used with --image"},
          std::pair{std::vector<std::string>{"--watch", "-f", "list"},
                    "--watch cannot be used with --files-from"},
          std::pair{std::vector<std::string>{"--watch", "--window"},
                    "--watch cannot be used with --window"},
          std::pair{std::vector<std::string>{"--notify", "a.exe"}, "--notify needs --watch"}}) {
        std::ostringstream out;
        std::ostringstream err;
        CommandEnvironment env{files, std::nullopt, out, err};
        // Each refused combination ends with status 2 before any file is touched.
        EXPECT_EQ(runCommand(arguments, env), 2);
        EXPECT_TRUE(err.str().starts_with(std::string("fileprobe: ") + message + "\n"))
            << err.str();
    }
}

// Takes the folder watch's events until `count` have come, waiting at most the bound.
std::vector<FolderEvent> takeEvents(FolderWatch& watch, std::size_t count) {
    std::vector<FolderEvent> events;
    // One deadline covers all events, so a slow stream cannot stretch the wait past 20 seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (events.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{watch.descriptor(), POLLIN, 0};
        // poll returns 0 on timeout and a negative value on error. Both end the loop, and the
        // caller's size check reports the shortfall.
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        // take appends to the events already gathered, and the test expects it to return false on
        // each read.
        EXPECT_FALSE(watch.take(events));
    }
    return events;
}

TEST(InotifyFolderWatch, ReportsWritesMovesAndTheFoldersOwnFate) {
    vorlin::testing::TempFolder folder("vorlin-inotify");
    folder.folder("w/child");
    std::error_code error;
    const std::unique_ptr<InotifyFolderWatch> watch = InotifyFolderWatch::open(error);
    ASSERT_TRUE(watch) << error.message();
    const WatchAdded parent = watch->add(folder / "w");
    const WatchAdded child = watch->add(folder / "w/child");
    ASSERT_FALSE(parent.error);
    ASSERT_FALSE(child.error);
    // Adding a folder again returns its existing id rather than a new one.
    EXPECT_EQ(watch->add(folder / "w").id, parent.id);  // one id per folder
    EXPECT_EQ(watch->add(folder / "missing").error, std::errc::no_such_file_or_directory);
    folder.write("outside.txt", "");
    EXPECT_EQ(watch->add(folder / "outside.txt").error, std::errc::not_a_directory);

    // Eight events are expected. The file's creation, close after write and deletion reach the
    // parent's watch. The child's rename and removal reach both the parent's watch and the child's
    // own.
    appendTo(folder / "w/a.exe", "x");
    fs::remove(folder / "w/a.exe");
    fs::rename(folder / "w/child", folder / "w/renamed");
    fs::remove(folder / "w/renamed");
    std::vector<FolderEvent> events = takeEvents(*watch, 8);
    const struct {
        FolderChange change;
        WatchId watch;
        bool isFolder;
        const char* name;
    } expected[] = {
        {FolderChange::Created, parent.id, false, "a.exe"},
        {FolderChange::ClosedAfterWrite, parent.id, false, "a.exe"},
        {FolderChange::Deleted, parent.id, false, "a.exe"},
        {FolderChange::MovedOut, parent.id, true, "child"},
        {FolderChange::MovedIn, parent.id, true, "renamed"},
        {FolderChange::FolderMoved, child.id, false, ""},
        {FolderChange::Deleted, parent.id, true, "renamed"},
        {FolderChange::FolderGone, child.id, false, ""},
    };
    ASSERT_EQ(events.size(), std::size(expected));
    // The removed folder's own end and its entry's removal from the parent come in either order.
    if (events[6].change == FolderChange::FolderGone) {
        // The swap puts the two events that may arrive in either order into the order the table
        // expects.
        std::swap(events[6], events[7]);
    }
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].change, expected[i].change) << i;
        EXPECT_EQ(events[i].watch, expected[i].watch) << i;
        EXPECT_EQ(events[i].isFolder, expected[i].isFolder) << i;
        EXPECT_EQ(events[i].name, expected[i].name) << i;
    }
    // The move's two halves share one nonzero cookie, which is what pairs a move out with its move
    // in.
    EXPECT_NE(events[3].cookie, 0u);
    EXPECT_EQ(events[3].cookie, events[4].cookie);
}

TEST(DownloadFolder, OnlyQuotedHomeOrAbsolutePathsAreTaken) {
    // With home fixed, each case shows how the text's value becomes a folder, or none.
    const std::string home = "/home/ann";
    const struct {
        const char* text;
        std::optional<std::string> folder;
    } cases[] = {
        {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "/home/ann/Downloads"},
        {"# "
         "comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n",
         "/home/ann/Téléchargements"},
        {"XDG_DOWNLOAD_DIR=\"/srv/incoming/\"", "/srv/incoming"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/with \\\"quote\\\" and \\$dollar\"\n",
         "/home/ann/with \"quote\" and $dollar"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=\"$HOME/b\"\n", "/home/ann/b"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=$(touch /tmp/x)\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"$HOME/$(touch /tmp/x)\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"`touch /tmp/x`\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"$HOMEDIR/x\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"$USER/x\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"relative/x\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"$HOME/\"\n", std::nullopt},  // the home folder: none
        {"XDG_DOWNLOAD_DIR=\"$HOME/x\"; rm -rf ~\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"$HOME/unclosed\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=$HOME/bare\n", std::nullopt},
        {"", std::nullopt},
    };
    // The cases include these: a trailing slash is dropped, \" and \$ are unescaped, and a later
    // line wins. A single unquoted or substituting line makes the whole file give none, even after
    // a good line. "$HOME/" alone gives none, and so does an empty text.
    for (const auto& c : cases) {
        EXPECT_EQ(downloadFolderFromUserDirs(c.text, home), c.folder) << c.text;
    }
}

}  // namespace
}  // namespace vorlin::fileprobe
