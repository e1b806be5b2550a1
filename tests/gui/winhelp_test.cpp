// The help viewer: reading the help file, the messages in its place, the window title and the
// links between headings. The last test keeps the shipped manual's own links working.

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include <gtest/gtest.h>

#include "HelpWindow.h"
#include "help_document.h"

namespace {

using winhelp::HelpSource;
using winhelp::HelpWindow;

QSet<QString> anchorNamesOf(const QTextDocument& document) {
    QSet<QString> names;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            for (const QString& name : it.fragment().charFormat().anchorNames()) {
                names.insert(name);
            }
        }
    }
    return names;
}

class HelpFileTest : public ::testing::Test {
  protected:
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir dir_;
};

TEST_F(HelpFileTest, RendersTheMarkdownAndTakesTheFirstHeadingAsTitle) {
    const QString path = write("manual.hlp",
                               "Intro line.\n\n# Using Vorlin\n\nSome *text*.\n\n"
                               "## Saving the results\n\nMore.\n");
    HelpWindow window;
    window.showHelp(winhelp::readHelpFile(path));

    EXPECT_EQ(window.windowTitle(), "Using Vorlin");
    const QTextDocument& document = *window.browser()->document();
    EXPECT_TRUE(document.toPlainText().contains("Some text."));
    EXPECT_FALSE(document.toPlainText().contains("*"));
    int level2 = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.text() == "Saving the results") {
            level2 = block.blockFormat().headingLevel();
        }
    }
    EXPECT_EQ(level2, 2);
}

TEST_F(HelpFileTest, AFileWithoutHeadingsIsTitledVorlinHelp) {
    HelpWindow window;
    window.showHelp(winhelp::readHelpFile(write("plain.hlp", "Just text.\n")));
    EXPECT_EQ(window.windowTitle(), "Vorlin Help");
    EXPECT_EQ(window.browser()->toPlainText(), "Just text.");
}

TEST_F(HelpFileTest, AFileThatCannotBeReadShowsWhyInTheWindow) {
    const QString folder = dir_.path();
    const QString missing = dir_.filePath("no such.hlp");
    // Markdown characters in a path must show as they are, not as formatting.
    const QString starred = dir_.filePath("*bold*/Vorlin.hlp");
    for (const QString& path : {missing, folder, starred}) {
        SCOPED_TRACE(path.toStdString());
        const HelpSource source = winhelp::readHelpFile(path);
        const QString prefix = "Cannot open the help file " + path + ": ";
        ASSERT_TRUE(source.message.startsWith(prefix)) << source.message.toStdString();
        EXPECT_GT(source.message.size(), prefix.size()) << "the reason is missing";

        HelpWindow window;
        window.showHelp(source);
        EXPECT_EQ(window.browser()->toPlainText(), source.message);
        EXPECT_EQ(window.windowTitle(), "Vorlin Help");
    }
}

TEST_F(HelpFileTest, OnlyASingleNonEmptyArgumentIsOpened) {
    const QString path = write("manual.hlp", "# Manual\n");
    EXPECT_EQ(winhelp::helpForArguments({path}).markdown, "# Manual\n");
    const QList<QStringList> wrong = {{}, {""}, {path, path}};
    for (const QStringList& arguments : wrong) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const HelpSource source = winhelp::helpForArguments(arguments);
        EXPECT_EQ(source.message, winhelp::kUsage);
        EXPECT_TRUE(source.markdown.isEmpty());
    }
}

TEST(HeadingAnchorTest, NamesHeadingsTheWayMarkdownLinksDo) {
    const std::pair<QString, QString> cases[] = {
        {"Saving the results", "saving-the-results"},
        {"Scanning a single file: fileprobe", "scanning-a-single-file-fileprobe"},
        {"  What's new in 1.2?  ", "whats-new-in-12"},
        {"Super-Detective mode", "super-detective-mode"},
    };
    for (const auto& [heading, anchor] : cases) {
        EXPECT_EQ(winhelp::headingAnchor(heading), anchor) << heading.toStdString();
    }
}

TEST_F(HelpFileTest, ALinkToAHeadingScrollsThereAndKeepsTheDocument) {
    QByteArray text = "# Top\n\n[Go to the end](#the-last-part)\n\n";
    for (int i = 0; i < 80; ++i) {
        text += "Paragraph " + QByteArray::number(i) + ".\n\n";
    }
    text += "## The last part\n\nEnd.\n";
    HelpWindow window;
    window.resize(300, 200);
    window.showHelp(winhelp::readHelpFile(write("long.hlp", text)));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTextBrowser* browser = window.browser();
    ASSERT_EQ(browser->verticalScrollBar()->value(), 0);

    emit browser->anchorClicked(QUrl("#the-last-part"));

    EXPECT_GT(browser->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(browser->toPlainText().contains("Paragraph 79."));
}

TEST(ShippedManualTest, EveryLinkWithinTheManualLeadsToAHeading) {
    const HelpSource source = winhelp::readHelpFile(VORLIN_HELP_FILE);
    ASSERT_TRUE(source.message.isEmpty()) << source.message.toStdString();
    QTextDocument document;
    winhelp::renderHelp(document, source);
    EXPECT_EQ(winhelp::helpTitle(document), "Vorlin Help");

    const QSet<QString> anchors = anchorNamesOf(document);
    const QRegularExpression link(R"(\]\(#([^)]+)\))");
    int links = 0;
    for (auto match = link.globalMatch(source.markdown); match.hasNext(); ++links) {
        const QString target = match.next().captured(1);
        EXPECT_TRUE(anchors.contains(target)) << "no heading for #" << target.toStdString();
    }
    EXPECT_GT(links, 10);
}

}  // namespace
