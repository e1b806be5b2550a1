// fileprobe's options, run through the built executable as a user's shell would run them.
#include <algorithm>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/window_search.h"
#include "tests/fileprobe/program_run.h"
#include "tests/support/temp_folder.h"

namespace vorlin::fileprobe {
namespace {

using nlohmann::json;
using testing::linesOf;
using testing::ProgramRun;
using testing::runProgram;
using testing::RunSettings;
using vorlin::testing::readHostFile;
using vorlin::testing::TempFolder;

const std::string kFileprobe = FILEPROBE_EXECUTABLE;
// Two signatures only, so --version reports two.
const std::string kDatabase = "01-01-2026\r\nKeyHarvest Pro\r\nSilentLedger\r\n";
// Used to tell whether a run printed its text summary on standard error.
const std::string kSummaryHead = "----------- SCAN SUMMARY -----------";

// Matches a whole line exactly, not a substring.
bool holdsLine(const std::string& text, const std::string& line) {
    const std::vector<std::string> lines = linesOf(text);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// For error lines whose start varies, such as the absolute path in front of a database's name.
bool holdsLineEndingIn(const std::string& text, const std::string& end) {
    const std::vector<std::string> lines = linesOf(text);
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.ends_with(end); });
}

// A small tree: two findings, a clean file, a name with a line feed, a FIFO and a folder to
// leave out.
class FileprobeOptionsTest : public ::testing::Test {
  protected:
    // Every test starts from these files; several cases walk all of tree, so a new file there
    // changes their counts.
    void SetUp() override {
        folder.write("Vorlin.dat", kDatabase);
        folder.write("tree/found.exe", "..keyharvest pro..");
        folder.write("tree/clean.txt", "nothing");
        folder.write("tree/new\nline.dll", "SilentLedger");
        folder.write("tree/cache/cached.exe", "SilentLedger");
        folder.write("only-skips/.keep-out", "");
        folder.fifo("only-skips/fifo");
        folder.folder("empty");
    }

    ProgramRun run(std::vector<std::string> arguments, const RunSettings& settings = {}) {
        // The fixture's --database comes first, so a later one in the arguments overrides it, as
        // the database cases expect.
        arguments.insert(arguments.begin(), {"--database", "Vorlin.dat"});
        // The settings reach runProgram unchanged, and the working folder is the temporary one.
        return runProgram(kFileprobe, arguments, folder.path(), settings);
    }

