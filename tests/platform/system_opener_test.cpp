// The opener hands a link to `xdg-open` exactly as written: a stub first on PATH records the
// arguments it receives.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/host/system_opener.h"

namespace vorlin {
namespace {

namespace fs = std::filesystem;

class SystemOpenerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/vorlin-opener-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        const fs::path stub = folder_ / "xdg-open";
        // Every argument followed by a NUL; renamed into place so that it appears whole.
        std::ofstream(stub) << "#!/bin/sh\n"
                               "printf '%s\\0' \"$@\" > \"$0.out.tmp\"\n"
                               "mv \"$0.out.tmp\" \"$0.out\"\n";
        fs::permissions(stub, fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        savedPath_ = path ? path : "";
        ::setenv("PATH", (folder_.string() + ":" + savedPath_).c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", savedPath_.c_str(), 1);
        fs::remove_all(folder_);
    }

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

    fs::path folder_;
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

TEST_F(SystemOpenerTest, MissingOpenerIsIgnored) {
    SystemOpener opener("vorlin-no-such-opener");
    opener.open("http://example.com/");
    SUCCEED();
}

}  // namespace
}  // namespace vorlin
