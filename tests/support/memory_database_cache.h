#pragma once
// A compiled-database cache in memory, with the faults a cache folder can show: entries that are
// damaged, stale or another key's, and a store that cannot be written.
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/database_cache.h"

namespace vorlin::testing {

class MemoryDatabaseCache : public DatabaseCache {
  public:
    std::optional<std::string> load(std::string_view key) override {
        ++loads;
        const auto found = entries.find(std::string(key));
        if (found == entries.end()) {
            return std::nullopt;
        }
        return found->second;
    }
    void store(std::string_view key, std::string_view bytes) override {
        ++stores;
        if (writable) {
            entries[std::string(key)] = std::string(bytes);
        }
    }
    // Changes every stored entry.
    void damageEach(const std::function<void(std::string&)>& damage) {
        for (auto& [key, bytes] : entries) {
            damage(bytes);
        }
    }

    std::map<std::string, std::string> entries;
    bool writable = true;
    int loads = 0;
    int stores = 0;
};

}  // namespace vorlin::testing
