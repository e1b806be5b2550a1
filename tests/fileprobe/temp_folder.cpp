/*
 * Implements TempFolder: a folder made by mkdtemp under /tmp and removed with all its contents in
 * the destructor. Helpers create files, folders, FIFOs, Unix sockets and symbolic links inside it.
 * Each helper creates the parent folders first and fails the current test through gtest
 * assertions.
 */
#include "tests/fileprobe/temp_folder.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace vorlin::fileprobe::testing {
namespace {

// create_directories does nothing when the folders already exist.
void makeParents(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
}

}  // namespace

TempFolder::TempFolder() {
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/fileprobe_test.XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (made == nullptr) {
        ADD_FAILURE() << "cannot make a temporary folder";
        return;
    }
    path_ = made;
}

TempFolder::~TempFolder() {
    // The error-code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ignored;
    if (!path_.empty()) {
        std::filesystem::remove_all(path_, ignored);
    }
}

void TempFolder::write(const std::string& relative, const std::string& bytes) const {
    const std::string full = *this / relative;
    makeParents(full);
    std::ofstream file(full, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // An ASSERT in a void function fails the test and returns at once.
    ASSERT_TRUE(file.good()) << full;
}

void TempFolder::folder(const std::string& relative) const {
    std::filesystem::create_directories(*this / relative);
}

void TempFolder::fifo(const std::string& relative) const {
    const std::string full = *this / relative;
    makeParents(full);
    ASSERT_EQ(::mkfifo(full.c_str(), 0644), 0) << full;
}

void TempFolder::socket(const std::string& relative) const {
    const std::string full = *this / relative;
    makeParents(full);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path and its terminating zero byte, hence the strict less-than.
    ASSERT_LT(full.size(), sizeof address.sun_path) << full;
    std::memcpy(address.sun_path, full.c_str(), full.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(fd);
    ASSERT_EQ(bound, 0) << full;
}

void TempFolder::link(const std::string& relative, const std::string& target) const {
    const std::string full = *this / relative;
    makeParents(full);
    // The target is stored as given, so it may be relative to the link's folder or point nowhere.
    ASSERT_EQ(::symlink(target.c_str(), full.c_str()), 0) << full;
}

}  // namespace vorlin::fileprobe::testing
