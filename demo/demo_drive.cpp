/*
 * Builds the demo drive's contents in memory and writes them into a prefix folder. Program and
 * registry images are pseudo-random filler with no letters, made from a fixed seed, with text laid
 * over it at set offsets. So the same recipe always yields the same bytes, and only the laid-over
 * text can match a signature or a generic word. demoFiles and demoEmptyFolders describe drives C
 * and D, and writeDemoPrefix lays them out behind the dosdevices links. demoImageFiles and
 * demoImageHiddenSystemFiles describe drive E, which demo_image.cpp writes into a disk image.
 */
#include "demo/demo_drive.h"

#include <cstdint>
#include <fstream>
#include <string_view>
#include <system_error>

#include "engine/limits.h"
#include "engine/window_search.h"

namespace vorlin::demo {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kHeaderSize = 64;
constexpr std::size_t kDescriptionOffset = 512;
constexpr std::size_t kSmallProgram = 4096;
constexpr std::size_t kLargeProgram = 98304;
// Where the deep sample's signature starts: inside the second read window, clear of its edges.
constexpr std::size_t kDeepSignatureOffset = 40000;
// The start lies past the first window and at least 100 bytes before the second window ends. So a
// signature of up to 100 bytes, such as the 25-byte "Ravelog Invisible Edition", stays wholly
// inside the second window, as checkDemoFiles requires.
static_assert(kDeepSignatureOffset > kReadWindowSize &&
              kDeepSignatureOffset < 2 * kReadWindowSize - 100);

bool isAsciiLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Reproducible binary-looking bytes that hold no ASCII letter, so they can never form a
// signature or a generic word, in 8-bit or in 16-bit form.
std::string letterFreeBytes(std::size_t count, std::uint32_t seed) {
    std::string bytes;
    bytes.reserve(count);
    // The state depends only on seed, so a seed always reproduces the same bytes.
    std::uint32_t state = seed * 2654435761u + 1u;
    for (std::size_t i = 0; i < count; ++i) {
        state = state * 1103515245u + 12345u;
        auto byte = static_cast<unsigned char>(state >> 16);
        // Each byte is bits 16 to 23 of the state. Flipping the top bit moves a letter into 0xC1
        // to 0xDA or 0xE1 to 0xFA, which are not ASCII. So the filler spells no text, read either
        // as 8-bit bytes or as letter-plus-zero 16-bit characters.
        if (isAsciiLetter(byte)) {
            byte ^= 0x80;
        }
        bytes.push_back(static_cast<char>(byte));
    }
    return bytes;
}

void overlay(std::string& bytes, std::size_t offset, std::string_view text) {
    // The buffer grows with zero bytes only when the text runs past its end. Otherwise the text
    // overwrites bytes and the size stays the same: "CREG" placed at 0 leaves 2048 bytes as 2048.
    if (bytes.size() < offset + text.size()) {
        bytes.resize(offset + text.size(), '\0');
    }
    bytes.replace(offset, text.size(), text);
}

// A file that looks like a Windows program (MZ header, DOS stub message) with a line of
// description text, the rest letter-free filler.
std::string programImage(std::string_view description, std::size_t size, std::uint32_t seed) {
    std::string bytes = letterFreeBytes(size, seed);
    // The explicit length of 16 keeps the embedded zero bytes; a string_view built from the
    // literal alone would stop at the first zero, after three bytes.
    overlay(bytes, 0, std::string_view("MZ\x90\0\x03\0\0\0\x04\0\0\0\xff\xff\0\0", 16));
    // The stub message and the description contain letters, so for clean files it is
    // checkDemoFiles that shows they hold no signature or generic word.
    overlay(bytes, kHeaderSize, "This program cannot be run in DOS mode.\r\r\n$");
    overlay(bytes, kDescriptionOffset, description);
    return bytes;
}

// Windows 9x registry files begin with "CREG".
std::string registryImage(std::size_t size, std::uint32_t seed) {
    std::string bytes = letterFreeBytes(size, seed);
    overlay(bytes, 0, "CREG");
    return bytes;
}

DemoFile clean(std::string path, std::string bytes) {
    return {std::move(path), std::move(bytes), SampleKind::Clean, {}};
}

DemoFile cleanProgram(std::string path, std::string_view description, std::uint32_t seed) {
    return clean(std::move(path), programImage(description, kSmallProgram, seed));
}

}  // namespace

