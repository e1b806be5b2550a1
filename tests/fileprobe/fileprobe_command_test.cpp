// Runs the built fileprobe executable the way scripts and file managers do.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/limits.h"
#include "engine/window_search.h"
#include "platform/host/drives/host_file_system.h"
#include "tests/fileprobe/program_run.h"
#include "tests/support/temp_folder.h"
#include "tools/fileprobe/probe_command.h"

namespace vorlin::fileprobe {
namespace {

using testing::linesOf;
using testing::ProgramRun;
using testing::runProgram;
using vorlin::testing::TempFolder;

// Set from the FILEPROBE_EXECUTABLE macro given at compile time; every test here but the last
// starts this executable as a child process, while the last calls runCommand in the test's own
// process.
const std::string kFileprobe = FILEPROBE_EXECUTABLE;

// The last line repeats the second signature: one program listed twice is reported once.
const std::string kDatabase =
    "01-01-2026\r\nKeyHarvest Pro\r\nSilentLedger\r\nTapwraith Logger\r\nTab\there\r\n"
    "SilentLedger\r\n";

// Each test gets a fresh temporary folder holding the database and runs the program with that
// folder as its working folder, so relative names in the arguments resolve inside it.
class FileprobeCommandTest : public ::testing::Test {
  protected:
    // Runs before every test; the overwrite flag 1 replaces any XDG_CACHE_HOME inherited from the
    // user's environment, so no test reads or writes compiled databases outside its own folder.
    void SetUp() override {
        folder.write("Vorlin.dat", kDatabase);
        // The program keeps compiled databases here, not in the home folder's cache.
        ::setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
    }

    // Runs in the temporary folder with its database, unless the arguments name another.
    ProgramRun run(std::vector<std::string> arguments) {
        // Put in front so that any --database the test passes comes later on the command line;
        // cases such as EmptyDatabase and DatabaseMissing expect that later value to be the one
        // used.
        arguments.insert(arguments.begin(), {"--database", "Vorlin.dat"});
        // The working folder is the temporary one, which is why the database and the file names
        // can be given as bare relative names.
        return runProgram(kFileprobe, arguments, folder.path());
    }

