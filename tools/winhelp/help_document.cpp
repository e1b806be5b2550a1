/*
 * Turns a help file into what the viewer shows. readHelpFile and helpForArguments yield a
 * HelpSource holding either Markdown or a message. renderHelp fills a QTextDocument from it and
 * names each heading's anchor with headingAnchor. helpTitle then reads the heading formats of that
 * filled document, so it only works after renderHelp.
 */
#include "help_document.h"

#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace winhelp {

HelpSource readHelpFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {{},
                QStringLiteral("Cannot open the help file %1: %2").arg(path, file.errorString())};
    }
    const QByteArray bytes = file.readAll();
    // A failure while reading gives the same message as a failure to open.
    if (file.error() != QFileDevice::NoError) {
        return {{},
                QStringLiteral("Cannot open the help file %1: %2").arg(path, file.errorString())};
    }
    return {QString::fromUtf8(bytes), {}};
}

HelpSource helpForArguments(const QStringList& arguments) {
    // Zero arguments, two or more, or a single empty one all give the usage.
    if (arguments.size() != 1 || arguments.front().isEmpty()) {
        return {{}, kUsage};
    }
    return readHelpFile(arguments.front());
}

QString headingAnchor(const QString& headingText) {
    QString anchor;
    // "  Saving the Results!" trims and lowers to "saving the results!" and becomes
    // "saving-the-results". Each blank becomes its own hyphen, so "a  b" gives "a--b".
    for (const QChar c : headingText.trimmed().toLower()) {
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_')) {
            anchor += c;
        } else if (c.isSpace()) {
            anchor += QLatin1Char('-');
        }
    }
    return anchor;
}

void renderHelp(QTextDocument& document, const HelpSource& source) {
    // A message wins over any Markdown and is shown as plain text, without anchors.
    if (!source.message.isEmpty()) {
        document.setPlainText(source.message);
        return;
    }
    document.setMarkdown(source.markdown);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() == 0) {
            continue;
        }
        // The cursor selects the heading's whole text, so the merged anchor format covers all of
        // it.
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        QTextCharFormat anchor;
        anchor.setAnchor(true);
        anchor.setAnchorNames({headingAnchor(block.text())});
        cursor.mergeCharFormat(anchor);
    }
}

QString helpTitle(const QTextDocument& document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Headings made only of blanks are skipped, and the title is taken trimmed.
        if (block.blockFormat().headingLevel() > 0 && !block.text().trimmed().isEmpty()) {
            return block.text().trimmed();
        }
    }
    return kDefaultTitle;
}

}  // namespace winhelp
