/*
 * Runs an executable as a child process with standard input from a memory file, collects its
 * standard output and error through two pipes and returns them with its exit code. runProgram
 * forks and sets up the child's descriptors, environment and working folder before exec. The
 * parent polls both pipes until each reaches end of file or the guard time passes, and then reaps
 * the child. linesOf splits collected text into lines.
 */
#include "tests/fileprobe/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>

namespace vorlin::fileprobe::testing {
namespace {

// Far longer than any run takes; only a hang reaches it.
constexpr auto kHangGuard = std::chrono::seconds(60);

}  // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& workingFolder, const RunSettings& settings) {
    ProgramRun run;
    // Standard input from a memory file, so the child never waits on the test.
    const int input = ::memfd_create("input", MFD_CLOEXEC);
    // On any setup failure the run is returned as it was made: exit code -1 and no output.
    if (input < 0 ||
        ::write(input, settings.input.data(), settings.input.size()) !=
            static_cast<ssize_t>(settings.input.size()) ||
        ::lseek(input, 0, SEEK_SET) != 0) {
        return run;
    }
    int outPipe[2];
    int errPipe[2];
    // O_CLOEXEC keeps these ends out of the executed program; the copies dup2 makes lack the flag,
    // so standard output and error survive exec.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
        return run;
    }
    // The pointers point into program and arguments, which live until the child has exec'd.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        ::dup2(input, STDIN_FILENO);
        for (const std::string& name : settings.unset) {
            ::unsetenv(name.c_str());
        }
        // putenv keeps the pointer it is given, so the strings in settings must stay alive until
        // exec, which they do.
        for (const std::string& assignment : settings.assigned) {
            ::putenv(const_cast<char*>(assignment.c_str()));
        }
        if (::chdir(workingFolder.c_str()) == 0) {
            ::execv(program.c_str(), argv.data());
        }
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    ::close(input);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    int open = 2;
    while (open > 0) {
        // The time left is taken again on each pass, so retried polls do not push the deadline
        // back.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // After SIGKILL the child is still reaped below; it did not exit normally, so exitCode
        // stays -1.
        if (left.count() <= 0) {
            run.hung = true;
            ::kill(child, SIGKILL);
            break;
        }
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0) {
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                char buffer[4096];
                // A read of zero (end of file) or an error both retire the pipe.
                const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
                if (got > 0) {
                    sinks[i]->append(buffer, static_cast<std::size_t>(got));
                } else {
                    ::close(fds[i].fd);
                    // poll ignores entries with a negative descriptor.
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
    }
    // Only pipes still open after a hang are left to close here.
    for (const pollfd& fd : fds) {
        if (fd.fd >= 0) {
            ::close(fd.fd);
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
    }
    return run;
}

// getline drops each '\n' but keeps a '\r'; a last line without an end is kept, and empty text
// gives no lines.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace vorlin::fileprobe::testing
