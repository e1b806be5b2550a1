#pragma once
// Assembling the scan list: every executable and library of a range of drives, then the two
// registry files.
#include <string>
#include <string_view>

#include "engine/directory_walk.h"
#include "engine/path_list.h"

namespace vorlin {

// Walks `root` ("c:\" or "C:\") once and appends its "*.exe" files, then its "*.dll" files.
// Links that lead out of the drive are walked (FolderLinks::followOutOfTree). A drive letter the
// prefix does not have, or whose folder is missing (not ready), adds nothing and is not reported.
void appendDriveFiles(PathList& scanList, FileSystem& files, std::string_view root,
                      WalkObserver& observer);

// Appends "c:\windows\system.dat", then "c:\windows\user.dat".
void appendRegistryFiles(PathList& scanList);

// Removes every entry that contains "Vorlin.exe" (letter case significant).
void RemoveOwnExecutable(PathList& scanList);

// The root of a drive letter as the drive-range build writes it: upper case, ":\".
std::string driveRoot(char letter);

}  // namespace vorlin
