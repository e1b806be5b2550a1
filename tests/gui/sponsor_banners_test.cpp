// The sponsor banners: pictures and links read from the program folder, the rotation tick, and
// the clicks that hand the current link to the opener.
#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QTimer>
#include <QTimerEvent>
#include <QtTest/QTest>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/MainWindow.h"
#include "kit/PictureBox.h"
#include "platform/platform.h"
#include "sponsor/SponsorBanners.h"
#include "tests/gui/form1_controls.h"
#include "tests/support/double_click.h"
#include "tests/support/fake_platform.h"
#include "tests/support/fault_injecting_file_system.h"
#include "tests/support/temp_drive.h"

namespace vorlin {
namespace {

using testing::FakePlatform;
using testing::TempDrive;

// The program folder lies on the temporary drive as "c:\vorlin"; the program reaches it by its
// host path, as it does its real folder.
constexpr std::string_view kFolder = "vorlin";

// One distinct colour per slot: index 0 is "banner0", indices 1 to 5 are the rotation slots.
const QColor kSlotColours[] = {Qt::white, Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta};

// A different link per slot, so each test can tell which link file was read last.
std::string slotLink(int slot) {
    return "http://sponsor" + std::to_string(slot) + ".example/";
}

class SponsorBannersTest : public ::testing::Test {
  protected:
    // `fake_` works on the temporary drive and takes the folder's host path as the program folder;
    // `banners_` is built on its platform. Members are declared in the order drive_, fake_,
    // banners_, so each one exists before the next needs it.
    SponsorBannersTest()
        : fake_(drive_.fs(), drive_.hostPath(kFolder).string()), banners_(fake_.platform) {
        drive_.makeFolder(kFolder);
        box_.resize(401, 89);
    }

    // A drive-relative path such as "vorlin\banner0.bmp".
    std::string programFile(std::string_view name) {
        return std::string(kFolder) + "\\" + std::string(name);
    }

    // Encodes a single-colour BMP in memory through a QBuffer. ASSERT_TRUE inside this void helper
    // returns only from the helper, not from the test.
    void writePicture(std::string_view baseName, QColor colour, QSize size = QSize(40, 20)) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, "BMP"));
        drive_.writeFile(programFile(std::string(baseName) + ".bmp"), bytes.toStdString());
    }
    void writeLink(std::string_view baseName, std::string_view text) {
        drive_.writeFile(programFile(std::string(baseName) + ".txt"), text);
    }
    // Writes a matching picture and a link file ending in CRLF for one slot.
    void writeSlot(int slot) {
        const std::string base = slot == 0 ? "banner0" : "banner" + std::to_string(slot);
        writePicture(base, kSlotColours[slot]);
        writeLink(base, slotLink(slot) + "\r\n");
    }

    // The colour of the shown picture's top-left pixel, or an invalid colour for none.
    static QColor shownColour(const QLabel& box) {
        // The pictures are filled with one colour, so pixel (0, 0) is enough to identify the slot.
        const QPixmap picture = box.pixmap();
        return picture.isNull() ? QColor() : picture.toImage().pixelColor(0, 0);
    }

    TempDrive drive_;
    FakePlatform fake_;
    SponsorBanners banners_;
    PictureBox box_;
};

TEST_F(SponsorBannersTest, LoadShowsThePictureAtItsOwnSizeAndTakesTheFirstLine) {
    writePicture("sbanner", Qt::red, QSize(500, 120));  // larger than the box: clipped, not scaled
    writeLink("sbanner", "http://splash.example/\r\n");

    // The picture keeps its 500 x 120 size and the CRLF is removed from the link. No file stays
    // open, no events are processed and no message is shown.
    banners_.LoadSponsorBanner("sbanner", &box_);

    EXPECT_EQ(box_.pixmap().size(), QSize(500, 120));
    EXPECT_EQ(shownColour(box_), QColor(Qt::red));
    EXPECT_EQ(banners_.SponsorLink, "http://splash.example/");
    EXPECT_EQ(fake_.files.openReadFiles(), 0);
    EXPECT_EQ(fake_.events.calls(), 0);
    EXPECT_TRUE(fake_.messages.shown().empty());
}

