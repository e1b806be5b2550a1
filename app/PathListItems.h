#pragma once
// Path texts are bytes. A list item shows them decoded (UTF-8 when the bytes are valid UTF-8,
// else one Latin-1 character per byte) and keeps the original bytes, so that an odd name can be
// opened, erased and written to the report exactly as the scan list held it.
#include <QString>
#include <string>
#include <string_view>
#include <vector>

class QListWidget;
class QListWidgetItem;

namespace vorlin {

QString displayPath(std::string_view bytes);

// Appends an entry that shows `bytes` and keeps them.
void appendEntry(QListWidget* list, std::string_view bytes);

// The bytes an entry was made from.
std::string entryBytes(const QListWidgetItem* item);

// Every entry's bytes, in list order.
std::vector<std::string> entriesOf(const QListWidget* list);

}  // namespace vorlin
