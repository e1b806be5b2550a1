// The archive reader's helper as its client sees it: confined while it reads, and a helper that
// dies names its archive as not searched while the next archive gets a fresh one.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive_reader/client/archive_reader_client.h"
#include "tests/archive_reader/archive_fixtures.h"
#include "tests/support/temp_folder.h"

namespace vorlin::archive {
namespace {

using testing::runIn;
using vorlin::testing::TempFolder;

// The helper's path comes from the build's VORLIN_ARCHIVE_READER definition; the test of a missing
// helper passes its own path instead.
const std::string kHelper = VORLIN_ARCHIVE_READER;

// Returns the value of the first line of /proc/<pid>/status that begins with `key`, with leading
// spaces and tabs dropped: "Seccomp:\t2" gives "2". An empty string means the file could not be
// read, no line matched, or the line had no value.
std::string statusLine(int pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(key)) {
            const std::size_t value = line.find_first_not_of(" \t", key.size());
            return value == std::string::npos ? std::string() : line.substr(value);
        }
    }
    return {};
}

// Records what the client reports, and can act on the helper while a member streams.
class Recorder : public ArchiveVisitor {
  public:
    // Runs once per member, before the member is drained, while the helper is still at work, so a
    // test can inspect or kill it mid-read.
    std::function<void(const NameChain&)> whileStreaming;
    std::vector<std::string> members;  // first names, read whole
    std::vector<std::string> notSearchedLines;

    void member(const NameChain& names, MemberStream& stream) override {
        if (whileStreaming) {
            whileStreaming(names);
        }
        // The member is drained before its ending is checked, so a helper that dies partway
        // through appears as an ending reason and not as a whole member.
        stream.drain();
        if (stream.ending() == Reason::kNone) {
            members.push_back(join(names));
        } else {
            notSearchedLines.push_back(join(names) + ": " +
                                       std::string(reasonText(stream.ending())));
        }
    }
    void notSearched(const NameChain& names, Reason reason) override {
        notSearchedLines.push_back(join(names) + ": " + std::string(reasonText(reason)));
    }

  private:
    // Joins a chain with '>': {"outer.zip", "a.txt"} gives "outer.zip>a.txt". An empty chain gives
    // "", which is why the archive-wide failures below read ": the archive reader failed".
    static std::string join(const NameChain& names) {
        std::string out;
        for (const std::string& name : names) {
            out += (out.empty() ? "" : ">") + name;
        }
        return out;
    }
};

class ArchiveReaderClientTest : public ::testing::Test {
  protected:
    // Every test starts with pack.zip, which holds a.txt and b.txt and is made by the system's
    // zip.
    void SetUp() override {
        folder.write("a.txt", "first member");
        folder.write("b.txt", "second member");
        runIn(folder, "zip -q pack.zip a.txt b.txt");
    }

    // The descriptors are kept so that TearDown can close them. O_CLOEXEC keeps them from passing
    // into programs started through exec.
    int open(const std::string& name) {
        const int descriptor = ::open((folder / name).c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(descriptor, 0);
        descriptors.push_back(descriptor);
        return descriptor;
    }

    void TearDown() override {
        for (const int descriptor : descriptors) {
            ::close(descriptor);
        }
    }

    TempFolder folder;
    std::vector<int> descriptors;
};

TEST_F(ArchiveReaderClientTest, TheHelperIsConfinedWhileItReads) {
    ArchiveReaderClient client(kHelper, Limits{});
    Recorder recorder;
    std::string seccomp;
    std::string noNewPrivileges;
    // The status is read while a member streams, because only then is the helper surely alive.
    // Seccomp 2 is the filter mode, and NoNewPrivs 1 means that no later exec can gain privileges.
    recorder.whileStreaming = [&](const NameChain&) {
        seccomp = statusLine(client.helperPid(), "Seccomp:");
        noNewPrivileges = statusLine(client.helperPid(), "NoNewPrivs:");
    };
    EXPECT_TRUE(client.read(open("pack.zip"), recorder));
    EXPECT_EQ(seccomp, "2");
    EXPECT_EQ(noNewPrivileges, "1");
    EXPECT_EQ(recorder.members, (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST_F(ArchiveReaderClientTest, AKilledHelperNamesItsArchiveAndTheNextGetsAFreshOne) {
    // A member larger than the socket holds, so that the helper is still at work when killed.
    folder.write("big.bin", std::string(std::size_t{16} << 20, '\0'));
    runIn(folder, "zip -q big.zip big.bin a.txt");
    ArchiveReaderClient client(kHelper, Limits{});
    Recorder recorder;
    recorder.whileStreaming = [&](const NameChain&) { ::kill(client.helperPid(), SIGKILL); };
    // read still returns true: the file is an archive, and only its search was cut short.
    EXPECT_TRUE(client.read(open("big.zip"), recorder));
    ASSERT_FALSE(recorder.notSearchedLines.empty());
    EXPECT_EQ(recorder.notSearchedLines.back(), ": the archive reader failed");

    Recorder next;
    // The same client reads the next archive completely, with no failure line, so it must have
    // started a new helper.
    EXPECT_TRUE(client.read(open("pack.zip"), next));
    EXPECT_EQ(next.members, (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_TRUE(next.notSearchedLines.empty());
}

TEST_F(ArchiveReaderClientTest, APlainFileIsNoArchiveAndReportsNothing) {
    folder.write("plain.exe", "MZ but nothing appended");
    ArchiveReaderClient client(kHelper, Limits{});
    Recorder recorder;
    // false marks a file that is not an archive, and nothing is reported about it.
    EXPECT_FALSE(client.read(open("plain.exe"), recorder));
    EXPECT_TRUE(recorder.members.empty());
    EXPECT_TRUE(recorder.notSearchedLines.empty());
}

TEST_F(ArchiveReaderClientTest, AMissingHelperNamesTheArchiveAsNotSearched) {
    ArchiveReaderClient client(folder / "no-such-helper", Limits{});
    Recorder recorder;
    // A helper that cannot start counts as a failed reader: read returns true, and one line with
    // an empty chain names the whole archive as not searched.
    EXPECT_TRUE(client.read(open("pack.zip"), recorder));
    EXPECT_EQ(recorder.notSearchedLines, (std::vector<std::string>{": the archive reader failed"}));
}

}  // namespace
}  // namespace vorlin::archive
