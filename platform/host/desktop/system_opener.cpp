#include "platform/host/desktop/system_opener.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace vorlin {

SystemOpener::SystemOpener(std::string program) : program_(std::move(program)) {}

void SystemOpener::open(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) {
        return;  // no argument can carry it; the opener would see another text
    }
    std::string argument(text);
    char* const arguments[] = {program_.data(), argument.data(), nullptr};
    // Fork twice, so that the opener is not this program's child and needs no reaping; only
    // async-signal-safe calls run between fork and exec.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::fork() == 0) {
            ::execvp(arguments[0], arguments);
        }
        ::_exit(0);
    }
    if (child > 0) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

}  // namespace vorlin
