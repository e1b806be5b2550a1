// fileprobe -j: every number of jobs prints exactly what one job prints, in the same order, with
// the same exit status, whatever the options and whatever goes wrong on the way.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <streambuf>

#include <gtest/gtest.h>

#include "platform/host/drives/host_file_system.h"
#include "tests/fileprobe/program_run.h"
#include "tests/support/temp_folder.h"
#include "tools/fileprobe/probe_command.h"

namespace vorlin::fileprobe {
namespace {

using testing::ProgramRun;
using testing::runProgram;
using vorlin::testing::TempFolder;

const std::string kFileprobe = FILEPROBE_EXECUTABLE;
// Three signatures, each line ended by CR LF after the date line, with none repeated.
const std::string kDatabase =
    "01-01-2026\r\nKeyHarvest Pro\r\nSilentLedger\r\nTapwraith Logger\r\n";

// Puts a zero byte after each character: "ab" becomes the four bytes a, 0, b, 0, the UTF-16LE form
// of ASCII text.
std::string wide(const std::string& text) {
    std::string result;
    for (const char c : text) {
        result += c;
        result += '\0';
    }
    return result;
}

// Accepts `limit` bytes and then fails every write, as a pipe whose reader went away or a full
// disk does part way through the output.
class FailingBuffer : public std::streambuf {
  public:
    // limit is the total number of bytes accepted; std::string::npos leaves output unlimited in
    // practice.
    explicit FailingBuffer(std::size_t limit) : limit_(limit) {}
    const std::string& written() const { return written_; }

  protected:
    // The buffer has no put area, so the stream calls this for every character; eof is a flush
    // request and is reported as success, while any other byte goes through xsputn and gives eof
    // once the limit is reached, which sets badbit on the stream.
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        const char byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }
    // Keeps bytes up to the limit: with limit 700, 690 written and 20 offered, 10 are kept and 10
    // returned, a short count the stream treats as failure. written_ never grows past limit_, so
    // the subtraction cannot wrap.
    std::streamsize xsputn(const char* bytes, std::streamsize count) override {
        const std::size_t taken =
            std::min<std::size_t>(static_cast<std::size_t>(count), limit_ - written_.size());
        written_.append(bytes, taken);
        return static_cast<std::streamsize>(taken);
    }

