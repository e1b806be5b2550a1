// The watch as the fileprobe executable runs it: signals end it with the summary, its default
// folders come from the environment, and --notify talks to a notification server on a private
// session bus (or says once that there is none).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/fileprobe/notification_server.h"
#include "tests/fileprobe/program_run.h"
#include "tests/fileprobe/watch_harness.h"
#include "tests/support/temp_folder.h"

namespace vorlin::fileprobe {
namespace {

using testing::linesOf;
using testing::PrivateSessionBus;
using testing::RecordedNotice;
using testing::RecordingNotificationServer;
using testing::RunningProgram;
using testing::ServerRecord;
using testing::waitForWrittenFile;
using vorlin::testing::readHostFile;
using vorlin::testing::TempFolder;
namespace fs = std::filesystem;

// Runs the fileprobe executable as a child process with --watch over temporary folders, then
// checks what it prints, how it ends and what it sends to a notification server. The fixture
// writes the signature database and the folders w, home and runtime. It builds a desktop-less
// environment whose session bus address names a socket path that nothing listens on, unless a
// private bus is given. Each test starts the program, waits for its "watching" line on stderr
// before touching a watched folder, acts, then signals it and checks the exit status and output.
// Notification tests start a private dbus-daemon with a recording server on it and read back the
// notices, replacements, closes and shown items it recorded.
const std::string kFileprobe = FILEPROBE_EXECUTABLE;
const std::string kDbusDaemon = DBUS_DAEMON_EXECUTABLE;

// A signature with the notification markup's special characters.
const std::string kDatabase = "01-01-2026\r\nKeyHarvest Pro\r\nSpy & <Co>\r\n";

// Counts overlapping matches as well, because each search restarts one character past the last
// match: "aaa" holds "aa" twice. An empty part matches at every position from 0 to the text's
// size, so it counts size + 1.
std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The shared libraries a running process has mapped.
bool mapsLibrary(int pid, const std::string& name) {
    // The leading "/" makes the name match only from the start of a file name in a mapped path, so
    // "libsystemd.so.0" does not match a path ending in "xlibsystemd.so.0".
    return readHostFile("/proc/" + std::to_string(pid) + "/maps").find("/" + name) !=
           std::string::npos;
}

// Each test gets a fresh temporary folder through the member below, so files written by one test
// never reach another.
class WatchProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder.write("Vorlin.dat", kDatabase);
        folder.folder("w");
        folder.folder("home");
        folder.folder("runtime");
        // Mode 0700, as the XDG base directory rules require of a runtime folder.
        fs::permissions(folder / "runtime", fs::perms::owner_all);
    }

    // The environment of a user without a desktop: its own home, cache and runtime folders,
    // and no session bus unless one is given.
    std::vector<std::string> environment(const std::string& busAddress = "") const {
        // Without a bus address, DBUS_SESSION_BUS_ADDRESS points at runtime/no-bus, a path no test
        // creates. Connecting therefore fails instead of reaching the host's own session bus.
        // QT_QPA_PLATFORM=offscreen lets Qt start without any display.
        return {"HOME=" + folder / "home", "XDG_CACHE_HOME=" + folder / "home/cache",
                "XDG_RUNTIME_DIR=" + folder / "runtime",
                "DBUS_SESSION_BUS_ADDRESS=" +
                    (busAddress.empty() ? "unix:path=" + folder / "runtime/no-bus" : busAddress),
                "QT_QPA_PLATFORM=offscreen"};
    }

    std::unique_ptr<RunningProgram> startWatch(const std::string& program,
                                               std::vector<std::string> arguments,
                                               const std::string& busAddress = "") {
        // The fixed options go in front of the test's own arguments, so the folders stay last. For
        // example, {"--notify", w} becomes --database Vorlin.dat --watch -j 2 --notify w.
        arguments.insert(arguments.begin(),
                         {"--database", folder / "Vorlin.dat", "--watch", "-j", "2"});
        return std::make_unique<RunningProgram>(
            program, arguments, folder.path(),
            std::vector<std::string>{"WINEPREFIX", "XDG_CONFIG_HOME", "DISPLAY", "WAYLAND_DISPLAY"},
            environment(busAddress));
    }

