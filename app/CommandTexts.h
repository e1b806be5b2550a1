#pragma once
// The fixed texts of the main window's own commands: the search verdict's note on what could not
// be searched, the list messages, the minimise notice and the messages of a failed erase or save.
#include <string>
#include <system_error>

namespace vorlin::commands {

inline constexpr const char* kNoticeTitle = "Notice";
inline constexpr const char* kCannotMinimize = "You can't minimize Vorlin while searching.";
inline constexpr const char* kProgramFoundHint =
    "This is one of the Snoopware programs found\ron your system.  Click the files below to "
    "remove them.";

inline constexpr const char* kFileProbe = "\\fileprobe.exe";

inline constexpr const char* kEraseFailed = "The file could not be erased:";
inline constexpr const char* kSaveFailed = "The results could not be saved to ";

// The reason a failure message gives: "Permission denied."
inline std::string failureReason(std::error_code error) {
    std::string reason = error.message();
    if (!reason.empty() && reason.back() != '.') {
        reason += '.';
    }
    return reason;
}

}  // namespace vorlin::commands
