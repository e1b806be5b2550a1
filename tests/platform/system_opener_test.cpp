// The opener hands a link to `xdg-open` exactly as written: a stub first on PATH records the
// arguments it receives.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/host/desktop/system_opener.h"
#include "tests/support/temp_folder.h"

namespace vorlin {
namespace {

namespace fs = std::filesystem;

class SystemOpenerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every argument followed by a NUL; renamed into place so that it appears whole.
        folder_.write("xdg-open",
                      "#!/bin/sh\n"
                      "printf '%s\\0' \"$@\" > \"$0.out.tmp\"\n"
                      "mv \"$0.out.tmp\" \"$0.out\"\n");
        fs::permissions(folder_ / "xdg-open", fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        savedPath_ = path ? path : "";
        ::setenv("PATH", (folder_.path() + ":" + savedPath_).c_str(), 1);
    }
    void TearDown() override { ::setenv("PATH", savedPath_.c_str(), 1); }

    // The arguments of the next run of the stub, each with its NUL.
    std::string nextArguments() {
        const fs::path out = folder_ / "xdg-open.out";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!fs::exists(out) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::ifstream in(out, std::ios::binary);
        std::string bytes(std::istreambuf_iterator<char>(in), {});
        fs::remove(out);
        return bytes;
    }

    testing::TempFolder folder_{"vorlin-opener"};
    std::string savedPath_;
};

TEST_F(SystemOpenerTest, TextArrivesAsOneArgumentByteForByte) {
    const std::string texts[] = {
        "http://www.example.com/vorlin?x=1&y=2",
        "mailto:support@example.com",
        "  http://example.com/blanks at both ends  ",
        "http://example.com/a|b",
        "http://example.com/{braces}",
        "http://example.com/caf\xE9",
        "$(touch never); `touch never`",
        "-starts-with-a-dash",
    };
    SystemOpener opener;
    for (const std::string& text : texts) {
        opener.open(text);
        EXPECT_EQ(nextArguments(), text + '\0') << text;
    }
    EXPECT_FALSE(fs::exists("never"));
}

// A failed start is ignored: open() returns, leaves no child behind (not even a zombie), and the
// next open through a real opener still arrives alone.
TEST_F(SystemOpenerTest, MissingOpenerIsIgnored) {
    SystemOpener missing("vorlin-no-such-opener");
    EXPECT_NO_THROW(missing.open("http://example.com/"));
    int status = 0;
    const pid_t waited = ::waitpid(-1, &status, WNOHANG);
    const int waitError = errno;
    EXPECT_EQ(waited, -1);
    EXPECT_EQ(waitError, ECHILD);

    SystemOpener opener;
    opener.open("http://example.com/after");
    EXPECT_EQ(nextArguments(), std::string("http://example.com/after") + '\0');
}

}  // namespace
}  // namespace vorlin
