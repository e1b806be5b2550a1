#pragma once
// The window's fixed texts, and the name of the window's own program.
#include <string_view>

namespace vorlin::fileprobe {

// The window's own program, beside fileprobe in the program folder: only it links Qt, so the
// command-line scanner starts without loading Qt's libraries.
inline constexpr std::string_view kWindowProgramName = "fileprobe-window";

inline constexpr std::string_view kWindowTitle = "Scan Single File";
inline constexpr std::string_view kChooseButton = "&Choose File...";
inline constexpr std::string_view kCloseButton = "Close";
inline constexpr std::string_view kDropPrompt = "Choose a file, or drop one on this window.";
inline constexpr std::string_view kCannotRead = "This file cannot be read: ";
inline constexpr std::string_view kReadStopped = "Reading stopped early: ";
inline constexpr std::string_view kSizeCaption = "Size: ";
inline constexpr std::string_view kSignatureColumn = "Signature";
inline constexpr std::string_view kWindowColumn = "Read window";
inline constexpr std::string_view kTextColumn = "Text";

}  // namespace vorlin::fileprobe
