#pragma once
// Whether a graphical program can hope to reach a display, decided from the environment before
// Qt starts: Qt ends the process with an abort when it finds none, which a user in an SSH
// session should not meet.
#include <functional>
#include <string_view>

namespace vorlin::host {

// Reads one environment variable; null when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// True when QT_QPA_PLATFORM names a platform that needs no display server (offscreen, minimal,
// vnc, ...), or when DISPLAY or WAYLAND_DISPLAY is set and not empty.
bool displayConfigured(const EnvironmentLookup& lookup);
bool displayConfigured();  // the process's own environment

}  // namespace vorlin::host
