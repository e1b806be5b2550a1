/*
 * Supports the watch tests in two ways. WatchHarness runs the probe command with --watch on a
 * thread inside the test process, with its output going to WatchedText buffers and its inotify
 * calls passing through InjectingInotify. RunningProgram forks the real executable, and a reader
 * thread copies its pipes into WatchedText buffers. WatchedText appends writes under a mutex and
 * wakes waiters, so a test thread blocks, bounded by kEventBound, until a line or text appears.
 * waitForWrittenFile blocks until inotify reports a named file closed after writing or moved in.
 */
#include "tests/fileprobe/watch_harness.h"

#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "tests/fileprobe/program_run.h"
#include "tools/fileprobe/probe_command.h"

namespace vorlin::fileprobe::testing {
namespace {

// Far longer than any event takes to come through; only a lost one reaches it.
constexpr auto kEventBound = std::chrono::seconds(20);

}  // namespace

const std::string kWatchDatabase =
    "01-01-2026\r\nKeyHarvest Pro\r\nSilentLedger\r\nTapwraith Logger\r\n";

// The predicate is checked under the lock before any wait, so text already present returns at
// once; false after the 20-second bound.
bool WatchedText::waitFor(const std::function<bool(const std::string&)>& wanted) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kEventBound, [&] { return wanted(text_); });
}

// Matches a whole line only: at the start followed by a newline, or between two newlines. For
// example, "ab\n" matches "ab" but not "a".
bool WatchedText::waitForLine(const std::string& line) {
    return waitFor([&](const std::string& text) {
        return text.starts_with(line + "\n") || text.find("\n" + line + "\n") != std::string::npos;
    });
}

bool WatchedText::waitForPart(const std::string& part) {
    return waitFor([&](const std::string& text) { return text.find(part) != std::string::npos; });
}

std::string WatchedText::text() {
    const std::lock_guard lock(mutex_);
    return text_;
}

// Single characters from the ostream go through xsputn, so they get the same locking and wake-up;
// eof is passed back unchanged.
int WatchedText::overflow(int c) {
    if (c != traits_type::eof()) {
        const char byte = static_cast<char>(c);
        xsputn(&byte, 1);
    }
    return c;
}

// Waiters are woken after the lock is released, so they can take it at once.
std::streamsize WatchedText::xsputn(const char* bytes, std::streamsize count) {
    {
        const std::lock_guard lock(mutex_);
        text_.append(bytes, static_cast<std::size_t>(count));
    }
    changed_.notify_all();
    return count;
}

// A folder whose path ends in "/" plus the refused name gets ENOSPC, the errno inotify_add_watch
// sets at the limit on watches.
int InjectingInotify::addWatch(int descriptor, const char* path, std::uint32_t mask) {
    const std::string folder(path);
    if (!refusedName.empty() && folder.ends_with("/" + refusedName)) {
        errno = ENOSPC;
        return -1;
    }
    return InotifyCalls::addWatch(descriptor, path, mask);
}

// When loseNextRead is set and a read returned data, the flag is cleared atomically and the data
// is replaced by one queue-overflow event with wd -1, so the real events of that read are lost.
ssize_t InjectingInotify::read(int descriptor, void* buffer, std::size_t size) {
    const ssize_t got = InotifyCalls::read(descriptor, buffer, size);
    if (got > 0 && loseNextRead.exchange(false)) {
        inotify_event overflow{};
        overflow.wd = -1;
        overflow.mask = IN_Q_OVERFLOW;
        std::memcpy(buffer, &overflow, sizeof overflow);
        return sizeof overflow;
    }
    return got;
}

// The database is in place before any start can name it.
WatchHarness::WatchHarness() {
    folder.write("Vorlin.dat", kWatchDatabase);
}

// Stops a watch still running, since destroying a joinable std::thread terminates the program.
WatchHarness::~WatchHarness() {
    if (thread_.joinable()) {
        stop();
    }
}

bool WatchHarness::start(std::vector<std::string> arguments, bool waitForWatching) {
    stop_ = ::eventfd(0, EFD_CLOEXEC);
    // For example, {"X"} becomes {"--database", the database path, "--watch", "X"}.
    arguments.insert(arguments.begin(), {"--database", path("Vorlin.dat"), "--watch"});
    // The arguments are captured by copy, because the thread outlives this call.
    thread_ = std::thread([this, arguments] {
        CommandEnvironment env{files_, std::nullopt, outStream_, errStream_};
        env.openFolderWatch = [this](std::error_code& error) -> std::unique_ptr<FolderWatch> {
            return InotifyFolderWatch::open(error, inotify);
        };
        env.watchStop = stop_;
        status_ = runCommand(arguments, env);
    });
    // With waitForWatching false this returns true without waiting.
    return !waitForWatching || err.waitForPart("fileprobe: watching ");
}

