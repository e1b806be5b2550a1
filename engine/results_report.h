#pragma once
// The results report: one block appended to the desktop's results.txt per save.
#include <span>
#include <string>
#include <system_error>

#include "platform/clock.h"
#include "platform/file_system.h"

namespace vorlin {

// "mm-dd-yyyy" and "hh:mm:ss", whatever the locale.
std::string reportDate(const LocalDateTime& when);
std::string reportTime(const LocalDateTime& when);

// The block's bytes, every line ended by CR LF.
std::string reportBlock(const LocalDateTime& when, std::span<const std::string> programsFound,
                        std::span<const std::string> associatedFiles);

// Appends one block to "c:\windows\desktop\results.txt". The block is written in one piece; if
// the write fails part-way the file is cut back to what it held before, so nothing that was in
// it changes and no half block stays.
std::error_code appendResultsReport(FileSystem& files, Clock& clock,
                                    std::span<const std::string> programsFound,
                                    std::span<const std::string> associatedFiles);

}  // namespace vorlin
