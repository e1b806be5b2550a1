// Links on a drive, on the real host file system: a Wine prefix links the user's folders
// (Desktop, Documents, Downloads) to folders outside the drive, and those are searched under the
// link's name. Links inside the drive, repeated links, loops and links back into the drive add
// nothing twice; links the walk cannot follow are reported or passed over.
#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/scan_list.h"
#include "tests/robustness/host_privileges.h"
#include "tests/robustness/recording_observers.h"
#include "tests/support/path_list_paths.h"
#include "tests/support/temp_drive.h"

namespace vorlin::testing {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

// Folders outside the drive live in "<prefix>/home", so the prefix removes them too.
struct LinkedDrive {
    TempDrive& drive;
    // `relative` uses "/" between components, being a host path, unlike the drive's backslash
    // paths.
    fs::path outside(std::string_view relative) const { return drive.prefix() / "home" / relative; }
    void writeOutside(std::string_view relative, std::string_view bytes = "x") const {
        const fs::path path = outside(relative);
        fs::create_directories(path.parent_path());
        // The stream is a temporary, so the bytes are written and the file closed by the end of
        // this statement.
        std::ofstream(path) << bytes;
    }
    void makeOutside(std::string_view relative) const { fs::create_directories(outside(relative)); }
};

// One link scenario: `build` makes the drive, and both lists are compared as vectors, so their
// order is checked too.
struct Case {
    const char* what;
    std::function<void(const LinkedDrive&)> build;
    Paths files;     // the scan list for drive C without the registry files
    Paths unlisted;  // folders reported as not listed
    // Set for cases whose denial rests on real modes, which only bite for a user who is not root.
    bool needsPermissions = false;
};

std::vector<Case> cases() {
    return {
        {"a link out of the drive is walked under its own name, breadth-first",
         [](const LinkedDrive& s) {
             s.drive.writeFile("a.exe", "a");
             s.drive.writeFile("users\\me\\b.exe", "b");
             s.writeOutside("downloads/spy.exe");
             s.writeOutside("downloads/tools/deep.dll");
             // The expected order lists both files in the drive before anything reached through
             // the link, and spy.exe before tools\deep.dll.
             s.drive.makeSymlink("users\\me\\Downloads", s.outside("downloads"));
         },
         {"C:\\a.exe", "C:\\users\\me\\b.exe", "C:\\users\\me\\Downloads\\spy.exe",
          "C:\\users\\me\\Downloads\\tools\\deep.dll"},
         {}},
        {"a link into the drive is passed over",
         [](const LinkedDrive& s) {
             s.drive.writeFile("windows\\w.exe", "w");
             s.drive.makeSymlink("users\\me\\Desktop", s.drive.hostPath("windows"));
             // From users\me, "../.." resolves to the drive's own root, so this link leads back
             // into the drive.
             s.drive.makeSymlink("users\\me\\Up", "../..");
         },
         {"C:\\windows\\w.exe"},
         {}},
        {"two links to one outside folder walk it once, under the first",
         [](const LinkedDrive& s) {
             s.writeOutside("shared/s.exe");
             s.drive.makeSymlink("b_link", s.outside("shared"));
             // The expectation keeps a_link, not b_link made before it nor z\deeper one level
             // down, so "first" follows the walk and not the order of making.
             s.drive.makeSymlink("a_link", s.outside("shared"));
             s.drive.makeSymlink("z\\deeper", s.outside("shared"));
         },
         {"C:\\a_link\\s.exe"},
         {}},
        {"an outside folder that holds the drive does not walk the drive again",
         [](const LinkedDrive& s) {
             s.drive.writeFile("a.exe", "a");
             s.writeOutside("notes.exe");
             // The prefix holds both the drive and "home"; only home's notes.exe is expected,
             // under the link's name.
             s.drive.makeSymlink("users\\me\\Documents", s.drive.prefix());
         },
         {"C:\\a.exe", "C:\\users\\me\\Documents\\home\\notes.exe"},
         {}},
        {"a loop inside an outside folder ends",
         [](const LinkedDrive& s) {
             s.writeOutside("loop/l.exe");
             s.makeOutside("loop/inner");
             // Two loops: "again" points back at loop itself, and "up" points at home, which holds
             // loop.
             fs::create_directory_symlink(s.outside("loop"), s.outside("loop/inner/again"));
             fs::create_directory_symlink("..", s.outside("loop/up"));
             s.drive.makeSymlink("out", s.outside("loop"));
         },
         {"C:\\out\\l.exe"},
         {}},
        {"a hidden link is passed over",
         [](const LinkedDrive& s) {
             s.writeOutside("config/c.exe");
             s.drive.makeSymlink(".config", s.outside("config"));
         },
         {},
         {}},
        {"a dangling link is passed over silently",
         [](const LinkedDrive& s) {
             s.drive.writeFile("a.exe", "a");
             // Expected lists stay empty of reports: a link to nothing is neither listed nor
             // reported as unlisted.
             s.drive.makeSymlink("gone", s.outside("nowhere"));
         },
         {"C:\\a.exe"},
         {}},
        {"a link to a folder that cannot be listed is reported",
         [](const LinkedDrive& s) {
             s.writeOutside("locked/secret.exe");
             // With no modes the target can be examined but not listed; the report names the
             // folder with a trailing backslash.
             fs::permissions(s.outside("locked"), fs::perms::none);
             s.drive.makeSymlink("locked", s.outside("locked"));
         },
         {},
         {"C:\\locked\\"},
         true},
        {"a link whose target cannot be examined is reported",
         [](const LinkedDrive& s) {
             s.writeOutside("sealed/inner/secret.exe");
             // The parent "sealed" loses its search permission, so "inner" cannot even be examined
             // through the link.
             fs::permissions(s.outside("sealed"), fs::perms::none);
             s.drive.makeSymlink("sealed", s.outside("sealed/inner"));
         },
         {},
         {"C:\\sealed\\"},
         true},
    };
}

// Keeps only the folders, dropping the errors, so each case states just which folders went
// unlisted.
Paths notListed(const RecordingWalkObserver& walk) {
    Paths folders;
    for (const auto& [folder, error] : walk.notListed) {
        folders.push_back(folder);
    }
    return folders;
}

TEST(DriveLinks, WalkRule) {
    // Each case gets a fresh TempDrive, so nothing one case builds reaches the next.
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        TempDrive drive;
        c.build(LinkedDrive{drive});
        PathList scanList;
        RecordingWalkObserver walk;
        if (c.needsPermissions) {
            // The prefix is private to its maker; the unprivileged user must reach it.
            fs::permissions(drive.prefix(), fs::perms::others_read | fs::perms::others_exec,
                            fs::perm_options::add);
            // Lives until the end of this block, so only the walk runs unprivileged; the ids are
            // back before the expectations and the next case.
            ScopedUnprivileged unprivileged;
            // An assertion failure here ends the whole test, leaving later cases unrun.
            ASSERT_TRUE(unprivileged.active()) << unprivileged.problem();
            appendDriveFiles(scanList, drive.fs(), driveRoot('c'), walk);
        } else {
            appendDriveFiles(scanList, drive.fs(), driveRoot('c'), walk);
        }
        EXPECT_EQ(pathsOf(scanList), c.files);
        EXPECT_EQ(notListed(walk), c.unlisted);
    }
}