std::vector<DemoFile> demoFiles() {
    std::vector<DemoFile> files;

    // Drive C: the system.
    files.push_back(clean("drive_c/autoexec.bat",
                          "@ECHO OFF\r\nSET PATH=C:\\WINDOWS;C:\\WINDOWS\\COMMAND\r\n"));
    files.push_back(clean("drive_c/config.sys", "DEVICE=C:\\WINDOWS\\HIMEM.SYS\r\nFILES=40\r\n"));
    files.push_back(cleanProgram("drive_c/windows/win.com", "Windows starter (demo filler)", 1));
    files.push_back(
        cleanProgram("drive_c/windows/regedit.exe", "Registry Editor (demo filler)", 2));
    files.push_back(cleanProgram("drive_c/windows/notepad.exe", "Notepad (demo filler)", 3));
    files.push_back(clean("drive_c/windows/user.dat", registryImage(2048, 4)));
    files.push_back(clean("drive_c/windows/system.dat", registryImage(3072, 5)));
    files.push_back(
        cleanProgram("drive_c/windows/system/commdlg.dll", "Common dialogs (demo filler)", 6));
    files.push_back(
        cleanProgram("drive_c/windows/system/msvcrt.dll", "C runtime (demo filler)", 7));
    files.push_back(
        cleanProgram("drive_c/windows/system/mmsystem.dll", "Multimedia (demo filler)", 8));

    // Drive C: ordinary programs.
    files.push_back(
        cleanProgram("drive_c/Program Files/Accessories/wordpad.exe", "WordPad (demo filler)", 9));
    files.push_back(cleanProgram("drive_c/Program Files/Paintbox/paintbox.exe",
                                 "Paintbox drawing program (demo filler)", 10));
    files.push_back(cleanProgram("drive_c/Program Files/Paintbox/brushes.dll",
                                 "Paintbox brushes (demo filler)", 11));
    files.push_back(clean("drive_c/My Documents/letter.txt",
                          "Dear Aunt Edna,\r\nthank you for the lovely scarf.\r\n"));

    // Drive C: the samples.
    {
        const std::string signature = "KeyHarvest Pro";
        // The description begins with the signature, so it appears once, as 8-bit text.
        std::string bytes = programImage("KeyHarvest Pro 4.1 - registered copy", kSmallProgram, 12);
        files.push_back({"drive_c/Program Files/KeyHarvest/kharvest.exe", std::move(bytes),
                         SampleKind::PlainText, signature});
    }
    {
        const std::string signature = "SilentLedger";
        // The 8-bit description avoids the name, which appears only at offset 1024 in its
        // WideForm; only the 16-bit search can find it.
        std::string bytes = programImage("keyboard hook library (demo sample)", kSmallProgram, 13);
        overlay(bytes, 1024, WideForm("SilentLedger keyboard hook"));
        files.push_back({"drive_c/windows/system/sldghook.dll", std::move(bytes),
                         SampleKind::WideTextOnly, signature});
    }
    // The signature is empty because problemWith checks this kind by generic words alone;
    // "Watchdog" comes from the description.
    files.push_back({"drive_c/Program Files/NetMinder/netmind.exe",
                     programImage("NetMinder Watchdog service (demo sample)", kSmallProgram, 14),
                     SampleKind::GenericWord,
                     {}});
    {
        const std::string signature = "Ravelog Invisible Edition";
        // The description at 512 lies in the first window, while the signature goes to
        // kDeepSignatureOffset, which lies inside kLargeProgram, so placing it does not grow the
        // image.
        std::string bytes = programImage("Free Screensaver (demo sample)", kLargeProgram, 15);
        overlay(bytes, kDeepSignatureOffset, signature);
        files.push_back({"drive_c/Program Files/Free Screensaver/fsaver.exe", std::move(bytes),
                         SampleKind::BeyondFirstWindow, signature});
    }

    // Drive D: one program, found only when the drive selector reaches D.
    files.push_back({"drive_d/setup.exe",
                     programImage("Mothlight Mail Reader setup (demo sample)", kSmallProgram, 16),
                     SampleKind::PlainText, "Mothlight Mail Reader"});
    return files;
}

