/*
 * Decides from environment variables whether a Qt display can be reached. The variables are read
 * through a lookup function that is passed in, and the form without arguments reads the process's
 * own environment through getenv.
 */
#include "platform/host/desktop/display_access.h"

#include <cstdlib>
#include <string>

namespace vorlin::host {
namespace {

bool isSet(const char* value) {
    return value != nullptr && *value != '\0';
}

}  // namespace

bool displayConfigured(const EnvironmentLookup& lookup) {
    const char* platform = lookup("QT_QPA_PLATFORM");
    if (isSet(platform)) {
        // "xcb:..." and "wayland-egl" need their servers; any other platform draws by itself.
        const std::string name = std::string(platform).substr(0, std::string(platform).find(':'));
        if (name != "xcb" && !name.starts_with("wayland")) {
            return true;
        }
        return name == "xcb" ? isSet(lookup("DISPLAY")) : isSet(lookup("WAYLAND_DISPLAY"));
    }
    // With QT_QPA_PLATFORM unset or empty, either display variable is enough.
    return isSet(lookup("DISPLAY")) || isSet(lookup("WAYLAND_DISPLAY"));
}

bool displayConfigured() {
    return displayConfigured([](const char* name) { return std::getenv(name); });
}

}  // namespace vorlin::host
