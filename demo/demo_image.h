#pragma once
// Drive E of the demo: a FAT32 disk image of a Windows 98 machine's disk (demoImageFiles()),
// made with mkfs.fat and mtools, without privileges or mounting, and linked from the prefix's
// dosdevices/e: the way a user links an image drive. Plain C++, no Qt.

#include <filesystem>
#include <string>

namespace vorlin::demo {

inline constexpr const char* kDemoImageName = "drive_e.img";

// Writes prefix/drive_e.img and the link dosdevices/e: to it, into a prefix that
// writeDemoPrefix() has just written. Returns an empty string on success, else why drive E was
// left out (a missing tool, a failing one); the rest of the prefix is then still usable.
std::string writeDemoImageDrive(const std::filesystem::path& prefix);

}  // namespace vorlin::demo
