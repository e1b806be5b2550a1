/*
 * Builds a Wine-style prefix on the host. Each drive is a drive_<letter> folder with a relative
 * link named "<letter>:" in dosdevices. Backslash-separated Windows paths are turned into host
 * paths under a drive's folder, and the helpers declared in temp_folder.h then place entries at
 * those paths. The constructor lays out the prefix and drive c before it creates the
 * HostFileSystem over it. Failed system calls throw std::runtime_error carrying strerror(errno).
 */
#include "tests/support/temp_drive.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace vorlin::testing {
namespace {

constexpr const char* kDosAttributeName = "user.DOSATTRIB";

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::string driveLinkName(char letter) {
    return std::string(1, letter) + ':';
}

}  // namespace

// folder_ is declared before prefix_, so the temporary folder exists and its path is ready here.
// fs_ is made last, once dosdevices and drive c are in place.
TempDrive::TempDrive() : prefix_(folder_.path()) {
    std::filesystem::create_directories(prefix_ / "dosdevices");
    addDrive('c');
    fs_ = std::make_unique<HostFileSystem>(prefix_);
}

std::filesystem::path TempDrive::folder(char drive) const {
    return prefix_ / (std::string("drive_") + drive);
}

// Empty pieces are skipped, so leading, trailing or doubled backslashes add nothing. For example,
// "\\windows\\\\a.exe" on c gives <prefix>/drive_c/windows/a.exe.
std::filesystem::path TempDrive::hostPath(std::string_view relative, char drive) const {
    std::filesystem::path path = folder(drive);
    std::size_t start = 0;
    // The loop runs while start <= size so that the piece after the last backslash is taken too.
    // start then becomes size + 1, which ends the loop. An empty relative path gives the drive
    // folder itself.
    while (start <= relative.size()) {
        std::size_t end = relative.find('\\', start);
        if (end == std::string_view::npos) {
            end = relative.size();
        }
        if (end > start) {
            path /= std::string(relative.substr(start, end - start));
        }
        start = end + 1;
    }
    return path;
}

void TempDrive::addDrive(char letter) {
    std::filesystem::create_directories(folder(letter));
    // The target "../drive_<letter>" is relative and resolves from the dosdevices folder to the
    // drive's folder in the same prefix.
    std::filesystem::create_directory_symlink(std::string("../drive_") + letter,
                                              prefix_ / "dosdevices" / driveLinkName(letter));
}

void TempDrive::addDanglingDrive(char letter) {
    // Nothing here creates ../missing_<letter>, so this drive's link dangles.
    std::filesystem::create_directory_symlink("../missing_" + std::string(1, letter),
                                              prefix_ / "dosdevices" / driveLinkName(letter));
}

void TempDrive::writeFile(std::string_view relative, std::string_view bytes, char drive) {
    writeHostFile(hostPath(relative, drive), bytes);
}

void TempDrive::makeFolder(std::string_view relative, char drive) {
    std::filesystem::create_directories(hostPath(relative, drive));
}

void TempDrive::makeSymlink(std::string_view relative, const std::filesystem::path& target,
                            char drive) {
    makeHostSymlink(hostPath(relative, drive), target);
}

void TempDrive::makeFifo(std::string_view relative, char drive) {
    makeHostFifo(hostPath(relative, drive));
}

void TempDrive::makeSocket(std::string_view relative, char drive) {
    makeHostSocket(hostPath(relative, drive));
}

bool TempDrive::setDosAttributes(std::string_view relative, std::string_view value, char drive) {
    const std::filesystem::path path = hostPath(relative, drive);
    // lsetxattr sets the attribute on a link itself rather than on the entry the link points to.
    if (::lsetxattr(path.c_str(), kDosAttributeName, value.data(), value.size(), 0) == 0) {
        return true;
    }
    // ENOTSUP and EPERM mean the file system refuses user attributes, and the test can skip. Any
    // other error throws.
    if (errno == ENOTSUP || errno == EPERM) {
        return false;
    }
    fail("setxattr " + path.string());
}

bool TempDrive::userXattrsSupported() {
    // Probes with user.probe on a fresh empty file in the prefix, then removes the file. Any
    // setxattr failure gives false, not only a refusal of user attributes.
    const std::filesystem::path probe = prefix_ / "xattr-probe";
    { std::ofstream create(probe); }
    const bool supported = ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
    std::filesystem::remove(probe);
    return supported;
}

}  // namespace vorlin::testing
