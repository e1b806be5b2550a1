// Reading at 1-based positions, appending without ever truncating, and removing files.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/platform/test_files.h"
#include "tests/support/temp_drive.h"
#include "tests/support/temp_folder.h"

namespace vorlin::testing {
namespace {

// Each test gets a fresh drive, so files written by one test never meet another.
class FileAccessTest : public ::testing::Test {
  protected:
    TempDrive drive;
};

// Position p reads from byte p-1. Position 1 gives "0", and 8 gives the last three bytes "789" in
// a short read. 11 (one past the end) and 1000 read nothing without error, and so does a zero-size
// buffer.
TEST_F(FileAccessTest, ReadsFromOneBasedPositions) {
    drive.writeFile("ten.bin", "0123456789");
    OpenResult opened = drive.fs().openRead("c:\\ten.bin");
    ASSERT_TRUE(opened.file) << opened.error.message();
    ReadableFile& file = *opened.file;
    EXPECT_EQ(file.size(), 10u);

    struct ReadCase {
        std::uint64_t position;
        std::size_t bufferSize;
        std::string bytes;
    };
    const ReadCase cases[] = {
        {1, 4, "0123"}, {5, 4, "4567"}, {8, 4, "789"},  // short read at the end
        {10, 4, "9"},   {11, 4, ""},                    // just past the end
        {1000, 4, ""},  {1, 0, ""},     {1, 10, "0123456789"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.position);
        std::string buffer(c.bufferSize, '\0');
        const ReadResult read = file.read(c.position, buffer);
        EXPECT_FALSE(read.error) << read.error.message();
        EXPECT_EQ(buffer.substr(0, read.bytes), c.bytes);
    }
    // Position 0 has no 1-based meaning. The largest value is refused as well, unlike 1000, which
    // just reads nothing.
    std::string buffer(4, '\0');
    EXPECT_EQ(file.read(0, buffer).error, std::errc::invalid_argument);
    EXPECT_EQ(file.read(UINT64_MAX, buffer).error, std::errc::invalid_argument);
}

// An empty file opens, reports size 0 and reads zero bytes with no error.
TEST_F(FileAccessTest, EmptyFileReadsNothing) {
    drive.writeFile("empty.exe", "");
    OpenResult opened = drive.fs().openRead("c:\\empty.exe");
    ASSERT_TRUE(opened.file);
    EXPECT_EQ(opened.file->size(), 0u);
    std::string buffer(16, '\0');
    const ReadResult read = opened.file->read(1, buffer);
    EXPECT_EQ(read.bytes, 0u);
    EXPECT_FALSE(read.error);
}

// The size is fixed at 3 when the file opens, yet after the host appends "def" the read returns
// all 6 bytes.
TEST_F(FileAccessTest, SizeIsTheSizeAtOpenWhileReadsSeeTheFileNow) {
    drive.writeFile("grow.txt", "abc");
    OpenResult opened = drive.fs().openRead("c:\\grow.txt");
    ASSERT_TRUE(opened.file);
    std::ofstream(drive.hostPath("grow.txt"), std::ios::app) << "def";
    EXPECT_EQ(opened.file->size(), 3u);
    std::string buffer(8, '\0');
    EXPECT_EQ(opened.file->read(1, buffer).bytes, 6u);
}

// The existing file keeps "old\r\n" ahead of the new write. A missing file in an existing folder
// is created, and its owner can write to it.
TEST_F(FileAccessTest, AppendKeepsWhatIsThereAndCreatesMissingFiles) {
    drive.writeFile("windows\\desktop\\results.txt", "old\r\n");
    AppendResult existing = drive.fs().openAppend("c:\\windows\\desktop\\results.txt");
    ASSERT_TRUE(existing.file) << existing.error.message();
    EXPECT_FALSE(existing.file->write("new\r\n"));
    EXPECT_FALSE(existing.file->close());
    EXPECT_EQ(readHostFile(drive.hostPath("windows\\desktop\\results.txt")), "old\r\nnew\r\n");

    AppendResult created = drive.fs().openAppend("c:\\windows\\desktop\\fresh.txt");
    ASSERT_TRUE(created.file);
    EXPECT_FALSE(created.file->write("first"));
    EXPECT_FALSE(created.file->close());
    const auto path = drive.hostPath("windows\\desktop\\fresh.txt");
    EXPECT_EQ(readHostFile(path), "first");
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::owner_write,
              std::filesystem::perms::owner_write);
}

// restoreOriginalLength cuts the file back to the 4 bytes it had when opened, dropping " and some
// more". A second close also reports no error.
TEST_F(FileAccessTest, RestoreOriginalLengthUndoesAPartialAppend) {
    drive.writeFile("report.txt", "kept");
    AppendResult appended = drive.fs().openAppend("c:\\report.txt");
    ASSERT_TRUE(appended.file);
    EXPECT_FALSE(appended.file->write(" and some more"));
    EXPECT_FALSE(appended.file->restoreOriginalLength());
    EXPECT_FALSE(appended.file->close());
    EXPECT_EQ(readHostFile(drive.hostPath("report.txt")), "kept");
    // After close the handle refuses further work instead of touching another descriptor.
    EXPECT_EQ(appended.file->write("x"), std::errc::bad_file_descriptor);
    EXPECT_FALSE(appended.file->close());
}

// A missing folder is not created, and a folder with the target's name cannot be appended to.
TEST_F(FileAccessTest, AppendFailsWhenTheFolderIsMissingOrTheTargetIsAFolder) {
    EXPECT_EQ(drive.fs().openAppend("c:\\no\\such\\results.txt").error,
              std::errc::no_such_file_or_directory);
    drive.makeFolder("folder.txt");
    EXPECT_EQ(drive.fs().openAppend("c:\\folder.txt").error, std::errc::is_a_directory);
}

// A results.txt that is a link could lead anywhere (another program's file, a file outside the
// desktop): nothing is written through it. A folder on the way may still be a link, as a Wine
// prefix's desktop is.
TEST_F(FileAccessTest, AppendDoesNotWriteThroughAFinalLink) {
    drive.writeFile("elsewhere\\victim.txt", "untouched");
    drive.makeFolder("windows\\real desktop");
    std::filesystem::create_symlink(drive.hostPath("elsewhere\\victim.txt"),
                                    drive.hostPath("windows\\real desktop\\results.txt"));
    std::filesystem::create_directory_symlink(drive.hostPath("windows\\real desktop"),
                                              drive.hostPath("windows\\desktop"));
    // The final link is refused with too_many_symbolic_link_levels, even though the folder leading
    // to it is itself a link.
    EXPECT_EQ(drive.fs().openAppend("c:\\windows\\desktop\\results.txt").error,
              std::errc::too_many_symbolic_link_levels);
    EXPECT_EQ(readHostFile(drive.hostPath("elsewhere\\victim.txt")), "untouched");
    // A dangling link is not followed to create its target either.
    std::filesystem::create_symlink(drive.hostPath("elsewhere\\made.txt"),
                                    drive.hostPath("windows\\real desktop\\dangling.txt"));
    EXPECT_EQ(drive.fs().openAppend("c:\\windows\\desktop\\dangling.txt").error,
              std::errc::too_many_symbolic_link_levels);
    EXPECT_FALSE(std::filesystem::exists(drive.hostPath("elsewhere\\made.txt")));
    // Through the linked folder, a plain file is appended to.
    AppendResult plain = drive.fs().openAppend("c:\\windows\\desktop\\plain.txt");
    ASSERT_TRUE(plain.file) << plain.error.message();
    EXPECT_FALSE(plain.file->close());
}

// A file-size limit makes the kernel write part of a buffer and then fail, as a full disk does.
class FileSizeLimit {
  public:
    // SIGXFSZ is ignored so that passing the limit makes the write fail with file_too_large
    // instead of ending the process. The old handler and limit are kept for the destructor.
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Restores the limit and then the handler, leaving the process as it was.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

