#pragma once
// The directory walk: breadth-first over a drive to find the files to search, or in any order
// and with any rules through WalkFolders.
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

// What the walk does with a link to a folder.
enum class FolderLinks {
    // Passed over: only folders that lie where their names say are entered.
    passOver,
    // Walked like a folder, under the link's name, when its target lies outside the root's own
    // tree on a local file system; a link into the root's tree is passed over, since the walk
    // reaches that folder under its own name anyway. The rule for a drive, whose user folders
    // (Desktop, Documents, Downloads) link to the user's real home folders.
    followOutOfTree,
};

// Which folders a walk enters besides those that lie where their names say.
enum class HiddenFolders {
    passOver,  // hidden or system folders are not entered (for a link, its target's bits decide)
    enter,     // every folder is entered, whatever its attributes
};

enum class WalkOrder {
    // A folder's files first, its subfolders after every folder already waiting.
    breadthFirst,
    // Entries in listing order, each subfolder walked completely where it is met.
    depthFirst,
};

struct WalkRules {
    WalkOrder order = WalkOrder::breadthFirst;
    HiddenFolders hidden = HiddenFolders::passOver;
    FolderLinks links = FolderLinks::passOver;
};

// What a walk meets. Paths are full path texts; a folder's path ends with a backslash.
class WalkVisitor : public WalkObserver {
  public:
    // Asked before each folder is listed, the root too; false leaves it out unreported.
    virtual bool entersFolder(std::string_view /*folder*/) { return true; }
    // Every entry that is not a folder, special files included (DirEntry::kind); the visitor
    // decides which it takes.
    virtual void file(std::string_view path, const DirEntry& entry) = 0;
    // A link to a folder that the link rule does not walk; `target.error` is set when the link
    // could not be resolved.
    virtual void linkPassedOver(std::string_view /*path*/, const LinkedFolder& /*target*/) {}
    // An entry the listing left out (DirListing::leftOut), with its reason.
    virtual void leftOut(std::string_view /*path*/, std::error_code /*why*/) {}
};

// Walks `root` (a folder path; a backslash is added when missing) with `rules`, entries of each
// folder in listing order, merged with the entries the listing left out. A folder is entered
// once, whatever paths lead to it: links in a loop, or several links to one folder, add nothing
// after the first visit.
void WalkFolders(FileSystem& files, std::string root, const WalkRules& rules, WalkVisitor& visitor);

// True when `name` matches a file-name wildcard pattern ("*" any run, "?" one character),
// letters compared without regard to case. "*.*" takes every name.
bool matchesWildcard(std::string_view name, std::string_view pattern);

// Walks `root` breadth-first and returns, for each pattern, the full paths of the files whose
// names match it, in the order found. Folders that are hidden or system are not entered (for a
// link, its name or its target's bits decide); files are taken whatever their attributes. Each
// folder is listed once for all patterns, and each result is exactly what a walk for that pattern
// alone would give. A folder is entered once, whatever paths lead to it: links in a loop, or
// several links to one folder, add nothing after the first visit.
std::vector<PathList> CollectFiles(FileSystem& files, std::string root,
                                   std::span<const std::string_view> patterns,
                                   WalkObserver& observer, FolderLinks links);

}  // namespace vorlin
