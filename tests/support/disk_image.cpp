/*
 * Builds disk images for tests by running host tools. Each volume is formatted and filled in its
 * own scratch file: mkfs.fat and mtools for FAT, mkntfs and a populate helper fed a tab-separated
 * manifest for NTFS, genisoimage for ISO 9660, and a patterned blob for no file system. With a
 * partition table, layOut places the volumes on MiB boundaries, sfdisk writes an MBR into a sized
 * raw file, and each volume is copied in at its offset; without one, the single volume is the raw
 * disk. convert then renames or rewraps the raw file into the requested container and the scratch
 * folder is removed.
 */
#include "tests/support/disk_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "engine/sha256.h"
#include "tests/support/temp_folder.h"

namespace vorlin::testing {
namespace {

namespace fs = std::filesystem;

// Sizes in KiB become sectors by doubling, which holds only for this 512-byte sector.
constexpr unsigned long long kSector = 512;
// Partitions start on 1 MiB boundaries, as current partitioners place them; each logical
// partition is preceded by the MiB that holds its extended boot record.
constexpr unsigned long long kAlignSectors = 2048;

// The sizes suit each FAT type's cluster count: FAT32 needs at least 65,525 clusters, so it gets
// 40 MiB of 512-byte clusters (sparse files keep that cheap).
unsigned defaultSizeKiB(FileSystemKind fileSystem) {
    switch (fileSystem) {
        case FileSystemKind::Fat12:
            // 1440 KiB is the size of a 3.5-inch high-density floppy.
            return 1440;
        case FileSystemKind::Fat16:
            return 16 * 1024;
        case FileSystemKind::Fat32:
            return 40 * 1024;
        case FileSystemKind::Ntfs:
            return 8 * 1024;
        case FileSystemKind::Iso9660:
            return 0;  // genisoimage sizes it
        case FileSystemKind::None:
            return 1024;
    }
    // Reached only when fileSystem holds a value outside the listed enumerators.
    return 0;
}

// An explicit sizeKiB wins; zero means the kind's default, so a FAT16 volume with sizeKiB 0 gets
// 16384 KiB.
unsigned sizeKiBOf(const ImageVolume& volume) {
    return volume.sizeKiB != 0 ? volume.sizeKiB : defaultSizeKiB(volume.fileSystem);
}

// The type byte sfdisk writes for this volume's partition; ISO never gets here because layOut
// throws first, so the fallback serves volumes with no file system.
unsigned partitionType(FileSystemKind fileSystem) {
    switch (fileSystem) {
        case FileSystemKind::Fat12:
            return 0x01;
        case FileSystemKind::Fat16:
            return 0x06;
        case FileSystemKind::Fat32:
            return 0x0c;
        case FileSystemKind::Ntfs:
            return 0x07;
        default:
            return 0xda;  // "non-FS data"
    }
}

bool isFat(FileSystemKind fileSystem) {
    return fileSystem == FileSystemKind::Fat12 || fileSystem == FileSystemKind::Fat16 ||
           fileSystem == FileSystemKind::Fat32;
}

// Resolves a tool name to an executable path, or returns empty when none is found; a name
// containing a slash is checked as given, without any search.
std::string findTool(const std::string& name) {
    if (name.find('/') != std::string::npos) {
        return ::access(name.c_str(), X_OK) == 0 ? name : std::string();
    }
    // With PATH unset, /usr/bin and /bin are searched before the administrator folders.
    const char* path = std::getenv("PATH");
    // mkfs.fat, mkntfs and sfdisk live in the administrator's folders, outside a user's PATH.
    std::string folders = std::string(path ? path : "/usr/bin:/bin") + ":/usr/sbin:/sbin";
    std::istringstream list(folders);
    // Folders are tried in order and the first executable match wins.
    for (std::string folder; std::getline(list, folder, ':');) {
        const std::string candidate = folder + '/' + name;
        // Empty entries from doubled or trailing colons are skipped rather than read as the
        // current folder.
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

// The helper path comes from the build's VORLIN_NTFS_POPULATE; when it is empty, missingImageTools
// lists a descriptive name in its place.
std::string ntfsPopulateProgram() {
#ifdef VORLIN_NTFS_POPULATE
    return VORLIN_NTFS_POPULATE;
#else
    return {};
#endif
}

// Runs a tool to its end with its output kept in `scratch`; a failure throws with that output.
void run(const fs::path& scratch, std::vector<std::string> arguments) {
    // The resolved path is what execv runs, while argv[0] keeps the name as given.
    const std::string program = findTool(arguments.front());
    if (program.empty()) {
        throw std::runtime_error("disk image: " + arguments.front() + " is not installed");
    }
    // Every run writes to the same log, truncated each time, so only the latest tool's output is
    // kept.
    const fs::path log = scratch / "tool.log";
    const fs::path mtoolsConfig = scratch / "mtoolsrc";
    // The mtools configuration is written once per scratch folder and reused by later runs.
    if (!fs::exists(mtoolsConfig)) {
        // Short names are written in code page 437, and the small FAT32 volumes pass.
        writeHostFile(mtoolsConfig, "MTOOLS_SKIP_CHECK=1\nDEFAULT_CODEPAGE=437\n");
    }
    // argv points into `arguments`, which is taken by value, so the pointers stay valid through
    // execv.
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child < 0) {
        throw std::runtime_error("disk image: cannot start " + program);
    }
    // In the child, standard input comes from /dev/null so a prompting tool reads end of input,
    // output and errors go to the log, and exit code 127 marks a child that could not open those
    // files or exec.
    if (child == 0) {
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || in < 0) {
            ::_exit(127);
        }
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::setenv("MTOOLSRC", mtoolsConfig.c_str(), 1);
        ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    // Repeats the wait when a signal interrupts it.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A signal death or any nonzero exit, the child's 127 included, throws with the full command
    // line and the log.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::ifstream in(log);
        std::ostringstream output;
        output << in.rdbuf();
        std::string command;
        for (const std::string& argument : arguments) {
            command += (command.empty() ? "" : " ") + argument;
        }
        throw std::runtime_error("disk image: `" + command + "` failed:\n" + output.str());
    }
}

// Entry paths use backslashes; mtools, the NTFS manifest and the ISO tree take slashes, e.g.
// A\B\c.exe becomes A/B/c.exe.
std::string slashed(const std::string& windowsPath) {
    std::string path = windowsPath;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// The folders above `path`, outermost first ("A\\B\\c.exe" gives "A", "A\\B").
std::vector<std::string> parentsOf(const std::string& path) {
    std::vector<std::string> parents;
    // Each backslash ends one parent prefix; a path without one yields no parents.
    for (std::size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 1)) {
        parents.push_back(path.substr(0, at));
    }
    return parents;
}

// Formats a FAT image file with mkfs.fat, then adds the entries with mtools one by one, in entry
// order.
void makeFatVolume(const ImageVolume& volume, const fs::path& out, unsigned long long hidden,
                   const fs::path& scratch) {
    const char* bits = volume.fileSystem == FileSystemKind::Fat12   ? "12"
                       : volume.fileSystem == FileSystemKind::Fat16 ? "16"
                                                                    : "32";
    // -C creates the file, -F picks the FAT width, and -h records the sectors before the volume,
    // e.g. 2048 for a volume starting at 1 MiB.
    std::vector<std::string> format = {"mkfs.fat", "-C", "-F", bits, "-h", std::to_string(hidden)};
    if (volume.fileSystem == FileSystemKind::Fat32) {
        // At the default 40 MiB, one 512-byte sector per cluster gives roughly 80,000 clusters.
        format.insert(format.end(), {"-s", "1"});
    }
    // mkfs.fat takes the size as a count of 1 KiB blocks after the file name.
    format.insert(format.end(), {out.string(), std::to_string(sizeKiBOf(volume))});
    run(scratch, format);

    const std::string image = out.string();
    std::set<std::string> folders;
    // A folder shared by several entries gets a single mmd call; `folders` remembers what this
    // volume already has.
    auto makeFolder = [&](const std::string& path) {
        if (folders.insert(path).second) {
            run(scratch, {"mmd", "-i", image, "::/" + slashed(path)});
        }
    };
    // Every file's bytes pass through this one blob, overwritten before each copy.
    const fs::path blob = scratch / "blob";
    for (const ImageEntry& entry : volume.entries) {
        for (const std::string& parent : parentsOf(entry.path)) {
            makeFolder(parent);
        }
        if (entry.folder) {
            makeFolder(entry.path);
        } else {
            writeHostFile(blob, entry.bytes);
            // -o lets a later entry with the same path replace an earlier one without a prompt.
            run(scratch, {"mcopy", "-o", "-i", image, blob.string(), "::/" + slashed(entry.path)});
        }
        // A deleted entry is created first and then removed, which leaves a deleted directory
        // entry on the volume; no attributes are set on it.
        if (entry.deleted) {
            run(scratch, {entry.folder ? "mrd" : "mdel", "-i", image, "::/" + slashed(entry.path)});
            continue;
        }
        // mattrib gets +h, +s or both in a single call for the entry's path.
        if (entry.hidden || entry.system) {
            std::vector<std::string> attrib = {"mattrib", "-i", image};
            if (entry.hidden) {
                attrib.push_back("+h");
            }
            if (entry.system) {
                attrib.push_back("+s");
            }
            attrib.push_back("::/" + slashed(entry.path));
            run(scratch, attrib);
        }
    }
}

// ntfs_populate reads one line per entry, fields separated by tabs (see ntfs_populate.cpp).
void makeNtfsVolume(const ImageVolume& volume, const fs::path& out, unsigned long long hidden,
                    const fs::path& scratch) {
    { std::ofstream file(out, std::ios::binary | std::ios::trunc); }
    // mkntfs formats an existing file, so the empty file is first grown to the volume size.
    fs::resize_file(out, static_cast<std::uintmax_t>(sizeKiBOf(volume)) * 1024);
    // -F accepts a regular file, -Q formats quickly, -s sets 512-byte sectors, -p the hidden
    // sectors, and -H and -S a 255-head, 63-sector geometry.
    run(scratch, {"mkntfs", "-F", "-Q", "-q", "-s", "512", "-p", std::to_string(hidden), "-H",
                  "255", "-S", "63", out.string()});

    // The manifest holds dir, file and stream lines, one per item, in entry order.
    std::ostringstream manifest;
    int blobs = 0;
    // Each call writes to a new numbered blob (blob0, blob1, …) and returns its path, so every
    // manifest line points at its own content.
    auto blob = [&](const std::string& bytes) {
        const fs::path path = scratch / ("blob" + std::to_string(blobs++));
        writeHostFile(path, bytes);
        return path.string();
    };
    std::set<std::string> folders;
    // Each folder is listed once; a folder entry whose path was already listed as a parent keeps
    // that line's "-" flags, not its own.
    auto makeFolder = [&](const std::string& path, const std::string& flags) {
        if (folders.insert(path).second) {
            manifest << "dir\t" << slashed(path) << '\t' << flags << '\n';
        }
    };
    for (const ImageEntry& entry : volume.entries) {
        for (const std::string& parent : parentsOf(entry.path)) {
            makeFolder(parent, "-");
        }
        // The flags field is h, s, hs, or "-" when neither is set, so the tab-separated field is
        // never empty.
        std::string flags = std::string(entry.hidden ? "h" : "") + (entry.system ? "s" : "");
        if (flags.empty()) {
            flags = "-";
        }
        if (entry.folder) {
            makeFolder(entry.path, flags);
        } else {
            manifest << "file\t" << slashed(entry.path) << '\t' << flags << '\t'
                     << blob(entry.bytes) << '\n';
        }
        // A stream line follows its entry's line, naming the same path.
        if (!entry.streamName.empty()) {
            manifest << "stream\t" << slashed(entry.path) << '\t' << entry.streamName << '\t'
                     << blob(entry.streamBytes) << '\n';
        }
    }
    const fs::path manifestPath = scratch / "ntfs.manifest";
    writeHostFile(manifestPath, manifest.str());
    const std::string helper = ntfsPopulateProgram();
    run(scratch, {helper, out.string(), manifestPath.string()});
}

// Mirrors the entries as a host folder tree and lets genisoimage pack it; only path, folder and
// bytes are used, so hidden, system, deleted and stream settings have no effect here.
void makeIsoVolume(const ImageVolume& volume, const fs::path& out, const fs::path& scratch) {
    const fs::path tree = scratch / "iso-tree";
    fs::create_directories(tree);
    for (const ImageEntry& entry : volume.entries) {
        const fs::path path = tree / slashed(entry.path);
        if (entry.folder) {
            fs::create_directories(path);
        } else {
            writeHostFile(path, entry.bytes);
        }
    }
    // Joliet keeps the long names; the plain ISO 9660 tree has the 8.3 ones.
    run(scratch, {"genisoimage", "-quiet", "-J", "-joliet-long", "-V", "VORLIN", "-o", out.string(),
                  tree.string()});
}

// Bytes that hold no file system: no boot signature, no partition table.
void makeBlankVolume(const ImageVolume& volume, const fs::path& out) {
    // Each byte is (i*7+3) mod 251, e.g. 3, 10, 17 for the first three, so every 64 KiB chunk
    // holds nonzero bytes and placeVolume copies it instead of leaving a hole.
    std::string bytes(static_cast<std::size_t>(sizeKiBOf(volume)) * 1024, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>((i * 7 + 3) % 251);
    }
    writeHostFile(out, bytes);
}

void makeVolume(const ImageVolume& volume, const fs::path& out, unsigned long long offset,
                const fs::path& scratch) {
    // Sectors before the volume on the disk, e.g. offset 1048576 gives 2048; only FAT and NTFS
    // record it.
    const unsigned long long hidden = offset / kSector;
    if (isFat(volume.fileSystem)) {
        makeFatVolume(volume, out, hidden, scratch);
    } else if (volume.fileSystem == FileSystemKind::Ntfs) {
        makeNtfsVolume(volume, out, hidden, scratch);
    } else if (volume.fileSystem == FileSystemKind::Iso9660) {
        makeIsoVolume(volume, out, scratch);
    } else {
        makeBlankVolume(volume, out);
    }
}

// Rounds a sector count up to a multiple of 2048, e.g. 2049 becomes 4096 and 4096 stays 4096.
unsigned long long alignUp(unsigned long long sectors) {
    return (sectors + kAlignSectors - 1) / kAlignSectors * kAlignSectors;
}

// Sector positions from layOut: one start per volume in description order, where the extended
// partition begins, and the disk's total size.
struct Layout {
    std::vector<unsigned long long> startSectors;
    unsigned long long extendedStart = 0;  // 0: no extended partition
    unsigned long long endSector = 0;
};

Layout layOut(const ImageDescription& description) {
    Layout layout;
    // The first MiB is left to the MBR.
    unsigned long long cursor = kAlignSectors;
    int primaries = 0;
    for (const ImageVolume& volume : description.volumes) {
        if (volume.fileSystem == FileSystemKind::Iso9660) {
            throw std::runtime_error("disk image: an ISO 9660 volume cannot sit in a partition");
        }
        // Each logical volume is pushed one more MiB for its extended boot record; the extended
        // partition starts at the first logical volume's record.
        if (volume.logical) {
            if (layout.extendedStart == 0) {
                layout.extendedStart = cursor;
            }
            cursor += kAlignSectors;
        } else if (layout.extendedStart != 0) {
            throw std::runtime_error("disk image: primary partitions go before the logical ones");
        } else {
            ++primaries;
        }
        layout.startSectors.push_back(cursor);
        // For example, a 1440 KiB volume starting at 2048 spans 2880 sectors, so the cursor moves
        // from 4928 up to 6144.
        cursor = alignUp(cursor + sizeKiBOf(volume) * 2ull);
    }
    // The extended partition takes one of the four primary slots, so three primaries plus logical
    // volumes is the most allowed.
    if (primaries + (layout.extendedStart != 0 ? 1 : 0) > 4) {
        throw std::runtime_error("disk image: an MBR holds at most four primary partitions");
    }
    // One more MiB is left after the last volume; a single 16 MiB FAT16 volume gives start 2048
    // and endSector 36864.
    layout.endSector = cursor + kAlignSectors;
    return layout;
}

// Writes an sfdisk script with one line per volume, in order, and puts the extended partition's
// line, type 05, just before the first logical volume.
void writePartitionTable(const ImageDescription& description, const Layout& layout,
                         const fs::path& disk, const fs::path& scratch) {
    std::ostringstream script;
    script << "label: dos\nunit: sectors\n";
    auto line = [&](unsigned long long start, unsigned long long size, unsigned type) {
        // The type is written in hex, then the stream goes back to decimal for the next line's
        // start and size.
        script << "start=" << start << ", size=" << size << ", type=" << std::hex << type
               << std::dec << '\n';
    };
    for (std::size_t i = 0; i < description.volumes.size(); ++i) {
        const ImageVolume& volume = description.volumes[i];
        // True only for the first logical volume, whose start lies exactly one MiB past
        // extendedStart.
        if (volume.logical && layout.extendedStart == layout.startSectors[i] - kAlignSectors) {
            // The extended partition runs from its start to endSector minus the trailing MiB.
            line(layout.extendedStart, layout.endSector - kAlignSectors - layout.extendedStart,
                 0x05);
        }
        line(layout.startSectors[i], sizeKiBOf(volume) * 2ull, partitionType(volume.fileSystem));
    }
    const fs::path scriptPath = scratch / "sfdisk.script";
    writeHostFile(scriptPath, script.str());
    // sfdisk reads its script from standard input: hand it over through a shell redirection.
    run(scratch, {"sh", "-c", "exec sfdisk -q --no-reread --no-tell-kernel \"$1\" < \"$2\"", "sh",
                  disk.string(), scriptPath.string()});
}

// Copies `volume` into `disk` at `offset`, leaving runs of zeros as holes.
void placeVolume(const fs::path& volume, const fs::path& disk, unsigned long long offset) {
    // The disk was already sized, so chunks of zeros are skipped and stay holes that read as
    // zeros.
    std::ifstream in(volume, std::ios::binary);
    std::fstream out(disk, std::ios::binary | std::ios::in | std::ios::out);
    std::string chunk(1 << 16, '\0');
    unsigned long long at = offset;
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        // A short final chunk fails the read but is still written before the loop ends.
        if (got == 0) {
            break;
        }
        if (std::any_of(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got),
                        [](char c) { return c != '\0'; })) {
            out.seekp(static_cast<std::streamoff>(at));
            out.write(chunk.data(), static_cast<std::streamsize>(got));
        }
        at += got;
    }
    // The stream's state is checked after all writes, so an earlier failed write also throws here.
    if (!out.flush()) {
        throw std::runtime_error("disk image: cannot write " + disk.string());
    }
}

