#include "confinement/confinement.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/landlock.h>
#include <poll.h>
#include <pthread.h>
#include <seccomp.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <utility>

namespace vorlin::confinement {
namespace {

// Landlock's file-system rights by the version that brought them; the kernel's headers may be
// older than the running kernel, so the later ones are spelled out.
constexpr std::uint64_t kRightsOfVersion1 = (std::uint64_t{1} << 13) - 1;  // EXECUTE..MAKE_SYM
constexpr std::uint64_t kRightRefer = std::uint64_t{1} << 13;              // version 2
constexpr std::uint64_t kRightTruncate = std::uint64_t{1} << 14;           // version 3
constexpr std::uint64_t kRightIoctlDevice = std::uint64_t{1} << 15;        // version 5
// Version 4 handles TCP (bind and connect), version 6 scopes abstract sockets and signals.
constexpr std::uint64_t kNetRights = (std::uint64_t{1} << 2) - 1;
constexpr std::uint64_t kScopes = (std::uint64_t{1} << 2) - 1;

// landlock_ruleset_attr as of version 6; older kernels are handed its first fields only.
struct RulesetAttributes {
    std::uint64_t handledFileSystem = 0;
    std::uint64_t handledNet = 0;
    std::uint64_t scoped = 0;
};

std::string failure(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// A Landlock rule set that handles every file-system right the kernel knows and grants none but,
// when `readable` is open, reading files beneath it (a folder) or it alone (a disk). -1 with no
// error where the kernel has no Landlock (or has it turned off): the filter refuses every open
// as well.
int makeRuleset(int readable, std::string& error) {
    const long version =
        ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (version < 1) {
        return -1;
    }
    RulesetAttributes attributes;
    attributes.handledFileSystem = kRightsOfVersion1;
    std::size_t size = sizeof attributes.handledFileSystem;
    if (version >= 2) {
        attributes.handledFileSystem |= kRightRefer;
    }
    if (version >= 3) {
        attributes.handledFileSystem |= kRightTruncate;
    }
    if (version >= 4) {
        attributes.handledNet = kNetRights;
        size = offsetof(RulesetAttributes, scoped);
    }
    if (version >= 5) {
        attributes.handledFileSystem |= kRightIoctlDevice;
    }
    if (version >= 6) {
        attributes.scoped = kScopes;
        size = sizeof attributes;
    }
    const int ruleset =
        static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attributes, size, 0));
    if (ruleset < 0) {
        error = failure("Landlock rule set");
        return -1;
    }
    if (readable >= 0) {
        const landlock_path_beneath_attr beneath{LANDLOCK_ACCESS_FS_READ_FILE, readable};
        if (::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0) !=
            0) {
            error = failure("Landlock rule");
            ::close(ruleset);
            return -1;
        }
    }
    return ruleset;
}

// Puts a rule set made by makeRuleset() in force (on top of any earlier one) and closes it.
std::string enforce(int ruleset) {
    if (ruleset < 0) {
        return {};
    }
    const long restricted = ::syscall(SYS_landlock_restrict_self, ruleset, 0);
    ::close(ruleset);
    return restricted == 0 ? std::string() : failure("Landlock");
}

// The second step's rule set, made before the first step's filter, which allows no new one.
int grantingNothing = -1;

std::string limit(int resource, rlim_t value, const char* what) {
    const rlimit limits{value, value};
    return ::setrlimit(resource, &limits) == 0 ? std::string() : failure(what);
}

std::string setLimits(const Limits& limits) {
    std::string error;
#ifndef VORLIN_LENIENT_CONFINEMENT
    if (error.empty() && limits.addressSpace) {
        error = limit(RLIMIT_AS, *limits.addressSpace, "address-space limit");
    }
#endif
    if (error.empty()) {
        error = limit(RLIMIT_FSIZE, 0, "file-size limit");
    }
    if (error.empty()) {
        error = limit(RLIMIT_CORE, 0, "core-dump limit");
    }
    if (error.empty()) {
        // The soft limit moves with each request (grantRequestCpuTime); the hard one stays open
        // so that it can, and only this process's own limit may be set (see the filter).
        const rlimit cpu{limits.cpuSeconds, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_CPU, &cpu) != 0) {
            error = failure("processor-time limit");
        }
    }
    return error;
}

