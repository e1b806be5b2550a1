/*
 * Builds the list of files to search: appendDriveFiles walks one ready drive for executables and
 * libraries, appendRegistryFiles adds the two registry files, RemoveOwnExecutable drops the
 * program's own file, and driveRoot writes a letter's root.
 */
#include "engine/scan_list.h"

#include <array>

#include "engine/texts.h"
#include "platform/file_system.h"

namespace vorlin {

namespace {

bool driveIsReady(FileSystem& files, char letter) {
    // The first listed drive with the folded letter decides; an unlisted letter counts as not
    // ready.
    const char lower = foldAsciiLetter(letter);
    for (const Drive& drive : files.drives()) {
        if (drive.letter == lower) {
            return drive.ready;
        }
    }
    return false;
}

}  // namespace

void appendDriveFiles(PathList& scanList, FileSystem& files, std::string_view root,
                      WalkObserver& observer) {
    static constexpr std::array<std::string_view, 2> kPatterns = {"*.exe", "*.dll"};
    // root.front() is the drive letter, so an empty root is refused before it is read.
    if (root.empty() || !driveIsReady(files, root.front())) {
        return;
    }
    // Each list the walk returns is appended whole, in the order returned.
    for (const PathList& found : CollectFiles(files, std::string(root), kPatterns, observer,
                                              FolderLinks::followOutOfTree)) {
        scanList.append(found);
    }
}

void appendRegistryFiles(PathList& scanList) {
    scanList.push_back(texts::kSystemRegistry);
    scanList.push_back(texts::kUserRegistry);
}

void RemoveOwnExecutable(PathList& scanList) {
    // A substring test: any path holding that text anywhere is dropped; "vorlin.exe" stays.
    scanList.removeIf([](std::string_view path) {
        return path.find(texts::kOwnExecutable) != std::string_view::npos;
    });
}

std::string driveRoot(char letter) {
    // The unsigned char cast keeps toupper defined for bytes above 127; 'd' gives "D:\".
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))) +
           ":\\";
}

}  // namespace vorlin
