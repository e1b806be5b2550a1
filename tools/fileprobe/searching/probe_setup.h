#pragma once
// The signature database and its compiled matcher, loaded the way the program loads them.
#include <memory>
#include <string>
#include <string_view>

#include "engine/matcher.h"
#include "engine/signature_database.h"
#include "platform/database_cache.h"
#include "platform/file_system.h"

namespace vorlin::fileprobe {

struct ProbeSetup {
    std::unique_ptr<Matcher> matcher;  // null when the database could not be used
    std::string releaseDate;
    std::string problem;  // why not, for the user
};

// Loads "<programFolder>\Vorlin.dat", as the program does. With a cache, the compiled databases
// are taken from it or kept in it. Only `databases` are prepared: a run in one mode needs one.
ProbeSetup loadProbeSetup(FileSystem& files, std::string_view programFolderText,
                          DatabaseCache* cache = nullptr,
                          MatcherDatabases databases = MatcherDatabases::Both);
// Loads a database from any path text.
ProbeSetup loadProbeSetupFrom(FileSystem& files, std::string_view databasePathText,
                              DatabaseCache* cache = nullptr,
                              MatcherDatabases databases = MatcherDatabases::Both);

}  // namespace vorlin::fileprobe
