// fileprobe and its window program: fileprobe starts without Qt and becomes the window program
// from its own folder when the window is wanted.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include <gtest/gtest.h>

#include "tests/fileprobe/program_run.h"
#include "tests/support/temp_folder.h"

namespace vorlin::fileprobe {
namespace {

using testing::linesOf;
using testing::ProgramRun;
using testing::runProgram;
using testing::RunSettings;
using vorlin::testing::readHostFile;
using vorlin::testing::TempFolder;

const std::string kFileprobe = FILEPROBE_EXECUTABLE;
const std::string kWindowProgram = FILEPROBE_WINDOW_EXECUTABLE;
const std::string kReadelf = READELF_EXECUTABLE;

// The shared libraries a program names in its dynamic section (what the loader maps at start).
std::vector<std::string> neededLibraries(const std::string& program) {
    const ProgramRun run = runProgram(kReadelf, {"-d", program}, "/");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> needed;
    for (const std::string& line : linesOf(run.out)) {
        const std::size_t open = line.find("Shared library: [");
        if (line.find("(NEEDED)") != std::string::npos && open != std::string::npos) {
            const std::size_t start = open + 17;
            needed.push_back(line.substr(start, line.find(']', start) - start));
        }
    }
    return needed;
}

bool namesQt(const std::vector<std::string>& libraries) {
    for (const std::string& library : libraries) {
        if (library.starts_with("libQt")) {
            return true;
        }
    }
    return false;
}

// Qt costs a one-file search most of its start-up time: only the window program may load it.
// The window program's own Qt dependency shows that the check can see one.
TEST(FileprobeLibraries, OnlyTheWindowProgramLinksQt) {
    for (const auto& [program, linksQt] :
         {std::tuple{kFileprobe, false}, std::tuple{kWindowProgram, true}}) {
        const std::vector<std::string> needed = neededLibraries(program);
        ASSERT_FALSE(needed.empty()) << program;
        EXPECT_EQ(namesQt(needed), linksQt) << program;
    }
}

// The desktop notifications of a watch (--notify) load libsystemd when they are wanted: no
// D-Bus library is among those the loader maps at every start. The window program's Qt shows
// that the check can see a library.
TEST(FileprobeLibraries, FileprobeLinksNoDBusLibrary) {
    const std::vector<std::string> needed = neededLibraries(kFileprobe);
    ASSERT_FALSE(needed.empty());
    for (const std::string& library : needed) {
        for (const char* dbus : {"libsystemd", "libdbus", "libgio", "libglib", "libelogind"}) {
            EXPECT_FALSE(library.starts_with(dbus)) << library;
        }
    }
}

// A copy of fileprobe in a folder of its own, beside a stand-in for the window program that
// writes down the arguments it was given and ends with status 7.
class WindowHandoffTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder.folder("program");
        std::filesystem::copy_file(kFileprobe, folder / "program/fileprobe.tmp");
        std::filesystem::rename(folder / "program/fileprobe.tmp", program());
        folder.folder("home");
    }

    std::string program() const { return folder / "program/fileprobe"; }
    std::string record() const { return folder / "record"; }

    void placeStandIn(const std::string& where) const {
        folder.write(where, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                record() + "'\nexit 7\n");
        std::filesystem::permissions(folder / where, std::filesystem::perms::owner_all);
    }

    RunSettings withDisplay() const {
        return {"",
                {"DISPLAY", "WAYLAND_DISPLAY"},
                {"QT_QPA_PLATFORM=offscreen", "HOME=" + folder / "home",
                 "XDG_CACHE_HOME=" + folder / "home/cache"}};
    }

    TempFolder folder{"vorlin-handoff"};
};

TEST_F(WindowHandoffTest, TheWindowProgramGetsTheCommandLineAndGivesTheStatus) {
    placeStandIn("program/fileprobe-window");
    for (const auto& [name, arguments, expectedRecord] :
         {std::tuple{"NoArguments", std::vector<std::string>{}, std::string("")},
          std::tuple{"WindowWithFiles",
                     std::vector<std::string>{"--window", "a b.exe", "--no-cache", "c.dll"},
                     std::string("--window\na b.exe\n--no-cache\nc.dll\n")}}) {
        std::filesystem::remove(record());
        const ProgramRun run = runProgram(program(), arguments, folder.path(), withDisplay());
        EXPECT_EQ(run.exitCode, 7) << name << "\n" << run.err;
        EXPECT_EQ(run.out, "") << name;
        EXPECT_EQ(run.err, "") << name;
        EXPECT_TRUE(std::filesystem::exists(record())) << name;
        EXPECT_EQ(readHostFile(record()), expectedRecord) << name;
    }
}

TEST_F(WindowHandoffTest, TheWindowProgramIsNotStartedWhenTheWindowIsNotWanted) {
    placeStandIn("program/fileprobe-window");
    RunSettings noDisplay = withDisplay();
    noDisplay.unset.push_back("QT_QPA_PLATFORM");
    noDisplay.assigned.erase(noDisplay.assigned.begin());
    for (const auto& [name, settings, arguments, status] :
         {std::tuple{"CommandLineSearch", withDisplay(), std::vector<std::string>{"--version"}, 0},
          std::tuple{"WindowWithoutADisplay", noDisplay,
                     std::vector<std::string>{"--window", "a.exe"}, 2},
          std::tuple{"NoArgumentsWithoutADisplay", noDisplay, std::vector<std::string>{}, 2}}) {
        const ProgramRun run = runProgram(program(), arguments, folder.path(), settings);
        EXPECT_EQ(run.exitCode, status) << name << "\n" << run.err;
        EXPECT_FALSE(std::filesystem::exists(record())) << name;
        if (status == 2) {
            EXPECT_NE(run.err.find("no display"), std::string::npos) << name << "\n" << run.err;
            EXPECT_NE(run.err.find("Usage: fileprobe"), std::string::npos) << name;
            // The synopsis and a pointer to the help, as GNU tools give, not the whole help.
            EXPECT_NE(run.err.find("Try 'fileprobe --help' for more information.\n"),
                      std::string::npos)
                << name << "\n"
                << run.err;
            EXPECT_EQ(run.err.find("What to search:"), std::string::npos) << name << "\n"
                                                                          << run.err;
        }
    }
}

// The window program is looked for in fileprobe's own folder only: one found through PATH or the
// working folder is never started.
TEST_F(WindowHandoffTest, AMissingWindowProgramIsAnErrorNamingIt) {
    placeStandIn("elsewhere/fileprobe-window");
    placeStandIn("fileprobe-window");
    RunSettings settings = withDisplay();
    settings.assigned.push_back("PATH=" + folder / "elsewhere" + ":/usr/bin:/bin");
    for (const auto& arguments :
         {std::vector<std::string>{"--window", "a.exe"}, std::vector<std::string>{}}) {
        const ProgramRun run = runProgram(program(), arguments, folder.path(), settings);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "fileprobe: the window program " + folder / "program/fileprobe-window" +
                               " cannot be started: No such file or directory\n");
        EXPECT_FALSE(std::filesystem::exists(record()));
    }
}

}  // namespace
}  // namespace vorlin::fileprobe
