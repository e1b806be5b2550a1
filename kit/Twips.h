#pragma once
// Window layouts are given in twips: 1/1440 inch, 15 twips to a pixel at 96 dots per inch. Qt's
// logical pixels are 96-dpi pixels that it scales to the screen itself, so a fixed divisor serves
// every screen.
#include <QRect>
#include <QSize>

namespace vorlin {

inline constexpr int kTwipsPerPixel = 15;

constexpr int twips(int value) {
    return (value + kTwipsPerPixel / 2) / kTwipsPerPixel;
}
inline QRect twipsRect(int left, int top, int width, int height) {
    return QRect(twips(left), twips(top), twips(width), twips(height));
}
inline QSize twipsSize(int width, int height) {
    return QSize(twips(width), twips(height));
}

}  // namespace vorlin
