#pragma once
// The windows' fixed texts are std::string_view constants in UTF-8; a widget takes them as QString.
#include <QString>
#include <string_view>

namespace vorlin {

inline QString qtText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace vorlin
