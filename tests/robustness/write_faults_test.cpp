// Writes that the disk refuses: the results report on a full file system and in a read-only
// folder, and an erase in a read-only folder. Each time the engine hands back a clear error and
// nothing that was on the disk before is lost, byte for byte.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <tuple>

#include "engine/results_report.h"
#include "engine/texts.h"
#include "tests/robustness/host_privileges.h"
#include "tests/support/fake_platform.h"
#include "tests/support/fault_injecting_file_system.h"
#include "tests/support/temp_drive.h"

namespace vorlin::testing {
namespace {

constexpr const char* kDesktop = "windows\\desktop";
constexpr const char* kReport = "windows\\desktop\\results.txt";
constexpr const char* kSpyFolder = "spy";
constexpr const char* kSpyFile = "spy\\keylog.exe";
constexpr const char* kSpyPath = "c:\\spy\\keylog.exe";
// Small enough to fill at once, large enough for a first report block.
constexpr const char* kSmallDisk = "64k";
// More than the slack a 64k tmpfs keeps in the report's last page, so a write stops part way.
constexpr int kLongListEntries = 300;

std::optional<std::string> hostBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct Results {
    std::vector<std::string> programs;
    std::vector<std::string> files;
};

Results shortResults() {
    return {{"Found sig-one"}, {"C:\\WINDOWS\\one.exe"}};
}

Results longResults() {
    Results results;
    for (int i = 0; i < kLongListEntries; ++i) {
        results.programs.push_back("Found keylogger signature number " + std::to_string(i));
        results.files.push_back("C:\\Program Files\\Monitoring Suite\\module" + std::to_string(i) +
                                ".dll");
    }
    return results;
}

// A drive with a desktop folder, the file systems over it and a clock for the report.
struct ReportDrive {
    ReportDrive() {
        drive.makeFolder(kDesktop);
        // Reachable by the unprivileged user of the permission cases.
        std::filesystem::permissions(
            drive.prefix(),
            std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
            std::filesystem::perm_options::add);
    }

    std::error_code save(FileSystem& files, const Results& results) {
        return appendResultsReport(files, clock, results.programs, results.files);
    }
    std::string block(const Results& results) {
        return reportBlock(clock.localNow(), results.programs, results.files);
    }
    std::optional<std::string> report() const { return hostBytes(drive.hostPath(kReport)); }