std::vector<DemoFile> demoImageFiles() {
    std::vector<DemoFile> files;
    files.push_back(clean("IO.SYS", letterFreeBytes(2048, 20)));
    files.push_back(
        clean("MSDOS.SYS", "[Paths]\r\nWinDir=C:\\WINDOWS\r\nWinBootDir=C:\\WINDOWS\r\n"));
    files.push_back(cleanProgram("COMMAND.COM", "Command interpreter (demo filler)", 21));
    files.push_back(
        clean("AUTOEXEC.BAT", "@ECHO OFF\r\nSET PATH=C:\\WINDOWS;C:\\WINDOWS\\COMMAND\r\n"));
    files.push_back(clean("CONFIG.SYS", "DEVICE=C:\\WINDOWS\\HIMEM.SYS\r\n"));
    files.push_back(cleanProgram("WINDOWS/WIN.COM", "Windows starter (demo filler)", 22));
    files.push_back(cleanProgram("WINDOWS/EXPLORER.EXE", "Explorer (demo filler)", 23));
    files.push_back(cleanProgram("WINDOWS/NOTEPAD.EXE", "Notepad (demo filler)", 24));
    files.push_back(clean("WINDOWS/USER.DAT", registryImage(2048, 25)));
    files.push_back(clean("WINDOWS/SYSTEM.DAT", registryImage(3072, 26)));
    files.push_back(cleanProgram("WINDOWS/COMMAND/EDIT.COM", "MS-DOS Editor (demo filler)", 27));
    files.push_back(cleanProgram("WINDOWS/SYSTEM/KERNEL32.DLL", "Kernel (demo filler)", 28));
    files.push_back(cleanProgram("WINDOWS/SYSTEM/COMMDLG.DLL", "Common dialogs (demo filler)", 29));
    files.push_back(
        cleanProgram("Program Files/Accessories/WORDPAD.EXE", "WordPad (demo filler)", 30));
    // The sample: a long folder name and a long file name, as Windows 98 stored them.
    files.push_back({"Program Files/Tapwraith Logger/Tapwraith Tray Helper.exe",
                     programImage("Tapwraith Logger 2.3 - tray helper", kSmallProgram, 31),
                     SampleKind::PlainText, "Tapwraith Logger"});
    return files;
}

// demo_image.cpp sets the attributes by these paths after copying, so each must match a path in
// demoImageFiles.
std::vector<std::string> demoImageHiddenSystemFiles() {
    return {"IO.SYS", "MSDOS.SYS"};
}

// These folders hold no file, so the paths in demoFiles cannot imply them.
std::vector<std::string> demoEmptyFolders() {
    return {"drive_c/windows/desktop"};
}

std::string writeDemoPrefix(const fs::path& prefix) {
    std::error_code error;
    // An existing prefix is replaced only if it holds the marker file or is an empty folder;
    // anything else is left untouched and reported.
    if (fs::exists(prefix, error)) {
        const bool isDemo = fs::exists(prefix / kDemoMarkerName, error);
        const bool isEmpty = fs::is_directory(prefix, error) && fs::is_empty(prefix, error);
        if (!isDemo && !isEmpty) {
            return "refusing to replace " + prefix.string() +
                   ": it is not empty and not a demo prefix (no " + kDemoMarkerName + ")";
        }
        // The whole old prefix is removed, so changed or erased samples come back; this also
        // deletes an earlier drive E image, which demo_image.cpp must then write again.
        fs::remove_all(prefix, error);
        if (error) {
            return "cannot remove the old demo prefix " + prefix.string() + ": " + error.message();
        }
    }

    // dosdevices is made first because the drive links below are created inside it.
    fs::create_directories(prefix / "dosdevices", error);
    if (error) {
        return "cannot create " + (prefix / "dosdevices").string() + ": " + error.message();
    }
    std::ofstream(prefix / kDemoMarkerName) << "Written by make_demo_drive; safe to delete.\n";

    for (const auto& [letter, folder] : {std::pair{"c:", "drive_c"}, std::pair{"d:", "drive_d"}}) {
        fs::create_directories(prefix / folder, error);
        if (!error) {
            // The target is relative, "../drive_c" seen from dosdevices, so the links still
            // resolve if the whole prefix is moved.
            fs::create_directory_symlink(fs::path("..") / folder, prefix / "dosdevices" / letter,
                                         error);
        }
        if (error) {
            return std::string("cannot create drive ") + letter + ": " + error.message();
        }
    }
    for (const std::string& folder : demoEmptyFolders()) {
        fs::create_directories(prefix / folder, error);
        if (error) {
            return "cannot create " + (prefix / folder).string() + ": " + error.message();
        }
    }
    for (const DemoFile& file : demoFiles()) {
        const fs::path path = prefix / file.path;
        // The error from creating the folders is checked only after the write, together with the
        // stream state; either one stops the whole prefix.
        fs::create_directories(path.parent_path(), error);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
        out.close();
        if (error || !out) {
            return "cannot write " + path.string();
        }
    }
    return {};
}

}  // namespace vorlin::demo
