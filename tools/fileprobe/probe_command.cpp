#include "tools/fileprobe/probe_command.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "engine/texts.h"
#include "image_drive/protocol/image_errors.h"
#include "platform/host/drives/host_file_system.h"
#include "platform/host/files/host_database_cache.h"
#include "tools/fileprobe/command_line/command_line.h"
#include "tools/fileprobe/command_line/program_texts.h"
#include "tools/fileprobe/printing/json_output.h"
#include "tools/fileprobe/printing/line_escaping.h"
#include "tools/fileprobe/printing/result_sink.h"
#include "tools/fileprobe/printing/text_output.h"
#include "tools/fileprobe/searching/probe_setup.h"
#include "tools/fileprobe/searching/processor_count.h"
#include "tools/fileprobe/searching/search_session.h"
#include "tools/fileprobe/walking/argument_walk.h"
#include "tools/fileprobe/walking/host_paths.h"
#include "tools/fileprobe/walking/image_walk.h"
#include "tools/fileprobe/walking/path_list_input.h"
#include "tools/fileprobe/walking/standard_input_files.h"
#include "tools/fileprobe/watch/watch_command.h"

namespace vorlin::fileprobe {
namespace {

// The root of an image's file system, as its file system takes paths.
constexpr std::string_view kImageRoot = "c:\\";

// After a signature that no read window can hold, on standard error.
constexpr std::string_view kLongerThanAWindow =
    "is longer than a read window and can never be found";

int usageError(std::ostream& err, const std::string& message) {
    err << kProgramName << ": " << terminalSafe(message) << '\n' << tryHelpText();
    return kExitError;
}

int runError(std::ostream& err, const std::string& message) {
    err << kProgramName << ": " << terminalSafe(message) << '\n';
    return kExitError;
}

// After an empty signature, on standard error: the database's rule makes it match everything.
constexpr std::string_view kMatchesEveryFile = "is empty: it matches every file";

// What a search names when it reads standard input ("fileprobe -").
constexpr std::string_view kStandardInputArgument = "-";

// The host path of the database the command line names, or of the one beside the executable;
// empty when neither can be found.
std::string databaseHostPath(const CommandLine& line, const CommandEnvironment& env) {
    if (line.database) {
        const ResolvedHostPath resolved = resolveHostPath(*line.database);
        return resolved.error ? std::string() : resolved.hostPath;
    }
    return env.programFolder ? *env.programFolder + "/Vorlin.dat" : std::string();
}

DatabaseInfo databaseInfo(const CommandLine& line, const CommandEnvironment& env,
                          const ProbeSetup& setup) {
    return {databaseHostPath(line, env), setup.releaseDate, setup.matcher->signatures().size()};
}

// Signatures that do not do what their author may think: once each, when the database loads.
void warnAboutSignatures(const Matcher& matcher, std::ostream& err) {
    const std::vector<std::string>& signatures = matcher.signatures();
    for (std::size_t index = 0; index < signatures.size(); ++index) {
        if (signatures[index].empty()) {
            err << kProgramName << ": signature " << index + 1 << ' ' << kMatchesEveryFile << '\n';
        }
    }
    for (const std::size_t index : signaturesLongerThanAWindow(signatures)) {
        const std::string& text = signatures[index];
        err << kProgramName << ": signature \"" << terminalSafe(text.substr(0, 40)) << "...\" ("
            << text.size() << " bytes) " << kLongerThanAWindow << '\n';
    }
}

// The version line, then the database that a search would use, read but not compiled.
int printVersion(const CommandLine& line, const CommandEnvironment& env) {
    env.out << kVersionLine << '\n';
    if (line.database) {
        if (const std::error_code error = resolveHostPath(*line.database).error) {
            env.out << "Database: " << quoteName(*line.database) << " (" << error.message()
                    << ")\n";
            return kExitClean;
        }
    }
    const std::string hostPath = databaseHostPath(line, env);
    if (hostPath.empty()) {
        return kExitClean;
    }
    const DatabaseLoad load = loadSignatureDatabaseFrom(env.files, pathTextForHostPath(hostPath));
    if (load.database) {
        env.out << databaseLines(
            {hostPath, load.database->releaseDate, load.database->signatures.size()});
    } else {
        env.out << "Database: " << quoteName(hostPath) << " (" << terminalSafe(load.problem)
                << ")\n";
    }
    return kExitClean;
}

ProbeSetup loadSetup(const CommandLine& line, const CommandEnvironment& env) {
    DatabaseCache* cache = line.noCache ? nullptr : env.databaseCache;
    // The command line searches in one mode only, so only that mode's database is needed.
    const MatcherDatabases databases =
        databasesFor(line.superDetective ? MatchMode::SuperDetective : MatchMode::Plain);
    if (line.database) {
        // Relative paths and links are the host's; the file system takes absolute path texts.
        const ResolvedHostPath resolved = resolveHostPath(*line.database);
        if (resolved.error) {
            return {nullptr, {}, *line.database + ": " + resolved.error.message()};
        }
        return loadProbeSetupFrom(env.files, pathTextForHostPath(resolved.hostPath), cache,
                                  databases);
    }
    if (!env.programFolder) {
        return {nullptr, {}, "cannot find the folder of the fileprobe executable"};
    }
    return loadProbeSetup(env.files, pathTextForHostPath(*env.programFolder), cache, databases);
}

// The list of --files-from, opened; false, with `problem` set, when it cannot be read.
bool openPathList(const CommandLine& line, const CommandEnvironment& env,
                  std::optional<PathListReader>& list, std::string& problem) {
    if (!line.filesFrom) {
        return true;
    }
    if (*line.filesFrom == "-") {
        list = PathListReader::fromStream(env.in, line.nullSeparated);
        return true;
    }
    std::error_code error;
    list = PathListReader::fromFile(*line.filesFrom, line.nullSeparated, error);
    if (list) {
        return true;
    }
    problem =
        quoteName(*line.filesFrom) + ": cannot read the list of files (" + error.message() + ")";
    return false;
}

// The output the command line asks for; false, with `problem` set, when the log cannot be opened.
bool openSinks(const CommandLine& line, const CommandEnvironment& env, SinkList& sinks,
               std::ofstream& log, std::string& problem) {
    if (line.json) {
        sinks.add(std::make_unique<JsonOutput>(env.out, line.quiet));
    } else {
        sinks.add(std::make_unique<TextOutput>(env.out, env.err,
                                               TextOutputOptions{line.reportClean, line.quiet}));
    }
    if (line.log) {
        errno = 0;
        log.open(*line.log, std::ios::binary | std::ios::app);
        if (!log) {
            // The stream keeps no reason; the open it made has just set errno.
            const int reason = errno;
            problem = quoteName(*line.log) + ": cannot open the log" +
                      (reason != 0 ? " (" + std::generic_category().message(reason) + ")" : "");
            return false;
        }
        sinks.add(std::make_unique<TextOutput>(log, log, TextOutputOptions{line.reportClean}));
    }
    return true;
}

int failedSetup(const CommandEnvironment& env, const ProbeSetup& setup) {
    env.err << kProgramName << ": " << texts::kSetupFailure << '\n'
            << kProgramName << ": " << terminalSafe(setup.problem) << '\n';
    return kExitError;
}

// The watch of the folders that `line` names (or of the default ones).
int watch(const CommandLine& line, const CommandEnvironment& env) {
    for (const auto& [given, option] : {std::pair{line.image.has_value(), "--image"},
                                        std::pair{line.filesFrom.has_value(), "--files-from"},
                                        std::pair{line.window, "--window"}}) {
        if (given) {
            return usageError(env.err, std::string("--watch cannot be used with ") + option);
        }
    }
    const ProbeSetup setup = loadSetup(line, env);
    if (!setup.matcher) {
        return failedSetup(env, setup);
    }
    warnAboutSignatures(*setup.matcher, env.err);
    SinkList sinks;
    std::ofstream log;
    if (std::string problem; !openSinks(line, env, sinks, log, problem)) {
        return runError(env.err, problem);
    }
    const int status =
        runWatch({line, env.files, *setup.matcher, sinks, env.out, env.err,
                  line.jobs.value_or(std::clamp(env.processors, 1u, kMaxJobs)), env.programFolder,
                  env.openFolderWatch, env.watchStop, databaseInfo(line, env, setup)});
    if (line.log && !log.flush()) {
        return runError(env.err, *line.log + ": cannot write the log");
    }
    return status;
}

// The search of the paths, the list and the image that `line` names.
int search(const CommandLine& line, const CommandEnvironment& env) {
    if (line.notify) {
        return usageError(env.err, "--notify needs --watch");
    }
    if (line.paths.empty() && !line.filesFrom && !line.image) {
        return usageError(env.err, "no file or folder given");
    }
    if (line.filesFrom == std::string(kStandardInputArgument) && !line.image &&
        std::find(line.paths.begin(), line.paths.end(), kStandardInputArgument) !=
            line.paths.end()) {
        return usageError(env.err, "standard input cannot be both the list of files and a file");
    }
    std::vector<std::string> paths = line.paths;
    std::optional<PathListReader> list;
    std::string listProblem;
    if (!openPathList(line, env, list, listProblem)) {
        return runError(env.err, listProblem);
    }
    const ProbeSetup setup = loadSetup(line, env);
    if (!setup.matcher) {
        return failedSetup(env, setup);
    }
    warnAboutSignatures(*setup.matcher, env.err);

    SinkList sinks;
    std::ofstream log;
    if (std::string problem; !openSinks(line, env, sinks, log, problem)) {
        return runError(env.err, problem);
    }

    // With --image the paths are Windows paths inside the image, all of it when none is given;
    // its jobs share one reader process.
    OpenedImage image;
    if (line.image) {
        image = openImage(*line.image, env.imageReader);
        if (!image.files) {
            return runError(env.err, image.problem);
        }
        // An image without the file system asked for is an error before any path. The reader
        // names the image and the true reason on standard error itself (and its client a reader
        // that cannot be started), so only a reader that could not answer is named here.
        if (const std::error_code error = image.files->list(kImageRoot).error;
            error.category() == imageErrorCategory()) {
            if (error == ImageError::reader_failed || error == ImageError::reader_timed_out) {
                return runError(env.err, quoteName(*line.image) + ": " + error.message());
            }
            return kExitError;
        }
        if (paths.empty() && !list) {
            paths.push_back("\\");
        }
    }
    const auto started = std::chrono::steady_clock::now();
    // "-" is standard input, searched as a file named "stdin" (not with --image, whose paths are
    // the image's).
    StandardInputFiles hostFiles(env.files, env.inDescriptor);
    SearchSession session(image.files ? *image.files : static_cast<FileSystem&>(hostFiles),
                          *setup.matcher, line,
                          line.jobs.value_or(std::clamp(env.processors, 1u, kMaxJobs)), sinks);
    // A list's line "-" names a file called "-", not standard input.
    const auto walk = [&](const std::string& path, bool onCommandLine) {
        if (image.files) {
            walkImagePath(*image.files, *line.image, path, session);
        } else if (path == kStandardInputArgument && onCommandLine) {
            session.file(kStandardInputName, kStandardInputName);
        } else {
            walkArgument(env.files, path, session);
        }
    };
    for (const std::string& path : paths) {
        walk(path, true);
    }
    // The list is searched as it is read.
    while (list) {
        const std::optional<ListLine> listed = list->next();
        if (!listed) {
            break;
        }
        if (listed->problem.empty()) {
            walk(listed->name, false);
        } else {
            session.unwalkable(listed->name, listed->problem);
        }
    }
    session.finish();
    if (list && list->error()) {
        listProblem =
            (*line.filesFrom == "-" ? std::string("standard input") : quoteName(*line.filesFrom)) +
            ": the list of files could not be read to its end (" + list->error().message() + ")";
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    Totals totals = session.totals();
    totals.database = databaseInfo(line, env, setup);
    sinks.finish(totals, elapsed.count());
    // Findings that could not be written must not pass for a clean result.
    if (!env.out) {
        return runError(env.err, "cannot write the results");
    }
    if (line.log && !log.flush()) {
        return runError(env.err, *line.log + ": cannot write the log");
    }
    if (!listProblem.empty()) {
        return runError(env.err, listProblem);
    }
    if (totals.errors > 0) {
        return kExitError;
    }
    return totals.filesWithFindings > 0 ? kExitFound : kExitClean;
}

}  // namespace

int runCommand(const ParsedCommandLine& parsed, const CommandEnvironment& env) {
    if (!parsed.commandLine) {
        return usageError(env.err, parsed.error);
    }
    const CommandLine& line = *parsed.commandLine;
    const ProgramMode mode = programMode(line);
    if (mode == ProgramMode::Help) {
        env.out << usageText();
        return kExitClean;
    }
    if (mode == ProgramMode::Version) {
        return printVersion(line, env);
    }
    CommandEnvironment chosen = env;
    std::unique_ptr<DatabaseCache> cacheInFolder;
    if (line.cacheDir && !line.noCache) {
        std::error_code error;
        cacheInFolder =
            makeDatabaseCacheIn(*line.cacheDir, error, [&err = env.err](const std::string& why) {
                err << kProgramName << ": " << terminalSafe(why) << '\n';
            });
        if (!cacheInFolder) {
            return runError(env.err, quoteName(*line.cacheDir) +
                                         ": cannot keep the compiled signatures in this folder (" +
                                         error.message() + ")");
        }
        chosen.databaseCache = cacheInFolder.get();
    }
    switch (mode) {
        case ProgramMode::Watch:
            return watch(line, chosen);
        case ProgramMode::Window:
            if (!chosen.showWindow) {
                return usageError(env.err, "--window needs a display");
            }
            return chosen.showWindow(line, line.noCache ? nullptr : chosen.databaseCache);
        default:
            break;
    }
    return search(line, chosen);
}

int runCommand(std::span<const std::string> arguments, const CommandEnvironment& env) {
    return runCommand(parseCommandLine(arguments), env);
}

int runFileprobe(int argc, char** argv, WindowStart startWindow) {
    // Host paths only: the scanner reads the host's files, not the drives of a Wine prefix.
    HostFileSystem files(std::nullopt);
    const std::unique_ptr<DatabaseCache> cache = makeUserDatabaseCache([](const std::string& why) {
        std::cerr << kProgramName << ": " << terminalSafe(why) << '\n';
    });
    const ParsedCommandLine parsed =
        parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    CommandEnvironment env{files, executableFolder(), std::cout, std::cerr, std::cin};
    env.databaseCache = cache.get();
    env.processors = processorCount();
    env.showWindow = [&](const CommandLine& line, DatabaseCache* chosenCache) {
        return startWindow(argc, argv, files, line.paths, chosenCache);
    };
    std::ios::sync_with_stdio(false);
    return runCommand(parsed, env);
}

}  // namespace vorlin::fileprobe
