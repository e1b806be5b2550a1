#pragma once
// The folders `fileprobe --watch` watches when none is named: drive C of the Wine prefix
// ($WINEPREFIX, else ~/.wine, when it is a prefix) and the user's download folder
// (XDG_DOWNLOAD_DIR of user-dirs.dirs, else ~/Downloads).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlin::fileprobe {

// XDG_DOWNLOAD_DIR from the text of a user-dirs.dirs file: the last assignment, when its value is
// a double-quoted "$HOME/..." or absolute path. The file is meant for the shell, but is never
// run as one: a value that would need the shell (another variable, a command, no quotes) is
// refused, and so is one that names the home folder itself, which XDG takes as "none".
std::optional<std::string> downloadFolderFromUserDirs(std::string_view text, std::string_view home);

// Drive C of the Wine prefix ($WINEPREFIX, else ~/.wine, when it is a prefix), its link resolved
// when it can be; nullopt without a prefix.
std::optional<std::string> prefixDriveC();

// The folder the window's file chooser opens in: the prefix's drive C when it is a folder, else
// the home folder.
std::string chooserStartFolder();

// The default folders, from the environment of this process. Those that do not exist are
// included all the same, so that the watch names them.
std::vector<std::string> defaultWatchFolders();

}  // namespace vorlin::fileprobe
