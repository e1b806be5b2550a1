/*
 * Finds host folders from environment variables: the Wine-style prefix, accepted only when it
 * holds a dosdevices folder, and the user's desktop folder. Both read the environment at each call
 * and give nullopt instead of failing.
 */
#include "platform/host/drives/wine_prefix.h"

#include <cstdlib>
#include <system_error>

namespace vorlin::host {
namespace {

constexpr const char* kPrefixVariable = "WINEPREFIX";
constexpr const char* kHomeVariable = "HOME";
constexpr const char* kDefaultPrefixName = ".wine";
constexpr const char* kDriveLinksFolder = "dosdevices";
constexpr const char* kDesktopVariable = "XDG_DESKTOP_DIR";
constexpr const char* kDesktopName = "Desktop";

std::optional<std::filesystem::path> candidatePrefix() {
    const char* prefix = std::getenv(kPrefixVariable);
    // An empty WINEPREFIX counts as unset, so it falls through to HOME, and a relative value is
    // kept as it stands.
    if (prefix != nullptr && *prefix != '\0') {
        return std::filesystem::path(prefix);
    }
    const char* home = std::getenv(kHomeVariable);
    if (home != nullptr && *home != '\0') {
        return std::filesystem::path(home) / kDefaultPrefixName;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> findWinePrefix() {
    std::optional<std::filesystem::path> prefix = candidatePrefix();
    std::error_code error;
    // The error_code overload keeps a failing stat, such as denied search rights, from throwing;
    // it reads as false, so the prefix is rejected.
    if (!prefix || !std::filesystem::is_directory(*prefix / kDriveLinksFolder, error)) {
        return std::nullopt;
    }
    return prefix;
}

std::optional<std::string> findHostDesktopFolder() {
    if (const char* desktop = std::getenv(kDesktopVariable); desktop && *desktop == '/') {
        return std::string(desktop);
    }
    if (const char* home = std::getenv(kHomeVariable); home && *home == '/') {
        const std::string folder = home;
        // A HOME of "/" gives "/Desktop" rather than "//Desktop"; HOME=/home/u gives
        // /home/u/Desktop.
        return (folder == "/" ? std::string() : folder) + '/' + kDesktopName;
    }
    return std::nullopt;
}

}  // namespace vorlin::host
