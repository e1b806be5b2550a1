#pragma once
// The program-wide variables that the windows share: one each, held by the application and handed
// to every window that needs them.
#include <chrono>
#include <string>

namespace vorlin {

struct AppState {
    // Set to 1 by the Stop button; only a search's cancelled end sets it back to 0.
    int StopFlag = 0;
    // Shared step counter of both busy animations; 0 to 3 between steps.
    int FrameCounter = 0;
    // 15 seconds after start-up, on the monotonic clock; the splash window stays up until then.
    std::chrono::steady_clock::time_point SplashDeadline{};
    // The link of the sponsor read last, whichever banner it belongs to.
    std::string SponsorLink;
};

}  // namespace vorlin
