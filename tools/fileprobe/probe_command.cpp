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
#include "platform/host/host_database_cache.h"
#include "platform/host/host_file_system.h"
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

// The paths of the command line, then those of --files-from; false when the list was unreadable.
bool collectPaths(const CommandLine& line, const CommandEnvironment& env,
                  std::vector<std::string>& paths, std::string& problem) {
    paths = line.paths;
    if (!line.filesFrom) {
        return true;
    }
    if (*line.filesFrom == "-") {
        if (readPathList(env.in, line.nullSeparated, paths)) {
            return true;
        }
        problem = "cannot read the list of files from standard input";
        return false;
    }
    const std::error_code error = readPathListFile(*line.filesFrom, line.nullSeparated, paths);
    if (!error) {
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
    SinkList sinks;
    std::ofstream log;
    if (std::string problem; !openSinks(line, env, sinks, log, problem)) {
        return runError(env.err, problem);
    }
    const int status = runWatch({line, env.files, *setup.matcher, sinks, env.out, env.err,
                                 line.jobs.value_or(std::clamp(env.processors, 1u, kMaxJobs)),
                                 env.programFolder, env.openFolderWatch, env.watchStop});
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
    std::vector<std::string> paths;
    std::string listProblem;
    if (!collectPaths(line, env, paths, listProblem)) {
        return runError(env.err, listProblem);
    }
    const ProbeSetup setup = loadSetup(line, env);
    if (!setup.matcher) {
        return failedSetup(env, setup);
    }
    for (const std::size_t index : signaturesLongerThanAWindow(setup.matcher->signatures())) {
        const std::string& text = setup.matcher->signatures()[index];
        env.err << kProgramName << ": signature \"" << terminalSafe(text.substr(0, 40)) << "...\" ("
                << text.size() << " bytes) " << kLongerThanAWindow << '\n';
    }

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
        if (paths.empty()) {
            paths.push_back("\\");
        }
    }
    const auto started = std::chrono::steady_clock::now();
    SearchSession session(image.files ? *image.files : env.files, *setup.matcher, line,
                          line.jobs.value_or(std::clamp(env.processors, 1u, kMaxJobs)), sinks);
    for (const std::string& path : paths) {
        if (image.files) {
            walkImagePath(*image.files, *line.image, path, session);
        } else {
            walkArgument(env.files, path, session);
        }
    }
    session.finish();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    const Totals& totals = session.totals();
    sinks.finish(totals, elapsed.count());
    // Findings that could not be written must not pass for a clean result.
    if (!env.out) {
        return runError(env.err, "cannot write the results");
    }
    if (line.log && !log.flush()) {
        return runError(env.err, *line.log + ": cannot write the log");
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
        env.out << kVersionLine << '\n';
        return kExitClean;
    }
    CommandEnvironment chosen = env;
    std::unique_ptr<DatabaseCache> cacheInFolder;
    if (line.cacheDir && !line.noCache) {
        std::error_code error;
        cacheInFolder = makeDatabaseCacheIn(*line.cacheDir, error);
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
    const std::unique_ptr<DatabaseCache> cache = makeUserDatabaseCache();
    const ParsedCommandLine parsed =
        parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    CommandEnvironment env{files,    executableFolder(), std::cout,       std::cerr,
                           std::cin, cache.get(),        processorCount()};
    env.showWindow = [&](const CommandLine& line, DatabaseCache* chosenCache) {
        return startWindow(argc, argv, files, line.paths, chosenCache);
    };
    std::ios::sync_with_stdio(false);
    return runCommand(parsed, env);
}

}  // namespace vorlin::fileprobe
