#pragma once
#include <filesystem>
#include <optional>

namespace vorlin {

// The Wine-style prefix whose dosdevices folder names the drives: $WINEPREFIX when set and not
// empty, else ~/.wine. Nullopt when that folder has no dosdevices folder; the file system then
// uses the host's root folder as drive C. This is the one place where the environment is read.
std::optional<std::filesystem::path> findWinePrefix();

}  // namespace vorlin
