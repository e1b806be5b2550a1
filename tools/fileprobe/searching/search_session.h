#pragma once
// The files of one fileprobe run, searched and handed to the output sinks: each path the walks
// name becomes one FileResult, handed on in the order the paths came and counted in the totals.
// The files are searched in the caller's thread (one job) or by a pool of jobs whose results are
// put back in that order before they reach the sinks, so the output is the same for every number
// of jobs.
//
// A walk drives it as an ArgumentWalkVisitor. A caller with one host file of its own (a watch
// that hears of a changed file) calls searchHostFile, then finish to see the result printed.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/matcher.h"
#include "platform/file_system.h"
#include "tools/fileprobe/command_line/command_line.h"
#include "tools/fileprobe/printing/result_sink.h"
#include "tools/fileprobe/searching/ordered_work.h"
#include "tools/fileprobe/searching/search_worker.h"
#include "tools/fileprobe/walking/argument_walk.h"
#include "tools/fileprobe/walking/path_filter.h"

namespace vorlin::fileprobe {

// How the jobs look inside archives, as the command line asks; none for their bytes only.
std::optional<ArchiveSettings> archiveSettings(const CommandLine& line);

class SearchSession : public ArgumentWalkVisitor {
  public:
    // Searches in the mode and with the exclusions of `line`, by `jobs` jobs (at least one).
    SearchSession(FileSystem& files, const Matcher& matcher, const CommandLine& line, unsigned jobs,
                  ResultSink& sink);

    // Searches one host file as if it had been met in the walk of a folder argument: the
    // exclusions apply, and its result goes to the sinks after those of the files before it.
    // `hostPath` is shown as given; a path that cannot be resolved is reported as unreadable.
    void searchHostFile(std::string_view hostPath);

    // The walk's side: a file to search, and the paths that are reported without a search.
    void file(std::string_view shownPath, std::string_view pathText) override;
    void skipped(std::string_view shownPath, std::string_view why) override;
    void failed(std::string_view shownPath, std::error_code error) override;
    void unwalkable(std::string_view shownPath, std::string_view why) override;
    bool entersFolder(std::string_view shownPath) override;

    // Waits for the files still being searched and hands them on. The session takes more files
    // afterwards.
    void finish();

    // What has been handed to the sinks so far.
    const Totals& totals() const { return totals_; }

  private:
    void report(FileResult result);
    void deliver(const SearchedFile& searched);

    const PathFilter filter_;
    ResultSink& sink_;
    std::vector<std::unique_ptr<SearchWorker>> workers_;  // one per job
    Totals totals_;
    // Declared last: its workers use the search workers, and stop before they go.
    std::optional<OrderedWork<SearchedFile>> pool_;
};

}  // namespace vorlin::fileprobe
