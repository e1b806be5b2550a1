#pragma once
// How path texts map to host names.
//
// A path text is a byte string. "c:\windows\user.dat" names a drive (letter in any case) and the
// components below its folder; a text that starts with "/" is a host path. Backslashes and
// slashes both separate components; empty components and "." are dropped, and ".." goes up one
// level but never above the drive's folder (or the host root), as in Windows.
//
// Host names are bytes too, passed through unchanged, so non-UTF-8 names, newlines and carriage
// returns survive the round trip list -> open -> remove. The one exception is the backslash,
// which a host name may hold but a Windows name may not: it shows as U+F05C (UTF-8 EF 81 9C) in
// path texts, as Wine shows it, and maps back when the path is used.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlin::host {

// One component of a parsed path: as written in the path text, and as a host name.
struct PathComponent {
    std::string text;
    std::string hostName;
};

struct ParsedPath {
    std::optional<char> drive;  // lower case; nullopt for a host path
    std::vector<PathComponent> components;
};

// Nullopt for a text that is neither a drive path nor a host path, or that holds a NUL byte.
std::optional<ParsedPath> parsePathText(std::string_view text);

std::string hostNameFromText(std::string_view text);
std::string textFromHostName(std::string_view hostName);

// Equality with the letters A-Z and a-z taken as the same; other bytes compare exactly.
bool equalIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace vorlin::host