int WatchHarness::stop() {
    const std::uint64_t one = 1;
    // Adding 1 makes the eventfd readable; the command was handed this descriptor as watchStop.
    [[maybe_unused]] const ssize_t put = ::write(stop_, &one, sizeof one);
    thread_.join();
    ::close(stop_);
    return status_;
}

std::vector<std::string> WatchHarness::outLines() {
    return linesOf(out.text());
}

}  // namespace vorlin::fileprobe::testing

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>

namespace vorlin::fileprobe::testing {

RunningProgram::RunningProgram(const std::string& program,
                               const std::vector<std::string>& arguments,
                               const std::string& workingFolder,
                               const std::vector<std::string>& unset,
                               const std::vector<std::string>& assigned) {
    int outPipe[2];
    int errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
        return;
    }
    // Copies give argv mutable pointers into strings this constructor owns until the fork.
    std::vector<std::string> copies = arguments;
    copies.insert(copies.begin(), program);
    // A copy for putenv, which needs mutable strings that stay alive in the child until exec.
    std::vector<std::string> environment = assigned;
    std::vector<char*> argv;
    for (std::string& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        // Standard input from /dev/null, so the child never waits on the test's input.
        const int nothing = ::open("/dev/null", O_RDONLY);
        ::dup2(nothing, STDIN_FILENO);
        for (const std::string& name : unset) {
            ::unsetenv(name.c_str());
        }
        for (std::string& assignment : environment) {
            ::putenv(assignment.data());
        }
        if (::chdir(workingFolder.c_str()) == 0) {
            ::execv(argv[0], argv.data());
        }
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // The reader thread owns both read ends and runs until each pipe reaches end of file; wait and
    // the destructor join it.
    reader_ = std::thread([this, outFd = outPipe[0], errFd = errPipe[0]] {
        pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
        WatchedText* sinks[2] = {&out, &err};
        int open = 2;
        while (open > 0) {
            if (::poll(fds, 2, -1) < 0) {
                continue;
            }
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                    char buffer[4096];
                    const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
                    if (got > 0) {
                        sinks[i]->sputn(buffer, got);
                    } else {
                        ::close(fds[i].fd);
                        fds[i].fd = -1;
                        --open;
                    }
                }
            }
        }
    });
}

// Killing and reaping a program still running makes its pipes close, so the reader's join can
// return.
RunningProgram::~RunningProgram() {
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) {
        reader_.join();
    }
}

// No signal is sent after reaping, because by then the pid may belong to another process.
void RunningProgram::signal(int number) {
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, number);
    }
}

// When the program does not end within the bound, -1 is returned and it keeps running until the
// destructor kills it.
int RunningProgram::wait() {
    if (pid_ <= 0 || reaped_) {
        return -1;
    }
    // A pidfd becomes readable when the process ends.
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (process < 0) {
        return -1;
    }
    pollfd ended{process, POLLIN, 0};
    const int ready =
        ::poll(&ended, 1, static_cast<int>(std::chrono::milliseconds(kEventBound).count()));
    ::close(process);
    if (ready <= 0) {
        return -1;
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
    // Joining after reaping means all output is in out and err when wait returns.
    reader_.join();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool waitForWrittenFile(const std::string& folder, const std::string& name) {
    const int watch = ::inotify_init1(IN_CLOEXEC);
    // The watch is added before the existence check, so a file written between the two is still
    // seen.
    if (watch < 0 || ::inotify_add_watch(watch, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + kEventBound;
    bool found = ::access((folder + "/" + name).c_str(), F_OK) == 0;
    while (!found) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{watch, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        // Events vary in length: a header plus len bytes of name, which is how the loop below
        // steps.
        alignas(inotify_event) char buffer[4096];
        const ssize_t got = ::read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; got > 0 && at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Events with len 0 concern the watched folder itself and carry no name.
            if (event->len > 0 && name == event->name) {
                found = true;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    return found;
}

}  // namespace vorlin::fileprobe::testing
