// The text form of user.DOSATTRIB, as Wine and Samba write it.
#include <gtest/gtest.h>

#include "platform/host/files/dos_attributes.h"

namespace vorlin::host {
namespace {

TEST(DosAttributesTest, ParsesOnlyTheHexTextForm) {
    const struct {
        std::string value;
        std::optional<unsigned> bits;
    } cases[] = {
        {"0x2", 2},
        {"0x16", 0x16},
        {"0X20", 0x20},
        {"0xffffffff", 0xffffffff},
        {std::string("0x22\0binary\x01", 12), 0x22},
        {"0x", std::nullopt},
        {"0x123456789", std::nullopt},  // more than 32 bits
        {"0xg", std::nullopt},
        {"0x2 ", std::nullopt},
        {"22", std::nullopt},
        {"", std::nullopt},
        {std::string("\0\0\0\x02", 4), std::nullopt},  // a binary form
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseDosAttributes(c.value), c.bits) << c.value;
    }
}

}  // namespace
}  // namespace vorlin::host
