#pragma once
// The results report: one block appended to the desktop's results.txt per save.
#include <span>
#include <string>
#include <system_error>

#include "engine/texts.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace vorlin {

// "mm-dd-yyyy" and "hh:mm:ss", whatever the locale.
std::string reportDate(const LocalDateTime& when);
std::string reportTime(const LocalDateTime& when);

// The block's bytes, every line ended by CR LF.
std::string reportBlock(const LocalDateTime& when, std::span<const std::string> programsFound,
                        std::span<const std::string> associatedFiles);

// Where the report goes. "c:\windows\desktop" is the desktop of Windows 98; a Wine prefix has
// none, so where that folder is missing the report goes to the profile's desktop,
// "c:\users\<profileUser>\Desktop", which Wine links to the user's real desktop. When neither
// folder exists, the Windows 98 path is given, and the append to it fails. When drive C is a disk
// image, which is only read, the report goes to the host user's desktop folder instead (a host
// path, "/home/ann/Desktop/results.txt"), whether or not that folder exists.
std::string reportPath(FileSystem& files, std::string_view profileUser);

// Appends one block to `path`. The block is written in one piece; if the write fails part-way
// the file is cut back to what it held before, so nothing that was in it changes and no half
// block stays.
std::error_code appendResultsReport(FileSystem& files, Clock& clock,
                                    std::span<const std::string> programsFound,
                                    std::span<const std::string> associatedFiles,
                                    std::string_view path = texts::kReportPath);

}  // namespace vorlin
