#pragma once
// The main window's fixed captions.
namespace vorlin::form1 {

inline constexpr const char* kCaption = "Vorlin v1.2";
inline constexpr const char* kSponsorFrame = "Please Visit Our Sponsor While Searching";
inline constexpr const char* kSetupFrame = "Setup";
inline constexpr const char* kLastDrive = "Last drive to be searched for snoopware:";
inline constexpr const char* kSearching = "Searching";
inline constexpr const char* kNothingYet = "Nothing yet, Click Search to begin investigating!";
inline constexpr const char* kSuperDetective = "&Enable Super-Detective Scan Mode";
inline constexpr const char* kSearchButton = "&Search";
inline constexpr const char* kStopButton = "S&top";
inline constexpr const char* kResultsFrame = "Search Results";
inline constexpr const char* kAssociatedFiles = "Files which may be associated with Snoopware:";
inline constexpr const char* kExplainButton = "Explain and optionally erase file";
inline constexpr const char* kQuickHelpFrame = "QuickHelp";
inline constexpr const char* kInitialHelp =
    "Hover your mouse over different parts of the Vorlin interface and information will appear "
    "here to help you use the software.";

// Client area in twips.
inline constexpr int kClientWidth = 7110;
inline constexpr int kClientHeight = 5655;

inline constexpr int kAnimationInterval = 350;   // ms
inline constexpr int kRotationInterval = 15000;  // ms

}  // namespace vorlin::form1
