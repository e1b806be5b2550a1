/*
 * Walks one command-line path through the engine's WalkFolders on a FileSystem, not with direct
 * host calls. walkArgument resolves the argument. A folder goes to walkHostFolder, which starts a
 * depth-first walk that enters hidden folders and passes over links to folders. Anything else is
 * passed on as a file, named by its path text. NamedFolderWalk receives the engine's events and
 * re-reports them to the ArgumentWalkVisitor with fileprobe's reasons. It also turns the engine's
 * backslash-separated path texts back into paths the user recognises.
 */
#include "tools/fileprobe/walking/argument_walk.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "engine/directory_walk.h"
#include "platform/host/files/path_mapping.h"
#include "tools/fileprobe/walking/host_paths.h"

namespace vorlin::fileprobe {
namespace {

// The reasons handed to the visitor's skipped and unwalkable calls.
constexpr std::string_view kLinkToFolder = "link to a folder, not followed";
constexpr std::string_view kDanglingLink = "dangling link";
constexpr std::string_view kUnusableLink = "link that cannot be resolved";
constexpr std::string_view kFifo = "FIFO";
constexpr std::string_view kSocket = "socket";
constexpr std::string_view kDevice = "device";
constexpr std::string_view kPseudoFileSystem = "kernel pseudo file system, not walked";
constexpr std::string_view kPseudoFileSystemNamed =
    "folder of a kernel pseudo file system, which cannot be walked";

// Turns what the engine's walk meets below one named folder into fileprobe's notes, with paths
// shown as the argument followed by "/" and the host names.
class NamedFolderWalk : public WalkVisitor {
  public:
    NamedFolderWalk(ArgumentWalkVisitor& visitor, std::string shownRoot, std::string rootText)
        : visitor_(visitor), shownRoot_(std::move(shownRoot)), rootText_(std::move(rootText)) {}

    // Events are passed to the visitor as soon as they arrive, so nothing is left pending.
    void processPendingEvents() override {}

    bool entersFolder(std::string_view folder) override {
        return visitor_.entersFolder(shown(folder));
    }

    // not_supported is reported with the pseudo-file-system reasons. When it is the root text
    // itself, the named folder is unwalkable; below the root it is only skipped. Any other error
    // counts as a failure.
    void folderNotListed(std::string_view folder, std::error_code error) override {
        if (error != std::errc::not_supported) {
            visitor_.failed(shown(folder), error);
        } else if (folder == rootText_) {
            visitor_.unwalkable(shown(folder), kPseudoFileSystemNamed);
        } else {
            visitor_.skipped(shown(folder), kPseudoFileSystem);
        }
    }

    // A regular file gets the engine's path text as its pathText, for opening it later; the other
    // kinds are reported by their kind.
    void file(std::string_view path, const DirEntry& entry) override {
        switch (entry.kind) {
            case EntryKind::regular:
                visitor_.file(shown(path), path);
                return;
            case EntryKind::fifo:
                visitor_.skipped(shown(path), kFifo);
                return;
            case EntryKind::socket:
                visitor_.skipped(shown(path), kSocket);
                return;
            case EntryKind::device:
                visitor_.skipped(shown(path), kDevice);
                return;
        }
    }

    // Because links to folders are passed over, any link to a folder ends here: one whose target
    // failed to resolve is unusable, and any other is a link to a folder.
    void linkPassedOver(std::string_view path, const LinkedFolder& target) override {
        visitor_.skipped(shown(path), target.error ? kUnusableLink : kLinkToFolder);
    }

    // Apart from pseudo folders, the entries left out are treated as links.
    // no_such_file_or_directory marks a dangling link; any other error marks one that cannot be
    // resolved.
    void leftOut(std::string_view path, std::error_code why) override {
        const std::string shownPath = shown(path);
        if (why == std::errc::not_supported) {
            // A pseudo file system's folder below the host root: a folder, so the exclusions
            // for folders apply before it is reported.
            if (visitor_.entersFolder(shownPath)) {
                visitor_.skipped(shownPath, kPseudoFileSystem);
            }
        } else {
            visitor_.skipped(shownPath, why == std::errc::no_such_file_or_directory
                                            ? kDanglingLink
                                            : kUnusableLink);
        }
    }

  private:
    // The shown path of a path text below the root: the names joined with "/", each name with
    // its backslashes restored.
    std::string shown(std::string_view path) const {
        // Say shownRoot is "docs" and the path is rootText + "sub\a.txt". Then rest is
        // "sub\a.txt", which becomes "docs/sub/a.txt". A folder's trailing backslash is dropped
        // first, and the root itself yields shownRoot. std::min keeps a text shorter than the root
        // from throwing.
        std::string rest(path.substr(std::min(rootText_.size(), path.size())));
        if (!rest.empty() && rest.back() == '\\') {
            rest.pop_back();
        }
        if (rest.empty()) {
            return shownRoot_;
        }
        std::replace(rest.begin(), rest.end(), '\\', '/');
        std::string result = shownRoot_;
        if (result.empty() || result.back() != '/') {
            result += '/';
        }
        return result + host::hostNameFromText(rest);
    }

    ArgumentWalkVisitor& visitor_;
    std::string shownRoot_;
    std::string rootText_;  // the named folder's path text, ending with a backslash
};

}  // namespace

// The path text is taken from the resolved path. stat follows links, so a named link to a folder
// is walked as that folder.
void walkArgument(FileSystem& files, std::string_view given, ArgumentWalkVisitor& visitor) {
    const std::string shown(given);
    const ResolvedHostPath resolved = resolveHostPath(given);
    if (resolved.error) {
        visitor.failed(shown, resolved.error);
        return;
    }
    const std::string text = pathTextForHostPath(resolved.hostPath);
    struct stat info {};
    if (::stat(resolved.hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        walkHostFolder(files, shown, resolved.hostPath, visitor);
        return;
    }
    visitor.file(shown, text);
}

void walkHostFolder(FileSystem& files, std::string_view shownFolder, std::string_view hostFolder,
                    ArgumentWalkVisitor& visitor) {
    // The trailing backslash matches the form of the folder texts the engine reports, which is
    // what lets folderNotListed recognise the named folder by comparing against rootText.
    const std::string rootText = pathTextForHostPath(hostFolder) + '\\';
    NamedFolderWalk walk(visitor, std::string(shownFolder), rootText);
    WalkFolders(files, rootText,
                {WalkOrder::depthFirst, HiddenFolders::enter, FolderLinks::passOver}, walk);
}

}  // namespace vorlin::fileprobe