    TempFolder folder{"vorlin-watch-program"};
};

// The exit status follows the findings, not the signal. SIGTERM after a finding ends with 1, and
// SIGINT after only a clean file ends with 0. Both print the summary with one folder watched.
TEST_F(WatchProgramTest, TermAndIntEndTheWatchWithTheSummaryAndTheStatus) {
    for (const auto& [signal, writeFinding, status] :
         {std::tuple{SIGTERM, true, 1}, std::tuple{SIGINT, false, 0}}) {
        // Each round starts its own program. The file is named by the signal's number (15.exe for
        // SIGTERM and 2.exe for SIGINT on Linux), so the two rounds write different files.
        const std::unique_ptr<RunningProgram> watch = startWatch(kFileprobe, {folder / "w"});
        // The write must come after this line appears. A file written before the folder is watched
        // could go unseen, and the test would then wait in vain.
        ASSERT_TRUE(watch->err.waitForPart("fileprobe: watching " + folder / "w" + "\n"))
            << watch->err.text();
        const std::string file = folder / ("w/" + std::to_string(signal) + ".exe");
        folder.write("w/" + std::to_string(signal) + ".exe",
                     writeFinding ? "KeyHarvest Pro" : "clean");
        // The clean file is not waited for, because it yields no line on stdout. Status 0 already
        // shows that nothing was found.
        if (writeFinding) {
            // The line comes through the pipe while the watch runs.
            ASSERT_TRUE(watch->out.waitForLine(file + ": Found KeyHarvest Pro"));
        }
        watch->signal(signal);
        // The captured stderr is printed on failure, so a wrong status shows what the program
        // said.
        EXPECT_EQ(watch->wait(), status) << watch->err.text();
        const std::string err = watch->err.text();
        EXPECT_NE(err.find("----------- SCAN SUMMARY -----------\n"), std::string::npos) << err;
        EXPECT_NE(err.find("Folders watched: 1\n"), std::string::npos) << err;
    }
}

// No folder is named on the command line, so the watch must pick its own defaults: the prefix's
// drive C (reached through dosdevices/c:) and the download folder named in user-dirs.dirs.
TEST_F(WatchProgramTest, DefaultFoldersAreDriveCOfThePrefixAndTheDownloadFolder) {
    folder.folder("prefix/drive_c");
    folder.folder("prefix/dosdevices");
    // The relative target resolves from prefix/dosdevices to prefix/drive_c. The first case
    // expects the watch to name drive_c itself, not the link's path.
    fs::create_directory_symlink("../drive_c", folder / "prefix/dosdevices/c:");
    folder.folder("home/Incoming");
    folder.write("home/.config/user-dirs.dirs",
                 "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\n");
    // Downloads is what the second case expects. There, WINEPREFIX points at home, which has no
    // dosdevices/c:, and XDG_CONFIG_HOME points at a folder that was never made, so the
    // user-dirs.dirs under home/.config is not read.
    folder.folder("home/Downloads");
    const struct {
        const char* name;
        std::vector<std::string> environment;
        std::vector<std::string> watched;
    } cases[] = {
        {"PrefixAndUserDirs",
         {"WINEPREFIX=" + folder / "prefix"},
         {folder / "prefix/drive_c", folder / "home/Incoming"}},
        {"NoPrefixAndAnotherConfigFolder",
         {"WINEPREFIX=" + folder / "home", "XDG_CONFIG_HOME=" + folder / "elsewhere"},
         {folder / "home/Downloads"}},
    };
    for (const auto& c : cases) {
        // Each case starts from the fixture's environment without a bus and adds its own variables
        // after it.
        std::vector<std::string> environment = this->environment();
        environment.insert(environment.end(), c.environment.begin(), c.environment.end());
        RunningProgram watch(kFileprobe, {"--database", folder / "Vorlin.dat", "--watch"},
                             folder.path(), {"WINEPREFIX", "XDG_CONFIG_HOME"}, environment);
        for (const std::string& watched : c.watched) {
            EXPECT_TRUE(watch.err.waitForPart("fileprobe: watching " + watched + "\n"))
                << c.name << "\n"
                << watch.err.text();
        }
        watch.signal(SIGTERM);
        EXPECT_EQ(watch.wait(), 0) << c.name;
        // The exact count shows that no default folder beyond the expected ones is watched. It is
        // read after the program has ended, so no late line is missed.
        EXPECT_EQ(countOf(watch.err.text(), "fileprobe: watching "), c.watched.size())
            << c.name << "\n"
            << watch.err.text();
    }
}

