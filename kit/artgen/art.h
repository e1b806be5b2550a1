#pragma once
// The pictures Vorlin ships, each drawn by one function. The generator's main() decides where
// they are written; the functions only draw.

#include <QImage>
#include <QString>
#include <vector>

namespace artgen {

// Which corner of the computer the magnifying glass hovers over in an animation frame.
enum class GlassCorner { LowerRight, LowerLeft, UpperLeft, UpperRight };

QImage drawWindowIcon();                        // 32 x 32, 16 colours
QImage drawSplashLogo();                        // 311 x 106, for the splash window's white box
QImage drawMainLogoStrip();                     // 30 x 203, right edge of the main window
QImage drawAboutStrip();                        // 50 x 192, left edge of the About window
QImage drawAboutBadge();                        // 50 x 50, top right of the About window
QImage drawAnimationFrame(GlassCorner corner);  // 52 x 59, 256 colours
QImage drawHandCursor();                        // 32 x 32, transparent around the hand

// A made-up sponsor's advertisement and the link its banner opens.
struct SponsorAd {
    QString baseName;  // "sbanner", "banner0" ... "banner5"
    QString link;      // first line of the .txt file
    QImage picture;    // written as the .bmp file
};
std::vector<SponsorAd> drawSponsorAds();

}  // namespace artgen
