#include "app/HostServices.h"

#include <chrono>

#include "platform/host/wine_prefix.h"

namespace vorlin {
namespace {

// The search hands over to the event loop once per 32 KiB read window; more often than this
// adds nothing a person could see and costs the search its speed.
constexpr std::chrono::milliseconds kEventPassInterval{10};

}  // namespace

HostServices::HostServices()
    : files(findWinePrefix()), events(kEventPassInterval), platform{files,    clock,  process,
                                                                    messages, opener, random,
                                                                    events} {}

}  // namespace vorlin
