#pragma once
// The words of the line output and of the window's report.
#include <string_view>

namespace vorlin::fileprobe {

// One output line per program found, per generic word, per clean file (with --all). A program
// found begins "Found ", as in the main window's list: the engine's texts::kFoundPrefix.
inline constexpr std::string_view kSuspiciousWord = "Suspicious ";
inline constexpr std::string_view kCleanWord = "OK";

// The window's verdict on a file in which nothing at all was found (the unknown-program sentence
// is for a file that only generic words flag), whole or up to where reading stopped.
inline constexpr std::string_view kNothingFound = "Nothing was found in this file.";
inline constexpr std::string_view kNothingFoundInPart =
    "Nothing was found in the part of this file that could be read.";

// A finding's form.
inline constexpr std::string_view kPlainTextKind = "8-bit text";
inline constexpr std::string_view kWideTextKind = "16-bit text";
inline constexpr std::string_view kGenericWordKind = "generic word";

}  // namespace vorlin::fileprobe
