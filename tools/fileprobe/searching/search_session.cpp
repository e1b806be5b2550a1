#include "tools/fileprobe/searching/search_session.h"

#include <string>
#include <utility>

#include "tools/fileprobe/searching/read_problem.h"
#include "tools/fileprobe/walking/host_paths.h"

namespace vorlin::fileprobe {
namespace {

// How many searched files' results each job may leave waiting for their turn in the output.
constexpr std::size_t kResultsWaitingPerJob = 32;

}  // namespace

SearchSession::SearchSession(FileSystem& files, const Matcher& matcher, const CommandLine& line,
                             unsigned jobs, ResultSink& sink)
    : filter_(line.excludes, line.excludeFolders), sink_(sink) {
    const MatchMode mode = line.superDetective ? MatchMode::SuperDetective : MatchMode::Plain;
    for (unsigned job = 0; job < jobs; ++job) {
        workers_.push_back(std::make_unique<SearchWorker>(files, matcher, mode));
    }
    if (jobs > 1) {
        // Two files per job in flight keep every job busy; finished results may wait behind a
        // long file at the front (they hold hits, not file contents), so that the other jobs go
        // on meanwhile.
        pool_.emplace(jobs, kResultsWaitingPerJob * std::size_t{jobs}, 2 * std::size_t{jobs},
                      [this](SearchedFile&& searched) { deliver(searched); });
    }
}

void SearchSession::searchHostFile(std::string_view hostPath) {
    const ResolvedHostPath resolved = resolveHostPath(hostPath);
    if (resolved.error) {
        failed(hostPath, resolved.error);
        return;
    }
    file(hostPath, pathTextForHostPath(resolved.hostPath));
}

void SearchSession::file(std::string_view shownPath, std::string_view pathText) {
    if (filter_.excludesFile(shownPath)) {
        return;
    }
    if (!pool_) {
        deliver(workers_.front()->search(shownPath, pathText));
        return;
    }
    pool_->submit([this, shown = std::string(shownPath), text = std::string(pathText)](
                      std::size_t job) { return workers_[job]->search(shown, text); });
}

void SearchSession::skipped(std::string_view shownPath, std::string_view why) {
    report({std::string(shownPath), FileStatus::Skipped, {}, std::string(why)});
}

void SearchSession::failed(std::string_view shownPath, std::error_code error) {
    report({std::string(shownPath), FileStatus::Unreadable, {}, readProblemText(error)});
}

void SearchSession::unwalkable(std::string_view shownPath, std::string_view why) {
    report({std::string(shownPath), FileStatus::Unreadable, {}, std::string(why)});
}

bool SearchSession::entersFolder(std::string_view shownPath) {
    return !filter_.excludesFolder(shownPath);
}

void SearchSession::finish() {
    if (pool_) {
        pool_->finish();
    }
}

void SearchSession::report(FileResult result) {
    if (pool_) {
        pool_->submitReady({std::move(result), 0});
    } else {
        deliver({std::move(result), 0});
    }
}

void SearchSession::deliver(const SearchedFile& searched) {
    totals_.add(searched.result, searched.bytesRead);
    sink_.file(searched.result);
}

}  // namespace vorlin::fileprobe