scmp_arg_cmp argEquals(unsigned argument, scmp_datum_t value) {
    return {argument, SCMP_CMP_EQ, value, 0};
}

scmp_arg_cmp argMasked(unsigned argument, scmp_datum_t mask, scmp_datum_t value) {
    return {argument, SCMP_CMP_MASKED_EQ, mask, value};
}

struct ReleaseFilter {
    void operator()(void* filter) const { seccomp_release(filter); }
};

// The system calls a confined helper may make, and why; the filter kills it on any other.
//   read            requests from the socket; the input's bytes (the image reader's container
//                   libraries read their files so)
//   pread64         the input's bytes, read by offset
//   readv           the container libraries' reads of their files
//   lseek           the container libraries place their reads
//   write           to the Rules' writable descriptors only (the image reader: replies on the
//                   socket, descriptor 1, and reasons on the error pipe, 2)
//   writev          glibc's last words on a fatal error, to those descriptors only
//   poll            the watcher thread waits for the client's end of the socket
//   ppoll           the same, where glibc has no poll
//   close           a library lets go of a file it opened before the confinement
//   brk             the heap grows and shrinks
//   mmap            large allocations; never executable memory (PROT_EXEC refused)
//   munmap          large allocations given back
//   mremap          a large allocation grows in place
//   mprotect        guard pages of the heap's arenas; never executable (PROT_EXEC refused)
//   madvise         freed pages given back to the kernel
//   futex           locks: libtsk's image cache, the C++ runtime, the watcher's start
//   clock_gettime   the clock, when the vDSO does not answer
//   gettimeofday    the same, older callers
//   getpid          abort() names its own process
//   gettid          abort() names its own thread
//   tgkill          abort() signals itself (its own process only)
//   kill            raise() in a single thread signals itself (its own process only)
//   rt_sigprocmask  abort() blocks signals before it signals itself
//   rt_sigreturn    a signal handler returns
//   getrusage       the processor time used so far, for the next request's allowance
//   prlimit64       that allowance: this process's own RLIMIT_CPU only
//   exit            a thread ends
//   exit_group      the helper ends
//   rseq            a thread started just before the filter went in registers itself as it
//                   starts (glibc ends the process when it cannot), as the thread sanitizer's own
//                   background thread may
constexpr const char* kAllowedAlways[] = {
    "read",          "pread64",      "readv",      "lseek",  "poll",           "ppoll",
    "close",         "brk",          "munmap",     "mremap", "madvise",        "futex",
    "clock_gettime", "gettimeofday", "getpid",     "gettid", "rt_sigprocmask", "rt_sigreturn",
    "getrusage",     "exit",         "exit_group", "rseq",
};

// While the image's files are opened (libtsk names the pieces of a split image and libewf the
// segments of an E01, looking for each by name), the filter allows these as well:
//   openat          a file of the image, for reading only (no write access, O_CREAT, O_TRUNC)
//   open            the same, on architectures that still have it
//   newfstatat      the size and kind of an image's file
//   stat            the same, older callers
//   lstat           the same, for a name that may be a link
//   fstat           the same, for an open file
//   access          whether the next piece or segment of an image exists
//   faccessat       the same, newer callers
//   faccessat2      the same, newest callers
//   landlock_restrict_self  the second step's rule set, which grants nothing, goes in
//   seccomp         the second step's filter goes in (a filter can only refuse more)
// In the sanitizer builds, also:
//   sigaltstack     the sanitizers' runtime looks at each thread's signal stack as it ends
constexpr const char* kAllowedWhileOpening[] = {"landlock_restrict_self",
                                                "seccomp",
                                                "newfstatat",
                                                "stat",
                                                "lstat",
                                                "fstat",
                                                "access",
                                                "faccessat",
                                                "faccessat2"};