// Notifications are requested but no bus exists. The watch must still report both findings on
// stdout, and it must say only once that notifications are off, not once per finding.
TEST_F(WatchProgramTest, WithoutASessionBusNotificationsAreOffAndTheWatchGoesOn) {
    const std::unique_ptr<RunningProgram> watch =
        startWatch(kFileprobe, {"--notify", folder / "w"});
    ASSERT_TRUE(watch->err.waitForPart("fileprobe: watching ")) << watch->err.text();
    folder.write("w/a.exe", "KeyHarvest Pro");
    folder.write("w/b.exe", "KeyHarvest Pro");
    EXPECT_TRUE(watch->out.waitForLine(folder / "w/a.exe" + ": Found KeyHarvest Pro"));
    EXPECT_TRUE(watch->out.waitForLine(folder / "w/b.exe" + ": Found KeyHarvest Pro"));
    watch->signal(SIGTERM);
    // Status 1 comes from the findings; the missing bus does not change it.
    EXPECT_EQ(watch->wait(), 1);
    const std::string err = watch->err.text();
    EXPECT_EQ(countOf(err, "fileprobe: desktop notifications are off: no session bus ("), 1u)
        << err;
}

// A copy of fileprobe in a program folder of its own, beside a stand-in for the window program
// that writes down its arguments: "Show" starts the window on the file.
TEST_F(WatchProgramTest, NotifyShowsEachFindingAndShowOpensTheWindowOnTheFile) {
    // An empty address means the private dbus-daemon did not start, and nothing below could run.
    PrivateSessionBus bus(kDbusDaemon);
    ASSERT_FALSE(bus.address().empty());
    RecordingNotificationServer server(bus.address());
    ASSERT_TRUE(server.started());
    folder.folder("program");
    fs::copy_file(kFileprobe, folder / "program/fileprobe");
    folder.write("program/fileprobe-window",
                 "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                     folder / "shown.tmp" + "'\nmv '" + folder / "shown.tmp" + "' '" +
                     folder / "shown" + "'\n");
    // owner_all includes the execute bit, which the shell script needs to run.
    fs::permissions(folder / "program/fileprobe-window", fs::perms::owner_all);

    const std::unique_ptr<RunningProgram> watch =
        startWatch(folder / "program/fileprobe", {"--notify", folder / "w"}, bus.address());
    ASSERT_TRUE(watch->err.waitForPart("fileprobe: watching ")) << watch->err.text();
    // The D-Bus library is loaded only for --notify.
    EXPECT_TRUE(mapsLibrary(watch->pid(), "libsystemd.so.0"));
    // The name and the file's text both hold &, < and >. The expected body has them escaped as
    // &amp;, &lt; and &gt;. It lists the two findings in the database's order, not the order in
    // which they appear in the file.
    const std::string name = "a&b<c>.exe";
    folder.write("w/" + name, "Spy & <Co> and KeyHarvest Pro");
    folder.write("w/clean.txt", "nothing");
    // The clean file is written before this wait, so a wrongly sent notice for it could show up as
    // a second one here.
    const std::vector<RecordedNotice> notices = server.waitForNotices(1);
    ASSERT_EQ(notices.size(), 1u) << watch->err.text() << watch->out.text();
    const RecordedNotice& notice = notices.front();
    EXPECT_EQ(notice.appName, "Vorlin");
    EXPECT_EQ(notice.summary, "Vorlin found a spy program");
    EXPECT_EQ(notice.body, folder / "w/a&amp;b&lt;c&gt;.exe" +
                               "\nFound KeyHarvest Pro\nFound Spy &amp; &lt;Co&gt;");
    // Actions come as key and label pairs, following the desktop notifications convention: "show"
    // is labelled "Show", and "open-folder" is labelled "Open folder".
    EXPECT_EQ(notice.actions,
              (std::vector<std::string>{"show", "Show", "open-folder", "Open folder"}));

#ifdef FILEPROBE_HAS_WINDOW
    server.invokeAction(notice.id, "show");
    ASSERT_TRUE(waitForWrittenFile(folder.path(), "shown")) << watch->err.text();
    EXPECT_EQ(readHostFile(folder / "shown"), "--window\n--\n" + folder / "w/" + name + "\n");
#endif

    watch->signal(SIGTERM);
    EXPECT_EQ(watch->wait(), 1);
    // With a server present, nothing on stderr mentions notifications: no error line and no "off"
    // line.
    EXPECT_EQ(watch->err.text().find("notification"), std::string::npos) << watch->err.text();
    EXPECT_EQ(server.waitForNotices(1).size(), 1u);  // the clean file gave none
}

