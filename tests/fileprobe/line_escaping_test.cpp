/*
 * Checks the two ways fileprobe shows a file name on a line. quoteName leaves a name as it is when
 * a line can show it, and otherwise builds shell-style quoting: single-quoted runs joined to
 * $'...' escapes for control bytes, bad UTF-8, C1 controls and bidi marks, with a lone quote
 * written as \' and an empty name as ''. The kNames table is checked for exact output, and it also
 * feeds a test that distinct names never print alike and never print a line break, CR, ESC or bad
 * UTF-8. terminalSafe gets its own exact-output cases.
 */
#include "tools/fileprobe/printing/line_escaping.h"

#include <gtest/gtest.h>

#include <set>

namespace vorlin::fileprobe {
namespace {

// One row: name labels the failure, bytes is the input and printed is the exact output expected.
struct Case {
    const char* name;
    std::string bytes;
    std::string printed;
};

// Names and how a line of output shows them.
const Case kNames[] = {
    {"PlainAscii", "c:/tools/KeyHarvest Pro.exe", "c:/tools/KeyHarvest Pro.exe"},
    {"ImagePathBackslashes", "drive_e.img\\Program Files\\Tapwraith.exe",
     "drive_e.img\\Program Files\\Tapwraith.exe"},
    {"LooksLikeAnEscape", "a\\n\\x41", "a\\n\\x41"},
    {"DollarAndDoubleQuote", "$HOME \"x\"", "$HOME \"x\""},
    {"Empty", "", "''"},
    {"LineBreak", "a\nb", "'a'$'\\n''b'"},
    {"LineEndsAndTab", "a\nb\rc\td", "'a'$'\\n''b'$'\\r''c'$'\\t''d'"},
    {"SingleQuote", "it's", "'it'\\''s'"},
    {"OnlyAQuote", "'", "\\'"},
    {"QuoteAndBreak", "'\n'", "\\'$'\\n'\\'"},
    {"QuotedFormAsAName", "'a'$'\\n''b'", "\\''a'\\''$'\\''\\n'\\'\\''b'\\'"},
    {"OtherControls", std::string("\x00\x01\x1b[2J\x7f", 7), "$'\\x00\\x01\\x1B''[2J'$'\\x7F'"},
    {"LeadingControl", "\x1bX", "$'\\x1B''X'"},
    {"ValidUtf8Kept", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\x8D",
     "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\x8D"},
    {"Latin1ByteAlone", "caf\xE9", "'caf'$'\\xE9'"},
    {"LoneContinuation", "\x80z", "$'\\x80''z'"},
    {"TruncatedSequence", "\xE2\x82", "$'\\xE2\\x82'"},
    {"Overlong", "\xC0\xAF", "$'\\xC0\\xAF'"},
    {"Surrogate", "\xED\xA0\x80", "$'\\xED\\xA0\\x80'"},
    {"PastUnicode", "\xF4\x90\x80\x80", "$'\\xF4\\x90\\x80\\x80'"},
    {"C1Control", "a\xC2\x85z", "'a'$'\\xC2\\x85''z'"},
    {"NoBreakSpaceKept", "a\xC2\xA0z", "a\xC2\xA0z"},
    // A right-to-left override shows "gpj.exe" as "exe.jpg".
    {"RightToLeftOverride", "a\xE2\x80\xAEgpj.exe", "'a'$'\\xE2\\x80\\xAE''gpj.exe'"},
    {"BidiIsolate", "\xE2\x81\xA6x", "$'\\xE2\\x81\\xA6''x'"},
    {"ArabicLetterMark", "\xD8\x9C", "$'\\xD8\\x9C'"},
    {"LeftToRightMark", "\xE2\x80\x8E", "$'\\xE2\\x80\\x8E'"},
    {"NeighboursOfBidiKept", "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xD8\x9B",
     "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xD8\x9B"},
};

// In the SingleQuote row, "it's" becomes 'it', then \' for the quote outside any quoted run, then
// 's'. OnlyAQuote shows that no empty '' is written around a lone quote.
TEST(QuoteName, PrintsNamesAsTheyStandAndQuotesOnlyWhatACleanLineCannotHold) {
    for (const Case& c : kNames) {
        EXPECT_EQ(quoteName(c.bytes), c.printed) << c.name;
    }
}

TEST(QuoteName, DistinctNamesPrintDistinctly) {
    // Names that hold what another name's printed form holds: the escape texts themselves, the
    // quotes of a quoted form, a quoted form taken as a name.
    std::vector<std::string> names = {
        "\\xFF", "\xFF", "\\n",      "\n",       "'\\n'",      "$'\\n'", "'",
        "\\'",   "''",   "",         "a'b",      "'a'\\''b'",  "a\nb",   "'a'$'\\n''b'",
        "\\x1B", "\x1b", "$'\\x1B'", "\xC2\x85", "\\xC2\\x85", "a\\",    "a\\\\",
    };
    // Each input and each expected output joins the names, so a printed form taken back as a name
    // must print differently from the name it came from.
    for (const Case& c : kNames) {
        names.push_back(c.bytes);
        names.push_back(c.printed);
    }
    // A name that holds the escape text itself must not look like the escaped byte.
    EXPECT_NE(quoteName("\\xFF"), quoteName("\xFF"));
    EXPECT_NE(quoteName("\\n"), quoteName("\n"));
    // The set drops repeats, such as "" from the list and from the Empty row; without it, the
    // insert check below would report one name as printed twice.
    std::set<std::string> distinctNames(names.begin(), names.end());
    std::set<std::string> printed;
    for (const std::string& name : distinctNames) {
        const std::string shown = quoteName(name);
        EXPECT_TRUE(printed.insert(shown).second) << "printed twice: " << shown;
        EXPECT_EQ(shown.find_first_of("\n\r\x1b"), std::string::npos) << shown;
        EXPECT_TRUE(isValidUtf8(shown)) << shown;
    }
}

// terminalSafe writes \n and \xHH inline without quoting, so a name that holds backslash-n and a
// name that holds a line break print alike. Only exact output is checked here.
TEST(TerminalSafe, EscapesControlsAndBadBytesButLeavesBackslashesAndQuotes) {
    const Case cases[] = {
        {"Message", "drive_e.img\\WIN: it's gone", "drive_e.img\\WIN: it's gone"},
        {"LineBreak", "a\nb", "a\\nb"},
        {"Escape", "\x1b[2J", "\\x1B[2J"},
        {"BadByte", "caf\xE9", "caf\\xE9"},
        {"C1Control", "a\xC2\x85z", "a\\xC2\\x85z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(terminalSafe(c.bytes), c.printed) << c.name;
    }
}

}  // namespace
}  // namespace vorlin::fileprobe
