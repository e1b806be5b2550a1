#pragma once
// The compiled-database cache in the user's cache folder: $XDG_CACHE_HOME/vorlin, or
// ~/.cache/vorlin. One file per entry ("<key>.hsdb"); a new entry is written to a temporary file
// in the same folder, synced and renamed into place, so that programs starting at the same time
// never see a half-written entry. Only the newest few entries are kept.
//
// An entry is bytes the matcher library loads as code it trusts, so the cache is used only where
// nobody else can write, as ssh treats its keys: the folder and each entry are owned by the user
// running the program and writable by nobody else, every folder above is owned by root or the
// user and writable by nobody else (or is sticky, as /tmp is, so that nobody else may replace
// what lies in it), and entries are opened without following a link and checked on the open
// descriptor. Otherwise the signatures are compiled and the reason is told once.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/database_cache.h"

namespace vorlin {

// Told, once per cache, why the cache was not used.
using CacheRefusal = std::function<void(const std::string& reason)>;

class HostDatabaseCache : public DatabaseCache {
  public:
    explicit HostDatabaseCache(std::filesystem::path folder, std::size_t entriesKept = 4,
                               CacheRefusal refused = {});

    // The folder from the environment; nullopt when neither XDG_CACHE_HOME nor HOME is set.
    static std::optional<std::filesystem::path> userFolder();

    std::optional<std::string> load(std::string_view key) override;
    void store(std::string_view key, std::string_view bytes) override;

    const std::filesystem::path& folder() const { return folder_; }

  private:
    // The cache folder opened for use, or -1 after telling why it may not be used.
    int openTrustedFolder();
    void refuse(const std::string& reason);
    void removeOldest();

    std::filesystem::path folder_;
    std::size_t entriesKept_;
    CacheRefusal refused_;
    bool told_ = false;
};

// The cache in the user's cache folder; null when the environment names none.
std::unique_ptr<DatabaseCache> makeUserDatabaseCache(CacheRefusal refused = {});

// The cache in `folder` itself (made, with its parents, when missing), for accounts without a
// home folder; null, with the reason in `error`, when it is not a folder this user can write in.
std::unique_ptr<DatabaseCache> makeDatabaseCacheIn(const std::filesystem::path& folder,
                                                   std::error_code& error,
                                                   CacheRefusal refused = {});

}  // namespace vorlin
