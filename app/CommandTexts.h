#pragma once
// The fixed texts of the main window's own commands: the title of the program's message boxes, the
// search's verdict and cancelled end, the search verdict's note on what could not be searched, the
// list messages, explain's confirmation, the minimise notice and the messages of a save or of a
// failed erase or save.
#include <string>
#include <string_view>
#include <system_error>

namespace vorlin::commands {

// The title of the program's message boxes: the application's title.
inline constexpr std::string_view kApplicationTitle = "vorlin";

inline constexpr std::string_view kVerdictClean = "Your system is free of Spyware!";
inline constexpr std::string_view kVerdictInfected = "Your system contains Spyware.";
inline constexpr std::string_view kSearchCancelled = "Search cancelled.";
inline constexpr std::string_view kIdle = "Idle";

inline constexpr std::string_view kNoticeTitle = "Notice";
inline constexpr std::string_view kCannotMinimize = "You can't minimize Vorlin while searching.";
inline constexpr std::string_view kProgramFoundHint =
    "This is one of the Snoopware programs found\ron your system.  Click the files below to "
    "remove them.";

inline constexpr std::string_view kFileProbe = "\\fileprobe.exe";

inline constexpr std::string_view kConfirmTitle = "Confirm";
inline constexpr std::string_view kRegistryRefusal =
    "This is a system registry file.  You can\rnot delete it from your system.";
inline constexpr std::string_view kEraseFailed = "The file could not be erased:";

inline constexpr std::string_view kReportSaved = "Results saved to your desktop as results.txt";
inline constexpr std::string_view kSaveFailed = "The results could not be saved to ";

// The reason a failure message gives: "Permission denied."
// Save Results does not append through a results.txt that is a symbolic link.
inline constexpr std::string_view kReportIsALink =
    "It is a symbolic link, and Vorlin does not write through one. Remove the link to save the "
    "results there.";

inline std::string failureReason(std::error_code error) {
    std::string reason = error.message();
    if (!reason.empty() && reason.back() != '.') {
        reason += '.';
    }
    return reason;
}

}  // namespace vorlin::commands