// Twelve samples moved in at once are one notification, updated in place as they are found, that
// counts them and names the first three; a finding in another watched folder meanwhile is a
// notification of its own.
TEST_F(WatchProgramTest, ABurstInOneWatchedFolderIsOneNotificationThatCountsIt) {
    PrivateSessionBus bus(kDbusDaemon);
    ASSERT_FALSE(bus.address().empty());
    RecordingNotificationServer server(bus.address());
    ASSERT_TRUE(server.started());
    folder.folder("w2");
    // The samples are written outside the tree first and moved in below with one rename, so all
    // twelve arrive in w at the same moment.
    for (int i = 0; i < 12; ++i) {
        folder.write("outside/samples/s" + std::to_string(i) + ".exe", "KeyHarvest Pro");
    }
    const std::unique_ptr<RunningProgram> watch =
        startWatch(kFileprobe, {"--notify", folder / "w", folder / "w2"}, bus.address());
    // w2 is the last folder named, so once its line is out both folders are watched.
    ASSERT_TRUE(watch->err.waitForPart("fileprobe: watching " + folder / "w2\n"))
        << watch->err.text();
    fs::rename(folder / "outside/samples", folder / "w/samples");
    folder.write("w2/other.exe", "KeyHarvest Pro");

    const std::string counted = "12 files with findings in " + folder / "w";
    // Waits until the burst's notice counts all twelve files and the separate notice for
    // w2/other.exe has also come. Earlier updates may count fewer.
    const ServerRecord record = server.waitFor([&](const ServerRecord& record) {
        return std::any_of(record.notices.begin(), record.notices.end(),
                           [&](const RecordedNotice& n) { return n.body.starts_with(counted); }) &&
               std::any_of(record.notices.begin(), record.notices.end(),
                           [](const RecordedNotice& n) {
                               return n.body.find("other.exe") != std::string::npos;
                           });
    });
    watch->signal(SIGTERM);
    EXPECT_EQ(watch->wait(), 1);
    std::set<std::uint32_t> burstIds;
    std::set<std::uint32_t> otherIds;
    const RecordedNotice* last = nullptr;
    for (const RecordedNotice& notice : record.notices) {
        const bool other = notice.body.find("other.exe") != std::string::npos;
        (other ? otherIds : burstIds).insert(notice.id);
        if (!other) {
            // Every burst notice either opens a new notification (replaces 0) or updates itself.
            // An update pointing at any other id would fail here.
            EXPECT_TRUE(notice.replaces == 0 || notice.replaces == notice.id) << notice.body;
            last = &notice;
        }
    }
    // One id per set, and a different one in each, means the burst stayed one notification and
    // w2's finding got its own.
    EXPECT_EQ(burstIds.size(), 1u);
    EXPECT_EQ(otherIds.size(), 1u);
    EXPECT_NE(burstIds, otherIds);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->summary, "Vorlin found spy programs");
    const std::vector<std::string> lines = linesOf(last->body);
    // The last update has five lines: the count line, three file names relative to w, and the
    // remainder. For twelve files, 12 − 3 shown gives "and 9 more".
    ASSERT_EQ(lines.size(), 5u) << last->body;
    EXPECT_EQ(lines[0], counted);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(lines[i].starts_with("samples/s") &&
                    lines[i].ends_with(".exe: Found KeyHarvest Pro"))
            << lines[i];
    }
    EXPECT_EQ(lines[4], "and 9 more");
}

