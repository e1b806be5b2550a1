#include "tools/fileprobe/command_line.h"

#include <gtest/gtest.h>

namespace vorlin::fileprobe {
namespace {

TEST(ParseCommandLine, AcceptsTheOptionsAndTakesTheRestAsPaths) {
    const std::vector<std::string> arguments = {"--super", "a",  "--database", "x.dat", "--all",
                                                "-",       "--", "--help",     "-b"};
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    ASSERT_TRUE(parsed.commandLine) << parsed.error;
    const CommandLine& line = *parsed.commandLine;
    EXPECT_TRUE(line.superDetective);
    EXPECT_TRUE(line.reportClean);
    EXPECT_FALSE(line.help);  // after "--" it is a path
    EXPECT_EQ(line.database, "x.dat");
    EXPECT_EQ(line.paths, (std::vector<std::string>{"a", "-", "--help", "-b"}));
}

TEST(ParseCommandLine, NoCacheGoesAroundTheCompiledDatabaseCache) {
    const std::vector<std::string> with = {"--no-cache", "a"};
    const std::vector<std::string> without = {"a"};
    EXPECT_TRUE(parseCommandLine(with).commandLine->noCache);
    EXPECT_FALSE(parseCommandLine(without).commandLine->noCache);
}

TEST(ParseCommandLine, DatabaseInEitherSpellingLastOneWins) {
    const std::vector<std::string> arguments = {"--database=a.dat", "--database", "b.dat", "p"};
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    ASSERT_TRUE(parsed.commandLine);
    EXPECT_EQ(parsed.commandLine->database, "b.dat");
}

TEST(ParseCommandLine, RefusesUnknownOptionsAndAMissingDatabase) {
    struct Case {
        std::vector<std::string> arguments;
        const char* error;
    };
    const Case cases[] = {
        {{"--bogus", "a"}, "unknown option '--bogus'"},
        {{"a", "-x"}, "unknown option '-x'"},
        {{"--Super", "a"}, "unknown option '--Super'"},
        {{"a", "--database"}, "option '--database' needs a file"},
    };
    for (const Case& c : cases) {
        const ParsedCommandLine parsed = parseCommandLine(c.arguments);
        EXPECT_FALSE(parsed.commandLine) << c.error;
        EXPECT_EQ(parsed.error, c.error);
    }
}

}  // namespace
}  // namespace vorlin::fileprobe
