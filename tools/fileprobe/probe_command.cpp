#include "tools/fileprobe/probe_command.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "engine/texts.h"
#include "platform/host/host_database_cache.h"
#include "platform/host/host_file_system.h"
#include "tools/fileprobe/command_line/command_line.h"
#include "tools/fileprobe/command_line/program_texts.h"
#include "tools/fileprobe/printing/json_output.h"
#include "tools/fileprobe/printing/line_escaping.h"
#include "tools/fileprobe/printing/result_sink.h"
#include "tools/fileprobe/printing/text_output.h"
#include "tools/fileprobe/searching/file_prober.h"
#include "tools/fileprobe/searching/file_search.h"
#include "tools/fileprobe/searching/ordered_work.h"
#include "tools/fileprobe/searching/probe_setup.h"
#include "tools/fileprobe/searching/processor_count.h"
#include "tools/fileprobe/walking/argument_walk.h"
#include "tools/fileprobe/walking/host_paths.h"
#include "tools/fileprobe/walking/image_walk.h"
#include "tools/fileprobe/walking/path_filter.h"
#include "tools/fileprobe/walking/path_list_input.h"

namespace vorlin::fileprobe {
namespace {

// How many searched files' results each job may leave waiting for their turn in the output.
constexpr std::size_t kResultsWaitingPerJob = 32;

// After a signature that no read window can hold, on standard error.
constexpr std::string_view kLongerThanAWindow =
    "is longer than a read window and can never be found";

// Adds one result to the totals; every path counts once, in the order it is printed.
void count(const FileResult& result, std::uint64_t bytesRead, Totals& totals) {
    totals.bytesScanned += bytesRead;
    if (!result.findings.empty()) {
        ++totals.filesWithFindings;
    }
    switch (result.status) {
        case FileStatus::Searched:
            ++totals.filesScanned;
            break;
        case FileStatus::Unreadable:
            ++totals.errors;
            break;
        case FileStatus::Skipped:
            ++totals.skipped;
            break;
    }
}

// Turns the walk into one FileResult per path and hands them to the sink in walk order, counting
// them as they go. The files are searched in the walk's thread (one job) or by a pool of jobs
// whose results are put back in walk order before they reach the sink.
class ProbeCommand : public ArgumentWalkVisitor {
  public:
    ProbeCommand(FileSystem& files, const Matcher& matcher, const CommandLine& line, unsigned jobs,
                 ResultSink& sink)
        : filter_(line.excludes, line.excludeFolders), sink_(sink) {
        const MatchMode mode = line.superDetective ? MatchMode::SuperDetective : MatchMode::Plain;
        for (unsigned job = 0; job < jobs; ++job) {
            searches_.push_back(std::make_unique<FileSearch>(files, matcher, mode));
        }
        if (jobs > 1) {
            // Two files per job in flight keep every job busy; finished results may wait behind a
            // long file at the front (they hold hits, not file contents), so that the other jobs
            // go on meanwhile.
            pool_.emplace(jobs, kResultsWaitingPerJob * std::size_t{jobs}, 2 * std::size_t{jobs},
                          [this](SearchedFile&& searched) { deliver(searched); });
        }
    }

    void file(std::string_view shownPath, std::string_view pathText) override {
        if (filter_.excludesFile(shownPath)) {
            return;
        }
        if (!pool_) {
            deliver(searches_.front()->search(shownPath, pathText));
            return;
        }
        pool_->submit([this, shown = std::string(shownPath), text = std::string(pathText)](
                          std::size_t job) { return searches_[job]->search(shown, text); });
    }

    void skipped(std::string_view shownPath, std::string_view why) override {
        report({std::string(shownPath), FileStatus::Skipped, {}, std::string(why)});
    }

    void failed(std::string_view shownPath, std::error_code error) override {
        report({std::string(shownPath), FileStatus::Unreadable, {}, readProblemText(error)});
    }

    void unwalkable(std::string_view shownPath, std::string_view why) override {
        report({std::string(shownPath), FileStatus::Unreadable, {}, std::string(why)});
    }

    bool entersFolder(std::string_view shownPath) override {
        return !filter_.excludesFolder(shownPath);
    }

