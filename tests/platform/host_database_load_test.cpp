// A database that cannot be loaded from a host program folder: the reason, which both programs
// print on standard error, names the file in host form, with no backslash joined to the folder.
#include <gtest/gtest.h>

#include <string>

#include "engine/signature_database.h"
#include "platform/host/drives/host_file_system.h"
#include "tests/support/temp_folder.h"

namespace vorlin::testing {
namespace {

TEST(HostDatabaseLoad, TheReasonNamesTheFileInHostForm) {
    struct Case {
        const char* name;
        const char* bytes;  // nullptr: no file
        std::string reason;
    };
    const Case cases[] = {
        {"Missing", nullptr, "No such file or directory"},
        {"DateOnly", "07-01-2001\r\n", "no signature after the release-date line"},
        {"UnixLineEnds", "07-01-2001\nAlpha\n",
         "its lines end in LF alone; signature lines end in CR or CR LF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder folder("vorlin-database");
        const std::string programFolder = folder / "dist2";
        folder.folder("dist2");
        if (c.bytes != nullptr) {
            folder.write("dist2/Vorlin.dat", c.bytes);
        }
        HostFileSystem files(std::nullopt);
        const DatabaseLoad load = loadSignatureDatabase(files, programFolder);
        EXPECT_FALSE(load.database);
        EXPECT_EQ(load.problem, programFolder + "/Vorlin.dat: " + c.reason);
    }
}

}  // namespace
}  // namespace vorlin::testing
