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

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTreeWidget>

#include "help_document.h"
#include "help_instance.h"
#include "help_window.h"

namespace {

using winhelp::HelpSource;
using winhelp::HelpWindow;

// Walks every fragment of every block and gathers the anchor names set on its character format;
// the set merges repeats.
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
    // A failed open is recorded with EXPECT so the test goes on, and the read that follows shows
    // the consequence.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Removed with its contents when the test object is destroyed, so each test starts from an
    // empty folder.
    QTemporaryDir dir_;
};

TEST_F(HelpFileTest, RendersTheMarkdownAndTakesTheFirstHeadingAsTitle) {
    // The file opens with a line that is not a heading, so the title must come from the first
    // heading, not from the first line.
    const QString path = write("manual.hlp",
                               "Intro line.\n\n# Using Vorlin\n\nSome *text*.\n\n"
                               "## Saving the results\n\nMore.\n");
    HelpWindow window;
    window.showHelp(winhelp::readHelpFile(path));

    EXPECT_EQ(window.windowTitle(), "Using Vorlin");
    const QTextDocument& document = *window.browser()->document();
    EXPECT_TRUE(document.toPlainText().contains("Some text."));
    // The emphasis markers are rendered as formatting, not kept as characters.
    EXPECT_FALSE(document.toPlainText().contains("*"));
    int level2 = 0;
    // Finds the block holding the second heading's text and reads its level from the block format;
    // level2 stays 0 if no block has that text.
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
    // The file's trailing newline does not appear in the plain text.
    EXPECT_EQ(window.windowTitle(), "Vorlin Help");
    EXPECT_EQ(window.browser()->toPlainText(), "Just text.");
}

TEST_F(HelpFileTest, AFileThatCannotBeReadShowsWhyInTheWindow) {
    const QString folder = dir_.path();
    // Three unreadable paths: a file that does not exist, a folder, and a path inside a missing
    // folder whose name holds markdown stars.
    const QString missing = dir_.filePath("no such.hlp");
    // Markdown characters in a path must show as they are, not as formatting.
    const QString starred = dir_.filePath("*bold*/Vorlin.hlp");
    for (const QString& path : {missing, folder, starred}) {
        SCOPED_TRACE(path.toStdString());
        const HelpSource source = winhelp::readHelpFile(path);
        const QString prefix = "Cannot open the help file " + path + ": ";
        ASSERT_TRUE(source.message.startsWith(prefix)) << source.message.toStdString();
        // More text must follow the fixed prefix, so the message carries a reason as well as the
        // path.
        EXPECT_GT(source.message.size(), prefix.size()) << "the reason is missing";

        HelpWindow window;
        window.showHelp(source);
        // The message is shown word for word as plain text, so the stars in the path are not
        // turned into emphasis.
        EXPECT_EQ(window.browser()->toPlainText(), source.message);
        EXPECT_EQ(window.windowTitle(), "Vorlin Help");
    }
}

// Exactly one non-empty argument opens the file; no arguments, one empty argument or two arguments
// each give kUsage and no markdown.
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

// Anchors are lower-cased, spaces become hyphens, punctuation is dropped and outer spaces are
// trimmed, while hyphens stay. For example "  What's new in 1.2?  " loses the apostrophe, dot and
// question mark and becomes whats-new-in-12.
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
    // Eighty paragraphs push the target heading well below a 300x200 window, so reaching it must
    // scroll.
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

    // The browser's own click signal is emitted directly. The view must scroll, and the text must
    // still hold the last paragraph, so the link is not followed as a new document.
    emit browser->anchorClicked(QUrl("#the-last-part"));

    EXPECT_GT(browser->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(browser->toPlainText().contains("Paragraph 79."));
}