// A browser's download: "x.exe.part" written, then renamed "x.exe". One notification, updated to
// the final name; removing the file closes it.
TEST_F(WatchProgramTest, ARenamedFileKeepsItsNotificationAndARemovedOneClosesIt) {
    PrivateSessionBus bus(kDbusDaemon);
    ASSERT_FALSE(bus.address().empty());
    RecordingNotificationServer server(bus.address());
    ASSERT_TRUE(server.started());
    const std::unique_ptr<RunningProgram> watch =
        startWatch(kFileprobe, {"--notify", folder / "w"}, bus.address());
    ASSERT_TRUE(watch->err.waitForPart("fileprobe: watching ")) << watch->err.text();
    folder.write("w/x.exe.part", "KeyHarvest Pro");
    // The first notice names the .part file, because that is the name under which the content was
    // written.
    const std::vector<RecordedNotice> first = server.waitForNotices(1);
    ASSERT_EQ(first.size(), 1u) << watch->err.text();
    EXPECT_EQ(first[0].body, folder / "w/x.exe.part" + "\nFound KeyHarvest Pro");
    const std::uint32_t id = first[0].id;

    fs::rename(folder / "w/x.exe.part", folder / "w/x.exe");
    // The rename gives a new stdout line under the final name before the notice is checked.
    ASSERT_TRUE(watch->out.waitForLine(folder / "w/x.exe" + ": Found KeyHarvest Pro"));
    const std::string renamed = folder / "w/x.exe" + "\nFound KeyHarvest Pro";
    // Waits until the latest notice carries the final name. The number of updates in between is
    // not fixed.
    server.waitFor(
        [&](const ServerRecord& record) { return record.notices.back().body == renamed; });
    fs::remove(folder / "w/x.exe");
    // The close is the last thing the notification hears of.
    const ServerRecord record =
        server.waitFor([&](const ServerRecord& record) { return !record.closed.empty(); });
    // Exactly the one notification is closed, and its id is the one from the first notice.
    EXPECT_EQ(record.closed, std::vector<std::uint32_t>{id});
    watch->signal(SIGTERM);
    EXPECT_EQ(watch->wait(), 1);
    ASSERT_GE(record.notices.size(), 2u);
    EXPECT_EQ(record.notices.back().body, renamed);
    // The first notice is skipped because it opened the notification. Each later one must reuse
    // its id and replace it, never open another.
    for (std::size_t i = 1; i < record.notices.size(); ++i) {
        EXPECT_EQ(record.notices[i].id, id) << record.notices[i].body;
        EXPECT_EQ(record.notices[i].replaces, id);
    }
}

// A file that went where the watch could not see it (its folder moved away): its notification's
// buttons say so rather than open an empty report.
TEST_F(WatchProgramTest, AButtonOfAFileThatWentSaysItWasMovedOrRemoved) {
    PrivateSessionBus bus(kDbusDaemon);
    ASSERT_FALSE(bus.address().empty());
    RecordingNotificationServer server(bus.address());
    ASSERT_TRUE(server.started());
    folder.folder("w/sub");
    const std::unique_ptr<RunningProgram> watch =
        startWatch(kFileprobe, {"--notify", folder / "w"}, bus.address());
    ASSERT_TRUE(watch->err.waitForPart("fileprobe: watching ")) << watch->err.text();
    folder.write("w/sub/a.exe", "KeyHarvest Pro");
    const std::vector<RecordedNotice> first = server.waitForNotices(1);
    ASSERT_EQ(first.size(), 1u);
    // Moving the subfolder out of w takes the file out of the watch's sight without the file
    // itself being touched.
    fs::rename(folder / "w/sub", folder / "elsewhere");
    server.invokeAction(first[0].id, "show");
    // Pressing "show" on the lost file produces a second notice. It replaces the first, says the
    // file went, names the old path, and has no buttons left.
    const std::vector<RecordedNotice> notices = server.waitForNotices(2);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1].replaces, first[0].id);
    EXPECT_EQ(notices[1].summary, "Vorlin: the file was moved or removed");
    EXPECT_EQ(notices[1].body, folder / "w/sub/a.exe");
    EXPECT_TRUE(notices[1].actions.empty());
    watch->signal(SIGTERM);
    EXPECT_EQ(watch->wait(), 1);
}

