// fileprobe --image with a test build of the reader in place of the real one (copied beside a
// copy of fileprobe, where fileprobe looks for it; its faults come from VORLIN_READER_FAULTS):
// a reader that breaks its confinement is one unreadable folder and one line on standard error,
// and no reader outlives a fileprobe that is killed, even one stuck in a loop.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "tests/fileprobe/program_run.h"
#include "tests/support/disk_image.h"
#include "tests/support/temp_folder.h"

namespace vorlin::testing {
namespace {

using fileprobe::testing::ProgramRun;
using fileprobe::testing::runProgram;
using fileprobe::testing::RunSettings;

// Bounds on waiting for what must happen much sooner; only a fault reaches them.
constexpr auto kReaderAppears = std::chrono::seconds(60);
constexpr auto kReaderEnds = std::chrono::seconds(10);

struct ProcessState {
    pid_t parent = 0;
    char state = '?';
    std::string name;
    long long ticks = 0;  // processor time used, in clock ticks
};

std::optional<ProcessState> stateOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(in, text)) {
        return std::nullopt;
    }
    // pid (name) state ppid ...: the name may hold spaces and parentheses.
    const std::size_t open = text.find('(');
    const std::size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 >= text.size()) {
        return std::nullopt;
    }
    ProcessState state;
    state.name = text.substr(open + 1, close - open - 1);
    state.state = text[close + 2];
    std::istringstream fields(text.substr(close + 4));
    fields >> state.parent;
    // After ppid: pgrp session tty_nr tpgid flags minflt cminflt majflt cmajflt utime stime.
    std::string skipped;
    for (int i = 0; i < 9; ++i) {
        fields >> skipped;
    }
    long long user = 0;
    long long system = 0;
    fields >> user >> system;
    state.ticks = user + system;
    return state;
}

// The children of `parent`, from /proc.
std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (const auto state = stateOf(pid); state && state->parent == parent) {
            children.push_back(pid);
        }
    }
    return children;
}

class ProbeWithTestReader : public ::testing::Test {
  protected:
    void SetUp() override {
        ImageDescription description = singleVolume(
            FileSystemKind::Fat16,
            {{"WINDOWS\\SYSTEM\\HOOK.DLL", "KeyHarvest Pro"}, {"README.TXT", "nothing here"}});
        image_ = makeDiskImage(description, work_.path(), "disk");
        work_.write("Vorlin.dat", "12-01-2026\r\nKeyHarvest Pro\r\n");
        work_.folder("bin");
        namespace fs = std::filesystem;
        fs::copy_file(FILEPROBE_EXECUTABLE, work_ / "bin/fileprobe");
        fs::copy_file(VORLIN_FAULTY_IMAGE_READER, work_ / "bin/vorlin-image-reader");
    }

    std::vector<std::string> arguments(const std::string& jobs) const {
        return {"--no-cache", "--database", work_ / "Vorlin.dat", "-j", jobs, "--image", image_};
    }

    TempFolder work_{"vorlin-reader-lifetime"};
    std::string image_;
};

TEST_F(ProbeWithTestReader, AReaderStoppedByItsConfinementIsAnUnreadableFolderAndOneLine) {
    RunSettings settings;
    settings.assigned = {"HOME=" + work_.path(), "VORLIN_READER_FAULTS=--attempt=open:/etc/passwd"};
    const ProgramRun run =
        runProgram(work_ / "bin/fileprobe", arguments("1"), work_.path(), settings);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    const std::string reason = "the image reader was stopped for an action it may not take";
    std::size_t lines = 0;
    for (const std::string& line : fileprobe::testing::linesOf(run.err)) {
        lines += line.find(reason) != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(lines, 1u) << run.err;
    EXPECT_EQ(run.out.find("KeyHarvest"), std::string::npos) << run.out;
}

class KilledProbe : public ProbeWithTestReader,
                    public ::testing::WithParamInterface<const char*> {};

// fileprobe is killed while its reader loops inside a request: the reader ends by itself (it
// watches its socket), and as this test is the subreaper of fileprobe's orphans, it sees them all.
TEST_P(KilledProbe, LeavesNoReaderBehind) {
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0);
    const std::string program = work_ / "bin/fileprobe";
    std::vector<std::string> words = arguments(GetParam());
    words.insert(words.begin(), program);
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    std::string fault = "VORLIN_READER_FAULTS=--spin-on=list";
    std::vector<char*> environment{fault.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t probe = -1;
    ASSERT_EQ(
        ::posix_spawn(&probe, program.c_str(), &actions, nullptr, argv.data(), environment.data()),
        0);
    posix_spawn_file_actions_destroy(&actions);

    // Its reader, once it spins in the listing of the root: opening a small image takes it a
    // few milliseconds of processor time, the loop far more.
    const long long spinning = ::sysconf(_SC_CLK_TCK) / 2;
    pid_t reader = -1;
    const auto giveUp = std::chrono::steady_clock::now() + kReaderAppears;
    while (reader < 0 && std::chrono::steady_clock::now() < giveUp) {
        for (const pid_t child : childrenOf(probe)) {
            if (const auto state = stateOf(child); state && state->ticks >= spinning) {
                reader = child;
            }
        }
        if (reader < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ASSERT_GT(reader, 0) << "no reader started looping";
    const int readerEnd = static_cast<int>(::syscall(SYS_pidfd_open, reader, 0));
    ASSERT_GE(readerEnd, 0);

    ::kill(probe, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(probe, &status, 0), probe);

    pollfd ended{readerEnd, POLLIN, 0};
    EXPECT_EQ(::poll(&ended, 1, std::chrono::milliseconds(kReaderEnds).count()), 1)
        << "the reader outlived fileprobe";
    ::close(readerEnd);
    ::kill(reader, SIGKILL);  // after a failure only: the next tests must not meet it
    // Every orphan of fileprobe is ours now; none may be left once the reader is reaped.
    EXPECT_EQ(::waitpid(reader, &status, 0), reader);
    EXPECT_TRUE(WIFEXITED(status)) << "the reader did not end by itself";
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1) << "another orphan is left";
    EXPECT_EQ(errno, ECHILD);
}

INSTANTIATE_TEST_SUITE_P(Jobs, KilledProbe, ::testing::Values("1", "4"));

}  // namespace
}  // namespace vorlin::testing