TEST_F(SponsorBannersTest, FirstLineOfTheLinkFileIsTakenVerbatim) {
    struct Case {
        const char* name;
        std::string file;
        std::string link;
    };
    // Blanks at either end are kept as they are. An empty first line gives an empty link even
    // though a second line follows.
    const std::vector<Case> cases = {
        {"several lines", "http://first.example/\r\nhttp://second.example/\r\n",
         "http://first.example/"},
        {"blanks kept", "  http://blanks.example/ \r\nsecond", "  http://blanks.example/ "},
        {"no line end", "http://bare.example/", "http://bare.example/"},
        {"empty first line", "\r\nhttp://second.example/", ""},
        {"only a line end", "\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Setting "previous" first proves that each case really replaces the link.
        banners_.SponsorLink = "previous";
        writeLink("banner0", c.file);
        banners_.LoadSponsorBanner("banner0", &box_);
        EXPECT_EQ(banners_.SponsorLink, c.link);
    }
}

// Link files past 64 KiB: the first line counts, as long as it is no longer than 64 KiB itself.
TEST_F(SponsorBannersTest, ALargeLinkFileGivesItsFirstLineUnlessThatLineIsTooLong) {
    const std::size_t limit = 64 * 1024;
    const std::string longest = "http://" + std::string(limit - 7, 'a');
    const std::string tail(200 * 1024, 'x');
    struct Case {
        const char* name;
        std::string file;
        std::string link;
    };
    const std::vector<Case> cases = {
        {"short line, long file", "http://first.test/\r\n" + tail, "http://first.test/"},
        {"line of 64 KiB, then more", longest + "\r\n" + tail, longest},
        {"line of 64 KiB ending the file", longest, longest},
        {"line one byte too long", longest + "a\r\nhttp://second.test/", "previous"},
        {"no line end in a long file", tail, "previous"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        banners_.SponsorLink = "previous";
        writeLink("banner0", c.file);
        banners_.LoadSponsorBanner("banner0", &box_);
        EXPECT_EQ(banners_.SponsorLink, c.link);
        EXPECT_EQ(fake_.files.openReadFiles(), 0);
    }
}

// An empty file has no line at all, so the link is kept. This differs from a lone "\r\n", which
// gives "".
TEST_F(SponsorBannersTest, EmptyLinkFileKeepsTheLink) {
    banners_.SponsorLink = "http://previous.example/";
    writeLink("banner0", "");
    banners_.LoadSponsorBanner("banner0", &box_);
    EXPECT_EQ(banners_.SponsorLink, "http://previous.example/");
    EXPECT_EQ(fake_.files.openReadFiles(), 0);
}

// Neither banner2 file exists, so the slot 0 picture and link both stay, and no message appears.
TEST_F(SponsorBannersTest, MissingFilesKeepThePreviousPictureAndLink) {
    writeSlot(0);
    banners_.LoadSponsorBanner("banner0", &box_);

    banners_.LoadSponsorBanner("banner2", &box_);

    EXPECT_EQ(shownColour(box_), kSlotColours[0]);
    EXPECT_EQ(banners_.SponsorLink, slotLink(0));
    EXPECT_TRUE(fake_.messages.shown().empty());
}

// With nothing ever loaded, the box has no picture and the link starts empty.
TEST_F(SponsorBannersTest, NoFilesAtAllLeaveTheBoxWithoutAPictureAndTheLinkEmpty) {
    banners_.LoadSponsorBanner("sbanner", &box_);
    EXPECT_TRUE(box_.pixmap().isNull());
    EXPECT_EQ(banners_.SponsorLink, "");
}

// Each file of a pair is loaded on its own. A missing partner leaves the picture of one slot
// beside the link of another.
TEST_F(SponsorBannersTest, PictureAndLinkFallOutOfStepWhenOneFileOfThePairIsMissing) {
    writeSlot(0);
    banners_.LoadSponsorBanner("banner0", &box_);
    writePicture("banner3", kSlotColours[3]);  // picture only
    writeLink("banner4", slotLink(4));         // link only

    banners_.LoadSponsorBanner("banner3", &box_);
    EXPECT_EQ(shownColour(box_), kSlotColours[3]);
    EXPECT_EQ(banners_.SponsorLink, slotLink(0));

    banners_.LoadSponsorBanner("banner4", &box_);
    EXPECT_EQ(shownColour(box_), kSlotColours[3]);
    EXPECT_EQ(banners_.SponsorLink, slotLink(4));
}

TEST_F(SponsorBannersTest, UnreadablePictureIsPassedOverAndTheLinkStillRead) {
    writeSlot(0);
    banners_.LoadSponsorBanner("banner0", &box_);
    struct Case {
        const char* name;
        std::function<void()> plant;
    };
    const std::vector<Case> cases = {
        {"not a picture", [&] { drive_.writeFile(programFile("banner1.bmp"), "BM not really"); }},
        {"open fails",
         [&] {
             writePicture("banner1", kSlotColours[1]);
             fake_.files.failOpenRead(fake_.process.programFolder() + "\\banner1.bmp");
         }},
        {"read fails part way",
         [&] {
             writePicture("banner1", kSlotColours[1]);
             fake_.files.failReadAfter(fake_.process.programFolder() + "\\banner1.bmp", 10);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Faults are cleared at the start of each case so one case's fault does not leak into the
        // next. Each fault path is built from the fake's program folder, which is the path the
        // banners open.
        fake_.files.clearFaults();
        banners_.SponsorLink = "previous";
        c.plant();
        writeLink("banner1", slotLink(1));

        banners_.LoadSponsorBanner("banner1", &box_);

        EXPECT_EQ(shownColour(box_), kSlotColours[0]);
        EXPECT_EQ(banners_.SponsorLink, slotLink(1));
        // A failed picture read must still close its file.
        EXPECT_EQ(fake_.files.openReadFiles(), 0);
    }
}

// The link file fails to open, yet the slot 5 picture still replaces the old one.
TEST_F(SponsorBannersTest, UnopenableLinkFileKeepsTheLinkButThePictureStillLoads) {
    banners_.SponsorLink = "http://previous.example/";
    writeSlot(5);
    fake_.files.failOpenRead(fake_.process.programFolder() + "\\banner5.txt");

    banners_.LoadSponsorBanner("banner5", &box_);

    EXPECT_EQ(shownColour(box_), kSlotColours[5]);
    EXPECT_EQ(banners_.SponsorLink, "http://previous.example/");
}

// The draw r picks slot int(r * 5) + 1.
TEST_F(SponsorBannersTest, RotationTickLoadsTheDrawnSlot) {
    for (int slot = 1; slot <= 5; ++slot) {
        writeSlot(slot);
    }
    struct Case {
        float draw;
        int slot;
    };
    // For example, 0.45 * 5 = 2.25 gives int 2, plus 1 is slot 3. The draw 0.2 gives 1.0, hence
    // slot 2. The largest draw must still land on slot 5, never on a slot 6.
    const std::vector<Case> cases = {
        {0.0f, 1}, {0.1999f, 1}, {0.2f, 2}, {0.45f, 3},
        {0.6f, 4}, {0.7999f, 4}, {0.8f, 5}, {0.99999994f, 5},  // the largest float below 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draw);
        fake_.random.queueValues({c.draw});
        banners_.rotate(&box_);
        EXPECT_EQ(shownColour(box_), kSlotColours[c.slot]);
        EXPECT_EQ(banners_.SponsorLink, slotLink(c.slot));
    }
    // Each tick takes exactly one draw.
    EXPECT_EQ(fake_.random.draws(), static_cast<int>(cases.size()));
}

// Records seeds and draws in the order they come.
class RecordingRandom : public RandomSource {
  public:
    void seed(double value) override { log.push_back("seed " + std::to_string(value)); }
    float next() override {
        log.push_back("draw");
        return 0.5f;
    }
    std::vector<std::string> log;
};

TEST_F(SponsorBannersTest, EveryTickReseedsWithTheSecondsSinceMidnightRightBeforeItsOneDraw) {
    RecordingRandom random;
    // The fake's parts with only the random source replaced; the brace order must match Platform's
    // members.
    Platform platform{fake_.files,  fake_.clock, fake_.process, fake_.messages,
                      fake_.opener, random,      fake_.events};
    SponsorBanners banners(platform);

    fake_.clock.setSecondsSinceMidnight(43210.25);
    banners.rotate(&box_);
    fake_.clock.setSecondsSinceMidnight(43225.5);
    banners.rotate(&box_);

    // The seed is the clock's seconds since midnight, fraction included, and each tick seeds just
    // before its single draw.
    EXPECT_EQ(random.log, (std::vector<std::string>{"seed " + std::to_string(43210.25), "draw",
                                                    "seed " + std::to_string(43225.5), "draw"}));
}

TEST_F(SponsorBannersTest, OnlyOneRotationSlotPresentStaysOnShowOnceLoaded) {
    writeSlot(3);
    // The draws pick slots 3, 1, 5 and 2. Only slot 3 exists, so the missing slots keep it on
    // show.
    fake_.random.queueValues({0.5f, 0.1f, 0.9f, 0.3f});
    for (int tick = 0; tick < 4; ++tick) {
        banners_.rotate(&box_);
    }
    EXPECT_EQ(shownColour(box_), kSlotColours[3]);
    EXPECT_EQ(banners_.SponsorLink, slotLink(3));
}

class SponsorBannersInWindowTest : public SponsorBannersTest {
  protected:
    // Writes slot 0, then attaches the main window's banner, rotation timer and visit action, plus
    // the splash banner box. `window_` is declared before `form_`, so the controls exist when
    // `form_` looks them up.
    SponsorBannersInWindowTest() {
        writeSlot(0);
        banners_.attach(form_.Picture5, form_.Timer2, form_.visit);
        banners_.attachSplash(&splashBanner_);
        window_.show();
        splashBanner_.resize(313, 65);
        splashBanner_.show();
    }

    // One tick of the rotation timer, without waiting 15 seconds for it.
    void tick() {
        // Sending a QTimerEvent with the timer's own id makes the QTimer fire at once.
        QTimerEvent event(form_.Timer2->timerId());
        QCoreApplication::sendEvent(form_.Timer2, &event);
    }

    MainWindow window_;
    testing::Form1Controls form_{window_};
    PictureBox splashBanner_;
};

TEST_F(SponsorBannersInWindowTest, RotationTimerRunsEveryFifteenSecondsFromAttaching) {
    EXPECT_TRUE(form_.Timer2->isActive());
    // 15000 ms is the 15 seconds between rotations.
    EXPECT_EQ(form_.Timer2->interval(), 15000);

    writeSlot(2);
    fake_.random.queueValues({0.3f});
    tick();
    EXPECT_EQ(shownColour(*form_.Picture5), kSlotColours[2]);
    EXPECT_EQ(banners_.SponsorLink, slotLink(2));
}

TEST_F(SponsorBannersInWindowTest, RotationGoesOnWhileTheMainWindowIsDisabled) {
    writeSlot(4);
    // A disabled main window does not stop the rotation timer's tick.
    window_.setEnabled(false);
    fake_.random.queueValues({0.7f});
    tick();
    EXPECT_EQ(shownColour(*form_.Picture5), kSlotColours[4]);
}

TEST_F(SponsorBannersInWindowTest, BannerClicksAndVisitHandTheCurrentLinkToTheOpener) {
    // Spaces and "&" must reach the opener unchanged.
    banners_.SponsorLink = "http://a.example/?q=1 & b";
    QTest::mouseClick(form_.Picture5, Qt::LeftButton);
    form_.visit->trigger();
    QTest::mouseClick(&splashBanner_, Qt::LeftButton);
    banners_.SponsorLink.clear();
    form_.visit->trigger();  // an empty link still goes to the opener, which ignores it

    // Banner click, visit, splash click, then the empty link, in that order; none of them shows a
    // message.
    EXPECT_EQ(fake_.opener.opened(),
              (std::vector<std::string>{"http://a.example/?q=1 & b", "http://a.example/?q=1 & b",
                                        "http://a.example/?q=1 & b", ""}));
    EXPECT_TRUE(fake_.messages.shown().empty());
}

TEST_F(SponsorBannersInWindowTest, DoubleClickOnABannerOpensTheLinkOnce) {
    banners_.SponsorLink = "http://a.example/";
    for (QWidget* banner :
         {static_cast<QWidget*>(form_.Picture5), static_cast<QWidget*>(&splashBanner_)}) {
        // Resets the opener's record so each banner's count starts from zero.
        fake_.opener = {};
        testing::doubleClick(banner);
        EXPECT_EQ(fake_.opener.opened(), std::vector<std::string>{"http://a.example/"});
        QTest::mouseClick(banner, Qt::LeftButton);  // and the next click opens again
        EXPECT_EQ(fake_.opener.opened().size(), 2u);
    }
}

// Both banners share one SponsorLink. Loading banner0 last makes a click on the splash banner open
// slot 0's link, not the splash link.
TEST_F(SponsorBannersInWindowTest, ClickOpensTheLinkReadLastWhicheverBannerItCameFrom) {
    writePicture("sbanner", Qt::cyan);
    writeLink("sbanner", "http://splash.example/");
    banners_.LoadSponsorBanner("sbanner", &splashBanner_);
    banners_.LoadSponsorBanner("banner0", form_.Picture5);

    QTest::mouseClick(&splashBanner_, Qt::LeftButton);
    EXPECT_EQ(fake_.opener.opened(), std::vector<std::string>{slotLink(0)});
}

}  // namespace
}  // namespace vorlin