    TempDrive drive;
    FaultInjectingFileSystem faults{drive.fs()};
    FakeClock clock;
};

// Writes zeros to a new file until the file system is full.
void fillUp(const std::filesystem::path& filler) {
    std::ofstream out(filler, std::ios::binary);
    const std::string page(4096, '\0');
    while (out.write(page.data(), static_cast<std::streamsize>(page.size())) && out.flush()) {
    }
}

enum class Fill { Injected, Tmpfs };

struct FullDiskCase {
    const char* name;
    const char* what;
    Fill fill;
};

class FullDiskTest : public ::testing::TestWithParam<FullDiskCase> {};

// A row whose disk cannot be filled on this host (a tmpfs needs root) is reported as skipped.
TEST_P(FullDiskTest, ReportOnAFullDiskFailsClearlyAndKeepsEarlierBlocks) {
    const FullDiskCase& c = GetParam();
    ReportDrive d;
    std::optional<ScopedTmpfs> tmpfs;
    if (c.fill == Fill::Tmpfs) {
        tmpfs.emplace(d.drive.folder('c').string(), kSmallDisk);
        if (!tmpfs->mounted()) {
            GTEST_SKIP() << c.what << ": " << tmpfs->problem();
        }
        d.drive.makeFolder(kDesktop);
    }
    ASSERT_FALSE(d.save(d.faults, shortResults()));
    const std::optional<std::string> before = d.report();
    ASSERT_TRUE(before);

    const std::filesystem::path filler = d.drive.hostPath("filler.bin");
    if (c.fill == Fill::Injected) {
        d.faults.failAppendAfter(texts::kReportPath, 1000);
    } else {
        fillUp(filler);
    }
    EXPECT_EQ(d.save(d.faults, longResults()), std::errc::no_space_on_device);
    EXPECT_EQ(d.report(), before) << "the failed save must leave no half block";

    // Once there is room again, the next save appends after the untouched earlier blocks.
    d.faults.clearFaults();
    std::filesystem::remove(filler);
    EXPECT_FALSE(d.save(d.faults, longResults()));
    EXPECT_EQ(d.report(), *before + d.block(longResults()));
}

INSTANTIATE_TEST_SUITE_P(
    WriteFaultTest, FullDiskTest,
    ::testing::Values(FullDiskCase{"Injected",
                                   "the disk fills part way through the block (injected)",
                                   Fill::Injected},
                      FullDiskCase{"Tmpfs", "a full 64k tmpfs", Fill::Tmpfs}),
    [](const ::testing::TestParamInfo<FullDiskCase>& info) { return info.param.name; });

enum class Refusal { Injected, ReadOnlyMount, Permissions };

struct RefusalCase {
    const char* name;
    const char* what;
    Refusal how;
    std::errc error;
};

const RefusalCase kRefusals[] = {
    {"InjectedNoAccess", "injected: no access", Refusal::Injected, std::errc::permission_denied},
    {"InjectedReadOnly", "injected: read-only file system", Refusal::Injected,
     std::errc::read_only_file_system},
    {"ReadOnlyTmpfs", "a tmpfs mounted read-only", Refusal::ReadOnlyMount,
     std::errc::read_only_file_system},
    {"UnwritableFolder", "a folder the user may not write", Refusal::Permissions,
     std::errc::permission_denied},
};

// Makes `folder` (below the drive) refuse changes the way `refusal` says once `fill` has put its
// contents there, then runs `step` with the file system to use. Returns why the host could not
// arrange it, if it could not.
template <typename Fill, typename Step>
std::optional<std::string> withRefusingFolder(ReportDrive& d, const RefusalCase& refusal,
                                              const char* folder, std::string_view faultPath,
                                              Fill fill, Step step) {
    const std::filesystem::path hostFolder = d.drive.hostPath(folder);
    switch (refusal.how) {
        case Refusal::Injected:
            fill();
            d.faults.failOpenAppend(faultPath, std::make_error_code(refusal.error));
            d.faults.failRemove(faultPath, std::make_error_code(refusal.error));
            step(d.faults);
            return std::nullopt;
        case Refusal::ReadOnlyMount: {
            ScopedTmpfs tmpfs(hostFolder.string(), kSmallDisk);
            if (!tmpfs.mounted()) {
                return tmpfs.problem();
            }
            fill();
            if (!tmpfs.makeReadOnly()) {
                return tmpfs.problem();
            }
            step(d.drive.fs());
            return std::nullopt;
        }
        case Refusal::Permissions: {
            fill();
            std::filesystem::permissions(
                hostFolder,
                std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                    std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                    std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
            ScopedUnprivileged unprivileged;
            if (!unprivileged.active()) {
                return unprivileged.problem();
            }
            step(d.drive.fs());
            return std::nullopt;
        }
    }
    return "unknown refusal";
}

// The report's refusals, each with and without an earlier report; a row the host cannot arrange
// (a mount or a change of user needs root) is reported as skipped.
class ReportRefusalTest
    : public ::testing::TestWithParam<std::tuple<RefusalCase, bool /* earlier report */>> {};

TEST_P(ReportRefusalTest, ReportInAReadOnlyFolderFailsClearlyAndChangesNothing) {
    const auto& [refusal, earlierReport] = GetParam();
    ReportDrive d;
    std::optional<std::string> before;
    const auto fill = [&] {
        if (earlierReport) {
            ASSERT_FALSE(d.save(d.drive.fs(), shortResults()));
            before = d.report();
            ASSERT_TRUE(before);
        }
    };
    const auto step = [&](FileSystem& files) {
        EXPECT_EQ(d.save(files, longResults()), refusal.error);
        EXPECT_EQ(d.report(), before);
    };
    if (std::optional<std::string> problem =
            withRefusingFolder(d, refusal, kDesktop, texts::kReportPath, fill, step)) {
        GTEST_SKIP() << refusal.what << ": " << *problem;
    }
}

INSTANTIATE_TEST_SUITE_P(WriteFaultTest, ReportRefusalTest,
                         ::testing::Combine(::testing::ValuesIn(kRefusals), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<RefusalCase, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_EarlierReport" : "_NoReportYet");
                         });

class EraseRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(EraseRefusalTest, EraseInAReadOnlyFolderFailsClearlyAndKeepsTheFile) {
    const RefusalCase& refusal = GetParam();
    const std::string spyBytes = std::string("MZ keylogger\0\x90\xFF", 16);
    ReportDrive d;
    d.drive.makeFolder(kSpyFolder);
    const auto fill = [&] { d.drive.writeFile(kSpyFile, spyBytes); };
    const auto step = [&](FileSystem& files) {
        EXPECT_EQ(files.remove(kSpyPath), refusal.error);
        EXPECT_EQ(hostBytes(d.drive.hostPath(kSpyFile)), spyBytes);
    };
    if (std::optional<std::string> problem =
            withRefusingFolder(d, refusal, kSpyFolder, kSpyPath, fill, step)) {
        GTEST_SKIP() << refusal.what << ": " << *problem;
    }
}

INSTANTIATE_TEST_SUITE_P(WriteFaultTest, EraseRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vorlin::testing
