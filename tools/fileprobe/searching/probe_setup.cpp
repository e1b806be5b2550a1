/*
 * Loads a signature database from the program folder or from a given path and compiles it into a
 * matcher with automatic engine choice. It passes on the cache and the set of databases to
 * prepare. A failed load or a MatcherError leaves the matcher null and fills the problem text.
 */
#include "tools/fileprobe/searching/probe_setup.h"

namespace vorlin::fileprobe {
namespace {

ProbeSetup compile(DatabaseLoad load, DatabaseCache* cache, MatcherDatabases databases) {
    ProbeSetup setup;
    if (!load.database) {
        setup.problem = std::move(load.problem);
        return setup;
    }
    try {
        setup.matcher = std::make_unique<Matcher>(std::move(load.database->signatures),
                                                  MatcherEngine::Automatic, cache, databases);
        // Reached only when the matcher compiled, so a failed setup has no release date.
        setup.releaseDate = std::move(load.database->releaseDate);
    } catch (const MatcherError& error) {
        setup.problem = error.what();
    }
    return setup;
}

}  // namespace

ProbeSetup loadProbeSetup(FileSystem& files, std::string_view programFolderText,
                          DatabaseCache* cache, MatcherDatabases databases) {
    return compile(loadSignatureDatabase(files, programFolderText), cache, databases);
}

ProbeSetup loadProbeSetupFrom(FileSystem& files, std::string_view databasePathText,
                              DatabaseCache* cache, MatcherDatabases databases) {
    return compile(loadSignatureDatabaseFrom(files, databasePathText), cache, databases);
}

}  // namespace vorlin::fileprobe
