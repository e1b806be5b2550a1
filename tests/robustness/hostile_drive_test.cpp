// A drive holding what a real disk can hold and a scanner may trip over: link loops, a link to
// the folder that holds the drive, a FIFO, a socket and a device named like executables, an
// unreadable folder and file, names that are not UTF-8 or hold a backslash or a line break, a deep
// tree, a crowded folder, a sparse 5 GB file, files that change while they are read and a file that
// goes away between the walk and the search. The walk and a search over it must end, report what
// they could not read, stay flat in memory and find every signature planted in a readable file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "engine/limits.h"
#include "engine/matcher.h"
#include "engine/scan_list.h"
#include "engine/search_run.h"
#include "platform/host/files/path_mapping.h"
#include "tests/robustness/host_privileges.h"
#include "tests/robustness/peak_memory.h"
#include "tests/robustness/recording_observers.h"
#include "tests/support/fault_injecting_file_system.h"
#include "tests/support/temp_drive.h"

namespace vorlin::testing {
namespace {

constexpr std::uint64_t kSparseBytes = 5ull * 1024 * 1024 * 1024;
constexpr int kDeepLevels = 200;
constexpr int kCrowdedFiles = 20000;
constexpr const char* kCrowdedPlanted = "f12345.exe";
// Reading every byte of the sparse file through one read window must not show in the peak.
constexpr std::uint64_t kMaxPeakGrowth = 50 * kMegabyte;

enum class Kind {
    File,  // a regular file holding its signature
    Link,  // a symbolic link to `target`
    Fifo,  // a FIFO, a socket or a device node: listed like files, never opened
    Socket,
    Device,
    LockedFolder,  // a folder that cannot be listed, holding a file with the signature
    LockedFile,    // a file that cannot be opened
    Crowd,         // one planted file among kCrowdedFiles in one folder
    Sparse,        // kSparseBytes of holes with the signature near the end
    Grows,         // gains two read windows and the signature after its first read
    Shrinks,       // loses the window holding the signature after its first read
    Deleted,       // removed between the walk and the search
};

struct Row {
    std::string what;
    Kind kind;
    std::string hostPath;     // below the drive's folder, "/" between components
    std::string target{};     // of a link
    std::string signature{};  // planted (a link's is its target's)
    bool listed = true;       // false: neither the path nor anything below it is in the scan list
    bool found = false;       // the search finds the signature in the file
    std::optional<std::errc> unreadable{};  // the walk (folders) or the search (files) reports it
};

std::string deepPath() {
    std::string path = "deep";
    for (int level = 0; level < kDeepLevels; ++level) {
        path += "/d";
    }
    return path + "/bottom.exe";
}

// The kinds of expectation, so that the table reads as a list of sentences.
// Listed, and the search finds the planted signature.
Row found(std::string what, Kind kind, std::string hostPath, std::string signature) {
    Row row{std::move(what), kind, std::move(hostPath)};
    row.signature = std::move(signature);
    row.found = true;
    return row;
}
// A link the walk leaves out: neither it nor anything below it is listed.
Row leftOut(std::string what, std::string hostPath, std::string target) {
    Row row{std::move(what), Kind::Link, std::move(hostPath)};
    row.target = std::move(target);
    row.listed = false;
    return row;
}
// Reported as unreadable: a folder by the walk (nothing below it listed), a file by the search.
Row unreadable(std::string what, Kind kind, std::string hostPath, std::errc error,
               std::string signature = "") {
    Row row{std::move(what), kind, std::move(hostPath)};
    row.signature = std::move(signature);
    row.listed = !row.hostPath.ends_with('/');
    row.unreadable = error;
    return row;
}
// Listed and searched without a report, but the signature is not there to find.
Row notFound(std::string what, Kind kind, std::string hostPath, std::string signature) {
    Row row{std::move(what), kind, std::move(hostPath)};
    row.signature = std::move(signature);
    return row;
}

std::vector<Row> hostileRows() {
    constexpr auto denied = std::errc::permission_denied;
    constexpr auto refused = std::errc::not_supported;
    Row throughLink =
        found("a link to a file counts as the file", Kind::Link, "links/to-plain.exe", "sig-plain");
    throughLink.target = "../plain.exe";
    return {
        found("a plain executable", Kind::File, "plain.exe", "sig-plain"),
        throughLink,
        leftOut("a link to its own folder", "links/self", "."),
        leftOut("a link two levels up", "links/inner/up", "../.."),
        // Outside the drive, so walked; but all it holds is the drive, which is not walked again.
        leftOut("a link to the prefix that holds the drive", "links/prefix", "../.."),
        leftOut("two links to each other", "links/ring1.exe", "ring2.exe"),
        leftOut("two links to each other", "links/ring2.exe", "ring1.exe"),
        leftOut("a dangling link", "links/dangling.exe", "nowhere.exe"),
        unreadable("a FIFO named like an executable", Kind::Fifo, "odd/fifo.exe", refused),
        unreadable("a socket named like a library", Kind::Socket, "odd/socket.dll", refused),
        unreadable("a device node named like an executable", Kind::Device, "odd/null.exe", refused),
        unreadable("a folder without read permission", Kind::LockedFolder, "locked/", denied,
                   "sig-in-locked"),
        unreadable("a file without read permission", Kind::LockedFile, "locked.exe", denied,
                   "sig-locked"),
        found("a Latin-1 name", Kind::File, "names/caf\xE9.exe", "sig-latin1"),
        found("a name of bytes that are no text", Kind::File, "names/\x01\x7F\xFF.dll",
              "sig-bytes"),
        found("a name holding a backslash", Kind::File, "names/back\\slash.exe", "sig-backslash"),
        found("a name holding a newline", Kind::File, "names/new\nline.exe", "sig-newline"),
        found("a name holding a carriage return", Kind::File, "names/carriage\rreturn.dll",
              "sig-return"),
        found("a file 200 folders down", Kind::File, deepPath(), "sig-deep"),
        found("one of 20,000 files in a folder", Kind::Crowd,
              std::string("crowd/") + kCrowdedPlanted, "sig-crowd"),
        found("a sparse 5 GB file", Kind::Sparse, "big/sparse.dll", "sig-sparse"),
        found("a file that grows while it is read", Kind::Grows, "change/grows.exe", "sig-grown"),
        notFound("a file that shrinks while it is read", Kind::Shrinks, "change/shrinks.exe",
                 "sig-shrunk"),
        // A path that names nothing was not there to search, like a registry file that does not
        // exist: it is not reported as unreadable.
        notFound("a file deleted between the walk and the search", Kind::Deleted, "gone.exe",
                 "sig-gone"),
    };
}

// The path text the walk gives a host path below the drive's folder.
std::string scanPath(std::string_view hostPath) {
    std::string path = driveRoot('c');
    std::size_t start = 0;
    while (start < hostPath.size()) {
        std::size_t end = hostPath.find('/', start);
        if (end == std::string_view::npos) {
            end = hostPath.size();
        }
        path += host::textFromHostName(hostPath.substr(start, end - start));
        if (end < hostPath.size()) {
            path += '\\';
        }
        start = end + 1;
    }
    return path;
}

// Bytes that hold `signature` once, away from the edges of the first read window.
std::string executableWith(std::string_view signature) {
    std::string bytes = "MZ";
    bytes.append(200, '\x90');
    bytes += signature;
    bytes.append(200, '\0');
    return bytes;
}

// 100 bytes into the first read window that starts after `atLeast`: a short text written there
// lies whole inside that window.
std::uint64_t windowAlignedOffset(std::uint64_t atLeast) {
    return (atLeast / kReadWindowSize + 1) * kReadWindowSize + 100;
}

std::error_code writeAt(const std::filesystem::path& path, std::uint64_t offset,
                        std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        return {errno, std::generic_category()};
    }
    const bool written = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) ==
                         static_cast<ssize_t>(bytes.size());
    const std::error_code error =
        written ? std::error_code() : std::error_code(errno, std::generic_category());
    ::close(fd);
    return error;
}

