// The pictures that ship with the program fill the boxes the windows lay out for them exactly:
// no banner is cut at the right or bottom, and none leaves the box's grey showing. The boxes'
// sizes are read from the real windows.
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <string>

#include <gtest/gtest.h>

#include "app/BusyAnimation.h"
#include "app/MainWindow.h"
#include "app/SplashWindow.h"
#include "kit/PictureBox.h"

// The pictures are compiled into the static kit library; a program that shows them loads them.
static void loadPictures() {
    Q_INIT_RESOURCE(images);
}

namespace vorlin {
namespace {

QSize sizeOf(const QString& file) {
    return QImage(file).size();
}

QString sponsorPicture(const char* baseName) {
    return QStringLiteral(VORLIN_DATA_DIR "/") + QLatin1String(baseName) + QStringLiteral(".bmp");
}

TEST(ArtSizesTest, EveryPictureIsTheSizeOfItsBox) {
    loadPictures();
    MainWindow main;
    BusyFrame frame;
    SplashWindow splash(frame, [](std::string_view, QLabel*) {});
    struct Art {
        QString file;
        const QWidget* box;
    };
    const Art arts[] = {
        {sponsorPicture("banner0"), main.Picture5},   {sponsorPicture("banner1"), main.Picture5},
        {sponsorPicture("banner2"), main.Picture5},   {sponsorPicture("banner3"), main.Picture5},
        {sponsorPicture("banner4"), main.Picture5},   {sponsorPicture("banner5"), main.Picture5},
        {sponsorPicture("sbanner"), splash.Picture3}, {":/images/splash_logo.png", splash.Picture4},
    };
    for (const Art& art : arts) {
        SCOPED_TRACE(art.file.toStdString());
        const QSize picture = sizeOf(art.file);
        ASSERT_FALSE(picture.isEmpty()) << "no picture";
        EXPECT_EQ(picture, art.box->size())
            << picture.width() << " x " << picture.height() << " in a box of " << art.box->width()
            << " x " << art.box->height();
    }
}

}  // namespace
}  // namespace vorlin
