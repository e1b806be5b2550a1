// winhelp: Vorlin's help viewer. Vorlin starts it with the path of its help file, Vorlin.hlp,
// which holds the manual in Markdown.
//
//   winhelp HELPFILE

#include "HelpWindow.h"
#include "help_document.h"

#include <QApplication>
#include <QFileInfo>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Windows"));

    const QStringList arguments = QApplication::arguments().mid(1);
    winhelp::HelpWindow window;
    window.showHelp(
        winhelp::helpForArguments(arguments),
        arguments.size() == 1 ? QFileInfo(arguments.front()).absolutePath() : QString());
    window.show();
    return QApplication::exec();
}
