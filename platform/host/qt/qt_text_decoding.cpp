/*
 * Decodes outside bytes for widgets as strict UTF-8, falling back to Latin-1 when any sequence is
 * invalid.
 */
#include "platform/host/qt/qt_text_decoding.h"

#include <QStringDecoder>

namespace vorlin::host {

QString decodeUtf8OrLatin1(std::string_view bytes) {
    const QByteArrayView view(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // Stateless also makes an incomplete multi-byte sequence at the end count as an error.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(view);
    // Example: bytes 0x63 0xE9 are not valid UTF-8, so each byte becomes one character.
    return utf8.hasError() ? QString::fromLatin1(view) : text;
}

}  // namespace vorlin::host