  private:
    std::size_t limit_;
    std::string written_;
};

struct Outcome {
    // Stays -1 until runCommand returns.
    int status = -1;
    std::string out;
    std::string err;
    std::string log;
};

// The summary's time is the only thing that may differ between runs.
std::string withoutTimes(const std::string& text) {
    // Both the JSON number and the text line become 0, so two otherwise equal runs compare equal.
    static const std::regex seconds(R"("seconds":[0-9.eE+-]+)");
    static const std::regex timeLine(R"(Time: [0-9.]+ s)");
    return std::regex_replace(std::regex_replace(text, seconds, R"("seconds":0)"), timeLine,
                              "Time: 0 s");
}

// Lets a failing EXPECT_EQ on two outcomes print their status and texts readably.
void PrintTo(const Outcome& outcome, std::ostream* os) {
    *os << "status " << outcome.status << "\n--- out:\n"
        << outcome.out << "--- err:\n"
        << outcome.err << "--- log:\n"
        << outcome.log;
}

// Every field must match, the log included, for a run with many jobs to count as equal to one job.
bool operator==(const Outcome& a, const Outcome& b) {
    return a.status == b.status && a.out == b.out && a.err == b.err && a.log == b.log;
}

struct Case {
    const char* name;
    std::vector<std::string> arguments;  // relative to the tree's folder; "LOG" names the log
    std::string input;                   // standard input
    std::size_t outputLimit = std::string::npos;  // bytes standard output takes before failing
};

// A tree with files of many sizes (large ones early, so that later files finish first), findings
// of every kind, and entries that cannot be searched.
class FileprobeJobsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder.write("Vorlin.dat", kDatabase);
        // The program keeps compiled databases here, not in the home folder's cache.
        ::setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
        // One 4096-byte block; files are built from whole blocks.
        const std::string filler(4096, 'x');
        for (int i = 0; i < 90; ++i) {
            std::string content;
            // For example, i = 22 gives 160 blocks, 655360 bytes; i = 7 gives 7 % 4 = 3 blocks,
            // 12288 bytes; i = 4 gives none.
            const int blocks = i % 11 == 0 ? 160 : i % 4;  // 640 KB, or a few KB
            for (int b = 0; b < blocks; ++b) {
                content += filler;
            }
            // By i % 6: 0 adds a plain signature, 1 a wide one followed by a generic word, 2 an
            // upper-case plain signature and a wide one; 3 to 5 leave the file clean.
            switch (i % 6) {
                case 0:
                    content += "KeyHarvest Pro";
                    break;
                case 1:
                    content += wide("silentledger") + "Watchdog";
                    break;
                case 2:
                    content += "TAPWRAITH LOGGER" + wide("KeyHarvest Pro");
                    break;
                default:
                    break;
            }
            char name[32];
            // For example, i = 37 gives tree/d1/f37.dll: the folder number is i / 30 and odd
            // numbers get .dll.
            std::snprintf(name, sizeof name, "tree/d%d/f%02d.%s", i / 30, i, i % 2 ? "dll" : "exe");
            folder.write(name, content);
        }
        folder.write("tree/d1/notes.log", "SilentLedger");
        folder.write("tree/skipdir/inside.exe", "KeyHarvest Pro");
        folder.write("tree/new\nline.exe", "SilentLedger");
        folder.write("tree/locked.exe", "SilentLedger");
        ::chmod((folder / "tree/locked.exe").c_str(), 0);  // unreadable unless run as root
        folder.fifo("tree/d0/fifo");
        folder.socket("tree/d2/socket");
        folder.link("tree/d1/dangling", "nowhere");
        // A link back to the parent folder, which the walk must not follow.
        folder.link("tree/d2/loop", "..");
        folder.folder("empty");
        // One line of each kind: a file, a missing name, a blank line, a FIFO and a folder.
        folder.write("list.txt", "tree/d0/f03.dll\nmissing.exe\n\ntree/d0/fifo\ntree/d1\n");
        // The length is given because the literal holds NUL bytes, where the constructor without
        // one would stop at the first.
        folder.write("list0.txt", std::string("tree/new\nline.exe\0tree/d2\0gone\0", 30));
    }

    Outcome run(const Case& c, unsigned jobs, int runNumber) {
        // A separate log per run, so that no run finds an earlier run's lines in its log.
        const std::string log = folder / ("run" + std::to_string(runNumber) + ".log");
        std::vector<std::string> arguments = {"--database", folder / "Vorlin.dat", "-j",
                                              std::to_string(jobs)};
        for (const std::string& argument : c.arguments) {
            if (argument == "LOG") {
                arguments.push_back(log);
            } else if (argument.starts_with("tree") || argument.starts_with("list") ||
                       argument == "missing" || argument == "empty") {
                arguments.push_back(folder / argument);
            } else {
                arguments.push_back(argument);
            }
        }
        HostFileSystem files(std::nullopt);
        // The default limit is npos, so only the cases that set a limit see their output fail.
        FailingBuffer outBuffer(c.outputLimit);
        std::ostream out(&outBuffer);
        std::ostringstream err;
        std::istringstream in(c.input);
        Outcome outcome;
        outcome.status = runCommand(arguments, {files, std::nullopt, out, err, in});
        outcome.out = withoutTimes(outBuffer.written());
        outcome.err = withoutTimes(err.str());
        // Without --log the file does not exist, nothing is read and the log part stays empty.
        std::ifstream logFile(log, std::ios::binary);
        std::ostringstream logText;
        logText << logFile.rdbuf();
        outcome.log = withoutTimes(logText.str());
        return outcome;
    }

    TempFolder folder;
};

