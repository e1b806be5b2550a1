/*
 * Builds FAT test images by running external tools. runTool spawns a program, collects its output
 * and errors through one pipe, and turns a non-zero exit into an exception carrying that output.
 * FatImage formats a file, or a region at an offset within it, with mkfs.fat, then changes it with
 * mtools; every such call reaches the image through target(). makePartitionedImage lays out an MBR
 * with sfdisk and returns the partition starts, which can be passed as offsetSectors to FatImage.
 * fileHash hashes a file's bytes so images can be compared.
 */
#include "tests/support/fat_image.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "engine/sha256.h"

extern char** environ;

namespace vorlin::testing {
namespace {

constexpr std::uint64_t kSector = 512;

std::string joined(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments) {
        // Arguments are separated by single spaces with none leading. Arguments containing spaces
        // are not quoted, so the text serves only for error messages.
        text += (text.empty() ? "" : " ") + argument;
    }
    return text;
}

std::string mtoolsPath(const std::string& path) {
    // mtools names the image's own drive "::", so "WINDOWS/USER.DAT" becomes "::WINDOWS/USER.DAT".
    return "::" + path;
}

}  // namespace

std::string runTool(const std::vector<std::string>& arguments) {
    int output[2];
    if (::pipe(output) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    // Both output streams go into one pipe, so a thrown message shows the tool's errors next to
    // its output.
    posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    // posix_spawnp takes mutable char* arguments, so the strings are copied to get non-const
    // data() pointers.
    std::vector<std::string> copy = arguments;
    std::vector<char*> argv;
    for (std::string& argument : copy) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // mtools refuses images whose geometry it doubts; these are made by mkfs.fat just before.
    std::vector<std::string> environment{"MTOOLS_SKIP_CHECK=1", "MTOOLS_NO_VFAT=0"};
    // The two mtools settings are placed before the inherited environment.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int spawned =
        ::posix_spawnp(&pid, copy.front().c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    // All output is read before waitpid, so a tool that writes more than the pipe holds is not
    // blocked waiting for a reader. If spawning failed, no writer remains and the loop ends at
    // once.
    while ((got = ::read(output[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(output[0]);
    if (spawned != 0) {
        throw std::runtime_error("could not start " + copy.front());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(joined(arguments) + " failed: " + text);
    }
    return text;
}

FatImage::FatImage(std::string path, int fatBits, unsigned megabytes, std::uint64_t offsetSectors)
    : path_(std::move(path)), offsetBytes_(offsetSectors * kSector) {
    // mkfs.fat takes the size as a count of 1 KiB blocks, so 4 megabytes gives 4096.
    const std::uint64_t blocks = static_cast<std::uint64_t>(megabytes) * 1024;  // 1 KiB blocks
    {
        // Make sure the file exists without cutting what lies before the offset.
        std::ofstream touch(path_, std::ios::binary | std::ios::app);
    }
    std::vector<std::string> command{"mkfs.fat", "-F", std::to_string(fatBits), "-n", "TESTDISK"};
    // With an offset, the file system is written inside the existing file. Without one, -C makes a
    // new file of the given size, so any old file is deleted first.
    if (offsetSectors != 0) {
        command.push_back("--offset=" + std::to_string(offsetSectors));
    } else {
        command.push_back("-C");
        std::remove(path_.c_str());
    }
    command.push_back(path_);
    command.push_back(std::to_string(blocks));
    runTool(command);
}

std::string FatImage::target() const {
    // mtools takes "image@@byteoffset": an offset of 2048 sectors gives "disk.img@@1048576".
    return offsetBytes_ == 0 ? path_ : path_ + "@@" + std::to_string(offsetBytes_);
}

void FatImage::add(const FatEntry& entry) const {
    if (entry.folder) {
        runTool({"mmd", "-i", target(), mtoolsPath(entry.path)});
    } else {
        // The content goes through a temporary host file because mcopy copies from one. That file
        // is unlinked after success and after every failure.
        char name[] = "/tmp/vorlin-fat-entry-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd < 0) {
            throw std::runtime_error("mkstemp failed");
        }
        const bool written = ::write(fd, entry.content.data(), entry.content.size()) ==
                             static_cast<ssize_t>(entry.content.size());
        ::close(fd);
        try {
            if (!written) {
                throw std::runtime_error("could not write a temporary file");
            }
            runTool({"mcopy", "-i", target(), name, mtoolsPath(entry.path)});
        } catch (...) {
            ::unlink(name);
            throw;
        }
        ::unlink(name);
    }
    if (entry.hidden || entry.system) {
        // A single mattrib call sets hidden and system together.
        std::vector<std::string> command{"mattrib", "-i", target()};
        if (entry.hidden) {
            command.push_back("+h");
        }
        if (entry.system) {
            command.push_back("+s");
        }
        command.push_back(mtoolsPath(entry.path));
        runTool(command);
    }
}

void FatImage::addAll(const std::vector<FatEntry>& entries) const {
    for (const FatEntry& entry : entries) {
        add(entry);
    }
}

void FatImage::remove(const std::string& path) const {
    runTool({"mdel", "-i", target(), mtoolsPath(path)});
}

std::vector<std::uint64_t> makePartitionedImage(const std::string& path,
                                                const std::vector<unsigned>& partitionMegabytes) {
    // The first partition starts at sector 2048 and the rest follow with no gap; one MiB is 2048
    // sectors. For {4, 8} the starts are 2048 and 10240, and the total is 26624 sectors.
    constexpr std::uint64_t kFirstSector = 2048;
    std::uint64_t total = kFirstSector;
    std::vector<std::uint64_t> starts;
    std::string script = "label: dos\n";
    for (const unsigned megabytes : partitionMegabytes) {
        const std::uint64_t sectors = static_cast<std::uint64_t>(megabytes) * 2048;
        starts.push_back(total);
        script +=
            "start=" + std::to_string(total) + ", size=" + std::to_string(sectors) + ", type=c\n";
        total += sectors;
    }
    std::remove(path.c_str());
    {
        // Seeking to the last byte and writing one zero makes the file its full size (26624 × 512
        // bytes in the example) without writing the rest.
        std::ofstream file(path, std::ios::binary);
        file.seekp(static_cast<std::streamoff>(total * kSector - 1));
        file.put('\0');
    }
    char scriptName[] = "/tmp/vorlin-sfdisk-XXXXXX";
    const int fd = ::mkstemp(scriptName);
    if (fd < 0 ||
        ::write(fd, script.data(), script.size()) != static_cast<ssize_t>(script.size())) {
        throw std::runtime_error("could not write the partition script");
    }
    ::close(fd);
    // sfdisk reads its script from standard input; --no-reread: the image is a file.
    try {
        // The shell only redirects standard input. The image path and script name arrive as $0 and
        // $1, so they are never quoted into the command text.
        runTool({"sh", "-c", "exec sfdisk --no-reread --no-tell-kernel -q \"$0\" < \"$1\"", path,
                 scriptName});
    } catch (...) {
        ::unlink(scriptName);
        throw;
    }
    ::unlink(scriptName);
    return starts;
}

std::string fileHash(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path);
    }
    Sha256 hash;
    char buffer[65536];
    // A final short read sets failbit but leaves gcount above zero, so the condition still hashes
    // those bytes. The loop ends when a read returns nothing.
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        hash.add(std::string_view(buffer, static_cast<std::size_t>(file.gcount())));
    }
    return hash.finishHex();
}

}  // namespace vorlin::testing
