// Peak-memory drivers for memory_bench.sh: each mode does one thing that could grow with the
// size of a drive, prints what it did, and exits; the script measures the process's peak
// resident memory from outside (/usr/bin/time).
//
//   memory_probe baseline                 nothing: the process's own footprint
//   memory_probe paths <count>            a scan list of <count> realistic paths
//   memory_probe tree <folder> <files>    writes a drive folder of <files> empty executables
//   memory_probe walk <prefix>            the scan list of drive C of a Wine-style prefix
//   memory_probe search <prefix> <path>   a search of one file (a path text on that prefix)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "engine/file_searcher.h"
#include "engine/matcher.h"
#include "engine/path_list.h"
#include "engine/scan_list.h"
#include "platform/host/drives/host_file_system.h"

namespace vorlin::bench {
namespace {

// Files per folder of the generated tree, about what a Windows system folder holds.
constexpr int kFilesPerFolder = 100;
// Signatures of the search mode; a real database holds a few hundred of about this length.
constexpr int kSignatures = 300;

int usage() {
    std::cerr << "usage: memory_probe baseline | paths <count> | tree <folder> <files> |"
                 " walk <prefix> | search <prefix> <path>\n";
    return 2;
}

// A path as a Windows 98 drive holds them: program folders, vendors, versions, modules.
std::string realisticPath(long i) {
    char path[160];
    std::snprintf(path, sizeof path,
                  "C:\\Program Files\\Vendor %03ld\\Product %02ld\\bin\\%s%06ld.%s", i % 997,
                  i % 41, i % 3 == 0 ? "Component Library " : "module", i,
                  i % 2 == 0 ? "dll" : "exe");
    return path;
}

int buildPathList(long count) {
    PathList scanList;
    std::uint64_t bytes = 0;
    for (long i = 0; i < count; ++i) {
        const std::string path = realisticPath(i);
        bytes += path.size();
        scanList.push_back(path);
    }
    std::cout << scanList.size() << " paths, " << bytes << " bytes of path text\n";
    return 0;
}

int writeTree(const std::filesystem::path& folder, long files) {
    for (long i = 0; i < files; ++i) {
        char relative[64];
        std::snprintf(relative, sizeof relative, "folder%04ld/file%06ld.%s", i / kFilesPerFolder, i,
                      i % 2 == 0 ? "dll" : "exe");
        const std::filesystem::path path = folder / relative;
        if (i % kFilesPerFolder == 0) {
            std::filesystem::create_directories(path.parent_path());
        }
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::perror(path.c_str());
            return 1;
        }
        ::close(fd);
    }
    std::cout << files << " files written\n";
    return 0;
}

class QuietWalk : public WalkObserver {
  public:
    void processPendingEvents() override {}
    void folderNotListed(std::string_view, std::error_code) override { ++notListed; }
    long notListed = 0;
};

int walk(const std::filesystem::path& prefix) {
    HostFileSystem files(prefix);
    PathList scanList;
    QuietWalk observer;
    appendDriveFiles(scanList, files, driveRoot('c'), observer);
    std::cout << scanList.size() << " files listed, " << observer.notListed
              << " folders not listed\n";
    return 0;
}

class CountingSink : public HitSink {
  public:
    explicit CountingSink(std::string_view path) : path_(path) {}
    void hit(const PatternHit&, std::uint64_t) override { ++hits; }
    void openFailed(std::error_code error) override { problem(error); }
    void readFailed(std::error_code error) override { problem(error); }
    void scanFailed(std::error_code error) override { problem(error); }
    long hits = 0;

  private:
    void problem(std::error_code error) { std::cerr << path_ << ": " << error.message() << '\n'; }
    std::string_view path_;
};

int search(const std::filesystem::path& prefix, std::string_view path) {
    HostFileSystem files(prefix);
    std::vector<std::string> signatures;
    for (int i = 0; i < kSignatures; ++i) {
        signatures.push_back("Monitoring Program " + std::to_string(i));
    }
    const Matcher matcher(std::move(signatures));
    WindowScanner scanner(matcher);
    CountingSink sink(path);
    const WindowReadResult read =
        FileSearcher(files, scanner)
            .search(path, MatchMode::SuperDetective, UnopenedFile::EmptyWindow, sink);
    std::cout << read.bytesRead << " bytes searched, " << sink.hits << " hits\n";
    return 0;
}

}  // namespace
}  // namespace vorlin::bench

int main(int argc, char** argv) {
    using namespace vorlin::bench;
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "baseline" && argc == 2) {
        return 0;
    }
    if (mode == "paths" && argc == 3) {
        return buildPathList(std::atol(argv[2]));
    }
    if (mode == "tree" && argc == 4) {
        return writeTree(argv[2], std::atol(argv[3]));
    }
    if (mode == "walk" && argc == 3) {
        return walk(argv[2]);
    }
    if (mode == "search" && argc == 4) {
        return search(argv[2], argv[3]);
    }
    return usage();
}