std::string installFilter(const Rules& rules, bool opening) {
#ifdef VORLIN_LENIENT_CONFINEMENT
    const std::uint32_t refuse = SCMP_ACT_ERRNO(EPERM);
#else
    const std::uint32_t refuse = SCMP_ACT_KILL_PROCESS;
#endif
    std::unique_ptr<void, ReleaseFilter> filter(seccomp_init(refuse));
    if (!filter) {
        return "seccomp: the filter could not be made";
    }
    void* ctx = filter.get();
    // Every thread (the watcher too) gets the filter; no new privileges is set already, and
    // setting it again would be a call the first step's filter refuses.
    if (seccomp_attr_set(ctx, SCMP_FLTATR_CTL_TSYNC, 1) != 0 ||
        seccomp_attr_set(ctx, SCMP_FLTATR_CTL_NNP, 0) != 0) {
        return "seccomp: the filter's attributes cannot be set";
    }
    int failed = 0;
    auto allow = [&](const char* name, unsigned count = 0, const scmp_arg_cmp* args = nullptr) {
        const int number = seccomp_syscall_resolve_name(name);
        if (number == __NR_SCMP_ERROR) {
            return;  // not a system call of this architecture
        }
        if (seccomp_rule_add_array(ctx, SCMP_ACT_ALLOW, number, count, args) != 0) {
            ++failed;
        }
    };
    auto refuseWith = [&](int error, const char* name, const scmp_arg_cmp(&args)[1]) {
        const int number = seccomp_syscall_resolve_name(name);
        if (number != __NR_SCMP_ERROR &&
            seccomp_rule_add_array(ctx, SCMP_ACT_ERRNO(error), number, 1, args) != 0) {
            ++failed;
        }
    };
    for (const char* name : kAllowedAlways) {
        allow(name);
    }
#ifdef VORLIN_LENIENT_CONFINEMENT
    // The sanitizers' runtime looks at each thread's signal stack as the thread ends.
    allow("sigaltstack");
#endif
    for (const std::string& name : rules.extraCalls) {
        allow(name.c_str());
    }
    for (int fd : rules.writableDescriptors) {
        const scmp_arg_cmp toFd[] = {argEquals(0, static_cast<scmp_datum_t>(fd))};
        allow("write", 1, toFd);
        allow("writev", 1, toFd);
    }
    const scmp_arg_cmp notExecutable[] = {argMasked(2, PROT_EXEC, 0)};
    allow("mmap", 1, notExecutable);
    allow("mprotect", 1, notExecutable);
    const auto self = static_cast<scmp_datum_t>(::getpid());
    const scmp_arg_cmp toSelf[] = {argEquals(0, self)};
    allow("tgkill", 1, toSelf);
    allow("kill", 1, toSelf);
    const scmp_arg_cmp ownCpuLimit[] = {argEquals(0, 0), argEquals(1, RLIMIT_CPU)};
    allow("prlimit64", 2, ownCpuLimit);
    if (opening) {
        for (const char* name : kAllowedWhileOpening) {
            allow(name);
        }
        // An open for writing is refused with EACCES, as Landlock refuses it, not killed: a
        // library that asks for read and write first falls back to reading.
        constexpr scmp_datum_t kWriting = O_ACCMODE | O_CREAT | O_TRUNC | O_APPEND;
        for (const auto& [name, flags] : {std::pair("openat", 2u), std::pair("open", 1u)}) {
            const scmp_arg_cmp readOnly[] = {argMasked(flags, kWriting, O_RDONLY)};
            allow(name, 1, readOnly);
            for (const auto& [mask, value] :
                 {std::pair<scmp_datum_t, scmp_datum_t>(O_ACCMODE, O_WRONLY),
                  std::pair<scmp_datum_t, scmp_datum_t>(O_ACCMODE, O_RDWR),
                  std::pair<scmp_datum_t, scmp_datum_t>(O_CREAT, O_CREAT),
                  std::pair<scmp_datum_t, scmp_datum_t>(O_TRUNC, O_TRUNC),
                  std::pair<scmp_datum_t, scmp_datum_t>(O_APPEND, O_APPEND)}) {
                const scmp_arg_cmp writing[] = {argMasked(flags, mask, value)};
                refuseWith(EACCES, name, writing);
            }
        }
    }
    if (failed != 0) {
        return "seccomp: the allow-list could not be built";
    }
    if (seccomp_load(ctx) != 0) {
        return "seccomp: the filter could not be installed";
    }
    return {};
}

// The folder that holds the input file (links followed), or a disk itself; -1 when there is none.
int openReadablePlace(const std::string& inputPath) {
    char* real = ::realpath(inputPath.c_str(), nullptr);
    if (real == nullptr) {
        return -1;
    }
    std::string place = real;
    std::free(real);
    struct stat status {};
    if (::stat(place.c_str(), &status) != 0) {
        return -1;
    }
    if (!S_ISBLK(status.st_mode)) {
        place = place.substr(0, std::max<std::size_t>(place.rfind('/'), 1));
    }
    return ::open(place.c_str(), O_PATH | O_CLOEXEC);
}