    TempFolder folder;
};

TEST_F(FileprobeOptionsTest, OptionsTable) {
    folder.write("list.txt", "tree/found.exe\n\ntree/clean.txt\n");
    // Lines end in LF alone, which the loader refuses.
    folder.write("unix.dat", "01-01-2026\nKeyHarvest Pro\nSilentLedger\n");
    // CR LF line ends, with one bare LF inside the last signature; this is accepted and the first
    // signature is still found.
    folder.write("mixed.dat", "01-01-2026\r\nKeyHarvest Pro\r\nSilent\nLedger\r\n");
    // A 40000-byte signature, longer than any read window: it is warned about, but the run goes
    // on.
    folder.write("long.dat", "01-01-2026\r\nKeyHarvest Pro\r\n" + std::string(40000, 'Q') + "\r\n");
    // The blank line after the first signature is an empty signature, counted as signature 2 after
    // the date line.
    folder.write("blank.dat", "01-01-2026\r\nKeyHarvest Pro\r\n\r\n");
    // The length 33 keeps the NUL after each of the two names.
    folder.write("list0.txt", std::string("tree/new\nline.dll\0tree/clean.txt\0", 33));
    // A line-separated list whose first line holds a NUL byte in its middle.
    folder.write("list-nul.txt", std::string("tree/found.exe\0.txt\ntree/clean.txt\n", 35));
    // A 200000-byte line, over the 131072-byte bound named in the expected message, then an
    // ordinary name that must still be searched.
    folder.write("list-long.txt", std::string(200000, 'a') + "\ntree/found.exe\n");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string input;
        int exitCode;
        std::vector<std::string> out;  // the findings, in order
        // Whether standard error holds the head line of the text summary.
        bool errHasSummary;
        std::string errLine;  // standard error holds a line ending in it; empty: none asked
    };
    // -q0f- groups three short options, the last, f, taking the rest of the group, "-", as its
    // list. Quiet keeps findings and real errors but drops notes and the summary. With -f and a
    // path, the path's finding is expected before the list's. The /proc cases rely on the Linux
    // pseudo file system.
    const std::vector<Case> cases = {
        {"ShortHelp", {"-h"}, "", 0, {}, false, ""},
        {"ShortVersion",
         {"-V"},
         "",
         0,
         {"fileprobe (Vorlin) 1.2.0", "Database: " + folder / "Vorlin.dat",
          "Database date: 01-01-2026", "Known signatures: 2"},
         false,
         ""},
        {"QuietKeepsFindingsDropsNotesAndSummary",
         {"-q", "tree/found.exe", "only-skips"},
         "",
         1,
         {"tree/found.exe: Found KeyHarvest Pro"},
         false,
         ""},
        {"QuietKeepsRealErrors",
         {"--quiet", "nowhere"},
         "",
         2,
         {},
         false,
         "nowhere: cannot read (No such file or directory)"},
        {"FilesFromLines",
         {"--files-from", "list.txt"},
         "",
         1,
         {"tree/found.exe: Found KeyHarvest Pro"},
         true,
         "Files scanned: 2"},
        {"FilesFromNul",
         {"-0", "-f", "list0.txt"},
         "",
         1,
         {"'tree/new'$'\\n''line.dll': Found SilentLedger"},
         true,
         "Files scanned: 2"},
        {"FilesFromStandardInput",
         {"--files-from=-", "--null"},
         std::string("tree/found.exe\0", 15),
         1,
         {"tree/found.exe: Found KeyHarvest Pro"},
         true,
         "Files scanned: 1"},
        {"FilesFromGroupedShortOptions",
         {"-q0f-"},
         std::string("tree/clean.txt\0", 15),
         0,
         {},
         false,
         ""},
        {"FilesFromPlusArguments",
         {"-f", "list.txt", "tree/cache"},
         "",
         1,
         {"tree/cache/cached.exe: Found SilentLedger", "tree/found.exe: Found KeyHarvest Pro"},
         true,
         "Files scanned: 3"},
        // Opened, the name would end at its NUL and be another file.
        {"FilesFromLineHoldingANul",
         {"-f", "list-nul.txt"},
         "",
         2,
         {},
         true,
         "'tree/found.exe'$'\\x00''.txt': cannot read (a name in the list that holds a NUL "
         "byte, not searched)"},
        // A line is bounded: it is named by its beginning and the list goes on.
        {"FilesFromOverlongLine",
         {"-f", "list-long.txt"},
         "",
         2,
         {"tree/found.exe: Found KeyHarvest Pro"},
         true,
         std::string(256, 'a') +
             ": cannot read (a line of the list longer than 131072 bytes, not searched)"},
        {"FilesFromMissingList",
         {"-f", "nolist.txt"},
         "",
         2,
         {},
         false,
         "fileprobe: nolist.txt: cannot read the list of files (No such file or directory)"},
        {"FilesFromAFolder",
         {"-f", "tree"},
         "",
         2,
         {},
         false,
         "fileprobe: tree: cannot read the list of files (Is a directory)"},
        {"LogThatCannotBeOpened",
         {"--log", "tree", "tree/found.exe"},
         "",
         2,
         {},
         false,
         "fileprobe: tree: cannot open the log (Is a directory)"},
        {"ExcludeFiles",
         {"--exclude", "*.exe", "tree"},
         "",
         1,
         {"'tree/new'$'\\n''line.dll': Found SilentLedger"},
         true,
         "Files scanned: 2"},
        {"ExcludeTwoPatterns",
         {"--exclude=*.exe", "--exclude", "new*", "tree"},
         "",
         0,
         {},
         true,
         "Files scanned: 1"},
        {"ExcludeNamedFile",
         {"--exclude", "found.*", "tree/found.exe"},
         "",
         0,
         {},
         true,
         "Files scanned: 0"},
        {"ExcludeFolder",
         {"--exclude-dir", "cache", "tree"},
         "",
         1,
         {"tree/found.exe: Found KeyHarvest Pro", "'tree/new'$'\\n''line.dll': Found SilentLedger"},
         true,
         "Files scanned: 3"},
        {"UnwalkableFolder",
         {"/proc"},
         "",
         2,
         {},
         true,
         "/proc: cannot read (folder of a kernel pseudo file system, which cannot be walked)"},
        // A file of a pseudo file system is refused unread, as the walk refuses its folders
        // (some such files block a reader for good).
        {"PseudoFileSystemFile",
         {"/proc/self/status"},
         "",
         2,
         {},
         true,
         "/proc/self/status: cannot read (not a regular file)"},
        {"EmptyFolder", {"empty"}, "", 0, {}, true, "Files scanned: 0"},
        {"FolderOfSkippedEntries", {"only-skips"}, "", 0, {}, true, "Skipped: 1"},
        {"ValueMissing",
         {"tree", "--exclude"},
         "",
         2,
         {},
         false,
         "fileprobe: option '--exclude' needs a pattern"},
        {"FlagWithValue",
         {"--quiet=yes", "tree"},
         "",
         2,
         {},
         false,
         "fileprobe: option '--quiet' takes no value"},
        {"LineFeedOnlyDatabase",
         {"--database", "unix.dat", "tree"},
         "",
         2,
         {},
         false,
         "/unix.dat: its lines end in LF alone; signature lines end in CR or CR LF"},
        {"MixedLineEndsDatabase",
         {"--database", "mixed.dat", "tree/found.exe"},
         "",
         1,
         {"tree/found.exe: Found KeyHarvest Pro"},
         true,
         ""},
        // A signature no read window can hold is named on standard error, not dropped silently.
        {"SignatureLongerThanAWindow",
         {"--database", "long.dat", "tree/found.exe"},
         "",
         1,
         {"tree/found.exe: Found KeyHarvest Pro"},
         true,
         "QQQQ...\" (40000 bytes) is longer than a read window and can never be found"},
        {"UnknownShortOption", {"-qz", "tree"}, "", 2, {}, false, "fileprobe: unknown option '-z'"},
        // "-" is standard input, named "stdin", among other paths; a list from standard input
        // leaves it nothing.
        {"StandardInput",
         {"--all", "tree/clean.txt", "-"},
         "..KeyHarvest Pro..",
         1,
         {"tree/clean.txt: OK", "stdin: Found KeyHarvest Pro"},
         true,
         "Files scanned: 2"},
        {"StandardInputAlsoTheList",
         {"-f", "-", "-"},
         "tree/found.exe\n",
         2,
         {},
         false,
         "fileprobe: standard input cannot be both the list of files and a file"},
        // A blank line is an empty signature, which matches every file: named once, at the load.
        {"EmptySignature",
         {"-j", "2", "--database", "blank.dat", "tree/clean.txt", "tree/found.exe"},
         "",
         1,
         {"tree/clean.txt: Found ''", "tree/found.exe: Found KeyHarvest Pro",
          "tree/found.exe: Found ''"},
         true,
         "fileprobe: signature 2 is empty: it matches every file"},
    };
    for (const Case& c : cases) {
        // The first RunSettings field is what the program reads on standard input.
        const ProgramRun result = run(c.arguments, {c.input, {}, {}});
        // A hang stops the whole test.
        ASSERT_FALSE(result.hung) << c.name;
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name << "\n" << result.err;
        // The help text is long, so only its first words are checked.
        if (c.name != std::string("ShortHelp")) {
            EXPECT_EQ(linesOf(result.out), c.out) << c.name;
        } else {
            EXPECT_TRUE(result.out.starts_with("Usage: fileprobe")) << result.out;
        }
        // Both ways are checked: a summary where none is expected also fails.
        EXPECT_EQ(holdsLine(result.err, kSummaryHead), c.errHasSummary) << c.name << result.err;
        if (!c.errLine.empty()) {
            EXPECT_TRUE(holdsLineEndingIn(result.err, c.errLine)) << c.name << "\n" << result.err;
            const std::vector<std::string> lines = linesOf(result.err);
            // The exact line may appear at most once; for EmptySignature, run with two jobs, this
            // shows the warning is not repeated by each job.
            EXPECT_LE(std::count(lines.begin(), lines.end(), c.errLine), 1) << c.name;
        }
    }
}