// How the locked folder and file are made unreadable.
enum class Denial {
    Injected,         // through the fault-injecting file system, whoever runs the test
    RealPermissions,  // mode 000; the walk and the search then run unprivileged
};

class HostileDriveTest : public ::testing::Test {
  protected:
    // Creates the entry of every row but the kinds left out; a row the host cannot make is
    // dropped with a message.
    void buildDrive(Denial denial, std::initializer_list<Kind> leftOut = {}) {
        denial_ = denial;
        for (Row& row : hostileRows()) {
            if (std::find(leftOut.begin(), leftOut.end(), row.kind) != leftOut.end()) {
                continue;
            }
            if (std::optional<std::string> problem = make(row)) {
                std::cout << "[ SKIP ROW ] " << row.what << ": " << *problem << '\n';
                continue;
            }
            rows_.push_back(std::move(row));
        }
        // The unprivileged walk must be able to reach the drive at all.
        std::filesystem::permissions(drive_.prefix(), std::filesystem::perms::owner_all |
                                                          std::filesystem::perms::group_read |
                                                          std::filesystem::perms::group_exec |
                                                          std::filesystem::perms::others_read |
                                                          std::filesystem::perms::others_exec);
        std::vector<std::string> signatures;
        for (const Row& row : rows_) {
            if (!row.signature.empty() && std::find(signatures.begin(), signatures.end(),
                                                    row.signature) == signatures.end()) {
                signatures.push_back(row.signature);
            }
        }
        matcher_ = std::make_unique<Matcher>(std::move(signatures));
    }