struct Watch {
    int socket = -1;
    sem_t started;
};

void* waitForClientsEnd(void* argument) {
    auto* watch = static_cast<Watch*>(argument);
    pollfd end{watch->socket, POLLRDHUP, 0};
    // The thread has made its own start-up calls (rseq, robust futexes), which the filter would
    // refuse: the confinement may begin.
    sem_post(&watch->started);
    for (;;) {
        const int ready = ::poll(&end, 1, -1);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready != 0) {
            ::_exit(0);  // the client is gone: nobody waits for an answer
        }
    }
}

// Gives up every capability, as root's helper too must hold none: the bounding set first (which
// needs CAP_SETPCAP, so while it is still held), then the ambient, inheritable, permitted and
// effective sets. A helper that holds none has nothing to give up.
std::string dropCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct held[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, held) != 0) {
        return failure("reading the capabilities");
    }
    const bool holdsAny = std::any_of(std::begin(held), std::end(held), [](const auto& data) {
        return data.permitted != 0 || data.effective != 0 || data.inheritable != 0;
    });
    const bool maySetBounding = (held[CAP_SETPCAP / 32].effective >> (CAP_SETPCAP % 32)) & 1;
    if (maySetBounding) {
        // Capabilities past the kernel's last are refused with EINVAL: that ends the loop.
        for (unsigned long capability = 0;; ++capability) {
            if (::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) {
                if (errno == EINVAL) {
                    break;
                }
                return failure("dropping the bounding capabilities");
            }
        }
    }
    if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL) {
        return failure("dropping the ambient capabilities");
    }
    if (holdsAny) {
        __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
        if (::syscall(SYS_capset, &header, none) != 0) {
            return failure("dropping the capabilities");
        }
    }
    return {};
}

}  // namespace

std::string confineForOpening(const Rules& rules, const std::string& inputPath) {
    // libtsk turns times into local time. With TZ unset glibc looks at /etc/localtime again at
    // every conversion; named, the zone is read once, here.
    ::setenv("TZ", ":/etc/localtime", 0);
    ::tzset();
    std::string error = setLimits(rules.limits);
    if (error.empty()) {
        error = dropCapabilities();
    }
    if (error.empty() && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        error = failure("no new privileges");
    }
    if (error.empty() && rules.landlock) {
        // The pieces, segments and extents of an image lie beside it; a disk is read alone; a
        // helper handed its input as descriptors names none and may read nothing.
        const int readable = inputPath.empty() ? -1 : openReadablePlace(inputPath);
        const int readingBeside = makeRuleset(readable, error);
        if (readable >= 0) {
            ::close(readable);
        }
        if (error.empty()) {
            error = enforce(readingBeside);
        }
        if (error.empty()) {
            grantingNothing = makeRuleset(-1, error);
        }
    }
    if (error.empty()) {
        error = installFilter(rules, true);
    }
    return error;
}

std::string confine(const Rules& rules) {
    std::string error;
    if (rules.landlock) {
        error = enforce(std::exchange(grantingNothing, -1));
    }
    if (error.empty()) {
        error = installFilter(rules, false);
    }
    return error;
}

void grantCpuSeconds(unsigned seconds) {
    rusage used{};
    if (::getrusage(RUSAGE_SELF, &used) != 0) {
        return;
    }
    const rlim_t spent = static_cast<rlim_t>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) + 1;
    const rlimit cpu{spent + seconds, RLIM_INFINITY};
    ::setrlimit(RLIMIT_CPU, &cpu);
}

bool dieWithClient(int socket) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        return false;
    }
    // It only waits; a small stack keeps the address space for the requests.
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    static Watch watch;  // the thread's for good
    watch.socket = socket;
    sem_init(&watch.started, 0, 0);
    pthread_t thread;
    const int started = pthread_create(&thread, &attributes, waitForClientsEnd, &watch);
    pthread_attr_destroy(&attributes);
    if (started != 0) {
        return false;
    }
    while (sem_wait(&watch.started) != 0 && errno == EINTR) {
    }
    return true;
}

}  // namespace vorlin::confinement
