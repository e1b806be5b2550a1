#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace vorlin::host {

// The Wine-style prefix whose dosdevices folder names the drives: $WINEPREFIX when set and not
// empty, else ~/.wine. Nullopt when that folder has no dosdevices folder; the file system then
// uses the host's root folder as drive C. This file is the one place where the environment is read.
std::optional<std::filesystem::path> findWinePrefix();

// The host user's desktop folder: $XDG_DESKTOP_DIR when it is an absolute path, else
// $HOME/Desktop; nullopt when neither names one. Read anew at each call.
std::optional<std::string> findHostDesktopFolder();

}  // namespace vorlin::host
