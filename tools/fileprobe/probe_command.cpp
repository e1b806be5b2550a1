#include "tools/fileprobe/probe_command.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <iomanip>
#include <unordered_map>
#include <vector>

#include "engine/texts.h"
#include "tools/fileprobe/command_line.h"
#include "tools/fileprobe/file_prober.h"
#include "tools/fileprobe/host_paths.h"
#include "tools/fileprobe/line_escaping.h"
#include "tools/fileprobe/probe_setup.h"
#include "tools/fileprobe/tool_texts.h"
#include "tools/fileprobe/tree_walk.h"

namespace vorlin::fileprobe {
namespace {

struct Totals {
    std::uint64_t filesScanned = 0;
    std::uint64_t bytesScanned = 0;
    std::uint64_t filesWithFindings = 0;
    std::uint64_t skipped = 0;
    std::uint64_t errors = 0;
};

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

class ProbeCommand : public TreeWalkVisitor {
  public:
    ProbeCommand(const CommandEnvironment& environment, const Matcher& matcher,
                 const CommandLine& line)
        : env_(environment),
          matcher_(matcher),
          prober_(environment.files, matcher),
          mode_(line.superDetective ? MatchMode::SuperDetective : MatchMode::Plain),
          reportClean_(line.reportClean),
          firstIndex_(firstIndexOfEachText(matcher.signatures())),
          signatureSeen_(matcher.signatures().size(), false) {}

    void file(std::string_view shownPath, std::string_view hostPath) override {
        lines_.clear();
        const ProbeResult result =
            prober_.probe(pathTextForHostPath(hostPath), mode_,
                          [this](const Finding& finding) { noteFinding(finding); });
        forgetSeen();
        const std::string shown = escapeForOneLine(shownPath);
        for (const std::string& line : lines_) {
            env_.out << shown << ": " << line << '\n';
        }
        totals_.bytesScanned += result.bytesRead;
        if (!lines_.empty()) {
            ++totals_.filesWithFindings;
        }
        if (result.error) {
            reportProblem(shownPath, "cannot read (" + readProblemText(result.error) + ")");
            ++totals_.errors;
            return;
        }
        ++totals_.filesScanned;
        if (lines_.empty() && reportClean_) {
            env_.out << shown << ": " << kCleanWord << '\n';
        }
    }

    void skipped(std::string_view shownPath, std::string_view why) override {
        reportProblem(shownPath, "skipped (" + std::string(why) + ")");
        ++totals_.skipped;
    }

    void failed(std::string_view shownPath, std::error_code error) override {
        reportProblem(shownPath, "cannot read (" + readProblemText(error) + ")");
        ++totals_.errors;
    }

    const Totals& totals() const { return totals_; }

  private:
    void noteFinding(const Finding& finding) {
        if (finding.kind == HitKind::Generic) {
            if (!wordSeen_[finding.index]) {
                wordSeen_[finding.index] = true;
                lines_.push_back(std::string(kSuspiciousWord) +
                                 std::string(texts::kGenericWords[finding.index]));
            }
            return;
        }
        const std::uint32_t program = firstIndex_[finding.index];
        if (!signatureSeen_[program]) {
            signatureSeen_[program] = true;
            seenPrograms_.push_back(program);
            lines_.push_back(std::string(kFoundWord) +
                             escapeForOneLine(matcher_.signatures()[program]));
        }
    }

    void forgetSeen() {
        for (const std::uint32_t program : seenPrograms_) {
            signatureSeen_[program] = false;
        }
        seenPrograms_.clear();
        wordSeen_.fill(false);
    }

    void reportProblem(std::string_view shownPath, const std::string& what) {
        env_.out.flush();  // keeps the two streams in order on a terminal
        env_.err << escapeForOneLine(shownPath) << ": " << what << '\n';
    }

    const CommandEnvironment& env_;
    const Matcher& matcher_;
    FileProber prober_;
    const MatchMode mode_;
    const bool reportClean_;
    const std::vector<std::uint32_t> firstIndex_;
    std::vector<bool> signatureSeen_;
    std::vector<std::uint32_t> seenPrograms_;
    std::array<bool, texts::kGenericWords.size()> wordSeen_{};
    std::vector<std::string> lines_;
    Totals totals_;
};

void printSummary(std::ostream& err, const Totals& totals, double seconds) {
    err << "----------- SCAN SUMMARY -----------\n"
        << "Files scanned: " << totals.filesScanned << '\n'
        << "Bytes scanned: " << totals.bytesScanned << '\n'
        << "Files with findings: " << totals.filesWithFindings << '\n'
        << "Skipped: " << totals.skipped << '\n'
        << "Errors: " << totals.errors << '\n'
        << "Time: " << std::fixed << std::setprecision(3) << seconds << " s\n";
}

int usageError(std::ostream& err, const std::string& message) {
    err << kProgramName << ": " << escapeForOneLine(message) << '\n'
        << "Try '" << kProgramName << " --help' for more information.\n";
    return kExitError;
}

ProbeSetup loadSetup(const CommandLine& line, const CommandEnvironment& env) {
    DatabaseCache* cache = line.noCache ? nullptr : env.databaseCache;
    if (line.database) {
        // Relative paths and links are the host's; the file system takes absolute path texts.
        const ResolvedHostPath resolved = resolveHostPath(*line.database);
        if (resolved.error) {
            return {nullptr, {}, *line.database + ": " + resolved.error.message()};
        }
        return loadProbeSetupFrom(env.files, pathTextForHostPath(resolved.hostPath), cache);
    }
    if (!env.programFolder) {
        return {nullptr, {}, "cannot find the folder of the fileprobe executable"};
    }
    return loadProbeSetup(env.files, pathTextForHostPath(*env.programFolder), cache);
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
    if (line.paths.empty()) {
        return usageError(env.err, "no file or folder given");
    }
    const ProbeSetup setup = loadSetup(line, env);
    if (!setup.matcher) {
        env.err << kProgramName << ": " << texts::kSetupFailure << '\n'
                << kProgramName << ": " << escapeForOneLine(setup.problem) << '\n';
        return kExitError;
    }

    const auto started = std::chrono::steady_clock::now();
    ProbeCommand command(env, *setup.matcher, line);
    for (const std::string& path : line.paths) {
        walkPath(path, command);
    }
    env.out.flush();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    const Totals& totals = command.totals();
    printSummary(env.err, totals, elapsed.count());
    // Findings that could not be written must not pass for a clean result.
    if (!env.out) {
        env.err << kProgramName << ": cannot write the results\n";
        return kExitError;
    }
    if (totals.errors > 0) {
        return kExitError;
    }
    return totals.filesWithFindings > 0 ? kExitFound : kExitClean;
}

}  // namespace vorlin::fileprobe
