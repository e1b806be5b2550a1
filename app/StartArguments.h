#pragma once
// What the command line asks of `vorlin` before any window exists: the help and the version are
// printed, and a machine without a display is told so in one line, instead of Qt's abort. Every
// other argument is left to Qt, as before: the program itself takes no options.
#include <string_view>

namespace vorlin {

namespace arguments {

inline constexpr std::string_view kUsage =
    "Usage: vorlin\n"
    "Search the drives of a Wine prefix ($WINEPREFIX, else ~/.wine) for known spy programs.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "Vorlin is a windowed program: it needs an X server (DISPLAY) or XWayland.\n"
    "The command-line scanner is fileprobe. See vorlin(1) and fileprobe(1).\n";
inline constexpr std::string_view kVersionPrefix = "vorlin (Vorlin) ";
inline constexpr std::string_view kNoDisplay =
    "vorlin: no display: Vorlin's windows need an X server (DISPLAY is not set)\n";
inline constexpr std::string_view kDisplayUnreachable = "vorlin: cannot open the display\n";
inline constexpr int kNoDisplayStatus = 2;

}  // namespace arguments

enum class StartRequest { Windows, Help, Version };

// --help (-h) wins over --version (-V); anything else starts the windows.
StartRequest startRequest(int argc, const char* const* argv);

}  // namespace vorlin
