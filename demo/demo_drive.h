#pragma once
// The demo drive: a small Windows 98-like computer inside a Wine-style prefix, for trying Vorlin
// without touching real files.
//
//   prefix/dosdevices/c:  -> ../drive_c   (relative links, as Wine makes them)
//   prefix/dosdevices/d:  -> ../drive_d
//   prefix/drive_c/...    windows\, windows\system\, windows\desktop\ (empty), Program Files\...
//   prefix/drive_d/...    one program
//   prefix/dosdevices/e:  -> ../drive_e.img, a FAT32 disk image of a Windows 98 machine's disk
//                            (demo_image.h; left out when the FAT tools are missing)
//
// A few harmless sample files carry signatures of made-up spy programs from data/Vorlin.dat in
// the ways a search must cope with; every other program file is clean. Plain C++, no Qt.

#include <filesystem>
#include <string>
#include <vector>

namespace vorlin::demo {

// What a file of the demo drive is there to show.
enum class SampleKind {
    Clean,              // no signature and no generic word
    PlainText,          // a signature as 8-bit text
    WideTextOnly,       // a signature as UTF-16LE text only: found in Super-Detective mode
    GenericWord,        // the generic word "Watchdog" and nothing else
    BeyondFirstWindow,  // a signature that lies wholly after the first 32,767 bytes
};

struct DemoFile {
    std::string path;   // relative to the prefix, with forward slashes
    std::string bytes;  // exact contents
    SampleKind kind;
    std::string signature;  // the signature a sample carries; empty for the others
};

// Every file of the demo drive, in a fixed order. Folders are implied by the paths; empty
// folders are listed by demoEmptyFolders().
std::vector<DemoFile> demoFiles();
std::vector<std::string> demoEmptyFolders();

// The files of drive E, the disk image, in a fixed order; paths are inside the image, with
// forward slashes and their long names. The names in demoImageHiddenSystemFiles() carry the
// hidden and system bits, as the DOS start files of a Windows 98 disk do.
std::vector<DemoFile> demoImageFiles();
std::vector<std::string> demoImageHiddenSystemFiles();

// The name of the file that marks a folder as a demo prefix, so that it may be replaced.
inline constexpr const char* kDemoMarkerName = ".vorlin-demo-prefix";

// Writes the demo prefix into `prefix`, replacing a demo prefix already there (so that erased
// samples come back). Refuses, with a message, a folder that exists, is not empty and is not a
// demo prefix. Returns an empty string on success, else what went wrong.
std::string writeDemoPrefix(const std::filesystem::path& prefix);

}  // namespace vorlin::demo
