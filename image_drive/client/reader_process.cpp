#include "image_drive/client/reader_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace vorlin::host {
namespace {

void closeDescriptor(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Waits up to `grace` for the process to end; true when it has (it is then a zombie to reap).
bool endsWithin(pid_t pid, std::chrono::milliseconds grace) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
        return false;
    }
    pollfd ending{pidfd, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + grace;
    int ready = 0;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        ready = ::poll(&ending, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (!(ready < 0 && errno == EINTR)) {
            break;
        }
    }
    ::close(pidfd);
    return ready > 0;
}

}  // namespace

int startReaderProcess(const std::vector<std::string>& arguments, ReaderProcess& process) {
    // One socket for both directions: unlike a pipe, a write to a reader that died fails with
    // EPIPE (MSG_NOSIGNAL) instead of raising SIGPIPE in this process.
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return errno;
    }
    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(ends[0]);
        ::close(ends[1]);
        return error;
    }
    SpawnSetup setup;
    posix_spawn_file_actions_adddup2(&setup.actions, ends[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, errorPipe[1], STDERR_FILENO);
    // Nothing else of ours: not a log file, not another reader's socket.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&setup.attributes, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&setup.attributes, &signals);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), environ);
    ::close(ends[1]);
    ::close(errorPipe[1]);
    if (spawned != 0) {
        ::close(ends[0]);
        ::close(errorPipe[0]);
        return spawned;
    }
    process.pid = pid;
    process.socket = ends[0];
    process.errors = errorPipe[0];
    ::fcntl(process.socket, F_SETFL, O_NONBLOCK);
    ::fcntl(process.errors, F_SETFL, O_NONBLOCK);
    return 0;
}

void relayReaderReasons(ReaderProcess& process) {
    char buffer[4096];
    while (process.errors >= 0) {
        const ssize_t got = ::read(process.errors, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            if (got == 0) {
                closeDescriptor(process.errors);  // the reader is gone
            }
            return;
        }
        for (ssize_t written = 0; written < got;) {
            const ssize_t now =
                ::write(STDERR_FILENO, buffer + written, static_cast<std::size_t>(got - written));
            if (now < 0 && errno == EINTR) {
                continue;
            }
            if (now <= 0) {
                break;  // our standard error is gone: the reasons go with it
            }
            written += now;
        }
    }
}

ReaderEnding endReaderProcess(ReaderProcess& process, std::chrono::milliseconds grace) {
    // A reader that closed its end of the socket is ending (or has died): it is waited for, so
    // that how it ended is known. One that did not is stopped at once, as nobody waits for it.
    char byte;
    const bool ending =
        process.socket >= 0 && ::recv(process.socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
    closeDescriptor(process.socket);
    ReaderEnding how = ReaderEnding::exited;
    if (process.pid > 0) {
        if (!ending || !endsWithin(process.pid, grace)) {
            ::kill(process.pid, SIGKILL);
        }
        int status = 0;
        while (::waitpid(process.pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS) {
            how = ReaderEnding::refused_action;
        } else if (WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL) {
            how = ReaderEnding::crashed;
        }
        process.pid = -1;
    }
    // The reader is gone, so the pipe ends after its last words (a sanitizer's report may be
    // long); the bound is for a pipe that something else still holds open.
    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (process.errors >= 0) {
        relayReaderReasons(process);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd more{process.errors, POLLIN, 0};
        if (process.errors < 0 || left.count() <= 0 ||
            ::poll(&more, 1, static_cast<int>(left.count())) == 0) {
            break;
        }
    }
    closeDescriptor(process.errors);
    return how;
}

}  // namespace vorlin::host
