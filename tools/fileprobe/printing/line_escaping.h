#pragma once
#include <string>
#include <string_view>

namespace vorlin::fileprobe {

// How a name (a path, a signature) is printed in a line of text output, after GNU ls's
// shell-escape quoting:
// - A name that is valid UTF-8 and holds no control character (C0, DEL, C1), no bidirectional
//   control (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) and no single quote is
//   printed as it stands, backslashes and blanks included.
// - Any other name is printed as one shell word: its ordinary characters inside '...', each
//   single quote as \', and each run of control characters and bytes that are not valid UTF-8
//   inside $'...', as \n, \r, \t or \xNN. "it's" prints as 'it'\''s', a name with a line break
//   as 'a'$'\n''b'.
// A printed name never holds a line end or a terminal control sequence. A name printed as it
// stands holds no single quote and a quoted one always does, and a quoted one reads back through
// the shell to the very bytes of the name: two different names never print the same.
std::string quoteName(std::string_view bytes);

// Makes free text (a message, a reason) safe inside one line on a terminal: line breaks, tabs,
// other control characters and bytes that are not valid UTF-8 become \n, \r, \t and \xNN; all
// else, backslashes included, stays. Names inside messages are quoted with quoteName first.
std::string terminalSafe(std::string_view text);

// True when the valid UTF-8 at `i` is a bidirectional control character.
bool isBidiControl(std::string_view bytes, std::size_t i);

// True when every byte belongs to a valid UTF-8 sequence (no overlong forms, no surrogates).
bool isValidUtf8(std::string_view bytes);

}  // namespace vorlin::fileprobe
