// Path texts from any bytes, mapped to host paths on a small Wine-style prefix and back.
// - Parsing gives components that are names (never empty, ".", ".." or holding a separator),
//   and a path written back from them parses to the same components.
// - A component's host name maps back to the same text.
// - A drive path never resolves outside its drive's folder, whatever ".." it holds.
// - A path that resolves to an existing entry, written back as text from its host path,
//   resolves to the same entry; every listed name can be resolved again.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/host/drives/host_file_system.h"
#include "platform/host/files/path_mapping.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using vorlin::host::hostNameFromText;
using vorlin::host::parsePathText;
using vorlin::host::textFromHostName;

constexpr std::string_view kBackslashStandIn = "\xEF\x81\x9C";

// Names that are easy to get wrong: case, bytes that are no text, a backslash, a name that is the
// backslash's stand-in itself, a line break.
constexpr const char* kDriveEntries[] = {
    "Windows/System/User.dat",
    "Windows/Desktop/results.txt",
    "MiXeD.ExE",
    "caf\xE9/a.dll",
    "back\\slash.exe",
    "\xEF\x81\x9C",
    "new\nline",
    "dots.../x.exe",
};

struct Prefix {
    Prefix() {
        fs::create_directories(root / "dosdevices");
        fs::create_directories(root / "drive_c");
        fs::create_directory_symlink("../drive_c", root / "dosdevices" / "c:");
        fs::create_directory_symlink("../missing", root / "dosdevices" / "d:");
        for (const char* entry : kDriveEntries) {
            const fs::path path = root / "drive_c" / entry;
            fs::create_directories(path.parent_path());
            std::ofstream(path) << "x";
        }
        driveFolder = fs::canonical(root / "drive_c").string();
        files = std::make_unique<vorlin::HostFileSystem>(root);
    }
    vorlin::testing::TempFolder temp{"vorlin-fuzz"};  // removed with everything in it at exit
    fs::path root = temp.path();
    std::string driveFolder;
    std::unique_ptr<vorlin::HostFileSystem> files;
};

Prefix& prefix() {
    static Prefix instance;
    return instance;
}

bool isWithin(const std::string& path, const std::string& folder) {
    return path == folder || (path.starts_with(folder) && path[folder.size()] == '/');
}

std::string writtenBack(const vorlin::host::ParsedPath& parsed) {
    std::string joined;
    for (const vorlin::host::PathComponent& component : parsed.components) {
        joined += '\\';
        joined += component.text;
    }
    if (parsed.drive) {
        return std::string(1, *parsed.drive) + ":" + (joined.empty() ? "\\" : joined);
    }
    return "/" + (joined.empty() ? joined : joined.substr(1));
}

// The text of a host path below the drive's folder: "c:\" and its names.
std::string textOf(const std::string& hostPath, const std::string& driveFolder) {
    std::string text = "c:";
    std::string_view rest = std::string_view(hostPath).substr(driveFolder.size());
    while (!rest.empty()) {
        rest.remove_prefix(1);  // the slash
        const std::size_t end = std::min(rest.find('/'), rest.size());
        text += '\\';
        text += textFromHostName(rest.substr(0, end));
        rest.remove_prefix(end);
    }
    return text;
}

void checkParsing(std::string_view text) {
    const std::optional<vorlin::host::ParsedPath> parsed = parsePathText(text);
    if (!parsed) {
        return;
    }
    for (const vorlin::host::PathComponent& component : parsed->components) {
        FUZZ_REQUIRE(!component.text.empty() && component.text != "." && component.text != "..");
        FUZZ_REQUIRE(component.text.find_first_of(std::string_view("\\/\0", 3)) ==
                     std::string::npos);
        FUZZ_REQUIRE(component.hostName.find_first_of(std::string_view("/\0", 2)) ==
                     std::string::npos);
        FUZZ_REQUIRE(textFromHostName(component.hostName) == component.text);
    }
    const std::optional<vorlin::host::ParsedPath> again = parsePathText(writtenBack(*parsed));
    FUZZ_REQUIRE(again && again->drive == parsed->drive);
    FUZZ_REQUIRE(again->components.size() == parsed->components.size());
    for (std::size_t i = 0; i < parsed->components.size(); ++i) {
        FUZZ_REQUIRE(again->components[i].text == parsed->components[i].text);
    }
}

void checkHostName(std::string_view name) {
    // A host name without the stand-in maps to text and back unchanged.
    if (name.find(kBackslashStandIn) == std::string_view::npos) {
        FUZZ_REQUIRE(hostNameFromText(textFromHostName(name)) == name);
    }
}

void checkResolution(std::string_view text) {
    const std::optional<vorlin::host::ParsedPath> parsed = parsePathText(text);
    if (!parsed || parsed->drive != 'c') {
        return;  // host paths name the host itself; other drives are missing or not ready
    }
    Prefix& p = prefix();
    const std::optional<std::string> resolved = p.files->hostPath(text);
    if (!resolved) {
        return;
    }
    FUZZ_REQUIRE(isWithin(*resolved, p.driveFolder));
    struct stat info {};
    if (::lstat(resolved->c_str(), &info) != 0) {
        return;
    }
    FUZZ_REQUIRE(p.files->hostPath(textOf(*resolved, p.driveFolder)) == resolved);
    if (S_ISDIR(info.st_mode)) {
        const vorlin::DirListing listing = p.files->list(text);
        FUZZ_REQUIRE(!listing.error);
        std::string folder = textOf(*resolved, p.driveFolder);
        if (folder.back() != '\\') {
            folder += '\\';
        }
        for (const vorlin::DirEntry& entry : listing.entries) {
            const std::optional<std::string> entryPath = p.files->hostPath(folder + entry.name);
            FUZZ_REQUIRE(entryPath && ::lstat(entryPath->c_str(), &info) == 0);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkParsing(text);
    checkHostName(text);
    checkResolution(text);
    return 0;
}
