/*
 * Turns path bytes into list entries and back. An entry shows the decoded text and, only when some
 * byte is 0x80 or above, also stores the raw bytes under a user data role. Reading an entry
 * returns those stored bytes, or else the shown text encoded as UTF-8, which for pure ASCII equals
 * the original bytes.
 */
#include "app/PathListItems.h"

#include <QListWidget>
#include <algorithm>

#include "platform/host/qt/qt_text_decoding.h"

namespace vorlin {
namespace {

constexpr int kBytesRole = Qt::UserRole;

QByteArrayView viewOf(std::string_view bytes) {
    return QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

QString displayPath(std::string_view bytes) {
    return host::decodeUtf8OrLatin1(bytes);
}

void appendEntry(QListWidget* list, std::string_view bytes) {
    auto* item = new QListWidgetItem(displayPath(bytes));
    // Plain ASCII comes back from the text byte for byte; other bytes are kept beside it.
    const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) {
        item->setData(kBytesRole, viewOf(bytes).toByteArray());
    }
    list->addItem(item);
}

std::string entryBytes(const QListWidgetItem* item) {
    const QVariant bytes = item->data(kBytesRole);
    // An entry without stored bytes was pure ASCII, so its text gives the exact bytes.
    return bytes.isValid() ? bytes.toByteArray().toStdString() : item->text().toStdString();
}

std::vector<std::string> entriesOf(const QListWidget* list) {
    std::vector<std::string> entries;
    entries.reserve(static_cast<std::size_t>(list->count()));
    for (int row = 0; row < list->count(); ++row) {
        entries.push_back(entryBytes(list->item(row)));
    }
    return entries;
}

}  // namespace vorlin
