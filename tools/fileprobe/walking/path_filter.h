#pragma once
// --exclude and --exclude-dir: shell patterns (fnmatch) matched against the last name of a path,
// as grep matches them. A pattern holding "/" is matched against the whole path as shown.
#include <string>
#include <string_view>
#include <vector>

namespace vorlin::fileprobe {

class PathFilter {
  public:
    PathFilter(std::vector<std::string> filePatterns, std::vector<std::string> folderPatterns)
        : filePatterns_(std::move(filePatterns)), folderPatterns_(std::move(folderPatterns)) {}

    bool excludesFile(std::string_view shownPath) const;
    bool excludesFolder(std::string_view shownPath) const;

  private:
    std::vector<std::string> filePatterns_;
    std::vector<std::string> folderPatterns_;
};

}  // namespace vorlin::fileprobe
