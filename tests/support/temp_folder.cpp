/*
 * Creates host files, folders, FIFOs, sockets and links for tests, first making any missing
 * folders above each one. TempFolder gets a unique folder from mkdtemp, and its destructor removes
 * that folder recursively. TempFolder's members join a '/'-separated relative path to the folder's
 * own path and pass the result to the free helpers. Failures throw std::runtime_error with
 * strerror(errno), except readHostFile, which returns whatever it could read, and the
 * std::filesystem calls, which throw their own errors.
 */
#include "tests/support/temp_folder.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace vorlin::testing {
namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

void makeParents(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
}

std::string makeTempFolder(std::string_view name) {
    const char* temp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the six Xs in place in the
    // string's buffer, so afterwards pattern holds the created folder's path.
    std::string pattern = std::string(temp && *temp ? temp : "/tmp") + '/';
    pattern += name;
    pattern += "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        fail("mkdtemp " + pattern);
    }
    return pattern;
}

}  // namespace

void writeHostFile(const std::filesystem::path& path, std::string_view bytes) {
    makeParents(path);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // out.write is not checked, so flush is what reports a failed open or write.
    if (!out.flush()) {
        fail("write " + path.string());
    }
}

std::string readHostFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void makeHostFifo(const std::filesystem::path& path) {
    makeParents(path);
    if (::mkfifo(path.c_str(), 0644) != 0) {
        fail("mkfifo " + path.string());
    }
}

void makeHostSocket(const std::filesystem::path& path) {
    makeParents(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, so a path of its full size or longer is refused
    // with ENAMETOOLONG before strcpy.
    if (path.string().size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        fail("socket " + path.string());
    }
    std::strcpy(address.sun_path, path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) {
        fail("socket");
    }
    // bind creates the socket entry. The descriptor is closed before the result is checked, so it
    // is released on failure as well.
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(fd);  // the socket's name stays in the folder
    if (bound != 0) {
        fail("bind " + path.string());
    }
}

void makeHostSymlink(const std::filesystem::path& path, const std::filesystem::path& target) {
    makeParents(path);
    std::filesystem::create_symlink(target, path);
}

TempFolder::TempFolder(std::string_view name) : path_(makeTempFolder(name)) {}

// Errors are ignored so that the destructor never throws; a folder that cannot be removed is left
// behind.
TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void TempFolder::write(const std::string& relative, const std::string& bytes) const {
    writeHostFile(*this / relative, bytes);
}

void TempFolder::folder(const std::string& relative) const {
    std::filesystem::create_directories(*this / relative);
}

void TempFolder::fifo(const std::string& relative) const {
    makeHostFifo(*this / relative);
}

void TempFolder::socket(const std::string& relative) const {
    makeHostSocket(*this / relative);
}

void TempFolder::link(const std::string& relative, const std::string& target) const {
    makeHostSymlink(*this / relative, target);
}

}  // namespace vorlin::testing
