#pragma once
// What the help viewer shows: a Markdown help file, or a plain message when there is none to
// show (no argument, or a file that cannot be read). Kept apart from the window so tests can
// check it directly.

#include <QString>
#include <QStringList>

class QTextDocument;

namespace winhelp {

inline const QString kDefaultTitle = QStringLiteral("Vorlin Help");
inline const QString kUsage = QStringLiteral(
    "Usage: winhelp HELPFILE\n\n"
    "Shows a help file written in Markdown, such as Vorlin.hlp in Vorlin's program folder.\n"
    "One viewer shows each file: a second one brings the first to the front.\n\n"
    "Keys: Alt+Left and Alt+Right go back and forward, Ctrl+F finds (F3 again),\n"
    "Ctrl+plus and Ctrl+minus zoom, Esc or Ctrl+W closes.");

struct HelpSource {
    QString markdown;  // the help file's text, when it could be read
    QString message;   // shown as plain text instead, when not empty
};

// Reads `path` as UTF-8 Markdown; a file that cannot be read gives the message
// "Cannot open the help file PATH: reason".
HelpSource readHelpFile(const QString& path);

// The viewer's command line without the program name: exactly one help file path, else usage.
HelpSource helpForArguments(const QStringList& arguments);

// Fills `document` from `source`. Headings get anchors named the way Markdown links usually
// name them ("## Saving the results" -> "saving-the-results"), so "[...](#saving-the-results)"
// works.
void renderHelp(QTextDocument& document, const HelpSource& source);

// The text of the document's first heading, or kDefaultTitle.
QString helpTitle(const QTextDocument& document);

// The anchor name of a heading: letters and digits in lower case, blanks as hyphens, other
// punctuation dropped.
QString headingAnchor(const QString& headingText);

}  // namespace winhelp