TEST_F(FileprobeOptionsTest, QuietWithNothingWrongPrintsNothingOnStandardError) {
    // --quiet with a clean file, a folder whose only unsearched entry is skipped, and an empty
    // folder: no notes and no summary.
    const ProgramRun result = run({"-q", "tree/clean.txt", "only-skips", "empty"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
}

TEST_F(FileprobeOptionsTest, LogAppendsFindingsAndSummaryRunAfterRun) {
    // Text already in the log must survive both runs.
    folder.write("scan.log", "earlier line\n");
    const ProgramRun first = run({"--log", "scan.log", "--quiet", "tree/found.exe"});
    // The second run adds JSON output and a missing path; the log still gets its text summary.
    const ProgramRun second = run({"--log=scan.log", "--json", "tree/clean.txt", "nowhere"});
    EXPECT_EQ(first.exitCode, 1);
    EXPECT_EQ(second.exitCode, 2);
    EXPECT_EQ(first.out, "tree/found.exe: Found KeyHarvest Pro\n");  // the log is a copy
    const std::vector<std::string> log = linesOf(readHostFile(folder / "scan.log"));
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "earlier line");
    EXPECT_EQ(log[1], "tree/found.exe: Found KeyHarvest Pro");
    EXPECT_EQ(log[2], kSummaryHead);  // --quiet is for the terminal, the log keeps its summary
    // One summary head per run, the --json run included.
    EXPECT_EQ(std::count(log.begin(), log.end(), kSummaryHead), 2);
    EXPECT_TRUE(holdsLine(readHostFile(folder / "scan.log"),
                          "nowhere: cannot read (No such file or directory)"));

    // Missing folders are not created for the log, and nothing is searched.
    const ProgramRun unwritable = run({"--log", "no/such/folder/scan.log", "tree"});
    EXPECT_EQ(unwritable.exitCode, 2);
    EXPECT_EQ(unwritable.out, "");
    EXPECT_EQ(
        linesOf(unwritable.err).at(0),
        "fileprobe: no/such/folder/scan.log: cannot open the log (No such file or directory)");
}

TEST_F(FileprobeOptionsTest, JsonParsesBackWithRawBytesOfNonUtf8Names) {
    // A name holding a byte that is not valid UTF-8, and the same signature in wide and plain
    // forms.
    folder.write("tree/odd\xFF.exe", "xx " + WideForm("SilentLedger") + " silentledger Watchdog");
    folder.fifo("tree/fifo");
    const ProgramRun result = run({"--json", "--super", "tree", "nowhere"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "");  // everything is in the objects

    std::vector<json> objects;
    for (const std::string& line : linesOf(result.out)) {
        objects.push_back(json::parse(line));  // throws, failing the test, on a bad line
    }
    // Six entries under tree (four with findings, one clean, one FIFO), one missing path and the
    // summary make eight; the summary's numbers follow from them: five searched, four with
    // findings, one skipped, one error.
    ASSERT_EQ(objects.size(), 8u) << result.out;
    // Gives a null json value when no object has that path.
    const auto byPath = [&](const std::string& path) {
        const auto found = std::find_if(objects.begin(), objects.end(),
                                        [&](const json& o) { return o.value("path", "") == path; });
        return found == objects.end() ? json() : *found;
    };

    // The signature is reported in its database spelling with the form "8-bit text", although the
    // file holds it in lower case.
    EXPECT_EQ(byPath("tree/found.exe"),
              json::parse(R"({"type":"file","path":"tree/found.exe","status":"searched",
                 "findings":[{"signature":"KeyHarvest Pro","form":"8-bit text"}]})"));
    EXPECT_EQ(byPath("tree/clean.txt")["findings"], json::array());
    // A line feed is valid UTF-8: the name is the string itself, with no base64 beside it.
    EXPECT_FALSE(byPath("tree/new\nline.dll").is_null());
    EXPECT_FALSE(byPath("tree/new\nline.dll").contains("path_base64"));

    // The path field holds the quoted form used in text output; the raw bytes go in path_base64.
    const json odd = byPath("'tree/odd'$'\\xFF''.exe'");
    ASSERT_FALSE(odd.is_null()) << result.out;
    EXPECT_EQ(odd["path_base64"], "dHJlZS9vZGT/LmV4ZQ==");  // base64 of "tree/odd\xFF.exe"
    // One signature found in both forms gives two entries, the 16-bit one first, then the generic
    // words, the single word Watchdog yielding both Watch and Watchdog.
    EXPECT_EQ(odd["findings"], json::parse(R"([
        {"signature":"SilentLedger","form":"16-bit text"},
        {"signature":"SilentLedger","form":"8-bit text"},
        {"word":"Watch","form":"generic word"},
        {"word":"Watchdog","form":"generic word"}])"));

    EXPECT_EQ(byPath("tree/fifo")["status"], "skipped");
    EXPECT_EQ(byPath("tree/fifo")["reason"], "FIFO");
    EXPECT_EQ(byPath("nowhere")["status"], "unreadable");
    EXPECT_EQ(byPath("nowhere")["reason"], "No such file or directory");

    // The summary is always the last line.
    const json& summary = objects.back();
    EXPECT_EQ(summary["type"], "summary");
    EXPECT_EQ(summary["files_scanned"], 5);
    EXPECT_EQ(summary["files_with_findings"], 4);
    EXPECT_EQ(summary["skipped"], 1);
    EXPECT_EQ(summary["errors"], 1);
    EXPECT_TRUE(summary["seconds"].is_number());
}

// A terminal acts on C1 controls (CSI, OSC) and reorders text after a bidirectional override: a
// line of JSON holds them only as escapes, and parses back to the very name.
TEST_F(FileprobeOptionsTest, JsonEscapesC1AndBidirectionalControls) {
    const std::string csi =
        "c1\xC2\x9B"
        "31m.exe";
    const std::string rlo =
        "rl\xE2\x80\xAE"
        "gpj.exe";
    folder.write(csi, "KeyHarvest Pro");
    folder.write(rlo, "KeyHarvest Pro");
    const ProgramRun result = run({"--json", csi, rlo});
    EXPECT_EQ(result.exitCode, 1) << result.err;
    const std::vector<std::string> lines = linesOf(result.out);
    ASSERT_EQ(lines.size(), 3u) << result.out;
    EXPECT_NE(lines[0].find(R"("path":"c1\u009b31m.exe")"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(R"("path":"rl\u202egpj.exe")"), std::string::npos) << lines[1];
    EXPECT_EQ(json::parse(lines[0])["path"], csi);
    EXPECT_EQ(json::parse(lines[1])["path"], rlo);
    // The text lines quote both.
    const ProgramRun text = run({csi, rlo});
    // Without --json the same names appear in $'...' quoting with hex escapes.
    EXPECT_EQ(linesOf(text.out),
              (std::vector<std::string>{"'c1'$'\\xC2\\x9B''31m.exe': Found KeyHarvest Pro",
                                        "'rl'$'\\xE2\\x80\\xAE''gpj.exe': Found KeyHarvest Pro"}));
}

// Large fleets collect these lines: quiet JSON holds only what needs a look.
TEST_F(FileprobeOptionsTest, QuietJsonGivesOnlyFilesWithFindingsAndErrors) {
    // Includes a folder of skipped entries and a missing path, neither of which has findings.
    const ProgramRun result = run({"--json", "--quiet", "tree", "only-skips", "nowhere"});
    EXPECT_EQ(result.exitCode, 2) << result.err;
    std::vector<std::string> paths;
    for (const std::string& line : linesOf(result.out)) {
        const json object = json::parse(line);
        EXPECT_EQ(object["type"], "file") << line;
        paths.push_back(object["path"]);
        // Each object is either an unreadable path or a file with findings; clean files and skips
        // are left out.
        EXPECT_TRUE(object["status"] == "unreadable" || !object["findings"].empty()) << line;
    }
    // Sorted before comparing, since only which paths appear is checked, not their order.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"nowhere", "tree/cache/cached.exe", "tree/found.exe",
                                               "tree/new\nline.dll"}));
    // The summary is dropped too, and nothing appears on standard error.
    EXPECT_EQ(result.err, "");
}

