#pragma once
// Names as the reader lists them: decoded from what the file systems store (code page 437, UTF-16)
// into UTF-8, with the characters a path cannot hold shown as Wine shows them, and compared with
// A-Z folded as Windows compares them.
#include <cstdint>
#include <string>
#include <string_view>

namespace vorlin::image {

// Code page 437 bytes as UTF-8 (the short names of FAT directory entries).
std::string utf8FromCodePage437(std::string_view bytes);

// UTF-16 as UTF-8; a unit that is not part of a valid pair becomes U+FFFD on its own, and the
// letter after it stays.
std::string utf8FromUtf16(std::u16string_view text);

// The 8.3 name of a FAT directory entry, as written ("README.TXT"), decoded from code page 437.
std::string shortNameOf(const std::uint8_t* entry);

// A name as listed: a backslash or a slash in it (a FAT directory written by hand, a name that
// ntfs-3g wrote) is shown as U+F05C or U+F02F, as Wine shows characters Windows forbids in names,
// so that a path never splits inside a name; a NUL byte (a damaged 8.3 name) as U+F000, so that
// a path never ends inside one.
std::string shownName(std::string_view name);

// Equality with the letters A-Z and a-z taken as the same; other bytes compare exactly.
bool equalFolded(std::string_view a, std::string_view b);

}  // namespace vorlin::image
