// The pointing hand shown over clickable pictures and links: the classic black-outlined white
// hand, drawn pixel by pixel so that it stays crisp. Its hotspot, the tip of the index finger,
// is declared in kit/images/cursor_hotspot.h (column 5, row 0).

#include "art.h"
#include "palette.h"

#include <QPainter>
#include <array>

namespace artgen {

namespace {

// 'X' outline, 'o' fill, '.' transparent.
constexpr std::array<const char*, 21> kHand = {
    ".....XX..........",  //
    "....XooX.........",  //
    "....XooX.........",  //
    "....XooX.........",  //
    "....XooXXX.......",  //
    "....XooXooXXX....",  //
    "....XooXooXooXX..",  //
    "....XooXooXooXoX.",  //
    ".XX.XooXooXooXooX",  //
    "XooXXoooooooooooX",  //
    "XoooXoooooooooooX",  //
    ".XooooooooooooooX",  //
    "..XoooooooooooooX",  //
    "..XoooooooooooooX",  //
    "...XooooooooooooX",  //
    "...XoooooooooooX.",  //
    "....XooooooooooX.",  //
    "....XooooooooooX.",  //
    ".....XooooooooX..",  //
    ".....XooooooooX..",  //
    ".....XXXXXXXXXX..",  //
};

}  // namespace

QImage drawHandCursor() {
    QImage canvas = blankCanvas(32, 32);
    QPainter p(&canvas);
    for (int row = 0; row < static_cast<int>(kHand.size()); ++row) {
        for (int col = 0; kHand[row][col] != '\0'; ++col) {
            const char cell = kHand[row][col];
            if (cell == 'X') {
                p.fillRect(col, row, 1, 1, vga::kBlack);
            } else if (cell == 'o') {
                p.fillRect(col, row, 1, 1, vga::kWhite);
            }
        }
    }
    p.end();
    return toVga16(canvas);
}

}  // namespace artgen
