#pragma once
// The breadth-first directory walk that finds the files to search.
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/path_list.h"
#include "platform/file_system.h"

namespace vorlin {

class WalkObserver {
  public:
    virtual ~WalkObserver() = default;
    // Called once for every folder taken from the queue, before it is listed.
    virtual void processPendingEvents() = 0;
    // A folder that could not be listed; the walk goes on with the next one.
    virtual void folderNotListed(std::string_view folder, std::error_code error) = 0;
};

// True when `name` matches a file-name wildcard pattern ("*" any run, "?" one character),
// letters compared without regard to case. "*.*" takes every name.
bool matchesWildcard(std::string_view name, std::string_view pattern);

// Walks `root` breadth-first and returns, for each pattern, the full paths of the files whose
// names match it, in the order found. Folders that are hidden or system are not entered; files
// are taken whatever their attributes. Each folder is listed once for all patterns, and each
// result is exactly what a walk for that pattern alone would give.
std::vector<PathList> CollectFiles(FileSystem& files, std::string root,
                                   std::span<const std::string_view> patterns,
                                   WalkObserver& observer);

}  // namespace vorlin
