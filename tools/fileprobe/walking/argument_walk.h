#pragma once
// Walks the paths given on the command line with the engine's walker over the host file system.
// A folder is walked depth-first, its entries in byte order of their names, hidden ones too; a
// link to a file counts as that file, a link to a folder is not followed (so a link loop cannot
// keep the walk going); FIFOs, sockets, devices, dangling links and folders of kernel pseudo file
// systems (/proc, /sys, ...) met inside a folder are skipped and reported. Paths named on the
// command line are followed through links; such a folder on a pseudo file system cannot be
// walked, which is a failure, not a skip.
#include <string_view>
#include <system_error>

#include "platform/file_system.h"

namespace vorlin::fileprobe {

class ArgumentWalkVisitor {
  public:
    virtual ~ArgumentWalkVisitor() = default;
    // `shownPath` is the path as the user will recognise it (the argument, then "/" and names);
    // `pathText` names the file for the file system. A path named on the command line comes here
    // whatever its kind; opening it decides whether it can be read.
    virtual void file(std::string_view shownPath, std::string_view pathText) = 0;
    virtual void skipped(std::string_view shownPath, std::string_view why) = 0;
    // A path or folder that could not be resolved or listed.
    virtual void failed(std::string_view shownPath, std::error_code error) = 0;
    // A folder named on the command line that is not walked for a reason other than an error.
    virtual void unwalkable(std::string_view shownPath, std::string_view why) = 0;
    // Asked before each folder is listed, the named ones too; false leaves it out unreported.
    virtual bool entersFolder(std::string_view /*shownPath*/) { return true; }
};

void walkArgument(FileSystem& files, std::string_view given, ArgumentWalkVisitor& visitor);

}  // namespace vorlin::fileprobe
