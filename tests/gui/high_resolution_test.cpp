// The main window on a screen scaled to 200%: every control keeps its place, doubled, and the
// bitmap face's texts are enlarged pixel by pixel, as dark and as readable as at 96 dpi. Runs with
// QT_SCALE_FACTOR=2 on an offscreen screen of 1920 x 1200 pixels (its own main, below).
#include <QApplication>
#include <QImage>
#include <QAbstractItemView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "app/MainWindow.h"
#include "kit/ClassicLook.h"
#include "tests/gui/form1_controls.h"
#include "tests/gui/progress_label_fit.h"
#include "tests/support/temp_folder.h"

namespace vorlin {
namespace {

constexpr int kScale = 2;

QImage shot(QWidget& window) {
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Share of the pixels inside `area` that are dark, as text on a light ground is.
double darkShare(const QImage& image, const QRect& area) {
    int dark = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            dark += qGray(image.pixel(x, y)) < 128;
        }
    }
    return static_cast<double>(dark) / (area.width() * area.height());
}

// 2 x 2 squares of device pixels inside `area` (in 96-dpi pixels) that are not one colour: none
// where a 96-dpi picture was enlarged by whole pixels.
int mixedSquares(const QImage& image, const QRect& area) {
    int mixed = 0;
    for (int y = area.top() * kScale; y < area.bottom() * kScale; y += kScale) {
        for (int x = area.left() * kScale; x < area.right() * kScale; x += kScale) {
            const QRgb corner = image.pixel(x, y);
            mixed += image.pixel(x + 1, y) != corner || image.pixel(x, y + 1) != corner ||
                     image.pixel(x + 1, y + 1) != corner;
        }
    }
    return mixed;
}

class HighResolutionTest : public ::testing::Test {
  protected:
    HighResolutionTest() {
        window_.show();
        // Once shown, the window keeps its size; a screenshot is then repeatable.
        QApplication::processEvents();
    }
    // A control's place in the window, in the window's own (96-dpi) pixels.
    QRect placeOf(const QWidget* control) const {
        return QRect(control->mapTo(&window_, QPoint(0, 0)), control->size());
    }

    MainWindow window_;
    testing::Form1Controls form_{window_};
};

TEST_F(HighResolutionTest, ScreenIsScaledTwice) {
    ASSERT_DOUBLE_EQ(qApp->devicePixelRatio(), kScale);
    const QSize pixels = QApplication::primaryScreen()->geometry().size() * kScale;
    EXPECT_GE(pixels.width(), 1920);
    EXPECT_GE(pixels.height(), 1200);
}

TEST_F(HighResolutionTest, EveryControlAtTwiceItsPlace) {
    const QImage image = shot(window_);
    ASSERT_EQ(image.size(), window_.size() * kScale);
    const QList<QWidget*> controls = window_.findChildren<QWidget*>();
    int named = 0;
    for (QWidget* control : controls) {
        if (control->objectName().isEmpty() || !control->isVisible() || control->isWindow()) {
            continue;
        }
        ++named;
        const QRect place = placeOf(control);
        const QRect scaled(place.topLeft() * kScale, place.size() * kScale);
        EXPECT_TRUE(image.rect().contains(scaled)) << control->objectName().toStdString();
        // The control paints its own square of device pixels, no more and no fewer.
        const QImage alone = control->grab().toImage();
        EXPECT_EQ(alone.size(), scaled.size()) << control->objectName().toStdString();
    }
    EXPECT_GE(named, 12);
}

TEST_F(HighResolutionTest, ProgressLabelShowsSixDigitCountsWhole) {
    testing::expectWidestProgressFits(form_);
}

TEST_F(HighResolutionTest, QuickHelpTextAsDarkAsAt96Dpi) {
    const QLabel* label = form_.Label1;
    const QRect place = placeOf(label);
    const QImage image = shot(window_);
    const double scaled = darkShare(image, QRect(place.topLeft() * kScale, place.size() * kScale));

    // The same text set in the bitmap face on a 96-dpi picture of the label's size.
    QImage plain(place.size(), QImage::Format_RGB32);
    plain.fill(Qt::white);
    {
        QPainter painter(&plain);
        painter.setFont(label->font());
        painter.setPen(Qt::black);
        painter.drawText(label->contentsRect(), int(label->alignment()) | Qt::TextWordWrap,
                         label->text());
    }
    const double reference = darkShare(plain, plain.rect());
    ASSERT_GT(reference, 0.02);
    EXPECT_GE(scaled, 0.6 * reference) << "at 2x " << scaled << ", at 1x " << reference;
}

// Enlarged by whole pixels: every 2 x 2 square of the label's device pixels is one colour, so
// no letter is blurred or drawn between pixels.
TEST_F(HighResolutionTest, QuickHelpTextEnlargedByWholePixels) {
    const QRect place = placeOf(form_.Label1);
    const QImage image = shot(window_);
    EXPECT_EQ(mixedSquares(image, place), 0);
    if (const char* folder = std::getenv("VORLIN_SCREENSHOT_DIR")) {
        image.save(QString::fromLocal8Bit(folder) + "/main_window_200.png");
    }
}

// The drop-down menus and the drive selector's drop-down list show their items in the same
// enlarged bitmap face as the window's labels, not in another face.
TEST_F(HighResolutionTest, MenuItemsEnlargedByWholePixels) {
    for (QMenu* menu : {form_.File, form_.Help}) {
        SCOPED_TRACE(menu->objectName().toStdString());
        menu->popup(window_.mapToGlobal(QPoint(0, 0)));
        QApplication::processEvents();
        const QImage image = shot(*menu);
        int items = 0;
        for (QAction* action : menu->actions()) {
            const QRect item = menu->actionGeometry(action);
            if (action->isSeparator() || item.isEmpty()) {
                continue;
            }
            ++items;
            EXPECT_EQ(mixedSquares(image, item), 0) << action->text().toStdString();
            EXPECT_GT(darkShare(image, QRect(item.topLeft() * kScale, item.size() * kScale)), 0.02)
                << action->text().toStdString() << " shows no text";
        }
        EXPECT_GE(items, 2);
        menu->hide();
    }
}

TEST_F(HighResolutionTest, DriveListItemsEnlargedByWholePixels) {
    DriveSelector* drives = form_.Drive1;
    drives->setDrives({{'c', true}, {'d', true}, {'e', false}});
    drives->showPopup();
    QApplication::processEvents();
    QAbstractItemView* list = drives->view();
    const QImage image = shot(*list->viewport());
    for (int row = 0; row < drives->count(); ++row) {
        SCOPED_TRACE(drives->itemText(row).toStdString());
        const QRect item = list->visualRect(drives->model()->index(row, 0));
        ASSERT_FALSE(item.isEmpty());
        EXPECT_EQ(mixedSquares(image, item), 0);
    }
    drives->hidePopup();
}

}  // namespace
}  // namespace vorlin

// An offscreen screen of 1920 x 1200 device pixels; QT_SCALE_FACTOR, set by the test's
// environment, scales the windows on it.
int main(int argc, char** argv) {
    const vorlin::testing::TempFolder folder("vorlin-hidpi");
    folder.write("screen.json", R"({"screens": [{"name": "hidpi", "x": 0, "y": 0,
        "width": 1920, "height": 1200, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    const std::string platform = "offscreen:configfile=" + (folder / "screen.json");
    setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    QApplication app(argc, argv);
    vorlin::applyClassicLook(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
