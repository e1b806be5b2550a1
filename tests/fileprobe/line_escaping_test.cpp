#include "tools/fileprobe/printing/line_escaping.h"

#include <gtest/gtest.h>

namespace vorlin::fileprobe {
namespace {

TEST(EscapeForOneLine, KeepsPrintableTextAndEscapesEverythingElse) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string printed;
    };
    const Case cases[] = {
        {"PlainAscii", "c:/tools/KeyHarvest Pro.exe", "c:/tools/KeyHarvest Pro.exe"},
        {"Empty", "", ""},
        {"LineEndsAndTab", "a\nb\rc\td", "a\\nb\\rc\\td"},
        {"Backslash", "a\\n", "a\\\\n"},
        {"OtherControls", std::string("\x00\x01\x1b[2J\x7f", 7), "\\x00\\x01\\x1B[2J\\x7F"},
        {"ValidUtf8Kept", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\x8D",
         "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\x8D"},
        {"Latin1ByteAlone", "caf\xE9", "caf\\xE9"},
        {"LoneContinuation", "\x80z", "\\x80z"},
        {"TruncatedSequence", "\xE2\x82", "\\xE2\\x82"},
        {"Overlong", "\xC0\xAF", "\\xC0\\xAF"},
        {"Surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"PastUnicode", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"C1Control", "a\xC2\x85z", "a\\xC2\\x85z"},
        {"NoBreakSpaceKept", "a\xC2\xA0z", "a\xC2\xA0z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escapeForOneLine(c.bytes), c.printed) << c.name;
    }
}

TEST(EscapeForOneLine, DistinctBytesPrintDistinctly) {
    // A name that holds the escape text itself must not look like the escaped byte.
    EXPECT_NE(escapeForOneLine("\\xFF"), escapeForOneLine("\xFF"));
    EXPECT_NE(escapeForOneLine("\\n"), escapeForOneLine("\n"));
}

}  // namespace
}  // namespace vorlin::fileprobe
