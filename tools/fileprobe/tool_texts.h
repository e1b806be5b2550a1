#pragma once
// The single-file scanner's own fixed texts and limits. Texts it shares with the program (the
// explanation, the set-up failure) come from engine/texts.h.
#include <string_view>

#include "version/version.h"

namespace vorlin::fileprobe {

inline constexpr std::string_view kProgramName = "fileprobe";
// The window's own program, beside fileprobe in the program folder: only it links Qt, so the
// command-line scanner starts without loading Qt's libraries.
inline constexpr std::string_view kWindowProgramName = "fileprobe-window";
inline constexpr std::string_view kVersionLine = "fileprobe (Vorlin) " VORLIN_VERSION;

// Exit statuses of the command line, in the manner of grep and other scanners.
inline constexpr int kExitClean = 0;
inline constexpr int kExitFound = 1;
inline constexpr int kExitError = 2;

// The most files searched at a time (-j): far more than a disk can feed, few enough that the
// jobs' read windows and matcher scratch space stay small.
inline constexpr unsigned kMaxJobs = 256;

// One output line per program found, per generic word, per clean file (with --all).
inline constexpr std::string_view kFoundWord = "Found ";
inline constexpr std::string_view kSuspiciousWord = "Suspicious ";
inline constexpr std::string_view kCleanWord = "OK";

// The reason given for a FIFO, socket or device, which the file system refuses to open.
inline constexpr std::string_view kNotRegularFile = "not a regular file";
// After a signature that no read window can hold.
inline constexpr std::string_view kLongerThanAWindow =
    "is longer than a read window and can never be found";

// The window.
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
inline constexpr std::string_view kPlainTextKind = "8-bit text";
inline constexpr std::string_view kWideTextKind = "16-bit text";
inline constexpr std::string_view kGenericWordKind = "generic word";

}  // namespace vorlin::fileprobe
