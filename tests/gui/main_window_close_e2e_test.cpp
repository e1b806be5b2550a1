// Closing the real program in the middle of a search: File > Exit Vorlin, typed on the keyboard
// into the real window on a virtual X display, must end the program at once, with exit status 0
// and without the search's verdict box. The drive holds one large sparse file so that the search
// is still reading it when the command arrives. Skips when Xvfb or xdotool is missing.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/MainWindowTexts.h"
#include "tests/support/temp_drive.h"

extern char** environ;

namespace vorlin::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The main window's caption as a whole-name pattern for xdotool, its dots taken literally.
std::string mainTitlePattern() {
    std::string pattern = "^";
    for (const char c : std::string(form1::kCaption)) {
        if (c == '.') {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern + "$";
}
constexpr const char* kBoxTitle = "^vorlin$";
// Far more than the search can read before the close arrives, and no disk space: it is sparse.
constexpr std::uintmax_t kBigFileBytes = 64ull << 30;
// The splash window alone holds the start for 15 seconds.
constexpr auto kStartTimeout = 90s;
constexpr auto kSearchStartTimeout = 30s;
constexpr auto kEndTimeout = 5s;

bool onPath(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Starts a program with extra environment variables; the child's output goes to `log`.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
            const std::string& log) {
    // The extra variables replace inherited ones of the same name (ctest sets
    // QT_QPA_PLATFORM=offscreen, and the first of two equal names wins).
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& extra : extraEnv) {
            replaced = replaced || extra.compare(0, name.size(), name) == 0;
        }
        if (!replaced) {
            env.push_back(entry);
        }
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> args, envp;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The output of a shell command, trailing newline removed.
std::string run(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 256> buffer;
        while (std::fgets(buffer.data(), buffer.size(), pipe)) {
            output += buffer.data();
        }
        ::pclose(pipe);
    }
    while (!output.empty() && output.back() == '\n') {
        output.pop_back();
    }
    return output;
}

bool holdsOpen(pid_t pid, const std::filesystem::path& file) {
    std::error_code error;
    for (const auto& fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        if (std::filesystem::read_symlink(fd.path(), error) == file) {
            return true;
        }
    }
    return false;
}

class CloseDuringSearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool"}) {
            if (!onPath(tool)) {
                GTEST_SKIP() << tool << " is not installed (Debian packages xvfb, xdotool)";
            }
        }
        runtime_ = drive_.prefix() / "runtime";
        std::filesystem::create_directories(runtime_);
        std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
        log_ = (drive_.prefix() / "output.log").string();
        startDisplay();
    }

    void TearDown() override {
        for (pid_t* pid : {&vorlin_, &xvfb_}) {
            if (*pid > 0) {
                ::kill(*pid, SIGKILL);
                ::waitpid(*pid, nullptr, 0);
            }
        }
    }

    // Xvfb picks a free display and writes its number to the pipe.
    void startDisplay() {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        xvfb_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
                       "-nolisten", "tcp"},
                      {}, log_);
        ::close(fds[1]);
        ASSERT_GT(xvfb_, 0);
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        ::close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        display_ = ":" + number;
    }

    std::string xdotool(const std::string& arguments) {
        return run("DISPLAY=" + display_ + " xdotool " + arguments + " 2>/dev/null");
    }
    std::string visibleWindow(const char* title) {
        const std::string ids = xdotool("search --onlyvisible --name '" + std::string(title) + "'");
        return ids.substr(0, ids.find('\n'));
    }
    std::optional<int> exitStatus(bool wait) {
        int status = 0;
        const pid_t done = ::waitpid(vorlin_, &status, wait ? 0 : WNOHANG);
        if (done != vorlin_) {
            return std::nullopt;
        }
        vorlin_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::string output() {
        std::ifstream in(log_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TempDrive drive_;
    std::filesystem::path runtime_;
    std::string log_;
    std::string display_;
    pid_t xvfb_ = -1;
    pid_t vorlin_ = -1;
};

TEST_F(CloseDuringSearchTest, ExitEndsTheProgramAtOnceWithoutAVerdict) {
    drive_.makeFolder("windows\\desktop");
    drive_.writeFile("windows\\big.exe", "MZ");
    const std::filesystem::path big = drive_.hostPath("windows\\big.exe");
    std::filesystem::resize_file(big, kBigFileBytes);

    vorlin_ =
        spawn({VORLIN_EXECUTABLE},
              {"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb",
               "WINEPREFIX=" + drive_.prefix().string(), "XDG_RUNTIME_DIR=" + runtime_.string()},
              log_);
    ASSERT_GT(vorlin_, 0);

    std::string window;
    for (const auto deadline = Clock::now() + kStartTimeout;
         window.empty() && Clock::now() < deadline; std::this_thread::sleep_for(200ms)) {
        ASSERT_FALSE(exitStatus(false)) << "the program ended during start-up:\n" << output();
        window = visibleWindow(mainTitlePattern().c_str());
    }
    ASSERT_FALSE(window.empty()) << "no main window:\n" << output();

    // Alt+S is the Search button's access key.
    xdotool("windowfocus --sync " + window + " key alt+s");
    bool searching = false;
    for (const auto deadline = Clock::now() + kSearchStartTimeout;
         !searching && Clock::now() < deadline; std::this_thread::sleep_for(50ms)) {
        searching = holdsOpen(vorlin_, big);
    }
    ASSERT_TRUE(searching) << "the search never opened the large file";
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(holdsOpen(vorlin_, big)) << "the search ended before the close could be sent";

    xdotool("windowfocus --sync " + window + " key alt+f");
    std::this_thread::sleep_for(300ms);
    const auto sent = Clock::now();
    xdotool("key x");

    bool verdictShown = false;
    std::optional<int> status;
    while (!status && Clock::now() < sent + kEndTimeout) {
        verdictShown = verdictShown || !visibleWindow(kBoxTitle).empty();
        status = exitStatus(false);
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(status) << "still running " << kEndTimeout.count() << " s after Exit";
    EXPECT_EQ(*status, 0);
    EXPECT_FALSE(verdictShown);
}

}  // namespace
}  // namespace vorlin::testing