    FileSystem& files() { return faults_; }

    std::filesystem::path host(const Row& row) const { return drive_.folder('c') / row.hostPath; }

    // Runs `step` as an ordinary user when the denial is real; fails the test when that is
    // impossible.
    template <typename Step>
    void asDenied(Step step) {
        if (denial_ == Denial::Injected) {
            step();
            return;
        }
        ScopedUnprivileged unprivileged;
        ASSERT_TRUE(unprivileged.active()) << unprivileged.problem();
        step();
    }

    void expectWalkReports(const PathList& scanList, const RecordingWalkObserver& walk) {
        std::set<PathAndError> expectedNotListed;
        for (const Row& row : rows_) {
            SCOPED_TRACE(row.what);
            const std::string path = scanPath(row.hostPath);
            bool listed = false;
            bool below = false;
            for (std::size_t i = 0; i < scanList.size(); ++i) {
                listed = listed || scanList[i] == path;
                below = below || (scanList[i].starts_with(path) && path.ends_with('\\')) ||
                        scanList[i].starts_with(path + '\\');
            }
            EXPECT_EQ(listed, row.listed) << path;
            if (!row.listed) {
                EXPECT_FALSE(below) << path;
            }
            if (row.kind == Kind::LockedFolder) {
                expectedNotListed.emplace(path, std::make_error_code(*row.unreadable));
            }
        }
        EXPECT_EQ(walk.notListed, expectedNotListed);
    }

    void expectSearchReports(const RecordingSearchObserver& search) {
        std::set<PathAndText> expectedFound;
        std::set<PathAndError> expectedNotSearched;
        for (const Row& row : rows_) {
            const std::string path = scanPath(row.hostPath);
            if (row.found) {
                expectedFound.emplace(path, row.signature);
            }
            if (row.unreadable && row.kind != Kind::LockedFolder) {
                expectedNotSearched.emplace(path, std::make_error_code(*row.unreadable));
            }
        }
        EXPECT_EQ(search.foundIn, expectedFound);
        EXPECT_EQ(search.notSearched, expectedNotSearched);
    }

    void removeDeletedRows() {
        for (const Row& row : rows_) {
            if (row.kind == Kind::Deleted) {
                ASSERT_TRUE(std::filesystem::remove(host(row)));
            }
        }
    }

    const Matcher& matcher() const { return *matcher_; }

  private:
    // TempDrive's form of a plain row path: backslashes between components.
    static std::string relative(const Row& row) {
        std::string path = row.hostPath;
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    }

    // Nullopt when made; else why the host refused.
    std::optional<std::string> make(const Row& row) {
        const std::filesystem::path path = host(row);
        std::filesystem::create_directories(path.parent_path());
        const auto refused = [&](const char* what) -> std::optional<std::string> {
            return std::string(what) + ": " + std::strerror(errno);
        };
        switch (row.kind) {
            case Kind::File:
            case Kind::Deleted:
                if (std::error_code error = writeAt(path, 0, executableWith(row.signature))) {
                    return "cannot create the file: " + error.message();
                }
                return std::nullopt;
            case Kind::Link:
                std::filesystem::create_symlink(row.target, path);
                return std::nullopt;
            case Kind::Fifo:
                drive_.makeFifo(relative(row));
                return std::nullopt;
            case Kind::Socket:
                drive_.makeSocket(relative(row));
                return std::nullopt;
            case Kind::Device:
                if (::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
                    return refused("mknod needs root");
                }
                return std::nullopt;
            case Kind::LockedFolder:
                writeAt(path / "inside.exe", 0, executableWith(row.signature));
                return lock(row, path);
            case Kind::LockedFile:
                writeAt(path, 0, executableWith(row.signature));
                return lock(row, path);
            case Kind::Crowd:
                return makeCrowd(row, path);
            case Kind::Sparse:
                return makeSparse(row, path);
            case Kind::Grows:
                return makeGrowing(row, path);
            case Kind::Shrinks:
                return makeShrinking(row, path);
        }
        return "unknown kind";
    }

    std::optional<std::string> lock(const Row& row, const std::filesystem::path& path) {
        const std::string text = scanPath(row.hostPath);
        if (denial_ == Denial::Injected) {
            const std::error_code error = std::make_error_code(*row.unreadable);
            if (row.kind == Kind::LockedFolder) {
                faults_.failListing(text, error);
            } else {
                faults_.failOpenRead(text, error);
            }
            return std::nullopt;
        }
        std::filesystem::permissions(path, std::filesystem::perms::none);
        return std::nullopt;
    }