  private:
    rlimit previous_{};
    void (*previousHandler_)(int);
};

// The file starts at 5 bytes and the limit is 10, so only 5 of the 10 new bytes ("abcde") are
// written before the error. restoreOriginalLength then returns the file to "12345".
TEST_F(FileAccessTest, WriteReportsTheErrorAfterAPartialWrite) {
    drive.writeFile("report.txt", "12345");
    AppendResult appended = drive.fs().openAppend("c:\\report.txt");
    ASSERT_TRUE(appended.file);
    {
        FileSizeLimit limit(10);
        EXPECT_EQ(appended.file->write("abcdefghij"), std::errc::file_too_large);
    }
    EXPECT_EQ(readHostFile(drive.hostPath("report.txt")), "12345abcde");
    EXPECT_FALSE(appended.file->restoreOriginalLength());
    EXPECT_FALSE(appended.file->close());
    EXPECT_EQ(readHostFile(drive.hostPath("report.txt")), "12345");
}

// Removing a link deletes the link and leaves its target. Removing a folder returns an error and
// leaves the folder in place. A second remove of the same file reports it missing.
TEST_F(FileAccessTest, RemoveDeletesFilesAndLinksButNeverFolders) {
    drive.writeFile("gone.exe", "x");
    drive.writeFile("target.exe", "t");
    drive.makeSymlink("link.exe", "target.exe");
    drive.makeFolder("folder.exe");

    EXPECT_FALSE(drive.fs().remove("c:\\gone.exe"));
    EXPECT_FALSE(std::filesystem::exists(drive.hostPath("gone.exe")));
    EXPECT_EQ(drive.fs().remove("c:\\gone.exe"), std::errc::no_such_file_or_directory);

    EXPECT_FALSE(drive.fs().remove("c:\\link.exe"));
    EXPECT_TRUE(std::filesystem::exists(drive.hostPath("target.exe")));

    EXPECT_TRUE(drive.fs().remove("c:\\folder.exe"));
    EXPECT_TRUE(std::filesystem::is_directory(drive.hostPath("folder.exe")));
}

// An open handle still reads all 10 bytes after its file is removed, as POSIX keeps an unlinked
// file alive while a descriptor refers to it.
TEST_F(FileAccessTest, OpenFileStaysReadableAfterRemove) {
    drive.writeFile("busy.exe", "still here");
    OpenResult opened = drive.fs().openRead("c:\\busy.exe");
    ASSERT_TRUE(opened.file);
    EXPECT_FALSE(drive.fs().remove("c:\\busy.exe"));
    std::string buffer(10, '\0');
    EXPECT_EQ(opened.file->read(1, buffer).bytes, 10u);
    EXPECT_EQ(buffer, "still here");
}

}  // namespace
}  // namespace vorlin::testing