// Turns the raw disk into the requested container inside `folder` and returns its path; Raw is
// renamed out of scratch, the others are written from it while the raw file stays for
// makeDiskImage to remove.
fs::path convert(const ImageDescription& description, const fs::path& raw, const fs::path& folder,
                 const std::string& name, const fs::path& scratch) {
    switch (description.container) {
        case ImageContainer::Raw: {
            const fs::path out = folder / (name + ".img");
            fs::rename(raw, out);
            return out;
        }
        case ImageContainer::Vhd: {
            // force_size keeps the disk's size exact instead of rounding it to a CHS geometry.
            const fs::path out = folder / (name + ".vhd");
            run(scratch, {"qemu-img", "convert", "-q", "-f", "raw", "-O", "vpc", "-o",
                          "force_size=on", raw.string(), out.string()});
            return out;
        }
        case ImageContainer::Vmdk: {
            const fs::path out = folder / (name + ".vmdk");
            run(scratch, {"qemu-img", "convert", "-q", "-f", "raw", "-O", "vmdk", raw.string(),
                          out.string()});
            return out;
        }
        case ImageContainer::VmdkFlat: {
            const fs::path out = folder / (name + ".vmdk");
            run(scratch, {"qemu-img", "convert", "-q", "-f", "raw", "-O", "vmdk", "-o",
                          "subformat=monolithicFlat", raw.string(), out.string()});
            return out;
        }
        case ImageContainer::E01: {
            const fs::path base = folder / name;
            // -u runs unattended, -c none stores data uncompressed, -S sets the segment size in
            // bytes, and -t names the target, to which ewfacquire adds .E01.
            std::vector<std::string> command = {"ewfacquire", "-u", "-q", "-c", "none"};
            if (description.segmentBytes != 0) {
                command.insert(command.end(), {"-S", std::to_string(description.segmentBytes)});
            }
            command.insert(command.end(), {"-t", base.string(), raw.string()});
            run(scratch, command);
            return folder / (name + ".E01");
        }
    }
    // Reached only when container holds a value outside the listed enumerators.
    throw std::runtime_error("disk image: unknown container");
}

}  // namespace

