// artgen: draws Vorlin's pictures.
//
//   QT_QPA_PLATFORM=offscreen artgen --images kit/images --sponsors data
//
// --images DIR    the icon, logos, animation frames and hand cursor as PNG files, plus the Qt
//                 resource file images.qrc that lists them (aliases ":/images/<name>.png")
// --sponsors DIR  the demo sponsor banners: <base>.bmp and <base>.txt (link, CRLF)
// --icon-svg FILE the window icon as a scalable SVG, one square per pixel, for the desktop's
//                 larger icon sizes (written by the build, not committed)
//
// The outputs are committed, so a normal build never runs this program. The build target
// `artgen_refresh` reruns it into the source tree.

#include "art.h"
#include "kit/images/cursor_hotspot.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStringList>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// One output PNG: its file name, the size the drawing must have, and the function that draws it.
struct PictureJob {
    const char* fileName;
    QSize size;
    std::function<QImage()> draw;
};

// Files are drawn, saved and listed in images.qrc in this order. The four search frames use one
// function and differ only in the corner that holds the glass.
std::vector<PictureJob> pictureJobs() {
    using artgen::GlassCorner;
    return {
        {"icon.png", {32, 32}, artgen::drawWindowIcon},
        {"splash_logo.png", {311, 106}, artgen::drawSplashLogo},
        {"main_logo_strip.png", {30, 203}, artgen::drawMainLogoStrip},
        {"about_strip.png", {50, 192}, artgen::drawAboutStrip},
        {"about_badge.png", {50, 50}, artgen::drawAboutBadge},
        {"search_frame1.png",
         {52, 59},
         [] { return artgen::drawAnimationFrame(GlassCorner::LowerRight); }},
        {"search_frame2.png",
         {52, 59},
         [] { return artgen::drawAnimationFrame(GlassCorner::LowerLeft); }},
        {"search_frame3.png",
         {52, 59},
         [] { return artgen::drawAnimationFrame(GlassCorner::UpperLeft); }},
        {"search_frame4.png",
         {52, 59},
         [] { return artgen::drawAnimationFrame(GlassCorner::UpperRight); }},
        {"hand_cursor.png", {32, 32}, artgen::drawHandCursor},
    };
}

// Prints to stderr and returns false, so a caller can report and fail in one `return fail(...)`.
bool fail(const QString& message) {
    std::fprintf(stderr, "artgen: %s\n", qPrintable(message));
    return false;
}

// The hotspot the application uses must sit on the fingertip: an opaque pixel with nothing above.
bool hotspotOnFingertip(const QImage& cursor) {
    // Converting to ARGB32 makes the alpha readable whatever format the drawing returned. On row 0
    // there is no pixel above, so only opacity is checked.
    const QImage argb = cursor.convertToFormat(QImage::Format_ARGB32);
    const bool tipOpaque = qAlpha(argb.pixel(kHandHotspotX, kHandHotspotY)) != 0;
    const bool clearAbove =
        kHandHotspotY == 0 || qAlpha(argb.pixel(kHandHotspotX, kHandHotspotY - 1)) == 0;
    return tipOpaque && clearAbove;
}

bool writeResourceFile(const QDir& dir, const std::vector<PictureJob>& jobs) {
    QFile qrc(dir.filePath("images.qrc"));
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) {
        return fail(QStringLiteral("cannot write %1: %2").arg(qrc.fileName(), qrc.errorString()));
    }
    QString text = QStringLiteral(
        "<!DOCTYPE RCC>\n<!-- Written by tools/artgen. -->\n"
        "<RCC version=\"1.0\">\n  <qresource prefix=\"/images\">\n");
    for (const PictureJob& job : jobs) {
        text += QStringLiteral("    <file>%1</file>\n").arg(QString::fromLatin1(job.fileName));
    }
    text += QStringLiteral("  </qresource>\n</RCC>\n");
    qrc.write(text.toUtf8());
    return true;
}

