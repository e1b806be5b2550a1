/*
 * Builds drive E: a FAT32 image made by mkfs.fat and filled by mmd, mcopy and mattrib, each run as
 * a child process that findTool locates. The steps run in order: format, make each folder once,
 * copy each file of demoImageFiles, then mark the hidden system files. Any failure ends the run,
 * deletes the image, and returns the tool's log. The e: link goes into the dosdevices folder that
 * writeDemoPrefix creates.
 */
#include "demo/demo_image.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>
#include <vector>

#include "demo/demo_drive.h"

namespace vorlin::demo {

namespace {

namespace fs = std::filesystem;

// FAT32 wants at least 65,525 clusters: 40 MiB of 512-byte clusters, a sparse file on disk.
constexpr const char* kImageSizeKiB = "40960";

std::string findTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    // mkfs.fat lives in the administrator's folders, outside a user's PATH.
    std::istringstream folders(std::string(path ? path : "/usr/bin:/bin") + ":/usr/sbin:/sbin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = folder + '/' + name;
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

// Runs a tool to its end, its output in `log`; empty on success, else what failed.
std::string run(std::vector<std::string> arguments, const fs::path& log) {
    const std::string program = findTool(arguments.front());
    if (program.empty()) {
        return arguments.front() + " is not installed (Debian packages dosfstools, mtools)";
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        return "cannot start " + program;
    }
    if (child == 0) {
        // In the child, input comes from /dev/null and both output streams go to the log, so the
        // parent can quote it on failure; exit status 127 marks a failed setup or exec.
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || in < 0) {
            ::_exit(127);
        }
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        // The image is a FAT32 of few clusters; short names are written in code page 437.
        ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return {};
    }
    std::ifstream in(log);
    std::ostringstream output;
    output << in.rdbuf();
    return arguments.front() + " failed: " + output.str();
}

std::string fillImage(const fs::path& image, const fs::path& scratch) {
    const fs::path log = scratch / "tool.log";
    const fs::path blob = scratch / "file";
    // -C creates the image file at the given size in KiB, -F 32 selects FAT32, and -s 1 sets one
    // sector per cluster.
    std::string error =
        run({"mkfs.fat", "-C", "-F", "32", "-s", "1", "-n", "WIN98", image.string(), kImageSizeKiB},
            log);
    std::set<std::string> folders;
    for (const DemoFile& file : demoImageFiles()) {
        // Each '/' ends a parent folder, outermost first: "WINDOWS/SYSTEM/KERNEL32.DLL" gives
        // "WINDOWS" and then "WINDOWS/SYSTEM", and the set makes each folder only once. The loop
        // stops on any earlier error, including one from mcopy.
        for (std::size_t at = file.path.find('/'); error.empty() && at != std::string::npos;
             at = file.path.find('/', at + 1)) {
            const std::string folder = file.path.substr(0, at);
            if (folders.insert(folder).second) {
                error = run({"mmd", "-i", image.string(), "::/" + folder}, log);
            }
        }
        if (!error.empty()) {
            return error;
        }
        // A single scratch file, rewritten for each file, carries its bytes to mcopy.
        std::ofstream(blob, std::ios::binary | std::ios::trunc) << file.bytes;
        error = run({"mcopy", "-o", "-i", image.string(), blob.string(), "::/" + file.path}, log);
    }
    for (const std::string& name : demoImageHiddenSystemFiles()) {
        if (error.empty()) {
            error = run({"mattrib", "-i", image.string(), "+h", "+s", "::/" + name}, log);
        }
    }
    return error;
}

}  // namespace

std::string writeDemoImageDrive(const fs::path& prefix) {
    const fs::path image = prefix / kDemoImageName;
    const fs::path scratch = prefix / "drive_e.parts";
    std::error_code error;
    fs::remove(image, error);
    fs::remove_all(scratch, error);
    fs::create_directories(scratch, error);
    if (error) {
        return "cannot create " + scratch.string() + ": " + error.message();
    }
    std::string problem = fillImage(image, scratch);
    fs::remove_all(scratch, error);
    if (problem.empty()) {
        // The link is made only after the image is complete.
        fs::create_symlink(fs::path("..") / kDemoImageName, prefix / "dosdevices" / "e:", error);
        if (error) {
            problem = "cannot create drive e: " + error.message();
        }
    }
    // The partial image is deleted, so drive E is either whole or absent.
    if (!problem.empty()) {
        fs::remove(image, error);
    }
    return problem;
}

}  // namespace vorlin::demo