// Returns "?" for a value outside the listed enumerators.
const char* toText(FileSystemKind fileSystem) {
    switch (fileSystem) {
        case FileSystemKind::Fat12:
            return "FAT12";
        case FileSystemKind::Fat16:
            return "FAT16";
        case FileSystemKind::Fat32:
            return "FAT32";
        case FileSystemKind::Ntfs:
            return "NTFS";
        case FileSystemKind::Iso9660:
            return "ISO9660";
        case FileSystemKind::None:
            return "NoFileSystem";
    }
    return "?";
}

const char* toText(ImageContainer container) {
    switch (container) {
        case ImageContainer::Raw:
            return "Raw";
        case ImageContainer::Vhd:
            return "VHD";
        case ImageContainer::Vmdk:
            return "VMDK";
        case ImageContainer::VmdkFlat:
            return "flat VMDK";
        case ImageContainer::E01:
            return "E01";
    }
    return "?";
}

// Lists, comma-separated, the tools this description needs that findTool cannot find, each named
// once; an empty result means all were found, e.g. a FAT volume in a VHD without mtools gives
// "mmd, mcopy, mattrib".
std::string missingImageTools(const ImageDescription& description) {
    std::vector<std::string> wanted;
    for (const ImageVolume& volume : description.volumes) {
        if (isFat(volume.fileSystem)) {
            wanted.insert(wanted.end(), {"mkfs.fat", "mmd", "mcopy", "mattrib"});
        } else if (volume.fileSystem == FileSystemKind::Ntfs) {
            wanted.push_back("mkntfs");
            const std::string helper = ntfsPopulateProgram();
            wanted.push_back(helper.empty() ? "ntfs_populate (built with ntfs-3g-dev)" : helper);
        } else if (volume.fileSystem == FileSystemKind::Iso9660) {
            wanted.push_back("genisoimage");
        }
    }
    if (description.partitionTable) {
        wanted.push_back("sfdisk");
    }
    if (description.container == ImageContainer::Vhd ||
        description.container == ImageContainer::Vmdk ||
        description.container == ImageContainer::VmdkFlat) {
        wanted.push_back("qemu-img");
    } else if (description.container == ImageContainer::E01) {
        wanted.push_back("ewfacquire");
    }
    std::string missing;
    std::set<std::string> named;
    for (const std::string& tool : wanted) {
        // Only missing tools enter `named`, so a tool wanted by several volumes is listed once.
        if (findTool(tool).empty() && named.insert(tool).second) {
            missing += (missing.empty() ? "" : ", ") + tool;
        }
    }
    return missing;
}

