/*
 * Reads the test reader's fault options, from the command line or from the environment, into
 * ReaderFaults. It then acts them out in the request loop through the observer it hands out.
 * Options are kept as strings and compared at each request with the request's kind name. The
 * confinement options change a copy of the product reader's rules before serveImage applies them.
 * The forbidden call runs once, at the first request, when confinement is already in force.
 */
#include "image_drive/test_reader/reader_faults.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <sstream>

#include "image_drive/protocol/image_protocol.h"

namespace vorlin::image {
namespace {

std::string_view kindName(std::string_view request) {
    // open and open_entry share the name "open", so --crash-on=open fires for either; unknown
    // kinds get the empty name, which beforeRequest ignores.
    switch (kindOf(request).value_or(Kind::ready)) {
        case Kind::list:
            return "list";
        case Kind::open:
        case Kind::open_entry:
            return "open";
        case Kind::read:
            return "read";
        case Kind::close:
            return "close";
        default:
            return "";
    }
}

bool takeOption(std::string_view argument, std::string_view name, std::string& value) {
    // The match is on the prefix only: "--crash-on=" with nothing after it is still taken, with an
    // empty value.
    if (argument.substr(0, name.size()) != name) {
        return false;
    }
    value = std::string(argument.substr(name.size()));
    return true;
}

// What a forbidden call that came back says. In the product's confinement it never comes back:
// the process is killed with SIGSYS. The sanitizer builds' lenient filter answers EPERM instead,
// which is turned into the same death, so the tests read alike in both builds. Any other
// outcome (success, or a refusal by something other than the filter) lets the reader go on
// answering, which the tests see as a confinement that failed.
void refusedBy(int result) {
    if (result < 0 && errno == EPERM) {
        ::kill(::getpid(), SIGSYS);
    }
}

}  // namespace

bool ReaderFaults::take(std::string_view argument) {
    std::string seconds;
    if (takeOption(argument, "--cpu-seconds=", seconds)) {
        // The result is not checked: text that does not parse leaves the product's limit, and
        // "12s" gives 12.
        std::from_chars(seconds.data(), seconds.data() + seconds.size(),
                        confinement_.limits.cpuSeconds);
        return true;
    }
    if (argument == "--no-landlock") {
        confinement_.landlock = false;
        return true;
    }
    // The first option whose prefix matches takes the argument; anything else returns false, which
    // ends option parsing in faulty_main.cpp.
    return takeOption(argument, "--crash-on=", crashOn_) ||
           takeOption(argument, "--hang-on=", hangOn_) ||
           takeOption(argument, "--spin-on=", spinOn_) ||
           takeOption(argument, "--garble-on=", garbleOn_) ||
           takeOption(argument, "--attempt=", attempt_);
}

void ReaderFaults::takeFromEnvironment() {
    if (const char* options = std::getenv("VORLIN_READER_FAULTS")) {
        std::istringstream words(options);
        for (std::string word; words >> word;) {
            // Words that are not fault options are passed over here, while on the command line one
            // ends the options.
            take(word);
        }
    }
}

void ReaderFaults::attempt() {
    const std::string_view action = attempt_;
    // The path is what follows the prefix: "open:/some/file" opens "/some/file".
    if (action.substr(0, 5) == "open:") {
        refusedBy(::open(attempt_.c_str() + 5, O_RDONLY | O_CLOEXEC));
    } else if (action.substr(0, 7) == "create:") {
        refusedBy(::open(attempt_.c_str() + 7, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    } else if (action == "socket") {
        refusedBy(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    } else if (action == "execve") {
        char program[] = "/bin/true";
        char* const argv[] = {program, nullptr};
        // If execve succeeds, the reader becomes /bin/true and never returns here.
        refusedBy(::execve(program, argv, argv + 1));
    } else if (action == "fork") {
        // The child exits at once and is reaped, so a fork that was allowed leaves no process
        // behind; only the parent's result is judged.
        const pid_t child = ::fork();
        if (child == 0) {
            ::_exit(0);
        }
        if (child > 0) {
            ::waitpid(child, nullptr, 0);
        }
        refusedBy(child);
    }
}

void ReaderFaults::beforeRequest(std::string_view request) {
    // attempted_ limits the attempt to the first request, though this runs before every request.
    if (!attempt_.empty() && !attempted_) {
        attempted_ = true;
        attempt();
    }
    const std::string_view kind = kindName(request);
    if (kind.empty()) {
        return;
    }
    if (kind == crashOn_) {
        std::abort();
    }
    if (kind == hangOn_) {
        // poll with no descriptors and no timeout blocks for good without using the processor,
        // unlike the spin below.
        for (;;) {
            ::poll(nullptr, 0, -1);
        }
    }
    if (kind == spinOn_) {
        // The volatile counter gives the endless loop an effect, so the compiler must keep it
        // running.
        volatile unsigned long turns = 0;
        for (;;) {
            turns = turns + 1;
        }
    }
    if (kind == garbleOn_) {
        // These bytes go straight to standard output, outside any frame and ahead of the reply the
        // loop still sends for this request.
        const char garbage[] = "\x05\x00\x00\x00\xFFjunk";
        [[maybe_unused]] const ssize_t ignored =
            ::write(STDOUT_FILENO, garbage, sizeof garbage - 1);
    }
}

RequestObserver ReaderFaults::observer() {
    // A lambda without captures converts to the plain function pointer that RequestObserver holds,
    // with `this` as its context, so the ReaderFaults must outlive serveImage.
    return {[](void* faults, std::string_view request) {
                static_cast<ReaderFaults*>(faults)->beforeRequest(request);
            },
            this};
}

}  // namespace vorlin::image
