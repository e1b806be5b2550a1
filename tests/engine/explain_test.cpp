/*
 * Checks the refusal of registry paths and explainFile. explainFile scans a file with the
 * signature matcher and names the program behind the last hit in reading order, or falls back to
 * an "unknown program" sentence. It also checks the erase question built around an explanation.
 */
#include "engine/explain.h"

#include <gtest/gtest.h>

#include "engine/limits.h"
#include "engine/window_search.h"
#include "tests/support/memory_file_system.h"

namespace vorlin {
namespace {

// namesRegistryFile ignores case and fires wherever user.dat or system.dat occurs in the path,
// even inside a folder or a longer name. isRegistryPath needs the exact lower-case path.
TEST(RegistryRefusal, AnyPathNamingARegistryFileIsRefused) {
    struct Case {
        const char* path;
        bool refused;
    };
    const Case cases[] = {
        {"c:\\windows\\user.dat", true},       {"c:\\windows\\SYSTEM.DAT", true},
        {"D:\\backup\\User.Dat\\x.exe", true}, {"c:\\old\\mysystem.dat.exe", true},
        {"c:\\windows\\users.dat", false},     {"c:\\windows\\system.da", false},
        {"c:\\user_dat\\a.exe", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(namesRegistryFile(c.path), c.refused) << c.path;
    }
    EXPECT_TRUE(isRegistryPath("c:\\windows\\user.dat"));
    EXPECT_FALSE(isRegistryPath("C:\\windows\\user.dat"));
}

class ExplainTest : public ::testing::Test {
  protected:
    // Builds a fresh matcher and scanner for each call over the fixture's files.
    std::string explain(const std::vector<std::string>& signatures, const std::string& path) {
        Matcher matcher(signatures);
        WindowScanner scanner(matcher);
        return explainFile(files, scanner, path);
    }
    testing::MemoryFileSystem files;
};

TEST_F(ExplainTest, TheLastHitInReadingOrderNamesTheProgram) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string explanation;
    };
    // Zeta lies in the first read window and Alpha in the second, so Alpha wins although it comes
    // first in the signature list.
    std::string laterWindow(kReadWindowSize + 20, '.');
    laterWindow.replace(5, 4, "Zeta");
    laterWindow.replace(kReadWindowSize + 5, 5, "Alpha");
    // Within one window, hits follow signature order, so Zeta (index 1) is last even though Alpha
    // comes later in the bytes. A wide form counts too, without the generic words of
    // Super-Detective.
    const Case cases[] = {
        {"LowerInTheListWins", "Zeta ... Alpha", "File determined to be part of Zeta."},
        {"LaterWindowWins", laterWindow, "File determined to be part of Alpha."},
        {"WideFoundWithoutSuperDetective", WideForm("alpha"),
         "File determined to be part of Alpha."},
        {"NothingFound", "clean", "This file is possibly part of an unknown program."},
        {"EmptyFile", "", "This file is possibly part of an unknown program."},
    };
    for (const Case& c : cases) {
        files.addFile("c:\\f.exe", c.bytes);
        EXPECT_EQ(explain({"Alpha", "Zeta"}, "c:\\f.exe"), c.explanation) << c.name;
    }
}

TEST_F(ExplainTest, GenericWordsAreNotLookedFor) {
    files.addFile("c:\\f.exe", "Watchdog SpyAgent");
    EXPECT_EQ(explain({"Alpha"}, "c:\\f.exe"), "This file is possibly part of an unknown program.");
}

// "File determined to be part of " is 30 characters, and the empty name plus the final period make
// 31.
TEST_F(ExplainTest, EmptySignatureGivesTheThirtyOneCharacterExplanation) {
    files.addFile("c:\\f.exe", "Alpha");
    const std::string explanation = explain({"Alpha", ""}, "c:\\f.exe");
    EXPECT_EQ(explanation, "File determined to be part of .");
    EXPECT_EQ(explanation.size(), 31u);
}

// An empty signature makes even a file that cannot be opened come out as determined, with an empty
// program name.
TEST_F(ExplainTest, UnopenableFileIsUnknownUnlessAnEmptySignatureExists) {
    EXPECT_EQ(explain({"Alpha"}, "c:\\gone.exe"),
              "This file is possibly part of an unknown program.");
    EXPECT_EQ(explain({"Alpha", ""}, "c:\\gone.exe"), "File determined to be part of .");
}

// The explanation, the advice and the question are joined by bare carriage returns.
TEST(EraseQuestion, JoinsThePiecesWithCarriageReturns) {
    EXPECT_EQ(eraseQuestion("File determined to be part of Zeta."),
              "File determined to be part of Zeta.\rIt is better to uninstall software "
              "properly,\rare you sure you want to erase this file?");
}

}  // namespace
}  // namespace vorlin
