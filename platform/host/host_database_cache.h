#pragma once
// The compiled-database cache in the user's cache folder: $XDG_CACHE_HOME/vorlin, or
// ~/.cache/vorlin. One file per entry ("<key>.hsdb"); a new entry is written to a temporary file
// in the same folder, synced and renamed into place, so that programs starting at the same time
// never see a half-written entry. Only the newest few entries are kept.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/database_cache.h"

namespace vorlin {

class HostDatabaseCache : public DatabaseCache {
  public:
    explicit HostDatabaseCache(std::filesystem::path folder, std::size_t entriesKept = 4);

    // The folder from the environment; nullopt when neither XDG_CACHE_HOME nor HOME is set.
    static std::optional<std::filesystem::path> userFolder();

    std::optional<std::string> load(std::string_view key) override;
    void store(std::string_view key, std::string_view bytes) override;

    const std::filesystem::path& folder() const { return folder_; }

  private:
    void removeOldest();

    std::filesystem::path folder_;
    std::size_t entriesKept_;
};

// The cache in the user's cache folder; null when the environment names none.
std::unique_ptr<DatabaseCache> makeUserDatabaseCache();

// The cache in `folder` itself (made, with its parents, when missing), for accounts without a
// home folder; null, with the reason in `error`, when it is not a folder this user can write in.
std::unique_ptr<DatabaseCache> makeDatabaseCacheIn(const std::filesystem::path& folder,
                                                   std::error_code& error);

}  // namespace vorlin
