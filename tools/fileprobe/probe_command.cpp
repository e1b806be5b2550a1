#include "tools/fileprobe/probe_command.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/texts.h"
#include "tools/fileprobe/argument_walk.h"
#include "tools/fileprobe/command_line.h"
#include "tools/fileprobe/file_prober.h"
#include "tools/fileprobe/host_paths.h"
#include "tools/fileprobe/json_output.h"
#include "tools/fileprobe/line_escaping.h"
#include "tools/fileprobe/path_filter.h"
#include "tools/fileprobe/path_list_input.h"
#include "tools/fileprobe/probe_output.h"
#include "tools/fileprobe/probe_setup.h"
#include "tools/fileprobe/text_output.h"
#include "tools/fileprobe/tool_texts.h"

namespace vorlin::fileprobe {
namespace {

// For each signature, the first index holding the same text: a program listed twice in the
// database is still reported once per file.
std::vector<std::uint32_t> firstIndexOfEachText(const std::vector<std::string>& signatures) {
    std::unordered_map<std::string_view, std::uint32_t> first;
    std::vector<std::uint32_t> result(signatures.size());
    for (std::uint32_t i = 0; i < signatures.size(); ++i) {
        result[i] = first.try_emplace(signatures[i], i).first->second;
    }
    return result;
}

// Turns the walk and the prober's hits into one FileResult per path, counts them, and hands them
// to the sink in walk order.
class ProbeCommand : public ArgumentWalkVisitor {
  public:
    ProbeCommand(FileSystem& files, const Matcher& matcher, const CommandLine& line,
                 ResultSink& sink)
        : matcher_(matcher),
          prober_(files, matcher),
          mode_(line.superDetective ? MatchMode::SuperDetective : MatchMode::Plain),
          filter_(line.excludes, line.excludeFolders),
          sink_(sink),
          firstIndex_(firstIndexOfEachText(matcher.signatures())),
          formSeen_(matcher.signatures().size()) {}

    void file(std::string_view shownPath, std::string_view pathText) override {
        if (filter_.excludesFile(shownPath)) {
            return;
        }
        FileResult result{std::string(shownPath), FileStatus::Searched, {}, {}};
        const ProbeResult probed = prober_.probe(
            pathText, mode_, [&](const Finding& finding) { noteFinding(finding, result); });
        forgetSeen();
        totals_.bytesScanned += probed.bytesRead;
        if (!result.findings.empty()) {
            ++totals_.filesWithFindings;
        }
        if (probed.error) {
            result.status = FileStatus::Unreadable;
            result.reason = readProblemText(probed.error);
            ++totals_.errors;
        } else {
            ++totals_.filesScanned;
        }
        sink_.file(result);
    }

    void skipped(std::string_view shownPath, std::string_view why) override {
        ++totals_.skipped;
        sink_.file({std::string(shownPath), FileStatus::Skipped, {}, std::string(why)});
    }

    void failed(std::string_view shownPath, std::error_code error) override {
        ++totals_.errors;
        sink_.file({std::string(shownPath), FileStatus::Unreadable, {}, readProblemText(error)});
    }

    void unwalkable(std::string_view shownPath, std::string_view why) override {
        ++totals_.errors;
        sink_.file({std::string(shownPath), FileStatus::Unreadable, {}, std::string(why)});
    }

    bool entersFolder(std::string_view shownPath) override {
        return !filter_.excludesFolder(shownPath);
    }

    const Totals& totals() const { return totals_; }

  private:
    void noteFinding(const Finding& finding, FileResult& result) {
        if (finding.kind == HitKind::Generic) {
            if (!wordSeen_[finding.index]) {
                wordSeen_[finding.index] = true;
                result.findings.push_back(
                    {HitKind::Generic, std::string(texts::kGenericWords[finding.index])});
            }
            return;
        }
        const std::uint32_t program = firstIndex_[finding.index];
        const std::uint8_t form = finding.kind == HitKind::Wide ? 1 : 2;
        if ((formSeen_[program] & form) == 0) {
            if (formSeen_[program] == 0) {
                seenPrograms_.push_back(program);
            }
            formSeen_[program] |= form;
            result.findings.push_back({finding.kind, matcher_.signatures()[program]});
        }
    }

    void forgetSeen() {
        for (const std::uint32_t program : seenPrograms_) {
            formSeen_[program] = 0;
        }
        seenPrograms_.clear();
        wordSeen_.fill(false);
    }

    const Matcher& matcher_;
    FileProber prober_;
    const MatchMode mode_;
    const PathFilter filter_;
    ResultSink& sink_;
    const std::vector<std::uint32_t> firstIndex_;
    std::vector<std::uint8_t> formSeen_;  // per program: bit 1 wide form, bit 2 plain form
    std::vector<std::uint32_t> seenPrograms_;
    std::array<bool, texts::kGenericWords.size()> wordSeen_{};
    Totals totals_;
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

}  // namespace

int runCommand(std::span<const std::string> arguments, const CommandEnvironment& env) {
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    if (!parsed.commandLine) {
        return usageError(env.err, parsed.error);
    }
    const CommandLine& line = *parsed.commandLine;
    if (line.help) {
        env.out << usageText();
        return kExitClean;
    }
    if (line.version) {
        env.out << kVersionLine << '\n';
        return kExitClean;
    }
    if (line.window) {
        return usageError(env.err, "--window needs a display");
    }
    if (line.paths.empty() && !line.filesFrom) {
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

    const auto started = std::chrono::steady_clock::now();
    ProbeCommand command(env.files, *setup.matcher, line, sinks);
    for (const std::string& path : paths) {
        walkArgument(env.files, path, command);
    }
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

}  // namespace vorlin::fileprobe