    // Waits for the files still being searched and hands them on.
    void finish() {
        if (pool_) {
            pool_->finish();
        }
    }

    const Totals& totals() const { return totals_; }

  private:
    void report(FileResult result) {
        if (pool_) {
            pool_->submitReady({std::move(result), 0});
        } else {
            deliver({std::move(result), 0});
        }
    }

    void deliver(const SearchedFile& searched) {
        count(searched.result, searched.bytesRead, totals_);
        sink_.file(searched.result);
    }

    const PathFilter filter_;
    ResultSink& sink_;
    std::vector<std::unique_ptr<FileSearch>> searches_;  // one per job
    Totals totals_;
    // Declared last: its workers use the searches, and stop before they go.
    std::optional<OrderedWork<SearchedFile>> pool_;
};

int usageError(std::ostream& err, const std::string& message) {
    err << kProgramName << ": " << escapeForOneLine(message) << '\n'
        << "Try '" << kProgramName << " --help' for more information.\n";
    return kExitError;
}

int runError(std::ostream& err, const std::string& message) {
    err << kProgramName << ": " << escapeForOneLine(message) << '\n';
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
    std::ifstream list(*line.filesFrom, std::ios::binary);
    if (list && readPathList(list, line.nullSeparated, paths)) {
        return true;
    }
    problem = *line.filesFrom + ": cannot read the list of files";
    return false;
}

// The search of the paths, the list and the image that `line` names.
int search(const CommandLine& line, const CommandEnvironment& env) {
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
        env.err << kProgramName << ": " << texts::kSetupFailure << '\n'
                << kProgramName << ": " << escapeForOneLine(setup.problem) << '\n';
        return kExitError;
    }
    for (const std::size_t index : signaturesLongerThanAWindow(setup.matcher->signatures())) {
        const std::string& text = setup.matcher->signatures()[index];
        env.err << kProgramName << ": signature \"" << escapeForOneLine(text.substr(0, 40))
                << "...\" (" << text.size() << " bytes) " << kLongerThanAWindow << '\n';
    }

    SinkList sinks;
    if (line.json) {
        sinks.add(std::make_unique<JsonOutput>(env.out));
    } else {
        sinks.add(std::make_unique<TextOutput>(env.out, env.err,
                                               TextOutputOptions{line.reportClean, line.quiet}));
    }
    std::ofstream log;
    if (line.log) {
        log.open(*line.log, std::ios::binary | std::ios::app);
        if (!log) {
            return runError(env.err, *line.log + ": cannot open the log");
        }
        sinks.add(std::make_unique<TextOutput>(log, log, TextOutputOptions{line.reportClean}));
    }

    // With --image the paths are Windows paths inside the image, all of it when none is given;
    // its jobs share one reader process.
    OpenedImage image;
    if (line.image) {
        image = openImage(*line.image, env.imageReader);
        if (!image.files) {
            return runError(env.err, image.problem);
        }
        if (paths.empty()) {
            paths.push_back("\\");
        }
    }
    const auto started = std::chrono::steady_clock::now();
    ProbeCommand command(image.files ? *image.files : env.files, *setup.matcher, line,
                         line.jobs.value_or(std::clamp(env.processors, 1u, kMaxJobs)), sinks);
    for (const std::string& path : paths) {
        if (image.files) {
            walkImagePath(*image.files, *line.image, path, command);
        } else {
            walkArgument(env.files, path, command);
        }
    }
    command.finish();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    const Totals& totals = command.totals();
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
    switch (programMode(line)) {
        case ProgramMode::Help:
            env.out << usageText();
            return kExitClean;
        case ProgramMode::Version:
            env.out << kVersionLine << '\n';
            return kExitClean;
        case ProgramMode::Window:
            if (!env.showWindow) {
                return usageError(env.err, "--window needs a display");
            }
            return env.showWindow(line);
        case ProgramMode::Search:
            break;
    }
    return search(line, env);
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
    env.showWindow = [&](const CommandLine& line) {
        return startWindow(argc, argv, files, line.paths, line.noCache ? nullptr : cache.get());
    };
    std::ios::sync_with_stdio(false);
    return runCommand(parsed, env);
}

}  // namespace vorlin::fileprobe