// Byte offset of each volume in the raw disk, in description order: zeros without a partition
// table, otherwise start sectors times 512. It runs the same layOut, so it throws on the same
// descriptions.
std::vector<unsigned long long> partitionOffsets(const ImageDescription& description) {
    if (!description.partitionTable) {
        return std::vector<unsigned long long>(description.volumes.size(), 0);
    }
    std::vector<unsigned long long> offsets;
    for (unsigned long long start : layOut(description).startSectors) {
        offsets.push_back(start * kSector);
    }
    return offsets;
}

std::string makeDiskImage(const ImageDescription& description, const std::string& folder,
                          const std::string& name) {
    // Without a partition table exactly one volume is allowed; with one, any non-empty list that
    // layOut accepts.
    if (description.volumes.empty() ||
        (!description.partitionTable && description.volumes.size() != 1)) {
        throw std::runtime_error("disk image: without a partition table give exactly one volume");
    }
    // Scratch is folder/name.parts, emptied first so files left by an earlier call with the same
    // name cannot mix in.
    const fs::path scratch = fs::path(folder) / (name + ".parts");
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    const fs::path raw = scratch / "disk.raw";

    if (!description.partitionTable) {
        makeVolume(description.volumes.front(), raw, 0, scratch);
    } else {
        const Layout layout = layOut(description);
        { std::ofstream create(raw, std::ios::binary | std::ios::trunc); }
        fs::resize_file(raw, layout.endSector * kSector);
        writePartitionTable(description, layout, raw, scratch);
        // Each volume is built in its own scratch file with its hidden sectors, copied in at its
        // offset, and removed, so only one volume file exists at a time.
        for (std::size_t i = 0; i < description.volumes.size(); ++i) {
            const fs::path part = scratch / ("volume" + std::to_string(i));
            const unsigned long long offset = layout.startSectors[i] * kSector;
            makeVolume(description.volumes[i], part, offset, scratch);
            placeVolume(part, raw, offset);
            fs::remove(part);
        }
    }
    const fs::path image = convert(description, raw, folder, name, scratch);
    // If any step throws, this removal is skipped and the scratch folder stays until the next call
    // with the same name clears it.
    fs::remove_all(scratch);
    return image.string();
}

