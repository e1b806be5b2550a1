/*
 * Checks how loadSignatureDatabase reads Vorlin.dat from a folder on an in-memory file system. The
 * first line is the release date and each later line is one signature. A line ends at a carriage
 * return, a line feed right after it is dropped, and a lone line feed stays inside the line. A
 * file with no signature, or one that is missing, cannot be opened or fails while being read,
 * gives no database and a problem text.
 */
#include "engine/signature_database.h"

#include <gtest/gtest.h>

#include "tests/support/memory_file_system.h"

namespace vorlin {
namespace {

// One file's bytes and the expected outcome; signatures and count are only checked when loads is
// true, and count is the text supportedProgramsText should give for the signature count.
struct DatabaseCase {
    const char* name;
    std::string bytes;
    bool loads;
    std::vector<std::string> signatures;
    std::string count;
};

class DatabaseLoadTest : public ::testing::TestWithParam<DatabaseCase> {};

TEST_P(DatabaseLoadTest, ReadsLinesByTheCarriageReturnRule) {
    const DatabaseCase& c = GetParam();
    testing::MemoryFileSystem files;
    files.addFile("c:\\vorlin\\Vorlin.dat", c.bytes);
    const DatabaseLoad load = loadSignatureDatabase(files, "c:\\vorlin");
    ASSERT_EQ(load.database.has_value(), c.loads) << load.problem;
    // A refused file must still explain itself through a non-empty problem.
    if (!c.loads) {
        EXPECT_FALSE(load.problem.empty());
        return;
    }
    EXPECT_EQ(load.database->releaseDate, "07-01-2001");
    EXPECT_EQ(load.database->signatures, c.signatures);
    // The count text is one less than the number of signatures, followed by a plus: three
    // signatures give " 2+" and one gives " 0+".
    EXPECT_EQ(supportedProgramsText(load.database->signatures.size()), c.count);
}

// "\r\n\r\n" at the end keeps an empty fourth signature, while a file with only line feeds has no
// carriage return, so it is all one date line with no signatures after it and is refused.
INSTANTIATE_TEST_SUITE_P(
    Files, DatabaseLoadTest,
    ::testing::Values(
        DatabaseCase{"CrLfEverywhere",
                     "07-01-2001\r\nAlpha\r\nBeta\r\nGamma\r\n",
                     true,
                     {"Alpha", "Beta", "Gamma"},
                     " 2+"},
        DatabaseCase{"NoLineEndAtTheEnd",
                     "07-01-2001\r\nAlpha\r\nBeta\r\nGamma",
                     true,
                     {"Alpha", "Beta", "Gamma"},
                     " 2+"},
        DatabaseCase{"TrailingEmptyLineIsASignature",
                     "07-01-2001\r\nAlpha\r\nBeta\r\nGamma\r\n\r\n",
                     true,
                     {"Alpha", "Beta", "Gamma", ""},
                     " 3+"},
        DatabaseCase{
            "CarriageReturnsAlone", "07-01-2001\rAlpha\rBeta", true, {"Alpha", "Beta"}, " 1+"},
        DatabaseCase{
            "LoneLineFeedIsACharacter", "07-01-2001\r\nAl\npha\r\n", true, {"Al\npha"}, " 0+"},
        DatabaseCase{"BlanksKept",
                     "07-01-2001\r\n Key Spy \r\n\tTab\r\n",
                     true,
                     {" Key Spy ", "\tTab"},
                     " 1+"},
        DatabaseCase{"OneSignature", "07-01-2001\r\nAlpha", true, {"Alpha"}, " 0+"},
        DatabaseCase{"DateOnlyWithLineEnd", "07-01-2001\r\n", false, {}, ""},
        DatabaseCase{"DateOnly", "07-01-2001", false, {}, ""},
        DatabaseCase{"UnixLineEndsAreOneLine", "07-01-2001\nAlpha\nBeta\n", false, {}, ""},
        DatabaseCase{"EmptyFile", "", false, {}, ""}),
    [](const auto& info) { return info.param.name; });

TEST(DatabaseLoad, MissingOrUnreadableFileFails) {
    testing::MemoryFileSystem files;
    EXPECT_FALSE(loadSignatureDatabase(files, "c:\\vorlin").database);
    // The entry that addFile returns carries the open error, so the file exists yet cannot be
    // opened.
    files.addFile("c:\\vorlin\\Vorlin.dat", "07-01-2001\r\nAlpha").openError =
        std::make_error_code(std::errc::permission_denied);
    EXPECT_FALSE(loadSignatureDatabase(files, "c:\\vorlin").database);
}

TEST(DatabaseLoad, ReadErrorFailsRatherThanUsingPartOfTheFile) {
    testing::MemoryFileSystem files;
    // Reads fail after 14 bytes, which is the 12-byte date line with its CR LF plus "Al", and the
    // load must fail rather than return a database holding a cut signature.
    files.addFile("c:\\vorlin\\Vorlin.dat", "07-01-2001\r\nAlpha\r\nBeta").failAfter = 14;
    EXPECT_FALSE(loadSignatureDatabase(files, "c:\\vorlin").database);
}

}  // namespace
}  // namespace vorlin
