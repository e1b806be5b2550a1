// Launching the stand-in programs, the single-instance lock and ending at once.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/host/qt/qt_process.h"

namespace vorlin {
namespace {

TEST(HostProgramTest, MapsTheWindowsNamesToTheStandIns) {
    const std::string folder = "/opt/x y/dist";
    // The last backslash-separated part is lowercased and stripped of .exe, and the part before it
    // becomes the host folder, joined with a slash. A bare .exe name or a drive path such as
    // C:\WINDOWS goes to the program folder, while a bare name without .exe, such as env, comes
    // back unchanged.
    const struct {
        const char* program;
        const char* executable;
    } cases[] = {
        {"/opt/x y/dist\\fileprobe.exe", "/opt/x y/dist/fileprobe"},
        {"/opt/x y/dist\\FileProbe.EXE", "/opt/x y/dist/fileprobe"},
        {"/elsewhere/bin\\fileprobe.exe", "/elsewhere/bin/fileprobe"},
        {"fileprobe.exe", "/opt/x y/dist/fileprobe"},
        {"winhelp.exe", "/opt/x y/dist/winhelp"},
        {"C:\\WINDOWS\\WINHELP.EXE", "/opt/x y/dist/winhelp"},
        {"/usr/bin\\env", "/usr/bin/env"},
        {"env", "env"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hostProgramFor(c.program, folder), c.executable) << c.program;
    }
    // A backslash in a host name of the program folder itself is kept.
    EXPECT_EQ(hostProgramFor("/opt/a\\b\\fileprobe.exe", "/opt/a\\b"), "/opt/a\\b/fileprobe");
}

TEST(HostProgramTest, ConvertsProgramFolderPathsInArguments) {
    const std::string folder = "/opt/x y/dist";
    // Only text that starts with the program folder followed by a backslash is converted. Other
    // paths, text with stray backslashes and the empty string pass through as they are.
    EXPECT_EQ(hostArgumentFor("/opt/x y/dist\\Vorlin.hlp", folder), "/opt/x y/dist/Vorlin.hlp");
    EXPECT_EQ(hostArgumentFor("/opt/a\\b\\Vorlin.hlp", "/opt/a\\b"), "/opt/a\\b/Vorlin.hlp");
    EXPECT_EQ(hostArgumentFor("/tmp/x", folder), "/tmp/x");
    EXPECT_EQ(hostArgumentFor("plain \\ text", folder), "plain \\ text");
    EXPECT_EQ(hostArgumentFor("", folder), "");
}

// Each test works in a subfolder named "a b" inside a fresh temporary folder, so a launcher that
// split paths at blanks would fail.
class LaunchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        folder = temp.path().toStdString() + "/a b";
        std::filesystem::create_directories(folder);
    }

    // A stand-in that writes its name and arguments, one a line, to "<name>.out".
    void writeRecorder(const std::string& name) {
        const std::string path = folder + "/" + name;
        // The script writes to a .part file and then renames it, so waitForOutput, which polls
        // only for existence, never reads a half-written file.
        std::ofstream(path) << "#!/bin/sh\n"
                            << "out=\"$(dirname \"$0\")/" << name << ".out\"\n"
                            << "printf '%s\\n' \"$0\" \"$@\" > \"$out.part\" && "
                               "mv \"$out.part\" \"$out\"\n";
        ::chmod(path.c_str(), 0755);
    }

