// The search session as a watch uses it: one host file at a time, printed as a walk's file is.
#include "tools/fileprobe/searching/search_session.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/host/drives/host_file_system.h"
#include "tests/support/temp_folder.h"
#include "tools/fileprobe/walking/argument_walk.h"

namespace vorlin::fileprobe {
namespace {

using vorlin::testing::TempFolder;

class RecordingSink : public ResultSink {
  public:
    void file(const FileResult& result) override { files.push_back(result); }
    void finish(const Totals&, double) override {}
    std::vector<FileResult> files;
};

// Everything a sink learns about each file, as one line per file.
std::vector<std::string> described(const std::vector<FileResult>& results) {
    std::vector<std::string> lines;
    for (const FileResult& result : results) {
        std::string line = result.path + " " + std::to_string(static_cast<int>(result.status)) +
                           " (" + result.reason + ")";
        for (const FoundItem& item : result.findings) {
            line += " " + std::to_string(static_cast<int>(item.kind)) + ":" + item.text;
        }
        lines.push_back(line);
    }
    return lines;
}

class SearchSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder.write("found.exe", "..keyharvest PRO..");
        folder.write("clean.txt", "nothing to see");
        folder.write("left-out.log", "KeyHarvest Pro");
        line.excludes = {"*.log"};
    }

    TempFolder folder;
    HostFileSystem files{std::nullopt};
    const Matcher matcher{{"KeyHarvest Pro"}};
    CommandLine line;
};

// One job and several: each host file's result is what walking that path gives, in the order
// the files were handed in; an excluded file gives none, a missing one is unreadable.
TEST_F(SearchSessionTest, OneHostFileIsSearchedAsTheWalkSearchesIt) {
    const std::vector<std::string> paths = {folder / "found.exe", folder / "clean.txt",
                                            folder / "left-out.log", folder / "gone.exe"};
    for (const unsigned jobs : {1u, 2u}) {
        RecordingSink walked;
        SearchSession walk(files, matcher, line, jobs, walked);
        for (const std::string& path : paths) {
            walkArgument(files, path, walk);
        }
        walk.finish();

        RecordingSink watched;
        SearchSession watch(files, matcher, line, jobs, watched);
        for (const std::string& path : paths) {
            watch.searchHostFile(path);
            watch.finish();
        }

        ASSERT_EQ(watched.files.size(), 3u) << jobs;
        EXPECT_EQ(described(watched.files), described(walked.files)) << jobs;
        EXPECT_EQ(watched.files[0].path, folder / "found.exe");
        EXPECT_EQ(watched.files[0].findings,
                  (std::vector<FoundItem>{{HitKind::Plain, "KeyHarvest Pro"}}));
        EXPECT_EQ(watched.files[1].status, FileStatus::Searched);
        EXPECT_TRUE(watched.files[1].findings.empty());
        EXPECT_EQ(watched.files[2].path, folder / "gone.exe");
        EXPECT_EQ(watched.files[2].status, FileStatus::Unreadable);
        EXPECT_EQ(watch.totals().filesScanned, 2u);
        EXPECT_EQ(watch.totals().filesWithFindings, 1u);
        EXPECT_EQ(watch.totals().errors, 1u);
    }
}

}  // namespace
}  // namespace vorlin::fileprobe
