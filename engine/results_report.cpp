/*
 * Formats and writes the results report: a block of CR LF lines headed by the local date and time,
 * listing programs found and associated files, closed by a rule. reportPath chooses the file, and
 * appendResultsReport builds the block before opening, writing and closing, cutting the file back
 * if the write fails.
 */
#include "engine/results_report.h"

#include <cstdio>

#include "engine/texts.h"

namespace vorlin {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

void addLine(std::string& block, std::string_view line) {
    block += line;
    block += kLineEnd;
}

// Pads to at least two digits, so 7 gives "07"; a value over 99 is written whole, not cut.
std::string twoDigits(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

}  // namespace

std::string reportDate(const LocalDateTime& when) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", when.month, when.day, when.year);
    return text;
}

std::string reportTime(const LocalDateTime& when) {
    return twoDigits(when.hour) + ":" + twoDigits(when.minute) + ":" + twoDigits(when.second);
}

std::string reportBlock(const LocalDateTime& when, std::span<const std::string> programsFound,
                        std::span<const std::string> associatedFiles) {
    // With one program and no files the block is seven lines, each ended by CR LF, the rule
    // included.
    std::string block;
    addLine(block, std::string(texts::kReportHeading) + reportDate(when) + " " + reportTime(when));
    addLine(block, texts::kReportPrograms);
    for (const std::string& entry : programsFound) {
        addLine(block, entry);
    }
    addLine(block, "");
    addLine(block, texts::kReportFiles);
    for (const std::string& entry : associatedFiles) {
        addLine(block, entry);
    }
    addLine(block, "");
    addLine(block, texts::kReportRule);
    return block;
}

std::string reportPath(FileSystem& files, std::string_view profileUser) {
    // The image check comes first, so nothing is written into the image even when its desktop
    // folder exists.
    if (files.isDiskImage('c')) {
        // Nothing is written into an image: the report goes to the host user's desktop.
        if (std::optional<std::string> desktop = files.hostDesktopFolder()) {
            return *desktop + '/' + std::string(texts::kReportName);
        }
        return std::string(texts::kReportPath);
    }
    // An empty user name, or one with a slash or backslash, would not name one folder under the
    // profiles folder, so it takes the Windows 98 path.
    if (files.folderLocation(texts::kWindowsDesktop) || profileUser.empty() ||
        profileUser.find_first_of("\\/") != std::string_view::npos) {
        return std::string(texts::kReportPath);
    }
    std::string profileDesktop = std::string(texts::kProfilesFolder) + std::string(profileUser) +
                                 std::string(texts::kProfileDesktop);
    if (!files.folderLocation(profileDesktop)) {
        return std::string(texts::kReportPath);
    }
    return profileDesktop + std::string(texts::kReportName);
}

std::error_code appendResultsReport(FileSystem& files, Clock& clock,
                                    std::span<const std::string> programsFound,
                                    std::span<const std::string> associatedFiles,
                                    std::string_view path) {
    // The block is built before the open, so the file is touched only once a whole block is ready.
    const std::string block = reportBlock(clock.localNow(), programsFound, associatedFiles);
    AppendResult opened = files.openAppend(path);
    if (!opened.file) {
        return opened.error;
    }
    std::error_code error = opened.file->write(block);
    if (error) {
        // The write error is returned, not the close's.
        opened.file->restoreOriginalLength();
        opened.file->close();
        return error;
    }
    // A failed close after a whole write is returned, and the file is not cut back.
    error = opened.file->close();
    return error;
}

}  // namespace vorlin
