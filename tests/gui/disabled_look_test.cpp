// A disabled main window keeps its look, as a disabled Windows form does: only controls that are
// switched off themselves turn grey, while the window takes no input at all.
#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QStyle>

#include <gtest/gtest.h>

#include "kit/ClassicLook.h"
#include "kit/ClassicStyle.h"
#include "kit/PictureBox.h"
#include "tests/gui/classic_look_scope.h"
#include "tests/gui/main_window_harness.h"
#include "tests/support/memory_file_system.h"

namespace vorlin::testing {
namespace {

// Grabs the window and converts the picture to RGB32, so that pixel() gives plain 32-bit colours
// that compare equal between two shots whatever format the grab came back in.
QImage shot(QWidget& window) {
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels that differ between two pictures of one size, inside `area`.
int changedPixels(const QImage& a, const QImage& b, QRect area) {
    int changed = 0;
    // Clips `area` to the first picture so pixel() never reads outside it; an area wholly outside
    // gives an empty loop and 0. `b` is not clipped, so it must be at least as large as `a`.
    area = area.intersected(a.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // The comparison adds 1 for each differing pixel and 0 otherwise.
            changed += a.pixel(x, y) != b.pixel(x, y);
        }
    }
    return changed;
}

class DisabledLookTest : public ::testing::Test {
  protected:
    // Members are built in declaration order (look, drive, h), so the classic look is in place
    // before the harness builds its window. They are destroyed in reverse, so the window is gone
    // before the look is put back.
    DisabledLookTest() : h(drive) {
        h.setAssociatedFiles({"c:\\spy.exe", "c:\\other.exe"});
        appendEntry(h.form.list3, "Found SpyOne");
        h.window.show();
        h.selectFile(0);  // a selected entry keeps its highlight too
    }
    QRect placeOf(QWidget* control) {
        return QRect(control->mapTo(&h.window, QPoint(0, 0)), control->size());
    }

    ClassicLookScope look;
    MemoryFileSystem drive;
    MainWindowHarness h;
};

TEST_F(DisabledLookTest, DisabledWindowLooksTheSame) {
    const QImage enabled = shot(h.window);
    h.window.setEnabled(false);
    const QImage disabled = shot(h.window);
    ASSERT_EQ(enabled.size(), disabled.size());
    EXPECT_EQ(changedPixels(enabled, disabled, enabled.rect()), 0);
    // Enabling the window again must also leave every pixel as it was before the window was
    // disabled.
    h.window.setEnabled(true);
    EXPECT_EQ(changedPixels(enabled, shot(h.window), enabled.rect()), 0);
}

TEST_F(DisabledLookTest, ControlsSwitchedOffThemselvesStillTurnGrey) {
    const QImage before = shot(h.window);
    h.window.setEnabled(false);
    h.form.Command1->setEnabled(false);  // as the drive-range build does
    const QImage after = shot(h.window);
    EXPECT_GT(changedPixels(before, after, placeOf(h.form.Command1)), 0);
    // Picture5 serves as an area that must not change, because only the window, not Picture5
    // itself, was disabled.
    const QRect outside = placeOf(h.form.Picture5);
    EXPECT_EQ(changedPixels(before, after, outside), 0);
}

TEST_F(DisabledLookTest, OnlyTheWindowsDisablingIsIgnored) {
    h.window.setEnabled(false);
    // Label3 and Picture5 are disabled only through their window, so they count; the window itself
    // does not count.
    EXPECT_TRUE(disabledOnlyByWindow(h.form.Label3));
    EXPECT_TRUE(disabledOnlyByWindow(h.form.Picture5));
    EXPECT_FALSE(disabledOnlyByWindow(&h.window));
    h.form.List2->setEnabled(false);
    // A control switched off itself, and its viewport under it, is not disabled only by the
    // window.
    EXPECT_FALSE(disabledOnlyByWindow(h.form.List2));
    EXPECT_FALSE(disabledOnlyByWindow(h.form.List2->viewport()));
    h.window.setEnabled(true);
    EXPECT_FALSE(disabledOnlyByWindow(h.form.Label3));
}

TEST(ClassicLookFaces, EveryFaceIsAKnownOneNeverAFallback) {
    ClassicLookScope look;
    const struct {
        QFont font;
        QStringList acceptable;
    } cases[] = {
        {msSansSerif(8.25), {"MS Sans Serif"}},
        {msSerif(6.75), {"MS Serif", "DejaVu Serif"}},
        {msSansSerif(8.25, true), {"DejaVu Sans"}},
    };
    for (const auto& c : cases) {
        // QFontInfo names the face actually resolved, so a fallback face shows up as a family
        // outside the list.
        const QString family = QFontInfo(c.font).family();
        EXPECT_TRUE(c.acceptable.contains(family)) << family.toStdString();
    }
}

}  // namespace
}  // namespace vorlin::testing