// A long file whose headings lie far apart, in a small window, so that each jump scrolls.
class HelpNavigationTest : public HelpFileTest {
  protected:
    // Sixty paragraphs separate the top from Middle and sixty more separate Middle from The end,
    // and the first line links to both headings and to one web address.
    void SetUp() override {
        QByteArray text =
            "# Top\n\n[Middle](#middle) [End](#the-end) [Web](http://www.vorlin.test/x)\n\n";
        for (int i = 0; i < 60; ++i) {
            text += "Paragraph " + QByteArray::number(i) + ".\n\n";
        }
        text += "## Middle\n\nA needle here.\n\n";
        for (int i = 60; i < 120; ++i) {
            text += "Paragraph " + QByteArray::number(i) + ".\n\n";
        }
        text += "## The end\n\nAnother needle.\n";
        window.resize(400, 240);
        window.showHelp(winhelp::readHelpFile(write("long.hlp", text)));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    int position() const { return window.browser()->verticalScrollBar()->value(); }
    // Looks up the action by object name; the result is null if no action has that name.
    QAction* action(const char* name) { return window.findChild<QAction*>(name); }

    std::vector<QUrl> opened;
    // opened is declared before window, so the list exists before the callback can fill it. Web
    // links reach the callback instead of being opened.
    HelpWindow window{nullptr, [this](const QUrl& url) { opened.push_back(url); }};
};

TEST_F(HelpNavigationTest, BackAndForwardRetraceTheJumpsByButtonAndKey) {
    QAction* back = action("backAction");
    QAction* forward = action("forwardAction");
    ASSERT_TRUE(back && forward);
    EXPECT_FALSE(back->isEnabled());
    EXPECT_FALSE(forward->isEnabled());

    // The history runs top (0), middle, end; back and forward each disable at their end.
    emit window.browser()->anchorClicked(QUrl("#middle"));
    const int middle = position();
    emit window.browser()->anchorClicked(QUrl("#the-end"));
    const int end = position();
    ASSERT_GT(middle, 0);
    ASSERT_GT(end, middle);
    EXPECT_TRUE(back->isEnabled());

    back->trigger();
    EXPECT_EQ(position(), middle);
    // Alt+Left steps back like the back action, and Alt+Right below steps forward.
    QTest::keyClick(&window, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(position(), 0);
    EXPECT_FALSE(back->isEnabled());
    forward->trigger();
    EXPECT_EQ(position(), middle);
    QTest::keyClick(&window, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(position(), end);
    EXPECT_FALSE(forward->isEnabled());

    // A new jump after going back drops what lay ahead, as in a web browser.
    back->trigger();
    emit window.browser()->anchorClicked(QUrl("#middle"));
    EXPECT_FALSE(forward->isEnabled());
}

TEST_F(HelpNavigationTest, TheContentsListTheHeadingsAndJumpThere) {
    // The single level-1 heading is the one top-level item, and the two level-2 headings are its
    // children.
    auto* contents = window.findChild<QTreeWidget*>("contentsList");
    ASSERT_NE(contents, nullptr);
    ASSERT_EQ(contents->topLevelItemCount(), 1);
    QTreeWidgetItem* top = contents->topLevelItem(0);
    EXPECT_EQ(top->text(0), "Top");
    ASSERT_EQ(top->childCount(), 2);
    EXPECT_EQ(top->child(1)->text(0), "The end");

    // A jump from the contents enters the history, so back returns to the top.
    emit contents->itemClicked(top->child(1), 0);
    EXPECT_GT(position(), 0);
    action("backAction")->trigger();
    EXPECT_EQ(position(), 0);

    // The contents action hides the panel that was showing.
    action("contentsAction")->trigger();
    EXPECT_FALSE(contents->isVisible());
}

TEST_F(HelpNavigationTest, FindGoesFromPlaceToPlaceWrapsAndSaysWhenNothingIsThere) {
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    auto* findText = window.findChild<QLineEdit*>("findText");
    ASSERT_NE(findText, nullptr);
    EXPECT_TRUE(findText->isVisible());
    findText->setText("needle");

    // findNext returns true on a hit and moves the text cursor there, selecting the match; a
    // forward search past the last hit starts again at the top.
    ASSERT_TRUE(window.findNext());
    const int first = window.browser()->textCursor().position();
    ASSERT_TRUE(window.findNext());
    const int second = window.browser()->textCursor().position();
    EXPECT_GT(second, first);
    ASSERT_TRUE(window.findNext());  // past the last one: back to the first
    EXPECT_EQ(window.browser()->textCursor().position(), first);
    ASSERT_TRUE(window.findNext(true));  // and backwards round the start to the last
    EXPECT_EQ(window.browser()->textCursor().position(), second);
    EXPECT_EQ(window.browser()->textCursor().selectedText(), "needle");

    findText->setText("haystack");
    // With no match anywhere it returns false and the status label reads Not found.
    EXPECT_FALSE(window.findNext());
    EXPECT_EQ(window.findChild<QLabel*>("findStatus")->text(), "Not found");

    // Esc closes the find bar first, then the window.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(findText->isVisible());
    EXPECT_TRUE(window.isVisible());
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

// A find hit selects its topic in the contents, as a click on the topic would show it.
TEST_F(HelpNavigationTest, TheContentsFollowAFindHit) {
    auto* contents = window.findChild<QTreeWidget*>("contentsList");
    ASSERT_NE(contents, nullptr);
    window.showFindBar();
    auto* findText = window.findChild<QLineEdit*>("findText");
    findText->setText("needle");
    ASSERT_TRUE(window.findNext());
    // The field takes the bar's room; the empty status beside it takes none.
    QApplication::processEvents();
    EXPECT_GE(findText->width(), findText->sizeHint().width());
    ASSERT_NE(contents->currentItem(), nullptr);
    // The first needle lies under Middle, the second under The end.
    EXPECT_EQ(contents->currentItem()->text(0), "Middle");
    ASSERT_TRUE(window.findNext());
    EXPECT_EQ(contents->currentItem()->text(0), "The end");
    // The search starts after the second needle and wraps to the top. Paragraph 30. does not
    // match, because 0 follows the 3, so the hit is Paragraph 3., which lies under Top.
    window.findChild<QLineEdit*>("findText")->setText("Paragraph 3.");
    ASSERT_TRUE(window.findNext());
    EXPECT_EQ(contents->currentItem()->text(0), "Top");
}

// Long titles show whole: the panel widens for them, and nothing is cut to "...".
TEST_F(HelpFileTest, ContentsTitlesShowWhole) {
    HelpWindow window;
    const QString title = "Drives and the Last drive selector";
    window.showHelp(winhelp::readHelpFile(
        write("titles.hlp", "# Manual\n\n## " + title.toUtf8() + "\n\nText.\n")));
    window.resize(760, 560);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* contents = window.findChild<QTreeWidget*>("contentsList");
    ASSERT_NE(contents, nullptr);
    // Eliding is off, so a long title is never cut to an ellipsis.
    EXPECT_EQ(contents->textElideMode(), Qt::ElideNone);
    QTreeWidgetItem* item = contents->topLevelItem(0)->child(0);
    ASSERT_NE(item, nullptr);
    const QRect shown = contents->visualItemRect(item);
    // The item's rectangle must be at least the title's width in the tree's font, and its right
    // edge must stay inside the viewport.
    const int needed = contents->fontMetrics().horizontalAdvance(title);
    EXPECT_GE(shown.width(), needed);
    EXPECT_LE(shown.right(), contents->viewport()->width()) << "the title runs out of view";
}

TEST_F(HelpNavigationTest, ZoomCloseAndWebLinks) {
    const qreal size = window.browser()->font().pointSizeF();
    // Ctrl++ enlarges the browser font, and Ctrl+- returns it to exactly the first size.
    QTest::keyClick(&window, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_GT(window.browser()->font().pointSizeF(), size);
    QTest::keyClick(&window, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(window.browser()->font().pointSizeF(), size);

    // A web link goes to the callback and does not move the view.
    emit window.browser()->anchorClicked(QUrl("http://www.vorlin.test/x"));
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl("http://www.vorlin.test/x")});
    EXPECT_EQ(position(), 0);

    // Ctrl+W closes the window.
    QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(HelpFileTest, ASecondViewerOfTheSameFileHandsOverToTheFirst) {
    const QString path = write("manual.hlp", "# Manual\n");
    // Two paths to the same file give one name, and another file gives a different name.
    const QString name = winhelp::instanceName(path);
    // The same file by another path is the same viewer; another file is not.
    EXPECT_EQ(winhelp::instanceName(dir_.path() + "/./manual.hlp"), name);
    EXPECT_NE(winhelp::instanceName(write("other.hlp", "# Other\n")), name);

    // With no viewer listening, the hand-over finds nobody and returns false.
    EXPECT_FALSE(winhelp::handOverToRunningViewer(name));  // nobody there yet
    winhelp::ViewerInstance first;
    ASSERT_TRUE(first.listen(name));
    QSignalSpy raised(&first, &winhelp::ViewerInstance::raiseRequested);

    EXPECT_TRUE(winhelp::handOverToRunningViewer(name));
    // The signal may already have arrived or may come later, so the count is checked first and the
    // spy waits up to 2 s only if needed.
    EXPECT_TRUE(raised.count() == 1 || raised.wait(2000));
    EXPECT_EQ(raised.count(), 1);

    winhelp::ViewerInstance second;
    // The name is held by the first instance, so a second listen fails.
    EXPECT_FALSE(second.listen(name));  // the first keeps the file
    // The pause lets any stray request arrive; the count must still be one.
    QTest::qWait(100);
    EXPECT_EQ(raised.count(), 1);  // looking for a viewer is not asking it to come forward
}

// The real executable: --help needs no display, and without one the usage replaces Qt's abort.
TEST(WinhelpProgramTest, HelpOptionAndNoDisplay) {
    // Each case gives the arguments, whether a display is available, the exit code expected and
    // which stream must carry the usage line.
    struct Case {
        const char* name;
        QStringList arguments;
        bool display;
        int exitCode;
        bool usageOnStandardError;
    };
    const Case cases[] = {
        {"Help", {"--help"}, false, 0, false},
        {"NoDisplay", {VORLIN_HELP_FILE}, false, 2, true},
        {"NoDisplayNoArguments", {}, false, 2, true},
    };
    for (const Case& c : cases) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Removing these variables leaves the program with no display to use.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            environment.remove(name);
        }
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(WINHELP_EXECUTABLE, c.arguments);
        // A program that hangs fails the case after 20 s instead of blocking the run.
        ASSERT_TRUE(process.waitForFinished(20000)) << c.name;
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        const QString err = QString::fromUtf8(process.readAllStandardError());
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_EQ(process.exitCode(), c.exitCode) << c.name << err.toStdString();
        // --help prints the usage on standard output and exits 0; with no display the usage goes
        // to standard error and the exit code is 2.
        EXPECT_EQ((c.usageOnStandardError ? err : out).contains("Usage: winhelp HELPFILE"), true)
            << c.name;
    }
}

TEST(ShippedManualTest, EveryLinkWithinTheManualLeadsToAHeading) {
    // The manual must read without error and, rendered, its title falls back to Vorlin Help.
    const HelpSource source = winhelp::readHelpFile(VORLIN_HELP_FILE);
    ASSERT_TRUE(source.message.isEmpty()) << source.message.toStdString();
    QTextDocument document;
    winhelp::renderHelp(document, source);
    EXPECT_EQ(winhelp::helpTitle(document), "Vorlin Help");

    const QSet<QString> anchors = anchorNamesOf(document);
    // Captures the target of each in-page markdown link, the text after "](#" up to the closing
    // parenthesis.
    const QRegularExpression link(R"(\]\(#([^)]+)\))");
    int links = 0;
    // The loop increment counts the links, and more than ten are required so that the check cannot
    // pass on a manual with almost no links.
    for (auto match = link.globalMatch(source.markdown); match.hasNext(); ++links) {
        const QString target = match.next().captured(1);
        EXPECT_TRUE(anchors.contains(target)) << "no heading for #" << target.toStdString();
    }
    EXPECT_GT(links, 10);
}

}  // namespace
