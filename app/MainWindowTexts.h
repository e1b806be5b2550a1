/*
 * Keeps the main window's captions, its client size in twips and the two timer intervals as
 * compile-time constants in one namespace, shared by the window and the QuickHelp texts.
 */
#pragma once
// The main window's fixed captions.
#include <string_view>

namespace vorlin::form1 {

inline constexpr std::string_view kCaption = "Vorlin v1.2";
inline constexpr std::string_view kSponsorFrame = "Please Visit Our Sponsor While Searching";
inline constexpr std::string_view kSetupFrame = "Setup";
inline constexpr std::string_view kLastDrive = "Last drive to be searched for snoopware:";
inline constexpr std::string_view kSearching = "Searching";
inline constexpr std::string_view kNothingYet = "Nothing yet, Click Search to begin investigating!";
inline constexpr std::string_view kSuperDetective = "&Enable Super-Detective Scan Mode";
inline constexpr std::string_view kSearchButton = "&Search";
inline constexpr std::string_view kStopButton = "S&top";
inline constexpr std::string_view kResultsFrame = "Search Results";
inline constexpr std::string_view kAssociatedFiles =
    "Files which may be associated with Snoopware:";
inline constexpr std::string_view kExplainButton = "Explain and optionally erase file";
inline constexpr std::string_view kQuickHelpFrame = "QuickHelp";
inline constexpr std::string_view kInitialHelp =
    "Hover your mouse over different parts of the Vorlin interface and information will appear "
    "here to help you use the software.";

// Client area in twips.
inline constexpr int kClientWidth = 7110;
// The height fits Frame2 and Frame4, which end at 3360 + 2175 = 5535, plus a 120-twip margin. The
// width fits Frame4's end at 5040 + 1950 = 6990, plus 120.
inline constexpr int kClientHeight = 5655;

inline constexpr int kAnimationInterval = 350;   // ms
// 15000 ms is 15 seconds per sponsor banner.
inline constexpr int kRotationInterval = 15000;  // ms

}  // namespace vorlin::form1