    TempFolder folder;
};

// Exit status 0 means nothing found, 1 a finding and 2 an error; an error outranks a finding, as
// FoundAndUnreadable shows.
TEST_F(FileprobeCommandTest, ExitStatusSaysCleanFoundOrError) {
    folder.write("clean.txt", "nothing to see");
    // Differs in letter case from its database line, so the expected 1 shows that matching ignores
    // case.
    folder.write("found.exe", "..keyharvest PRO..");
    folder.write("empty.dat", "");
    // A date line with nothing after it: a database with no signatures is an error, just as an
    // empty one is.
    folder.write("date-only.dat", "01-01-2026\r\n");
    folder.fifo("fifo");
    folder.socket("sock");
    folder.folder("sub");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
    };
    // The arguments go after the fixture's --database, so the database cases override it;
    // --database is accepted both as two words and with '=', and a trailing --database without a
    // value is refused. Naming a FIFO or a socket directly is an error, while an empty folder
    // counts as clean.
    const Case cases[] = {
        {"Clean", {"clean.txt"}, 0},
        {"Found", {"found.exe"}, 1},
        {"FoundAmongClean", {"clean.txt", "found.exe"}, 1},
        {"EmptyFolder", {"sub"}, 0},
        {"FifoNamed", {"fifo"}, 2},
        {"SocketNamed", {"sock"}, 2},
        {"MissingPath", {"nowhere"}, 2},
        {"FoundAndUnreadable", {"found.exe", "fifo"}, 2},
        {"EmptyDatabase", {"--database", "empty.dat", "clean.txt"}, 2},
        {"DatabaseWithoutSignatures", {"--database=date-only.dat", "clean.txt"}, 2},
        {"DatabaseMissing", {"--database", "none.dat", "clean.txt"}, 2},
        {"DatabaseIsAFolder", {"--database", "sub", "clean.txt"}, 2},
        {"UnknownOption", {"--bogus", "clean.txt"}, 2},
        {"DatabaseOptionWithoutFile", {"clean.txt", "--database"}, 2},
        {"NoPath", {}, 2},
        {"Help", {"--help"}, 0},
        {"Version", {"--version"}, 0},
    };
    // EXPECT rather than ASSERT lets every case run; each failure names its case and prints what
    // the program wrote on standard error.
    for (const Case& c : cases) {
        const ProgramRun result = run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name << "\n" << result.err;
    }
}

TEST_F(FileprobeCommandTest, ErrorsAreExplainedOnStandardError) {
    folder.write("empty.dat", "");
    folder.fifo("fifo");

    // The path is a FIFO, which alone would be an error, yet the first line is about the database
    // and standard output stays empty: the database is checked before any path is looked at.
    const ProgramRun badDatabase = run({"--database", "empty.dat", "fifo"});
    EXPECT_EQ(linesOf(badDatabase.err).at(0), "fileprobe: Vorlin is not set up properly to run.");
    EXPECT_EQ(badDatabase.out, "");

    // An unknown short option is named as typed, with its single dash.
    const ProgramRun badOption = run({"-k", "fifo"});
    EXPECT_EQ(linesOf(badOption.err).at(0), "fileprobe: unknown option '-k'");

    const ProgramRun version = run({"--version"});
    EXPECT_EQ(linesOf(version.out).at(0), "fileprobe (Vorlin) 1.2.0");
}

// The database searched with is named, as clamscan names its signatures: its path, its date and
// the number of its signatures, in --version, the summary and the JSON summary.
TEST_F(FileprobeCommandTest, TheDatabaseIsNamedInTheVersionAndTheSummary) {
    folder.write("clean.txt", "nothing to see");
    // Five signatures although the database holds only four distinct ones: the count is of the
    // signature lines after the date, the repeated one included. The path is printed absolute even
    // though the argument was a bare relative name.
    const std::vector<std::string> named = {"Database: " + folder / "Vorlin.dat",
                                            "Database date: 01-01-2026", "Known signatures: 5"};
    const std::vector<std::string> version = linesOf(run({"--version"}).out);
    // The first line of --version is the program's own line; the database lines follow it.
    EXPECT_EQ(std::vector<std::string>(version.begin() + 1, version.end()), named);
    const std::vector<std::string> summary = linesOf(run({"clean.txt"}).err);
    // ASSERT before indexing, so a short summary fails the test instead of reading past the end of
    // the vector.
    ASSERT_GE(summary.size(), 4u);
    EXPECT_EQ(summary[0], "----------- SCAN SUMMARY -----------");
    EXPECT_EQ(std::vector<std::string>(summary.begin() + 1, summary.begin() + 4), named);
    // The JSON summary carries the same three facts as one object, with the count as a number
    // rather than a string.
    const std::string json = run({"--json", "clean.txt"}).out;
    EXPECT_NE(json.find("\"database\":{\"path\":\"" + folder / "Vorlin.dat" +
                        "\",\"release_date\":\"01-01-2026\",\"signatures\":5}"),
              std::string::npos)
        << json;
    // A database that cannot be read is named with the reason, and the version still printed.
    const ProgramRun missing = run({"--database", "none.dat", "--version"});
    // --version still succeeds when the database cannot be opened.
    EXPECT_EQ(missing.exitCode, 0);
    // An unreadable database is named as given, relative, followed by the system's error text,
    // unlike the readable one above, which is shown with its absolute path.
    EXPECT_EQ(linesOf(missing.out).at(1), "Database: none.dat (No such file or directory)")
        << missing.out;
}

TEST_F(FileprobeCommandTest, PlainWideAndGenericFindingsEachGiveOneLine) {
    // The first and second signatures each appear twice, in different cases, the third only
    // through WideForm, and the tab-holding one once, followed by the word watchdog.
    folder.write("mixed.bin", "xx keyharvest pro " + WideForm("Tapwraith Logger") +
                                  " SILENTLEDGER watchdog KeyHarvest Pro Tab\there silentledger");
    const ProgramRun plain = run({"mixed.bin"});
    EXPECT_EQ(plain.exitCode, 1);
    // Each signature gives one line however often it occurs, the wide-only third signature is not
    // reported without --super, and the tab is shown in $'\t' shell quoting.
    EXPECT_EQ(linesOf(plain.out), (std::vector<std::string>{
                                      "mixed.bin: Found KeyHarvest Pro",
                                      "mixed.bin: Found SilentLedger",
                                      "mixed.bin: Found 'Tab'$'\\t''here'",
                                  }));

    const ProgramRun super = run({"--super", "mixed.bin"});
    EXPECT_EQ(super.exitCode, 1);
    // --super adds the wide finding in its database place, ahead of the second signature even
    // though it comes after it in the file, so findings follow the database's order; the two
    // generic-word lines, both from the single word watchdog, come after all signature findings.
    EXPECT_EQ(linesOf(super.out), (std::vector<std::string>{
                                      "mixed.bin: Found KeyHarvest Pro",
                                      "mixed.bin: Found SilentLedger",
                                      "mixed.bin: Found Tapwraith Logger",
                                      "mixed.bin: Found 'Tab'$'\\t''here'",
                                      "mixed.bin: Suspicious Watch",
                                      "mixed.bin: Suspicious Watchdog",
                                  }));
}

TEST_F(FileprobeCommandTest, ReadWindowsAreThoseOfTheProgram) {
    // With W = kReadWindowSize, the 12-byte signature starts at W-5, so 5 of its bytes lie in the
    // first window and 7 in the second; the expected OK shows that a match split across that
    // boundary is not found.
    std::string straddling(kReadWindowSize + 100, '.');
    straddling.replace(kReadWindowSize - 5, 12, "SilentLedger");
    std::string secondWindow(kReadWindowSize + 100, '.');
    // Starts at W+1 and ends at W+13, wholly inside the second window, which here is only 100
    // bytes long, so it is found.
    secondWindow.replace(kReadWindowSize + 1, 12, "SilentLedger");
    folder.write("straddling.bin", straddling);
    folder.write("second.bin", secondWindow);

    // --all adds an OK line for each clean file, which is how the straddling file shows up here.
    const ProgramRun result = run({"--all", "straddling.bin", "second.bin"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(linesOf(result.out), (std::vector<std::string>{
                                       "straddling.bin: OK",
                                       "second.bin: Found SilentLedger",
                                   }));
}

TEST_F(FileprobeCommandTest, AnUnreadableFileIsNeverReportedClean) {
    folder.fifo("fifo");
    // With --all a clean file would print OK, so an empty standard output shows that neither
    // failure is counted as clean.
    const ProgramRun result = run({"--all", "fifo", "nowhere"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    const std::vector<std::string> err = linesOf(result.err);
    ASSERT_GE(err.size(), 2u);
    // A FIFO named on the command line is an error, "not a regular file"; met during a walk it is
    // only skipped, as the next test shows.
    EXPECT_EQ(err[0], "fifo: cannot read (not a regular file)");
    EXPECT_EQ(err[1], "nowhere: cannot read (No such file or directory)");
}

TEST_F(FileprobeCommandTest, WalkPassesOverLoopsAndSpecialFilesAndEnds) {
    folder.write("tree/a/inner.bin", "KeyHarvest Pro");
    // Following this link would walk the same folders forever; the hung check after the run
    // catches that.
    folder.link("tree/a/loop", "..");
    // A link to itself never resolves.
    folder.link("tree/a/self", "self");
    // A name with a byte that is not valid UTF-8 and a line feed, printed below in $'...' quoting.
    folder.write("tree/bad\xFF\nname.exe", "SilentLedger");
    folder.link("tree/dangling", "nowhere");
    folder.fifo("tree/fifo");
    // A link to a file is followed and reported under the link's own path, unlike a link to a
    // folder.
    folder.link("tree/link-to-file", "a/inner.bin");
    folder.socket("tree/sock");

    const ProgramRun result = run({"tree"});
    ASSERT_FALSE(result.hung);
    EXPECT_EQ(result.exitCode, 1) << result.err;  // skips are reported, not errors
    // The findings are expected in sorted path order across the walk.
    EXPECT_EQ(linesOf(result.out), (std::vector<std::string>{
                                       "tree/a/inner.bin: Found KeyHarvest Pro",
                                       "'tree/bad'$'\\xFF\\n''name.exe': Found SilentLedger",
                                       "tree/link-to-file: Found KeyHarvest Pro",
                                   }));
    const std::vector<std::string> err = linesOf(result.err);
    // The first five lines of standard error are taken as the skip notes, so those notes must come
    // before the summary and, like the findings, in sorted path order.
    const std::vector<std::string> skips(err.begin(), err.begin() + 5);
    EXPECT_EQ(skips, (std::vector<std::string>{
                         "tree/a/loop: skipped (link to a folder, not followed)",
                         "tree/a/self: skipped (link that cannot be resolved)",
                         "tree/dangling: skipped (dangling link)",
                         "tree/fifo: skipped (FIFO)",
                         "tree/sock: skipped (socket)",
                     }));
    // Scanned counts the three searched files; the five skips are counted apart and do not raise
    // the exit status to 2.
    EXPECT_NE(std::find(err.begin(), err.end(), "Files scanned: 3"), err.end()) << result.err;
    EXPECT_NE(std::find(err.begin(), err.end(), "Skipped: 5"), err.end()) << result.err;
}

TEST_F(FileprobeCommandTest, DefaultDatabaseIsTheOneBesideTheExecutable) {
    folder.folder("program");
    // A copy in a folder with no database beside it; given no --database, the program looks next
    // to its own executable.
    const std::string copy = folder / "program/fileprobe";
    std::filesystem::copy_file(kFileprobe, copy);
    folder.write("found.exe", "tapwraith logger");

    const ProgramRun withoutDatabase = runProgram(copy, {"found.exe"}, folder.path());
    // With no database there, the run stops with the setup error and searches nothing.
    EXPECT_EQ(withoutDatabase.exitCode, 2);
    EXPECT_EQ(linesOf(withoutDatabase.err).at(0),
              "fileprobe: Vorlin is not set up properly to run.");

    // The same command, unchanged, now finds the third signature, so the database file written
    // next to the copy is the one used.
    folder.write("program/Vorlin.dat", kDatabase);
    const ProgramRun withDatabase = runProgram(copy, {"found.exe"}, folder.path());
    EXPECT_EQ(withDatabase.exitCode, 1) << withDatabase.err;
    EXPECT_EQ(withDatabase.out, "found.exe: Found Tapwraith Logger\n");
}

// A second run takes the compiled databases from the cache folder and finds the same; a damaged
// entry is written again; --no-cache leaves the folder alone.
TEST_F(FileprobeCommandTest, CompiledDatabasesAreKeptInTheCacheFolder) {
    folder.write("suspect.exe", "xx silentledger xx");
    // The program's subfolder of XDG_CACHE_HOME, which SetUp pointed into the temporary folder.
    const std::filesystem::path cache = std::filesystem::path(folder / "cache") / "vorlin";
    // Returns the entries sorted, and an empty list while the folder does not exist, so later
    // comparisons do not depend on directory order.
    auto entries = [&] {
        std::vector<std::filesystem::path> found;
        if (std::filesystem::exists(cache)) {
            for (const auto& item : std::filesystem::directory_iterator(cache)) {
                found.push_back(item.path());
            }
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    // Runs first, while the cache folder is still empty, so entries() being empty after it shows
    // that --no-cache writes nothing at all.
    const ProgramRun uncached = run({"--no-cache", "--super", "suspect.exe"});
    EXPECT_TRUE(entries().empty());
    const ProgramRun first = run({"--super", "suspect.exe"});
    // One mode needs only its own databases: --super keeps those of the window's narrow and wide
    // texts, not the plain one.
    const std::vector<std::filesystem::path> written = entries();
    EXPECT_EQ(written.size(), 2u);
    const ProgramRun second = run({"--super", "suspect.exe"});
    for (const std::filesystem::path& entry : written) {
        // resize_file to 100 bytes cuts each entry short, leaving a damaged file under the same
        // name.
        std::filesystem::resize_file(entry, 100);
    }
    // This run must notice the damage and rebuild rather than use the cut entries.
    const ProgramRun repaired = run({"--super", "suspect.exe"});
    // All four runs, without cache, writing, reading and repairing, must give the same single
    // finding.
    for (const ProgramRun* result : {&uncached, &first, &second, &repaired}) {
        EXPECT_EQ(result->exitCode, 1);
        EXPECT_EQ(linesOf(result->out),
                  std::vector<std::string>{"suspect.exe: Found SilentLedger"});
    }
    // The repaired entries keep their names, no extra entry appears, and each is again larger than
    // the 100 bytes left by the damage.
    EXPECT_EQ(entries(), written);
    for (const std::filesystem::path& entry : written) {
        EXPECT_GT(std::filesystem::file_size(entry), 100u);
    }
    // The plain mode adds its own entry beside them.
    const ProgramRun plain = run({"suspect.exe"});
    EXPECT_EQ(plain.exitCode, 1);
    // Two entries for --super plus one for the plain mode make three.
    EXPECT_EQ(entries().size(), 3u);
}

// A service account without a home folder names the cache folder itself.
TEST_F(FileprobeCommandTest, CacheDirHoldsTheCompiledDatabasesAndABadOneIsNamed) {
    folder.write("suspect.exe", "xx silentledger xx");
    // An empty regular file, given where a folder is expected.
    folder.write("a-file", "");
    folder.folder("locked");
    // The owner may read and enter but not write, so an unprivileged run cannot create entries
    // here.
    std::filesystem::permissions(
        folder / "locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Counts only .hsdb files; the error_code overloads make a missing or unreadable folder give 0
    // instead of throwing.
    const auto entryCount = [](const std::filesystem::path& cache) {
        std::size_t count = 0;
        std::error_code error;
        for (std::filesystem::directory_iterator item(cache, error), end; !error && item != end;
             item.increment(error)) {
            count += item->path().extension() == ".hsdb" ? 1 : 0;
        }
        return count;
    };
    // Relative to the working folder; the nested one shows that missing parent folders are
    // created.
    for (const char* given : {"service-cache", "deeper/service-cache"}) {
        const ProgramRun result = run({"--cache-dir", given, "suspect.exe"});
        EXPECT_EQ(result.exitCode, 1) << given << "\n" << result.err;
        EXPECT_EQ(linesOf(result.out), std::vector<std::string>{"suspect.exe: Found SilentLedger"});
        // The plain mode writes one entry, as the last step of the previous test also shows.
        EXPECT_EQ(entryCount(folder / given), 1u) << given;
    }
    // The user's cache folder is left alone, and --no-cache wins.
    EXPECT_EQ(entryCount(std::filesystem::path(folder / "cache") / "vorlin"), 0u);
    // --no-cache wins over --cache-dir, and the named folder is not even created.
    const ProgramRun uncached = run({"--no-cache", "--cache-dir=unused", "suspect.exe"});
    EXPECT_EQ(uncached.exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(folder / "unused"));

    struct Case {
        const char* given;
        std::string message;
    };
    // Root is not stopped by missing write rights, so the locked case then has no error to expect
    // and is skipped.
    const bool root = ::geteuid() == 0;  // root writes in a folder without write rights
    // A path below a regular file fails the same way as the file itself.
    for (const Case& c : {
             Case{"a-file",
                  "fileprobe: a-file: cannot keep the compiled signatures in this "
                  "folder (Not a directory)\n"},
             Case{"a-file/below",
                  "fileprobe: a-file/below: cannot keep the compiled signatures "
                  "in this folder (Not a directory)\n"},
             Case{"locked", root ? ""
                                 : "fileprobe: locked: cannot keep the compiled signatures "
                                   "in this folder (Permission denied)\n"},
         }) {
        if (c.message.empty()) {
            continue;
        }
        const ProgramRun result = run({"--cache-dir", c.given, "suspect.exe"});
        EXPECT_EQ(result.exitCode, 2) << c.given;
        EXPECT_EQ(result.out, "") << c.given;
        // The whole of standard error is that one line: no summary, and the empty standard output
        // shows the search never ran.
        EXPECT_EQ(result.err, c.message) << c.given;
    }
}

TEST_F(FileprobeCommandTest, ResultsThatCannotBeWrittenAreAnError) {
    folder.write("found.exe", "KeyHarvest Pro");
    // Runs in the test's own process so that the output stream can be broken; HostFileSystem
    // supplies runCommand's file access.
    HostFileSystem files(std::nullopt);
    std::ostringstream out;
    std::ostringstream err;
    out.setstate(std::ios::badbit);  // as when standard output is a full disk
    // Absolute paths, because this process's working folder is not the temporary one.
    const std::vector<std::string> arguments = {"--database", folder / "Vorlin.dat",
                                                folder / "found.exe"};
    // The expected 2 shows that failing to write the results is an error, even though the file
    // holds a finding, which alone would give 1.
    EXPECT_EQ(runCommand(arguments, {files, std::nullopt, out, err}), 2);
    EXPECT_NE(err.str().find("fileprobe: cannot write the results"), std::string::npos);
}

}  // namespace
}  // namespace vorlin::fileprobe
