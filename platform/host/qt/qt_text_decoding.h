#pragma once
// Bytes from outside (names, links, database texts) shown in a widget: UTF-8 when the bytes are
// valid UTF-8, else one Latin-1 character per byte, so that any byte string shows as something.
#include <QString>
#include <string_view>

namespace vorlin::host {

QString decodeUtf8OrLatin1(std::string_view bytes);

}  // namespace vorlin::host
