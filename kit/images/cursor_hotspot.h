#pragma once
// The pointing-hand cursor (hand_cursor.png, 32 x 32) points with the tip of its index finger:
// column 5, row 0 of the picture. kit/artgen refuses to write a cursor whose fingertip is
// elsewhere.

inline constexpr int kHandHotspotX = 5, kHandHotspotY = 0;