TEST(DriveLinks, TargetMarkedHiddenOrSystemIsPassedOver) {
    // Both attribute values are tried on a fresh drive each, against the same expectation.
    for (const char* bits : {"0x12", "0x14"}) {
        TempDrive drive;
        LinkedDrive setup{drive};
        setup.writeOutside("marked/m.exe");
        const std::string target = setup.outside("marked").string();
        // Skipping on the first refusal skips the whole test, so neither value is checked on such
        // a host.
        if (::setxattr(target.c_str(), "user.DOSATTRIB", bits, std::strlen(bits), 0) != 0) {
            GTEST_SKIP() << "the file system refuses user extended attributes";
        }
        drive.makeSymlink("marked", setup.outside("marked"));
        // "marked/.." is the outside "home" folder, so "plain" reaches the marked folder as an
        // ordinary entry.
        drive.makeSymlink("plain", setup.outside("marked/.."));
        PathList scanList;
        RecordingWalkObserver walk;
        appendDriveFiles(scanList, drive.fs(), driveRoot('c'), walk);
        // Through "plain" the folder is an ordinary entry again, whose own bits hide it.
        EXPECT_TRUE(scanList.empty()) << bits;
        EXPECT_TRUE(walk.notListed.empty());
    }
}

TEST(DriveLinks, MissingAndNotReadyDrivesAddNothingSilently) {
    TempDrive drive;
    drive.addDanglingDrive('d');
    PathList scanList;
    RecordingWalkObserver walk;
    // 'd' is a drive whose link dangles and 'e' was never added; neither may add files, reports or
    // events.
    for (const char letter : {'d', 'e'}) {
        appendDriveFiles(scanList, drive.fs(), driveRoot(letter), walk);
    }
    EXPECT_TRUE(scanList.empty());
    EXPECT_TRUE(walk.notListed.empty());
    EXPECT_EQ(walk.eventPoints, 0);
}

TEST(DriveLinks, FolderLinksPassOverLeavesEveryLinkOut) {
    TempDrive drive;
    LinkedDrive setup{drive};
    setup.writeOutside("downloads/spy.exe");
    drive.makeSymlink("Downloads", setup.outside("downloads"));
    drive.writeFile("a.exe", "a");
    RecordingWalkObserver walk;
    const std::array<std::string_view, 1> patterns = {"*.exe"};
    const std::vector<PathList> found =
        CollectFiles(drive.fs(), "C:\\", patterns, walk, FolderLinks::passOver);
    // at(0) throws when no list comes back, failing the test instead of reading past the end.
    EXPECT_EQ(pathsOf(found.at(0)), (Paths{"C:\\a.exe"}));
}

}  // namespace
}  // namespace vorlin::testing
