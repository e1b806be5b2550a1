#pragma once
// Archives for the tests, made at test time with the system's archivers and a small Python
// writer for names the archivers will not write.
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace vorlin::archive::testing {

// Runs `command` in `folder` through the shell; fails the test when it fails.
inline void runIn(const vorlin::testing::TempFolder& folder, const std::string& command) {
    const std::string line = "cd '" + folder.path() + "' && (" + command + ") >/dev/null 2>&1";
    ASSERT_EQ(std::system(line.c_str()), 0) << command;
}

// A ZIP holding the given members, written by Python's zipfile: `members` is a Python
// expression for a list of (name as bytes, contents as bytes).
inline void writeZipWithPython(const vorlin::testing::TempFolder& folder, const std::string& zip,
                               const std::string& members) {
    folder.write("make_zip.py",
                 "import sys, zipfile\n"
                 "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                 "    for name, data in " +
                     members +
                     ":\n"
                     "        info = zipfile.ZipInfo(name.decode('latin-1'))\n"
                     "        z.writestr(info, data)\n");
    runIn(folder, "python3 make_zip.py '" + zip + "'");
}

}  // namespace vorlin::archive::testing
