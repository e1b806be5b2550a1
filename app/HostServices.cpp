#include "app/HostServices.h"

#include <chrono>

#include "platform/host/wine_prefix.h"

namespace vorlin {

HostServices::HostServices()
    : files(host::findWinePrefix()),
      events(kEventPassInterval),
      databaseCache(makeUserDatabaseCache()),
      platform{files, clock, process, messages, opener, random, events, databaseCache.get()} {}

}  // namespace vorlin
