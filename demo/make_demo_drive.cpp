// make_demo_drive: writes Vorlin's demo drive, a Wine-style prefix (see demo_drive.h).
//
//   make_demo_drive [--database Vorlin.dat] PREFIX
//
// Replaces a demo prefix already at PREFIX, so erased samples come back. With --database it
// first checks that the samples match that signature database and writes nothing if they do
// not. Exit status: 0 written, 1 failed, 2 wrong command line.

#include "demo/demo_check.h"
#include "demo/demo_drive.h"
#include "demo/demo_image.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr, "usage: make_demo_drive [--database Vorlin.dat] PREFIX\n");
    return 2;
}

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

int main(int argc, char** argv) {
    std::string database;
    std::string prefix;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--database" && i + 1 < argc) {
            database = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && prefix.empty()) {
            prefix = arg;
        } else {
            return usage();
        }
    }
    if (prefix.empty()) {
        return usage();
    }

    if (!database.empty()) {
        const std::optional<std::string> text = readFile(database);
        if (!text) {
            std::fprintf(stderr, "make_demo_drive: cannot read %s\n", database.c_str());
            return 1;
        }
        std::vector<vorlin::demo::DemoFile> files = vorlin::demo::demoFiles();
        for (vorlin::demo::DemoFile& file : vorlin::demo::demoImageFiles()) {
            file.path = std::string("drive_e.img:") + file.path;
            files.push_back(std::move(file));
        }
        const std::string problems =
            vorlin::demo::checkDemoFiles(files, vorlin::demo::signaturesOf(*text));
        if (!problems.empty()) {
            std::fprintf(stderr, "make_demo_drive: the demo drive does not match %s:\n%s",
                         database.c_str(), problems.c_str());
            return 1;
        }
    }

    const std::string error = vorlin::demo::writeDemoPrefix(prefix);
    if (!error.empty()) {
        std::fprintf(stderr, "make_demo_drive: %s\n", error.c_str());
        return 1;
    }
    // Drive E is a bonus: without the FAT tools the demo keeps drives C and D.
    const std::string imageError = vorlin::demo::writeDemoImageDrive(prefix);
    if (!imageError.empty()) {
        std::fprintf(stderr, "make_demo_drive: drive E (a disk image) left out: %s\n",
                     imageError.c_str());
    }
    return 0;
}
