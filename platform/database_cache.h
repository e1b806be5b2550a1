#pragma once
// A store for compiled pattern databases that outlives the process, so that a signature database
// is compiled once rather than at every start. Entries are opaque bytes under a key of letters and
// digits; whoever reads an entry checks it before trusting it, because the store may hand back a
// damaged, stale or foreign one.
#include <optional>
#include <string>
#include <string_view>

namespace vorlin {

class DatabaseCache {
  public:
    virtual ~DatabaseCache() = default;
    // The entry stored under `key`; nullopt when there is none or it cannot be read.
    virtual std::optional<std::string> load(std::string_view key) = 0;
    // Stores an entry whole or not at all; a store that cannot be written is silently left alone.
    virtual void store(std::string_view key, std::string_view bytes) = 0;
};

}  // namespace vorlin
