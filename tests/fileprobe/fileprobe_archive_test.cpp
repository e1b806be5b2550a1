// fileprobe inside archives, through the real executable and its helper: members are searched
// and named after their archive, and every member not searched is named with its reason.
#include <algorithm>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/archive_reader/archive_fixtures.h"
#include "tests/fileprobe/program_run.h"
#include "tests/support/temp_folder.h"

namespace vorlin::fileprobe {
namespace {

using archive::testing::runIn;
using archive::testing::writeZipWithPython;
using testing::linesOf;
using testing::runProgram;
using vorlin::testing::TempFolder;

// The executable's path comes from the FILEPROBE_EXECUTABLE macro, fixed when the tests are
// compiled.
const std::string kFileprobe = FILEPROBE_EXECUTABLE;
// Each finding on standard output is the path, with ">" between an archive and its member,
// followed by this suffix.
const std::string kFound = ": Found KeyHarvest Pro";

class FileprobeArchiveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The database holds one signature, which spy.exe contains only in lowercase.
        folder.write("Vorlin.dat", "01-01-2026\r\nKeyHarvest Pro\r\n");
        // Compressible around the signature, so that a compressed archive's own bytes hide it.
        folder.write("spy.exe", std::string(4000, 'a') + "keyharvest pro" + std::string(4000, 'b'));
        folder.write("clean.txt", std::string(3000, 'c'));
    }

    testing::ProgramRun run(std::vector<std::string> arguments) {
        // Every run names this database and runs inside the temporary folder, so relative archive
        // names resolve there.
        arguments.insert(arguments.begin(), {"--database", "Vorlin.dat"});
        return runProgram(kFileprobe, arguments, folder.path());
    }

    TempFolder folder;
};

bool holds(const std::string& text, const std::string& line) {
    // Matches whole lines only, so a line that merely contains the text does not count.
    const std::vector<std::string> lines = linesOf(text);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(FileprobeArchiveTest, FindingsInsideArchivesAreNamedByTheirMembers) {
    struct Case {
        const char* make;
        std::string archive;
        std::vector<std::string> out;
    };
    // The archives are built by zip, tar, 7z and xz commands run in the folder. The lone xz stream
    // has no member name and is reported as "data". outer.zip stores a compressed inner.zip, which
    // gives a two-level path.
    const std::vector<Case> cases = {
        {"zip -q pack.zip spy.exe clean.txt", "pack.zip", {"pack.zip>spy.exe" + kFound}},
        {"tar czf kit.tar.gz clean.txt spy.exe", "kit.tar.gz", {"kit.tar.gz>spy.exe" + kFound}},
        {"7z a -bd kit.7z spy.exe clean.txt", "kit.7z", {"kit.7z>spy.exe" + kFound}},
        {"xz -k spy.exe", "spy.exe.xz", {"spy.exe.xz>data" + kFound}},
        {"zip -q inner.zip spy.exe && zip -q -0 outer.zip inner.zip clean.txt",
         "outer.zip",
         {"outer.zip>inner.zip>spy.exe" + kFound}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.make);
        runIn(folder, c.make);
        const testing::ProgramRun result = run({c.archive});
        // Exit status 1 goes with a finding here, and the summary on standard error must report no
        // member left unsearched.
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_EQ(linesOf(result.out), c.out);
        EXPECT_TRUE(holds(result.err, "Archive members not searched: 0")) << result.err;
        // --no-archives: the compressed bytes alone, as before.
        const testing::ProgramRun raw = run({"--no-archives", c.archive});
        // Status 0 shows that the compressed bytes alone hide the signature from a plain search.
        EXPECT_EQ(raw.exitCode, 0) << raw.out;
    }
}

TEST_F(FileprobeArchiveTest, MembersNotSearchedAreNamedAndTheStatusIsTwo) {
    runIn(folder,
          "zip -q pack.zip spy.exe clean.txt && zip -q -P secret enc.zip spy.exe && "
          "zip -q inner.zip spy.exe && zip -q outer.zip inner.zip");
    struct Case {
        std::vector<std::string> arguments;
        std::string errLine;
    };
    // spy.exe expands to 4000 + 14 + 4000 = 8014 bytes, past both 1K and 5000. Each limit's line
    // names the member or archive with its reason, and the status becomes 2.
    const std::vector<Case> cases = {
        {{"enc.zip"}, "enc.zip>spy.exe: not searched (encrypted)"},
        {{"--max-filesize", "1K", "pack.zip"},
         "pack.zip>spy.exe: not searched (larger than the member limit)"},
        {{"--max-recursion", "1", "outer.zip"},
         "outer.zip>inner.zip: not searched (deeper than the depth limit)"},
        {{"--max-files", "1", "pack.zip"},
         "pack.zip: the rest of the archive was not searched (past the member limit)"},
        {{"--max-scansize", "5000", "pack.zip"},
         "pack.zip>spy.exe: not searched (past the limit on expanded bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.errLine);
        const testing::ProgramRun result = run(c.arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(holds(result.err, c.errLine)) << result.err;
    }
}

TEST_F(FileprobeArchiveTest, HostileMemberNamesAreQuoted) {
    writeZipWithPython(folder, "names.zip",
                       "[(b'a>b.txt', b'keyharvest pro'), (b'..\\\\up.txt', b'keyharvest pro'), "
                       "(b'ctl\\x01.txt', b'keyharvest pro')]");
    // The archive itself is reported too. A member name holding ">" or a control character is
    // quoted, so the path still reads as archive>member.
    const testing::ProgramRun result = run({"names.zip"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(linesOf(result.out), (std::vector<std::string>{
                                       "names.zip" + kFound,
                                       "names.zip>'a>b.txt'" + kFound,
                                       // libarchive reads a ZIP name's backslashes as the
                                       // Windows separators they are; the name stays a name.
                                       "names.zip>../up.txt" + kFound,
                                       "names.zip>'ctl'$'\\x01''.txt'" + kFound,
                                   }));
}

TEST_F(FileprobeArchiveTest, JsonListsTheMembersInside) {
    // Both members of enc.zip are encrypted, so both count as not searched.
    runIn(folder, "zip -q -P secret enc.zip spy.exe clean.txt");
    const testing::ProgramRun result = run({"--json", "enc.zip"});
    EXPECT_EQ(result.exitCode, 2);
    // Standard output holds the file's JSON object on one line and a summary object on the next.
    const nlohmann::json file = nlohmann::json::parse(linesOf(result.out).at(0));
    ASSERT_EQ(file["inside"].size(), 2u);
    EXPECT_EQ(file["inside"][0]["names"], nlohmann::json::array({"spy.exe"}));
    EXPECT_EQ(file["inside"][0]["status"], "not_searched");
    EXPECT_EQ(file["inside"][0]["reason"], "encrypted");
    const nlohmann::json summary = nlohmann::json::parse(linesOf(result.out).at(1));
    EXPECT_EQ(summary["members_not_searched"], 2);
}

}  // namespace
}  // namespace vorlin::fileprobe
