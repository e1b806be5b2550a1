// The fault injector that other tests use to show error handling: its faults must hit exactly
// where they are planted.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/platform/test_files.h"
#include "tests/support/fault_injecting_file_system.h"
#include "tests/support/temp_drive.h"

namespace vorlin::testing {
namespace {

// drive is declared before files so that drive.fs() exists when files wraps it. Every call through
// files reaches the real temporary drive unless a fault is planted for it.
class FaultInjectionTest : public ::testing::Test {
  protected:
    void SetUp() override { drive.writeFile("data.bin", "0123456789"); }
    TempDrive drive;
    FaultInjectingFileSystem files{drive.fs()};
};

TEST_F(FaultInjectionTest, ReadFailsOnlyWhereItReachesPastTheGoodBytes) {
    // Planted paths match regardless of case. With 6 good bytes, positions 1 to 6 ("012345") read
    // cleanly. A read that reaches past them returns what falls inside, together with io_error.
    files.failReadAfter("C:\\DATA.BIN", 6);
    OpenResult opened = files.openRead("c:\\data.bin");
    ASSERT_TRUE(opened.file);
    std::string buffer(4, '\0');

    ReadResult read = opened.file->read(1, buffer);
    EXPECT_FALSE(read.error);
    EXPECT_EQ(buffer.substr(0, read.bytes), "0123");

    // This read asks for positions 5 to 8. Only 5 and 6 are good, so "45" comes back along with
    // the error.
    read = opened.file->read(5, buffer);
    EXPECT_EQ(read.error, std::errc::io_error);
    EXPECT_EQ(buffer.substr(0, read.bytes), "45");

    // A read starting at 8 lies wholly past the good bytes, so it returns nothing.
    read = opened.file->read(8, buffer);
    EXPECT_EQ(read.error, std::errc::io_error);
    EXPECT_EQ(read.bytes, 0u);
}

// A limit equal to the file's 10 bytes is never reached past, so the whole file reads without
// error.
TEST_F(FaultInjectionTest, ReadOfAFileShorterThanTheGoodBytesIsUnaffected) {
    files.failReadAfter("c:\\data.bin", 10);
    EXPECT_EQ(readWhole(files, "c:\\data.bin"), "0123456789");
}

TEST_F(FaultInjectionTest, AppendWritesWhatFitsThenFails) {
    // With 5 bytes allowed, "abc" uses 3. "defg" then writes only "de" and reports a full device,
    // and every later write fails too. Close still succeeds.
    files.failAppendAfter("c:\\log.txt", 5);
    AppendResult appended = files.openAppend("c:\\log.txt");
    ASSERT_TRUE(appended.file);
    EXPECT_FALSE(appended.file->write("abc"));
    EXPECT_EQ(appended.file->write("defg"), std::errc::no_space_on_device);
    EXPECT_EQ(appended.file->write("h"), std::errc::no_space_on_device);
    EXPECT_FALSE(appended.file->close());
    EXPECT_EQ(readWhole(drive.fs(), "c:\\log.txt"), "abcde");
}

// Each fault is tied to one path and one operation. A refused remove leaves the file on disk,
// another path on the same drive still works, and clearFaults drops every planted fault.
TEST_F(FaultInjectionTest, PlantedFailuresHitOnlyTheirPathAndOperation) {
    const auto denied = std::make_error_code(std::errc::permission_denied);
    files.failOpenRead("c:\\data.bin", denied);
    files.failListing("c:\\", denied);
    files.failRemove("c:\\data.bin", denied);
    files.failOpenAppend("c:\\data.bin", denied);

    EXPECT_EQ(files.openRead("c:\\Data.bin").error, denied);
    EXPECT_EQ(files.list("c:\\").error, denied);
    EXPECT_EQ(files.remove("c:\\data.bin"), denied);
    EXPECT_EQ(files.openAppend("c:\\data.bin").error, denied);
    EXPECT_TRUE(std::filesystem::exists(drive.hostPath("data.bin")));

    drive.writeFile("other.bin", "x");
    EXPECT_TRUE(files.openRead("c:\\other.bin").file);
    EXPECT_FALSE(files.remove("c:\\other.bin"));

    files.clearFaults();
    EXPECT_TRUE(files.openRead("c:\\data.bin").file);
}

// openReadFiles counts the handles still alive, and the count drops as they are destroyed at the
// end of the block. calls keeps every operation in order, so the two opens come first.
TEST_F(FaultInjectionTest, RecordsCallsAndCountsOpenFiles) {
    {
        OpenResult first = files.openRead("c:\\data.bin");
        OpenResult second = files.openRead("c:\\data.bin");
        EXPECT_EQ(files.openReadFiles(), 2);
    }
    EXPECT_EQ(files.openReadFiles(), 0);
    files.list("c:\\");
    files.remove("c:\\data.bin");
    ASSERT_EQ(files.calls().size(), 4u);
    EXPECT_EQ(files.calls()[2].operation, FileOperation::List);
    EXPECT_EQ(files.calls()[3].operation, FileOperation::Remove);
    EXPECT_EQ(files.calls()[3].path, "c:\\data.bin");
}

}  // namespace
}  // namespace vorlin::testing
