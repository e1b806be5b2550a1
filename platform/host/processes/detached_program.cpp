#include "platform/host/processes/detached_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace vorlin::host {

std::optional<std::string> findOnPath(const std::string& name) {
    // execvp()'s own default when PATH is unset.
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "/bin:/usr/bin";
    for (;;) {
        const std::size_t colon = std::min(folders.find(':'), folders.size());
        const std::string_view folder = folders.substr(0, colon);
        const std::string candidate = folder.empty() ? name : std::string(folder) + "/" + name;
        struct stat status {};
        if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        if (colon == folders.size()) {
            return std::nullopt;
        }
        folders.remove_prefix(colon + 1);
    }
}

bool startDetached(const std::vector<std::string>& arguments) {
    if (arguments.empty() || arguments[0].empty()) {
        return false;
    }
    std::vector<std::string> copies = arguments;
    // Looked up here: between fork and exec only async-signal-safe calls may run.
    if (copies[0].find('/') == std::string::npos) {
        std::optional<std::string> found = findOnPath(copies[0]);
        if (!found) {
            return false;
        }
        copies[0] = std::move(*found);
    }
    std::vector<char*> argv;
    for (std::string& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // The grandchild tells through a close-on-exec pipe whether exec failed: the pipe closes
    // empty when the program started.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return false;
    }
    // Only async-signal-safe calls run between fork and exec: the caller may run threads.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        ::setsid();
        if (::fork() == 0) {
            // A caller that takes signals from a descriptor blocks them; the program must not
            // inherit that.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::execv(argv[0], argv.data());
            const char failed = 1;
            [[maybe_unused]] const ssize_t put = ::write(report[1], &failed, 1);
            ::_exit(127);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    if (child < 0) {
        ::close(report[0]);
        return false;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    char failed = 0;
    ssize_t got = 0;
    do {
        got = ::read(report[0], &failed, 1);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    return got == 0;
}

}  // namespace vorlin::host