TEST_F(FileprobeOptionsTest, WithoutADisplayTheWindowGivesWayToTheUsage) {
    // Both settings list WAYLAND_DISPLAY and QT_QPA_PLATFORM; they differ in DISPLAY, listed
    // beside them in noDisplay and given a value naming no reachable display in unreachable.
    const RunSettings noDisplay{"", {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, {}};
    const RunSettings unreachable{
        "", {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, {"DISPLAY=:unreachable-display"}};
    // Without arguments, with --window and a file, and with a display that cannot be reached, the
    // program must fall back to the short usage.
    for (const auto& [name, settings, arguments] :
         {std::tuple{"NoDisplay", noDisplay, std::vector<std::string>{}},
          std::tuple{"NoDisplayWindowOption", noDisplay,
                     std::vector<std::string>{"--window", "tree/found.exe"}},
          std::tuple{"DisplayThatCannotBeReached", unreachable, std::vector<std::string>{}}}) {
        const ProgramRun result = runProgram(kFileprobe, arguments, folder.path(), settings);
        // Each case must exit with 2 and leave standard output empty.
        EXPECT_EQ(result.exitCode, 2) << name << "\n" << result.err;
        EXPECT_NE(result.err.find("Usage: fileprobe"), std::string::npos) << name;
        EXPECT_NE(result.err.find("Try 'fileprobe --help' for more information."),
                  std::string::npos)
            << name << "\n"
            << result.err;
        // The full help's section heading must be absent, so only the short usage is shown.
        EXPECT_EQ(result.err.find("What to search:"), std::string::npos) << name;
        EXPECT_EQ(result.out, "") << name;
    }
}

}  // namespace
}  // namespace vorlin::fileprobe
