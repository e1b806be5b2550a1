#pragma once
// The engine's fixed texts, exactly as it writes them: the database's name and why it did not load,
// the search's list entries and generic words, explain's question and the results report. The
// windows' own texts are beside the windows that show them.
#include <array>
#include <string_view>

namespace vorlin::texts {

inline constexpr std::string_view kDatabaseFileName = "Vorlin.dat";
// A database that did not load, in the main window's box and fileprobe's message alike (the one
// text the windows and the tools share, so it stays at the layer both reach).
inline constexpr std::string_view kSetupFailure = "Vorlin is not set up properly to run.";
// Why a database did not load, for standard error (the box keeps kSetupFailure).
inline constexpr std::string_view kNoSignatureLine = "no signature after the release-date line";
inline constexpr std::string_view kLineFeedOnlyDatabase =
    "its lines end in LF alone; signature lines end in CR or CR LF";
inline constexpr std::string_view kOwnExecutable = "Vorlin.exe";

inline constexpr std::string_view kSystemRegistry = "c:\\windows\\system.dat";
inline constexpr std::string_view kUserRegistry = "c:\\windows\\user.dat";

// Searched for in Super-Detective mode besides the signatures, in this order.
inline constexpr std::array<std::string_view, 5> kGenericWords = {"Guardian", "Watch", "Guarddog",
                                                                  "Watchdog", "SpyAgent"};

// A program found, in the search's list and in fileprobe's lines.
inline constexpr std::string_view kFoundPrefix = "Found ";

inline constexpr std::string_view kExplainedPrefix = "File determined to be part of ";
inline constexpr std::string_view kUnknownProgram =
    "This file is possibly part of an unknown program.";
inline constexpr std::string_view kUninstallAdvice = "It is better to uninstall software properly,";
inline constexpr std::string_view kEraseQuestion = "are you sure you want to erase this file?";

inline constexpr std::string_view kReportPath = "c:\\windows\\desktop\\results.txt";
// Where a Wine prefix keeps the desktop instead: "c:\users\<user>\Desktop\results.txt".
inline constexpr std::string_view kWindowsDesktop = "c:\\windows\\desktop\\";
inline constexpr std::string_view kProfilesFolder = "c:\\users\\";
inline constexpr std::string_view kProfileDesktop = "\\Desktop\\";
inline constexpr std::string_view kReportName = "results.txt";
inline constexpr std::string_view kReportHeading = "Results for ";
inline constexpr std::string_view kReportPrograms = "Spy Programs Found:";
inline constexpr std::string_view kReportFiles = "Files Associated With Spy Programs:";
inline constexpr std::string_view kReportRule = "-----------------------------------";

}  // namespace vorlin::texts
