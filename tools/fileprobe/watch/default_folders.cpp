/*
 * Works out the default watch folders, and the file chooser's start folder, from the environment
 * and the XDG user-dirs file without running a shell. The user-dirs text is scanned line by line
 * for XDG_DOWNLOAD_DIR. quotedValue accepts only a double-quoted value with shell escapes and at
 * most a leading $HOME, and resolvedValue turns that into an absolute path. Drive C of the Wine
 * prefix is resolved through the host path helpers. The home folder, or home plus "/Downloads",
 * stands in when these are missing.
 */
#include "tools/fileprobe/watch/default_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/host/drives/wine_prefix.h"
#include "tools/fileprobe/walking/host_paths.h"

namespace vorlin::fileprobe {
namespace {

constexpr std::string_view kDownloadVariable = "XDG_DOWNLOAD_DIR=";
constexpr std::string_view kHomeReference = "$HOME";
constexpr std::string_view kDefaultDownloadName = "Downloads";
// A user-dirs.dirs file is a handful of short lines; more than this is not one.
constexpr std::size_t kUserDirsMaxBytes = 64 * 1024;

// Kept apart so that $HOME is joined only after parsing, by resolvedValue, with the home given by
// the caller.
struct AssignedPath {
    bool homeRelative = false;  // began with $HOME
    std::string rest;           // the rest, unescaped
};

// The right-hand side of one assignment: "..." with the shell's backslash escapes of a
// double-quoted string, where "$" may appear only as a leading $HOME and "`" not at all unless
// escaped; nullopt when it is anything else.
std::optional<AssignedPath> quotedValue(std::string_view text) {
    if (text.empty() || text.front() != '"') {
        return std::nullopt;
    }
    AssignedPath value;
    // Starts after the opening quote and returns a value only at the closing quote, so running off
    // the end means the quote was never closed.
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            // Only blanks or a comment may follow the closing quote.
            const std::string_view after = text.substr(i + 1);
            // A carriage return counts as a blank, so a file with CRLF line ends still parses;
            // text such as "$HOME/a"x is refused.
            const std::size_t used = after.find_first_not_of(" \t\r");
            if (used != std::string_view::npos && after[used] != '#') {
                return std::nullopt;
            }
            return value;
        }
        // A backslash as the last character falls to the plain-character branch, and the missing
        // closing quote then refuses the value.
        if (c == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            // In double quotes the backslash escapes only these; before others it stays.
            if (next != '"' && next != '\\' && next != '$' && next != '`') {
                value.rest += '\\';
            }
            value.rest += next;
        } else if (c == '$') {
            const std::string_view home = kHomeReference.substr(1);
            const std::string_view after = text.substr(i + 1);
            // "$" is accepted only at i == 1, right after the opening quote, and only as $HOME
            // followed by "/" or the closing quote: "$HOME/Downloads" passes, while "$HOMEX" and
            // "a$HOME" fail.
            if (i != 1 || !after.starts_with(home) ||
                (after.size() > home.size() && after[home.size()] != '/' &&
                 after[home.size()] != '"')) {
                return std::nullopt;
            }
            value.homeRelative = true;
            // Moves i to the last letter of HOME; the loop's ++i then steps past it.
            i += home.size();
        } else if (c == '`') {
            return std::nullopt;
        } else {
            value.rest += c;
        }
    }
    return std::nullopt;  // no closing quote
}

std::string withoutTrailingSlashes(std::string path) {
    // Stopping at size 1 keeps "/" from becoming empty.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::optional<std::string> resolvedValue(const AssignedPath& value, std::string_view home) {
    // A value neither from $HOME nor absolute, such as "Downloads", is refused.
    if (!value.homeRelative && !value.rest.starts_with('/')) {
        return std::nullopt;
    }
    const std::string path =
        withoutTrailingSlashes(value.homeRelative ? std::string(home) + value.rest : value.rest);
    // With home "/home/u/" and value "$HOME/", both sides end as "/home/u", so a value naming the
    // home folder itself is refused.
    if (path == withoutTrailingSlashes(std::string(home))) {
        return std::nullopt;
    }
    return path;
}

std::string homeFolder() {
    // HOME is used only when it is absolute; otherwise the account database is asked, and "/" is
    // the last resort.
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return home;
    }
    if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_dir) {
        return account->pw_dir;
    }
    return "/";
}

std::string readSmallFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return {};
    }
    // Reads at most kUserDirsMaxBytes, so a longer file is cut there rather than refused; an
    // unopenable file gives empty text, in which no line matches.
    std::string text(kUserDirsMaxBytes, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    return text;
}

}  // namespace

std::optional<std::string> downloadFolderFromUserDirs(std::string_view text,
                                                      std::string_view home) {
    std::optional<std::string> found;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        std::string_view rest(line);
        // Leading blanks and a single "export " are allowed before the name.
        const std::size_t start = rest.find_first_not_of(" \t");
        if (start == std::string_view::npos) {
            continue;
        }
        rest.remove_prefix(start);
        if (rest.starts_with("export ")) {
            rest.remove_prefix(7);
        }
        if (!rest.starts_with(kDownloadVariable)) {
            continue;
        }
        rest.remove_prefix(kDownloadVariable.size());
        // As in the shell, the last assignment wins, also when it cannot be used.
        found.reset();
        if (const std::optional<AssignedPath> value = quotedValue(rest)) {
            found = resolvedValue(*value, home);
        }
    }
    return found;
}

std::optional<std::string> prefixDriveC() {
    const std::optional<std::filesystem::path> prefix = host::findWinePrefix();
    if (!prefix) {
        return std::nullopt;
    }
    const std::string driveLink = (*prefix / "dosdevices" / "c:").string();
    const ResolvedHostPath drive = resolveHostPath(driveLink);
    // When the c: link cannot be resolved, its own path is returned, so the watch still names
    // drive C.
    return drive.error ? driveLink : drive.hostPath;
}

std::string chooserStartFolder() {
    std::error_code error;
    // Unlike the watch list, the chooser uses drive C only when it is an existing folder; an error
    // from is_directory counts as no.
    if (const std::optional<std::string> driveC = prefixDriveC();
        driveC && std::filesystem::is_directory(*driveC, error)) {
        return *driveC;
    }
    return homeFolder();
}

std::vector<std::string> defaultWatchFolders() {
    std::vector<std::string> folders;
    if (const std::optional<std::string> driveC = prefixDriveC()) {
        folders.push_back(*driveC);
    }
    const std::string home = homeFolder();
    std::string configHome = home + "/.config";
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        configHome = xdg;
    }
    std::optional<std::string> downloads =
        downloadFolderFromUserDirs(readSmallFile(configHome + "/user-dirs.dirs"), home);
    // With home "/", the fallback is "/Downloads" rather than "//Downloads".
    folders.push_back(downloads
                          ? *downloads
                          : (home == "/" ? "" : home) + "/" + std::string(kDefaultDownloadName));
    return folders;
}

}  // namespace vorlin::fileprobe