// Hex SHA-256 of the file's bytes, read in 64 KiB chunks; an unreadable file throws.
std::string fileHash(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("disk image: cannot read " + path);
    }
    Sha256 hash;
    std::string chunk(1 << 16, '\0');
    // The gcount test lets the short last chunk, whose read fails, still be hashed; an empty file
    // hashes no bytes.
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
        hash.add(std::string_view(chunk.data(), static_cast<std::size_t>(in.gcount())));
    }
    return hash.finishHex();
}

// Only the volume list is set; every other field keeps the header's defaults.
ImageDescription singleVolume(FileSystemKind fileSystem, std::vector<ImageEntry> entries) {
    ImageDescription description;
    description.volumes.push_back({fileSystem, std::move(entries)});
    return description;
}

// Sets partitionTable, so makeDiskImage lays the volumes out through layOut.
ImageDescription partitioned(std::vector<ImageVolume> volumes) {
    ImageDescription description;
    description.partitionTable = true;
    description.volumes = std::move(volumes);
    return description;
}

// Marks the volume as logical, so layOut places it inside the extended partition; it must come
// after every primary volume.
ImageVolume logicalVolume(FileSystemKind fileSystem, std::vector<ImageEntry> entries) {
    ImageVolume volume{fileSystem, std::move(entries)};
    volume.logical = true;
    return volume;
}

// Replaces only the container and keeps the rest of the description.
ImageDescription inContainer(ImageContainer container, ImageDescription description) {
    description.container = container;
    return description;
}

}  // namespace vorlin::testing