TEST_F(FileprobeJobsTest, EveryNumberOfJobsGivesTheOutputAndStatusOfOne) {
    // Absolute names joined by line feeds, because standard input is read in this process.
    const std::string stdinList = folder / "tree/d2/f61.dll\n" + folder / "missing\n" +
                                  folder / "tree/d0/fifo\n" + folder / "tree/d0\n";
    const Case cases[] = {
        {"a tree", {"tree"}, {}},
        {"super, all, a missing path, a named FIFO",
         {"--super", "--all", "tree", "missing", "tree/d0/fifo", "empty"},
         {}},
        {"json", {"--json", "--super", "tree", "missing"}, {}},
        {"quiet", {"-q", "--super", "tree"}, {}},
        {"list on standard input", {"--files-from", "-", "tree/d1"}, stdinList},
        {"list of lines", {"--all", "-f", "list.txt"}, {}},
        {"NUL-separated list", {"-0", "--files-from", "list0.txt", "--super"}, {}},
        {"exclusions",
         {"--exclude", "*.log", "--exclude-dir", "skipdir", "--exclude", "f1?.*", "tree"},
         {}},
        {"log", {"--all", "--super", "--log", "LOG", "tree"}, {}},
        {"log on a full disk", {"--super", "--log", "/dev/full", "tree"}, {}},
        {"standard output fails early", {"--all", "--super", "tree"}, {}, 700},
        {"json output fails early", {"--json", "tree"}, {}, 1500},
    };
    int runNumber = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The one-job run is the reference that every other number of jobs must match.
        const Outcome one = run(c, 1, runNumber++);
        // The table would prove nothing if it printed nothing.
        EXPECT_FALSE(one.out.empty() && one.err.empty());
        // Run numbers keep rising, so every run, at every number of jobs, writes a fresh log.
        for (unsigned jobs = 2; jobs <= 8; ++jobs) {
            EXPECT_EQ(run(c, jobs, runNumber++), one) << "-j " << jobs;
        }
    }
}

TEST_F(FileprobeJobsTest, TheProgramSearchesInParallelByDefaultAndChecksItsJobs) {
    // Relative names, since the executable runs with the temporary folder as its working folder.
    const std::vector<std::string> base = {"--database", "Vorlin.dat", "--super",     "--all",
                                           "tree",       "missing",    "tree/d0/fifo"};
    std::vector<std::string> oneJob = base;
    oneJob.insert(oneJob.begin(), {"-j", "1"});
    const ProgramRun one = runProgram(kFileprobe, oneJob, folder.path());
    // ASSERT, because matching a run that went wrong in some other way would prove nothing.
    ASSERT_EQ(one.exitCode, 2) << one.err;  // the missing path
    // No option at all, a spaced -j and the joined --jobs= form must each match the one-job run.
    for (const std::vector<std::string>& jobs :
         std::vector<std::vector<std::string>>{{}, {"-j", "3"}, {"--jobs=8"}}) {
        std::vector<std::string> arguments = base;
        arguments.insert(arguments.begin(), jobs.begin(), jobs.end());
        const ProgramRun many = runProgram(kFileprobe, arguments, folder.path());
        EXPECT_EQ(many.exitCode, one.exitCode) << ::testing::PrintToString(jobs);
        EXPECT_EQ(many.out, one.out) << ::testing::PrintToString(jobs);
        EXPECT_EQ(withoutTimes(many.err), withoutTimes(one.err)) << ::testing::PrintToString(jobs);
    }
    // Zero jobs is refused before any search: only the error and the hint to --help appear.
    const ProgramRun refused = runProgram(kFileprobe, {"-j", "0", "tree"}, folder.path());
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "fileprobe: invalid number of jobs '0': give a whole number from 1 to 256\n"
              "Try 'fileprobe --help' for more information.\n");
}

}  // namespace
}  // namespace vorlin::fileprobe