bool writeImages(const QString& folder) {
    QDir dir(folder);
    // mkpath(".") creates the folder and any parents, and it also succeeds when the folder already
    // exists.
    if (!dir.mkpath(QStringLiteral("."))) {
        return fail(QStringLiteral("cannot create %1").arg(folder));
    }
    const std::vector<PictureJob> jobs = pictureJobs();
    // The first failure stops the loop. Files saved before it remain, and images.qrc is not
    // rewritten.
    for (const PictureJob& job : jobs) {
        const QImage picture = job.draw();
        if (picture.size() != job.size) {
            return fail(QStringLiteral("%1 came out %2 x %3")
                            .arg(QString::fromLatin1(job.fileName))
                            .arg(picture.width())
                            .arg(picture.height()));
        }
        // Only the hand cursor gets the fingertip check. Every picture gets the size check.
        if (QString::fromLatin1(job.fileName) == QLatin1String("hand_cursor.png") &&
            !hotspotOnFingertip(picture)) {
            return fail(QStringLiteral("the hand cursor's hotspot is not on the fingertip"));
        }
        const QString path = dir.filePath(QString::fromLatin1(job.fileName));
        if (!picture.save(path, "PNG")) {
            return fail(QStringLiteral("cannot write %1").arg(path));
        }
    }
    return writeResourceFile(dir, jobs);
}

// Each ad yields <base>.bmp and <base>.txt.
bool writeSponsors(const QString& folder) {
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral("."))) {
        return fail(QStringLiteral("cannot create %1").arg(folder));
    }
    for (const artgen::SponsorAd& ad : artgen::drawSponsorAds()) {
        const QString picturePath = dir.filePath(ad.baseName + QStringLiteral(".bmp"));
        if (!ad.picture.save(picturePath, "BMP")) {
            return fail(QStringLiteral("cannot write %1").arg(picturePath));
        }
        QFile link(dir.filePath(ad.baseName + QStringLiteral(".txt")));
        // The file is opened without Text mode, so the "\r\n" below is written byte for byte on
        // every platform instead of having its newline translated.
        if (!link.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return fail(
                QStringLiteral("cannot write %1: %2").arg(link.fileName(), link.errorString()));
        }
        link.write(ad.link.toLatin1() + "\r\n");
    }
    return true;
}

// Each row's runs of equal pixels become one rectangle; crisp edges keep the pixel look at any
// size.
bool writeIconSvg(const QString& path) {
    // Example: a row A A A B followed by transparent pixels gives a rect at x=0 with width 3, a
    // rect at x=3 with width 1, and nothing for the transparent run. The fill is the low 24 bits
    // as RRGGBB. An alpha below 255 adds fill-opacity, so alpha 128 becomes 0.502.
    const QImage icon = artgen::drawWindowIcon().convertToFormat(QImage::Format_ARGB32);
    QString text = QStringLiteral(
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!-- Written by tools/artgen from the 32 x 32 window icon. -->\n"
                       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                       "viewBox=\"0 0 %1 %2\" shape-rendering=\"crispEdges\">\n")
                       .arg(icon.width())
                       .arg(icon.height());
    for (int y = 0; y < icon.height(); ++y) {
        // x jumps to the end of each run rather than advancing by one pixel.
        for (int x = 0; x < icon.width();) {
            const QRgb pixel = icon.pixel(x, y);
            int end = x + 1;
            while (end < icon.width() && icon.pixel(end, y) == pixel) {
                ++end;
            }
            if (qAlpha(pixel) != 0) {
                text += QStringLiteral(
                            "<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"1\" "
                            "fill=\"#%4\"%5/>\n")
                            .arg(x)
                            .arg(y)
                            .arg(end - x)
                            .arg(pixel & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                            .arg(qAlpha(pixel) == 255 ? QString()
                                                      : QStringLiteral(" fill-opacity=\"%1\"")
                                                            .arg(qAlpha(pixel) / 255.0, 0, 'f', 3));
            }
            x = end;
        }
    }
    text += QStringLiteral("</svg>\n");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    }
    // QFile::write returns -1 on error, so any non-negative count counts as success.
    return file.write(text.toUtf8()) >= 0;
}

// Exit code 2 means bad arguments. main uses 1 for a failed write.
int usage() {
    std::fprintf(stderr, "usage: artgen [--images DIR] [--sponsors DIR] [--icon-svg FILE]\n");
    return 2;
}

}  // namespace

// A QGuiApplication must exist before fonts and QPainter text can be used. Arguments are read as
// option/value pairs and run in order. An unknown option stops with usage, but pairs before it
// have already written their files. An option may appear more than once.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.size() % 2 != 0) {
        return usage();
    }
    for (int i = 0; i < args.size(); i += 2) {
        const QString& option = args[i];
        const QString& folder = args[i + 1];
        bool ok = false;
        if (option == QLatin1String("--images")) {
            ok = writeImages(folder);
        } else if (option == QLatin1String("--sponsors")) {
            ok = writeSponsors(folder);
        } else if (option == QLatin1String("--icon-svg")) {
            ok = writeIconSvg(folder);
        } else {
            return usage();
        }
        if (!ok) {
            return 1;
        }
    }
    return 0;
}