    std::optional<std::string> makeCrowd(const Row& row, const std::filesystem::path& planted) {
        const std::filesystem::path folder = planted.parent_path();
        char name[32];
        for (int i = 0; i < kCrowdedFiles; ++i) {
            std::snprintf(name, sizeof name, "f%05d.exe", i);
            const int fd = ::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0) {
                return std::string("cannot create ") + name + ": " + std::strerror(errno);
            }
            ::close(fd);
        }
        if (std::error_code error = writeAt(planted, 0, executableWith(row.signature))) {
            return error.message();
        }
        return std::nullopt;
    }

    std::optional<std::string> makeSparse(const Row& row, const std::filesystem::path& path) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            return std::string("cannot create it: ") + std::strerror(errno);
        }
        const bool grown = ::ftruncate(fd, static_cast<off_t>(kSparseBytes)) == 0;
        const std::string why = grown ? "" : std::strerror(errno);
        ::close(fd);
        if (!grown) {
            std::filesystem::remove(path);
            return "the file system refuses a sparse 5 GB file: " + why;
        }
        const std::uint64_t nearEnd = windowAlignedOffset(kSparseBytes - 4 * kReadWindowSize);
        if (std::error_code error = writeAt(path, nearEnd, row.signature)) {
            return error.message();
        }
        return std::nullopt;
    }

    std::optional<std::string> makeGrowing(const Row& row, const std::filesystem::path& path) {
        // One full read window, so that the read goes on after it.
        std::string bytes(kReadWindowSize, 'a');
        if (std::error_code error = writeAt(path, 0, bytes)) {
            return error.message();
        }
        const std::string signature = row.signature;
        faults_.changeAfterEachRead(scanPath(row.hostPath), [path, signature](int readsDone) {
            if (readsDone == 1) {
                writeAt(path, windowAlignedOffset(kReadWindowSize), signature);
            }
        });
        ::chmod(path.c_str(), 0666);  // changed by an unprivileged search too
        return std::nullopt;
    }

    std::optional<std::string> makeShrinking(const Row& row, const std::filesystem::path& path) {
        const std::uint64_t late = windowAlignedOffset(2 * kReadWindowSize);
        if (std::error_code error = writeAt(path, late, row.signature)) {
            return error.message();
        }
        faults_.changeAfterEachRead(scanPath(row.hostPath), [path](int readsDone) {
            if (readsDone == 1 && ::truncate(path.c_str(), 100) != 0) {
                ADD_FAILURE() << "could not shrink " << path;
            }
        });
        ::chmod(path.c_str(), 0666);
        return std::nullopt;
    }

    TempDrive drive_;
    FaultInjectingFileSystem faults_{drive_.fs()};
    Denial denial_ = Denial::Injected;
    std::vector<Row> rows_;
    std::unique_ptr<Matcher> matcher_;
};

TEST_F(HostileDriveTest, WalkAndSearchEndAndReportWhatTheyCouldNotRead) {
    buildDrive(Denial::Injected);
    const std::uint64_t peakBefore = peakResidentBytes();

    PathList scanList;
    RecordingWalkObserver walk;
    appendDriveFiles(scanList, files(), driveRoot('c'), walk);
    expectWalkReports(scanList, walk);
    std::size_t crowded = 0;
    for (std::size_t i = 0; i < scanList.size(); ++i) {
        crowded += scanList[i].starts_with(scanPath("crowd/")) ? 1 : 0;
    }
    EXPECT_EQ(crowded, static_cast<std::size_t>(kCrowdedFiles));

    removeDeletedRows();
    RecordingSearchObserver search;
    SearchRun run(files(), matcher());
    EXPECT_EQ(run.run(scanList, /*superDetective=*/false, search), SearchOutcome::Completed);
    EXPECT_EQ(search.filesSearched, scanList.size());
    expectSearchReports(search);

    if (kPeakFollowsLiveMemory) {
        EXPECT_LT(peakResidentBytes() - peakBefore, kMaxPeakGrowth);
    }
}

// Tests run as root in CI, where modes do not bite; there the walk and the search run as an
// ordinary user for this one. The rows about size add nothing here and take the most time.
TEST_F(HostileDriveTest, RealPermissionsAreReportedLikeInjectedOnes) {
    buildDrive(Denial::RealPermissions, {Kind::Sparse, Kind::Crowd});
    PathList scanList;
    RecordingWalkObserver walk;
    asDenied([&] { appendDriveFiles(scanList, files(), driveRoot('c'), walk); });
    expectWalkReports(scanList, walk);

    removeDeletedRows();
    RecordingSearchObserver search;
    SearchRun run(files(), matcher());
    asDenied([&] {
        EXPECT_EQ(run.run(scanList, /*superDetective=*/false, search), SearchOutcome::Completed);
    });
    expectSearchReports(search);
}

}  // namespace
}  // namespace vorlin::testing
