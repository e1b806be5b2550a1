/*
 * Checks displayConfigured against a table of environments. The cases show that an empty DISPLAY
 * counts as unset, and that QT_QPA_PLATFORM set to offscreen or minimal (options may follow a
 * colon) is enough alone. The platform xcb needs DISPLAY and wayland needs WAYLAND_DISPLAY; the
 * other variable does not stand in.
 */
#include "platform/host/desktop/display_access.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

namespace vorlin::host {
namespace {

TEST(DisplayConfigured, DecidesFromTheEnvironmentAlone) {
    using Environment = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        Environment environment;
        bool configured;
    };
    const Case cases[] = {
        {"Nothing", {}, false},
        {"EmptyDisplay", {{"DISPLAY", ""}}, false},
        {"X", {{"DISPLAY", ":0"}}, true},
        {"Wayland", {{"WAYLAND_DISPLAY", "wayland-0"}}, true},
        {"Offscreen", {{"QT_QPA_PLATFORM", "offscreen"}}, true},
        {"MinimalWithOptions", {{"QT_QPA_PLATFORM", "minimal:enable_fonts"}}, true},
        {"XcbWithoutDisplay", {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "w"}}, false},
        {"XcbWithDisplay", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":1"}}, true},
        {"WaylandWithoutSocket", {{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":1"}}, false},
    };
    for (const Case& c : cases) {
        // Unset names give nullptr, so only the case's map, never the real process environment,
        // decides.
        const auto lookup = [&](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        };
        EXPECT_EQ(displayConfigured(lookup), c.configured) << c.name;
    }
}

}  // namespace
}  // namespace vorlin::host