// "Open folder" asks the desktop's file manager to show the file; without one, the opener opens
// its folder.
TEST_F(WatchProgramTest, OpenFolderShowsTheFileInTheFileManagerElseOpensItsFolder) {
    folder.write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + folder / "opened.tmp" +
                                     "'\nmv '" + folder / "opened.tmp" + "' '" + folder / "opened" +
                                     "'\n");
    fs::permissions(folder / "bin/xdg-open", fs::perms::owner_all);
    // Both rounds use a fresh bus and server. In the true round the server records items it is
    // asked to show, standing in for a file manager. In the false round the watch is expected to
    // fall back to xdg-open.
    for (const bool fileManager : {true, false}) {
        PrivateSessionBus bus(kDbusDaemon);
        ASSERT_FALSE(bus.address().empty());
        RecordingNotificationServer server(bus.address(), fileManager);
        ASSERT_TRUE(server.started());
        std::vector<std::string> environment = this->environment(bus.address());
        environment.push_back("PATH=" + folder / "bin" + ":/usr/bin:/bin");
        RunningProgram watch(
            kFileprobe, {"--database", folder / "Vorlin.dat", "--watch", "--notify", folder / "w"},
            folder.path(), {"WINEPREFIX", "XDG_CONFIG_HOME", "DISPLAY"}, environment);
        ASSERT_TRUE(watch.err.waitForPart("fileprobe: watching ")) << watch.err.text();
        const std::string name = fileManager ? "a b%.exe" : "c.exe";
        folder.write("w/" + name, "KeyHarvest Pro");
        const std::vector<RecordedNotice> notices = server.waitForNotices(1);
        ASSERT_EQ(notices.size(), 1u);
        server.invokeAction(notices[0].id, "open-folder");
        if (fileManager) {
            const ServerRecord record = server.waitFor(
                [](const ServerRecord& record) { return !record.shownItems.empty(); });
            ASSERT_EQ(record.shownItems.size(), 1u);
            EXPECT_EQ(record.shownItems[0],
                      std::vector<std::string>{"file://" + folder / "w/a%20b%25.exe"});
        } else {
            ASSERT_TRUE(waitForWrittenFile(folder.path(), "opened")) << watch.err.text();
            // Without a file manager, the opener receives the file's folder, not the file.
            EXPECT_EQ(readHostFile(folder / "opened"), folder / "w" + "\n");
        }
        watch.signal(SIGTERM);
        EXPECT_EQ(watch.wait(), 1);
    }
}

TEST_F(WatchProgramTest, WithoutNotifyNoDBusLibraryIsLoaded) {
    const std::unique_ptr<RunningProgram> watch = startWatch(kFileprobe, {folder / "w"});
    ASSERT_TRUE(watch->err.waitForPart("fileprobe: watching ")) << watch->err.text();
    const std::string maps = readHostFile("/proc/" + std::to_string(watch->pid()) + "/maps");
    // Finding libc shows that the maps file was read and holds entries, so the absence checks
    // below mean something.
    ASSERT_NE(maps.find("libc.so"), std::string::npos);
    for (const char* library : {"libsystemd", "libdbus", "libgio", "libglib"}) {
        EXPECT_EQ(maps.find(library), std::string::npos) << library;
    }
    watch->signal(SIGTERM);
    // Status 0 because nothing was written into w.
    EXPECT_EQ(watch->wait(), 0);
}

}  // namespace
}  // namespace vorlin::fileprobe
