#include "tests/robustness/host_privileges.h"

#include <pwd.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vorlin::testing {
namespace {

constexpr const char* kUnprivilegedUser = "nobody";

std::string lastErrorText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

}  // namespace

bool runningAsRoot() {
    return ::geteuid() == 0;
}

ScopedTmpfs::ScopedTmpfs(std::string folder, std::string size)
    : folder_(std::move(folder)), size_(std::move(size)) {
    const std::string options = "size=" + size_;
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0) {
        mounted_ = true;
    } else {
        problem_ = lastErrorText("mount -t tmpfs -o " + options + " " + folder_);
    }
}

ScopedTmpfs::~ScopedTmpfs() {
    if (mounted_ && ::umount(folder_.c_str()) != 0) {
        ::umount2(folder_.c_str(), MNT_DETACH);
    }
}

bool ScopedTmpfs::makeReadOnly() {
    const std::string options = "size=" + size_;
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, options.c_str()) != 0) {
        problem_ = lastErrorText("remount read-only " + folder_);
        return false;
    }
    return true;
}

ScopedUnprivileged::ScopedUnprivileged() {
    if (!runningAsRoot()) {
        active_ = true;
        return;
    }
    const passwd* user = ::getpwnam(kUnprivilegedUser);
    if (user == nullptr) {
        problem_ = std::string("no user ") + kUnprivilegedUser;
        return;
    }
    // The group first: once the user id is dropped, the group can no longer be changed.
    if (::setegid(user->pw_gid) != 0) {
        problem_ = lastErrorText("setegid");
        return;
    }
    if (::seteuid(user->pw_uid) != 0) {
        problem_ = lastErrorText("seteuid");
        // Best effort: the switch has already failed and says so.
        [[maybe_unused]] const int groupRestored = ::setegid(0);
        return;
    }
    switched_ = true;
    active_ = true;
}

ScopedUnprivileged::~ScopedUnprivileged() {
    if (switched_) {
        // Failing here would leave every later test unprivileged; there is no sane way on.
        if (::seteuid(0) != 0 || ::setegid(0) != 0) {
            std::abort();
        }
    }
}

}  // namespace vorlin::testing
