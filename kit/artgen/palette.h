#pragma once
// Reduces drawn pictures to the small palettes of the period: the sixteen VGA colours for the
// icon, at most 256 colours for everything else. Transparency is all or nothing, as in a cursor
// or a palette bitmap.

#include <QColor>
#include <QImage>

namespace artgen {

// The sixteen colours of the standard Windows/VGA palette.
namespace vga {
inline const QColor kBlack{0, 0, 0};
inline const QColor kMaroon{128, 0, 0};
inline const QColor kGreen{0, 128, 0};
inline const QColor kOlive{128, 128, 0};
inline const QColor kNavy{0, 0, 128};
inline const QColor kPurple{128, 0, 128};
inline const QColor kTeal{0, 128, 128};
inline const QColor kSilver{192, 192, 192};
inline const QColor kGrey{128, 128, 128};
inline const QColor kRed{255, 0, 0};
inline const QColor kLime{0, 255, 0};
inline const QColor kYellow{255, 255, 0};
inline const QColor kBlue{0, 0, 255};
inline const QColor kFuchsia{255, 0, 255};
inline const QColor kAqua{0, 255, 255};
inline const QColor kWhite{255, 255, 255};
}  // namespace vga

// Each pixel becomes the nearest of the sixteen colours; pixels less than half opaque become
// the one transparent entry.
QImage toVga16(const QImage& picture);

// Keeps every colour when there are at most 256 (counting transparency); otherwise picks 256
// by median cut and maps each pixel to the nearest, without dithering.
QImage toPalette256(const QImage& picture);

// A transparent ARGB canvas of the given size, ready for a QPainter.
QImage blankCanvas(int width, int height);

}  // namespace artgen
