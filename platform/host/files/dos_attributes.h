#pragma once
// The DOS attributes that Wine and Samba keep in the extended attribute "user.DOSATTRIB": a text
// "0x" followed by hex digits (Samba may add a NUL and a binary blob after it). Other formats are
// ignored, as if the attribute were absent.
#include <optional>
#include <string>
#include <string_view>

namespace vorlin::host {

inline constexpr const char* kDosAttributeName = "user.DOSATTRIB";

// The attribute bits in `value`, or nullopt when it is not in the "0x..." text form.
std::optional<unsigned> parseDosAttributes(std::string_view value);

struct DosAttributeReading {
    unsigned bits = 0;  // 0 when the attribute is absent, unsupported or in another format
    bool readable = true;
};

// Reads the attribute of `hostPath`, following a final link when `followLink` is set.
DosAttributeReading readDosAttributes(const std::string& hostPath, bool followLink);

}  // namespace vorlin::host
