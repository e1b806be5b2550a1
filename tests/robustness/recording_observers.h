/*
 * Two observers that record what a walk or a search reports instead of acting on it. The walk
 * observer counts event points and collects each unlisted folder with its error. The search
 * observer never asks to stop, counts searched files, and collects hits and unsearched files. Sets
 * drop repeats and keep entries ordered, so comparisons ignore the order of reports.
 */
#pragma once
// Observers that keep what a walk or a search reported, for comparing with expectations.
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "engine/directory_walk.h"
#include "engine/search_run.h"

namespace vorlin::testing {

using PathAndText = std::pair<std::string, std::string>;
using PathAndError = std::pair<std::string, std::error_code>;

class RecordingWalkObserver : public WalkObserver {
  public:
    void processPendingEvents() override { ++eventPoints; }
    void folderNotListed(std::string_view folder, std::error_code error) override {
        notListed.emplace(std::string(folder), error);
    }

    int eventPoints = 0;
    std::set<PathAndError> notListed;
};

class RecordingSearchObserver : public SearchObserver {
  public:
    void processPendingEvents() override {}
    // Returning false lets every search run to its end.
    bool stopRequested() override { return false; }
    void found(const SearchHit& hit) override {
        foundIn.emplace(std::string(hit.path), std::string(hit.pattern));
    }
    void fileSearched(std::size_t, std::size_t, std::string_view) override { ++filesSearched; }
    void fileNotSearched(std::string_view path, std::error_code error) override {
        notSearched.emplace(std::string(path), error);
    }

    std::size_t filesSearched = 0;
    std::set<PathAndText> foundIn;  // (path, signature)
    std::set<PathAndError> notSearched;
};

}  // namespace vorlin::testing
