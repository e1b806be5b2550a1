#pragma once
#include <string>
#include <string_view>

namespace vorlin::fileprobe {

// Makes a byte string (a host path, a signature) safe to print inside one output line: valid
// UTF-8 passes through; a backslash becomes "\\", newline, carriage return and tab become "\n",
// "\r" and "\t", and every other control character (C0, DEL, C1) and every byte that is not part
// of valid UTF-8 becomes "\xNN". The result never holds a line end, so one finding is one line,
// and distinct byte strings always print differently.
std::string escapeForOneLine(std::string_view bytes);

// True when every byte belongs to a valid UTF-8 sequence (no overlong forms, no surrogates).
bool isValidUtf8(std::string_view bytes);

}  // namespace vorlin::fileprobe