    // The recorder's output once the detached process has written it.
    std::string waitForOutput(const std::string& name) {
        const std::string path = folder + "/" + name + ".out";
        // On timeout the read finds no file and returns an empty string, so the test fails on its
        // comparison instead of hanging.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::ifstream in(path);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }

    QTemporaryDir temp;
    std::string folder;
};

TEST_F(LaunchTest, StartsFileProbeFromAFolderWithBlanks) {
    writeRecorder("fileprobe");
    QtProcess process(QtProcessFolders{folder, std::nullopt});
    // The upper-case, backslash-separated name must reach the lower-case recorder, which prints
    // its own host path as $0. The argument "one argument" must arrive whole despite its blank.
    ASSERT_TRUE(process.launch(folder + "\\FILEPROBE.exe", {"one argument", "two"},
                               WindowStyle::NormalFocus));
    EXPECT_EQ(waitForOutput("fileprobe"), folder + "/fileprobe\none argument\ntwo\n");
}

TEST_F(LaunchTest, StartsTheHelpViewerWithTheHelpFile) {
    writeRecorder("winhelp");
    QtProcess process(QtProcessFolders{folder, std::nullopt});
    ASSERT_TRUE(process.launch("winhelp.exe", {folder + "\\Vorlin.hlp"}, WindowStyle::NormalFocus));
    EXPECT_EQ(waitForOutput("winhelp"), folder + "/winhelp\n" + folder + "/Vorlin.hlp\n");
}

// launch reports false in three cases: a missing file, a regular file written without execute
// permission, and a directory with the program's name.
TEST_F(LaunchTest, MissingOrNotExecutableProgramIsNotStarted) {
    QtProcess process(QtProcessFolders{folder, std::nullopt});
    EXPECT_FALSE(process.launch(folder + "\\fileprobe.exe", {}, WindowStyle::NormalFocus));
    EXPECT_FALSE(process.launch("winhelp.exe", {}, WindowStyle::NormalFocus));
    std::ofstream(folder + "/fileprobe") << "not a program";
    EXPECT_FALSE(process.launch(folder + "\\fileprobe.exe", {}, WindowStyle::NormalFocus));
    std::filesystem::create_directory(folder + "/winhelp");
    EXPECT_FALSE(process.launch("winhelp.exe", {}, WindowStyle::NormalFocus));
}

class SingleInstanceTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(temp.isValid()); }
    // The second folder holds the lock file vorlin.lock, which the staleness check below ages.
    QtProcessFolders folders() const { return {"/opt/vorlin", temp.path().toStdString()}; }
    QTemporaryDir temp;
};

TEST_F(SingleInstanceTest, SecondClaimFailsUntilTheFirstHolderGoes) {
    auto first = std::make_unique<QtProcess>(folders());
    EXPECT_TRUE(first->claimSingleInstance());
    EXPECT_TRUE(first->claimSingleInstance());  // claiming again keeps the lock
    QtProcess second(folders());
    EXPECT_FALSE(second.claimSingleInstance());
    // A program runs for hours: an old lock whose holder still runs is not stale.
    const std::filesystem::path lockFile = temp.path().toStdString() + "/vorlin.lock";
    // Ageing the lock file by three hours must not free it while its holder lives. Only destroying
    // first releases the lock to second.
    std::filesystem::last_write_time(
        lockFile, std::filesystem::last_write_time(lockFile) - std::chrono::hours(3));
    EXPECT_FALSE(second.claimSingleInstance());
    first.reset();
    EXPECT_TRUE(second.claimSingleInstance());
}

TEST_F(SingleInstanceTest, FolderThatCannotHoldTheLockDoesNotBlockTheStart) {
    QtProcess process({"/opt/vorlin", temp.path().toStdString() + "/missing/folder"});
    // A lock folder that does not exist lets the claim succeed rather than stop the program.
    EXPECT_TRUE(process.claimSingleInstance());
}

void holdLockAndEndNow(const QtProcessFolders& folders) {
    // The exit handler writes to stderr, and EXPECT_EXIT below demands an empty stderr, so the
    // test fails if endNow runs atexit handlers. A failed claim exits with 1, which also fails the
    // expected code 7.
    std::atexit([] { std::fputs("exit handler ran", stderr); });
    QtProcess process(folders);
    if (!process.claimSingleInstance()) {
        std::_Exit(1);
    }
    process.endNow(7);
}

// The program always ends with endNow, which leaves its lock file behind; the next start must
// take that lock over, because the process that made it is gone.
TEST_F(SingleInstanceTest, LockLeftByAProgramThatEndedAtOnceIsTakenOver) {
    // The fast style forks this process directly, so the child uses the fixture's temporary folder
    // as it stands.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(holdLockAndEndNow(folders()), ::testing::ExitedWithCode(7), "^$");
    // The lock file is still there after the child ends. The next claim must still succeed,
    // because the process that held it is gone.
    ASSERT_TRUE(std::filesystem::exists(temp.path().toStdString() + "/vorlin.lock"));
    QtProcess next(folders());
    EXPECT_TRUE(next.claimSingleInstance());
}

}  // namespace
}  // namespace vorlin
