/*
 * Tests parseCommandLine, which turns fileprobe's argument list into either a CommandLine or an
 * error text, and programMode, which picks one mode from a parsed CommandLine. Options come as
 * long names, long names with "=value", short letters, or short letters grouped in one argument.
 * In a group, a letter that takes a value uses the rest of the argument, or the next argument if
 * nothing is left. A lone "-" and everything after "--" are paths. Single-valued options keep the
 * last value given, while list options collect every value.
 */
#include "tools/fileprobe/command_line/command_line.h"

#include <optional>

#include <gtest/gtest.h>

namespace vorlin::fileprobe {
namespace {

TEST(ParseCommandLine, AcceptsTheOptionsAndTakesTheRestAsPaths) {
    // "--super" sets superDetective, "--all" sets reportClean, and "--database" takes the next
    // argument, "x.dat", as its value rather than as a path.
    const std::vector<std::string> arguments = {"--super", "a",  "--database", "x.dat", "--all",
                                                "-",       "--", "--help",     "-b"};
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    ASSERT_TRUE(parsed.commandLine) << parsed.error;
    const CommandLine& line = *parsed.commandLine;
    EXPECT_TRUE(line.superDetective);
    EXPECT_TRUE(line.reportClean);
    EXPECT_FALSE(line.help);  // after "--" it is a path
    EXPECT_EQ(line.database, "x.dat");
    // Paths keep their order across "--", and the lone "-" before it is already a path.
    EXPECT_EQ(line.paths, (std::vector<std::string>{"a", "-", "--help", "-b"}));
}

TEST(ParseCommandLine, NoCacheGoesAroundTheCompiledDatabaseCache) {
    const std::vector<std::string> with = {"--no-cache", "a"};
    const std::vector<std::string> without = {"a"};
    EXPECT_TRUE(parseCommandLine(with).commandLine->noCache);
    // noCache is false when the option is absent.
    EXPECT_FALSE(parseCommandLine(without).commandLine->noCache);
}

TEST(ParseCommandLine, DatabaseInEitherSpellingLastOneWins) {
    // The "=" spelling and the separate spelling set the same field, so the later "b.dat" replaces
    // "a.dat".
    const std::vector<std::string> arguments = {"--database=a.dat", "--database", "b.dat", "p"};
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    ASSERT_TRUE(parsed.commandLine);
    EXPECT_EQ(parsed.commandLine->database, "b.dat");
}

TEST(ParseCommandLine, LongShortGluedAndGroupedSpellingsMeanTheSame) {
    // In "-q0flist", -q and -0 are flags and -f takes the remaining "list" as its file, so all
    // three spellings mean the same; the order of --json and --window does not matter.
    const std::vector<std::vector<std::string>> spellings = {
        {"--quiet", "--null", "--files-from", "list", "--exclude", "*.txt", "--exclude-dir",
         "cache", "--log", "scan.log", "--json", "--window"},
        {"-q", "-0", "-f", "list", "--exclude=*.txt", "--exclude-dir=cache", "--log=scan.log",
         "--json", "--window"},
        {"-q0flist", "--exclude", "*.txt", "--exclude-dir", "cache", "--log", "scan.log",
         "--window", "--json"},
    };
    for (const std::vector<std::string>& arguments : spellings) {
        const ParsedCommandLine parsed = parseCommandLine(arguments);
        ASSERT_TRUE(parsed.commandLine) << parsed.error;
        const CommandLine& line = *parsed.commandLine;
        EXPECT_TRUE(line.quiet && line.nullSeparated && line.json && line.window);
        EXPECT_EQ(line.filesFrom, "list");
        EXPECT_EQ(line.excludes, std::vector<std::string>{"*.txt"});
        EXPECT_EQ(line.excludeFolders, std::vector<std::string>{"cache"});
        EXPECT_EQ(line.log, "scan.log");
        // Values taken by options never reach the path list.
        EXPECT_TRUE(line.paths.empty());
    }
    // Unlike --database, --exclude collects each value in order; "-hV" sets two flags from one
    // argument.
    const std::vector<std::string> repeated = {"--exclude", "a", "--exclude=b", "-hV"};
    const ParsedCommandLine parsed = parseCommandLine(repeated);
    ASSERT_TRUE(parsed.commandLine);
    EXPECT_EQ(parsed.commandLine->excludes, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(parsed.commandLine->help && parsed.commandLine->version);
}

TEST(ParseCommandLine, RefusesUnknownOptionsAndAMissingDatabase) {
    struct Case {
        std::vector<std::string> arguments;
        const char* error;
    };
    // Option names are matched case-sensitively, so "--Super" is refused. A missing value is
    // reported by what the option needs, a file or a pattern. A flag given "=yes" is refused, and
    // in "-0x" only the unknown letter is reported.
    const Case cases[] = {
        {{"--bogus", "a"}, "unknown option '--bogus'"},
        {{"a", "-x"}, "unknown option '-x'"},
        {{"--Super", "a"}, "unknown option '--Super'"},
        {{"a", "--database"}, "option '--database' needs a file"},
        {{"a", "-f"}, "option '-f' needs a file"},
        {{"a", "--exclude-dir"}, "option '--exclude-dir' needs a pattern"},
        {{"--json=yes", "a"}, "option '--json' takes no value"},
        {{"-0x", "a"}, "unknown option '-x'"},
    };
    for (const Case& c : cases) {
        const ParsedCommandLine parsed = parseCommandLine(c.arguments);
        EXPECT_FALSE(parsed.commandLine) << c.error;
        EXPECT_EQ(parsed.error, c.error);
    }
}

TEST(ParseCommandLine, JobsAreAWholeNumberFromOneTo256) {
    struct Accepted {
        std::vector<std::string> arguments;
        std::optional<unsigned> jobs;  // nullopt: not given, one per processor
    };
    // The number can stand alone, be glued on as "-j4", or follow a grouped "-qj" as the next
    // argument; the later of two -j options wins.
    const Accepted accepted[] = {
        {{"a"}, std::nullopt},
        {{"-j", "4", "a"}, 4},
        {{"-j4", "a"}, 4},
        {{"-qj", "2", "a"}, 2},
        {{"--jobs", "1", "a"}, 1},
        {{"--jobs=256", "a"}, 256},
        {{"-j", "3", "-j", "5", "a"}, 5},
    };
    for (const Accepted& c : accepted) {
        const ParsedCommandLine parsed = parseCommandLine(c.arguments);
        ASSERT_TRUE(parsed.commandLine) << ::testing::PrintToString(c.arguments) << parsed.error;
        EXPECT_EQ(parsed.commandLine->jobs, c.jobs) << ::testing::PrintToString(c.arguments);
    }
    // Refused values, each given as "-j VALUE".
    const char* const refused[] = {"0", "257", "-1", "two", "", "4x", "+4", " 4", "4294967297"};
    // Each refused value gets the same message, quoting the value as given: zero, 257, a sign, a
    // blank, trailing letters, the empty string and a number far past the range.
    for (const char* value : refused) {
        const std::vector<std::string> arguments = {"-j", value, "a"};
        const ParsedCommandLine parsed = parseCommandLine(arguments);
        EXPECT_FALSE(parsed.commandLine) << value;
        EXPECT_EQ(parsed.error, "invalid number of jobs '" + std::string(value) +
                                    "': give a whole number from 1 to 256");
    }
    const std::vector<std::string> missing = {"a", "-j"};
    // A trailing -j is reported as lacking a number, where the file and pattern options say what
    // they lack instead.
    EXPECT_EQ(parseCommandLine(missing).error, "option '-j' needs a number");
}

// The one choice between the help, the version, the window and a search: no arguments at all ask
// for the window, and the help and the version win over it.
TEST(ParseCommandLine, ModeFollowsTheOptionsWithHelpAndVersionFirst) {
    // "--window" with a path and --no-cache is still Window, and help beats version in either
    // order. "--super" with no path is a Search, and "--window" after "--" is only a path.
    const struct {
        std::vector<std::string> arguments;
        ProgramMode mode;
    } cases[] = {
        {{}, ProgramMode::Window},
        {{"--window"}, ProgramMode::Window},
        {{"--window", "a.exe", "--no-cache"}, ProgramMode::Window},
        {{"--window", "--help"}, ProgramMode::Help},
        {{"-V", "--window"}, ProgramMode::Version},
        {{"--version", "-h"}, ProgramMode::Help},
        {{"a.exe"}, ProgramMode::Search},
        {{"--super"}, ProgramMode::Search},
        {{"--", "--window"}, ProgramMode::Search},
    };
    for (const auto& c : cases) {
        const ParsedCommandLine parsed = parseCommandLine(c.arguments);
        ASSERT_TRUE(parsed.commandLine) << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(programMode(*parsed.commandLine), c.mode)
            << ::testing::PrintToString(c.arguments);
    }
}

}  // namespace
}  // namespace vorlin::fileprobe
