/*
 * Builds the host services; member order matters, as platform is built last from references to the
 * members initialised before it.
 */
#include "app/HostServices.h"

#include <chrono>
#include <iostream>

#include "platform/host/drives/wine_prefix.h"

namespace vorlin {

HostServices::HostServices()
    : files(host::findWinePrefix()),
      events(kEventPassInterval),
      databaseCache(makeUserDatabaseCache(
          [](const std::string& why) { std::cerr << "vorlin: " << why << '\n'; })),
      platform{files, clock, process, messages, opener, random, events, databaseCache.get()} {}

}  // namespace vorlin
