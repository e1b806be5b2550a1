/*
 * Loads a signature database, from the program folder or from a given path, and compiles its
 * signatures into a matcher. A failed load or a MatcherError becomes the problem text and leaves
 * the matcher null.
 */
#include "tools/fileprobe/probe_setup.h"

namespace vorlin::fileprobe {
namespace {

ProbeSetup compile(DatabaseLoad load) {
    ProbeSetup setup;
    if (!load.database) {
        setup.problem = std::move(load.problem);
        return setup;
    }
    try {
        setup.matcher = std::make_unique<Matcher>(std::move(load.database->signatures));
        // Reached only when the matcher compiled, so a failed setup carries the problem and no
        // release date.
        setup.releaseDate = std::move(load.database->releaseDate);
    } catch (const MatcherError& error) {
        setup.problem = error.what();
    }
    return setup;
}

}  // namespace

ProbeSetup loadProbeSetup(FileSystem& files, std::string_view programFolderText) {
    return compile(loadSignatureDatabase(files, programFolderText));
}

ProbeSetup loadProbeSetupFrom(FileSystem& files, std::string_view databasePathText) {
    return compile(loadSignatureDatabaseFrom(files, databasePathText));
}

}  // namespace vorlin::fileprobe
