/*
 * Turns ARGB pictures into 8-bit indexed images. toVga16 maps each pixel that is at least half
 * opaque to the nearest of the sixteen VGA colours, and every other pixel to a seventeenth,
 * transparent entry. toPalette256 first makes alpha all or nothing and counts the distinct opaque
 * colours. It then builds up to 255 or 256 entries by median cut, with room left for a transparent
 * entry placed last, and maps pixels to the nearest entry through a per-colour cache. Both use the
 * same 3:4:2 weighted distance and the same alpha threshold of 128.
 */
#include "palette.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

namespace artgen {

namespace {

constexpr int kOpaqueThreshold = 128;  // alpha from which a pixel counts as opaque
const QRgb kTransparent = qRgba(0, 0, 0, 0);

// Built once on first call, in VGA index order, so a position in this array is also the index
// written into the output.
const std::array<QColor, 16>& vgaColours() {
    static const std::array<QColor, 16> colours = {
        vga::kBlack, vga::kMaroon,  vga::kGreen, vga::kOlive, vga::kNavy, vga::kPurple,
        vga::kTeal,  vga::kSilver,  vga::kGrey,  vga::kRed,   vga::kLime, vga::kYellow,
        vga::kBlue,  vga::kFuchsia, vga::kAqua,  vga::kWhite};
    return colours;
}

// Uses squared channel differences weighted 3:4:2 and ignores alpha. A tie keeps the earlier
// index. Example: (100,100,100) is 9*784 = 7056 from Grey but 9*8464 from Silver and 90000 from
// Black, so it becomes Grey.
int nearestVgaIndex(QRgb pixel) {
    int best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (int i = 0; i < 16; ++i) {
        const QColor& c = vgaColours()[i];
        const int dr = qRed(pixel) - c.red();
        const int dg = qGreen(pixel) - c.green();
        const int db = qBlue(pixel) - c.blue();
        // Weighted as the eye sees it, so greys do not drift towards green.
        const int distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

// Pixels at least half opaque become fully opaque, the others fully transparent.
QRgb hardenAlpha(QRgb pixel) {
    // OR-ing in 0xff000000 sets alpha to 255 and keeps RGB. Alpha 128 becomes opaque, while alpha
    // 127 becomes transparent black.
    return qAlpha(pixel) >= kOpaqueThreshold ? (pixel | 0xff000000u) : kTransparent;
}

// One distinct opaque colour and the number of pixels that have it.
struct ColourCount {
    QRgb colour;
    int count;
};

// Axis 0 is red, 1 is green, and any other value is blue.
int channel(QRgb c, int axis) {
    return axis == 0 ? qRed(c) : axis == 1 ? qGreen(c) : qBlue(c);
}

// Median cut: splits the colour population at its weighted median along the widest channel
// until there are `target` boxes, and gives each box its pixel-weighted mean colour.
QVector<QRgb> medianCutPalette(std::vector<ColourCount> colours, int target) {
    // Each box holds part of the colour population. Its score decides which box is split next.
    struct Box {
        std::vector<ColourCount> colours;
        int widestAxis = 0;
        long long score = 0;  // range of the widest channel times the pixels in the box
    };
    // Finds each channel's range; on equal ranges the earlier channel wins. Weighting the range by
    // pixel count makes busy boxes split before sparse outliers. A box with fewer than two colours
    // scores -1 and is never chosen.
    auto measure = [](Box& box) {
        int lo[3] = {255, 255, 255};
        int hi[3] = {0, 0, 0};
        long long pixels = 0;
        for (const ColourCount& c : box.colours) {
            for (int axis = 0; axis < 3; ++axis) {
                lo[axis] = std::min(lo[axis], channel(c.colour, axis));
                hi[axis] = std::max(hi[axis], channel(c.colour, axis));
            }
            pixels += c.count;
        }
        box.widestAxis = 0;
        for (int axis = 1; axis < 3; ++axis) {
            if (hi[axis] - lo[axis] > hi[box.widestAxis] - lo[box.widestAxis]) {
                box.widestAxis = axis;
            }
        }
        box.score = box.colours.size() < 2
                        ? -1
                        : static_cast<long long>(hi[box.widestAxis] - lo[box.widestAxis]) * pixels;
    };

    std::vector<Box> boxes(1);
    boxes[0].colours = std::move(colours);
    measure(boxes[0]);
    while (static_cast<int>(boxes.size()) < target) {
        auto widest = std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
            return a.score < b.score;
        });
        // A best score of -1 means every box holds one colour, so the palette stays shorter than
        // target. Below the target, every colour therefore keeps its exact value.
        if (widest->score < 0) {
            break;
        }
        const int axis = widest->widestAxis;
        std::sort(widest->colours.begin(), widest->colours.end(),
                  [axis](const ColourCount& a, const ColourCount& b) {
                      return channel(a.colour, axis) < channel(b.colour, axis);
                  });
        long long total = 0;
        for (const ColourCount& c : widest->colours) {
            total += c.count;
        }
        long long running = 0;
        // split is the first index where the pixels before it reach at least half the total,
        // clamped to 1..size-1 so both halves are non-empty. Example: counts 1,1,10 give split 2;
        // counts 10,1,1 give split 1.
        std::size_t split = 1;
        for (; split < widest->colours.size() - 1; ++split) {
            running += widest->colours[split - 1].count;
            if (2 * running >= total) {
                break;
            }
        }
        Box upper;
        upper.colours.assign(widest->colours.begin() + split, widest->colours.end());
        // The upper half is copied out before resize. push_back comes last, since it may
        // reallocate `boxes` and invalidate `widest`.
        widest->colours.resize(split);
        measure(*widest);
        measure(upper);
        boxes.push_back(std::move(upper));
    }

    QVector<QRgb> palette;
    // Each entry is the count-weighted mean, truncated. Example: black x1 and (255,0,0) x3 give
    // red 765/4 = 191.
    for (const Box& box : boxes) {
        long long r = 0, g = 0, b = 0, n = 0;
        for (const ColourCount& c : box.colours) {
            r += static_cast<long long>(qRed(c.colour)) * c.count;
            g += static_cast<long long>(qGreen(c.colour)) * c.count;
            b += static_cast<long long>(qBlue(c.colour)) * c.count;
            n += c.count;
        }
        palette.append(
            qRgb(static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n)));
    }
    return palette;
}

// Entries with alpha 0 are skipped, so an opaque pixel is never mapped to the transparent entry.
// Ties keep the lowest index.
int nearestIndex(const QVector<QRgb>& palette, QRgb pixel) {
    int best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (int i = 0; i < palette.size(); ++i) {
        if (qAlpha(palette[i]) == 0) {
            continue;
        }
        const int dr = qRed(pixel) - qRed(palette[i]);
        const int dg = qGreen(pixel) - qGreen(palette[i]);
        const int db = qBlue(pixel) - qBlue(palette[i]);
        const int distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

}  // namespace

QImage blankCanvas(int width, int height) {
    QImage canvas(width, height, QImage::Format_ARGB32);
    // A freshly constructed QImage holds uninitialised memory, so it is filled before any
    // painting.
    canvas.fill(Qt::transparent);
    return canvas;
}

QImage toVga16(const QImage& picture) {
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32);
    QImage out(source.size(), QImage::Format_Indexed8);
    // Clear the row padding too: the BMP writer copies it into the file.
    std::memset(out.bits(), 0, static_cast<std::size_t>(out.sizeInBytes()));
    QVector<QRgb> table;
    for (const QColor& c : vgaColours()) {
        table.append(c.rgb());
    }
    // Indices 0 to 15 are the VGA colours and 16 is transparency.
    const int transparentIndex = table.size();
    table.append(kTransparent);
    out.setColorTable(table);
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            const QRgb pixel = source.pixel(x, y);
            out.setPixel(
                x, y, qAlpha(pixel) < kOpaqueThreshold ? transparentIndex : nearestVgaIndex(pixel));
        }
    }
    return out;
}

QImage toPalette256(const QImage& picture) {
    // Hardening first means both the counting and the mapping below see only alpha 0 or 255.
    QImage source = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            source.setPixel(x, y, hardenAlpha(source.pixel(x, y)));
        }
    }
    // Keys are full ARGB values with alpha 255. Transparent pixels are only flagged, never
    // counted. Asking for 255 entries when any pixel is transparent keeps the final table at or
    // below 256.
    QHash<QRgb, int> counts;
    bool anyTransparent = false;
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            const QRgb pixel = source.pixel(x, y);
            if (qAlpha(pixel) == 0) {
                anyTransparent = true;
            } else {
                ++counts[pixel];
            }
        }
    }
    std::vector<ColourCount> colours;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        colours.push_back({it.key(), it.value()});
    }
    // QHash order changes from run to run; sorting keeps the output files reproducible.
    std::sort(colours.begin(), colours.end(),
              [](const ColourCount& a, const ColourCount& b) { return a.colour < b.colour; });
    // Few colours are kept exactly; more are reduced without dithering, which at these sizes
    // only adds noise.
    QVector<QRgb> table = medianCutPalette(std::move(colours), anyTransparent ? 255 : 256);
    if (anyTransparent) {
        table.append(kTransparent);
    }
    // The nearest-entry search runs once per distinct colour and is cached here, not repeated for
    // every pixel.
    QHash<QRgb, int> indexOf;
    QImage out(source.size(), QImage::Format_Indexed8);
    // Clear the row padding too: the BMP writer copies it into the file.
    std::memset(out.bits(), 0, static_cast<std::size_t>(out.sizeInBytes()));
    out.setColorTable(table);
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            const QRgb pixel = source.pixel(x, y);
            if (qAlpha(pixel) == 0) {
                // This branch runs only when a transparent pixel exists, and in that case the last
                // entry is the appended transparent one.
                out.setPixel(x, y, table.size() - 1);
                continue;
            }
            auto found = indexOf.constFind(pixel);
            if (found == indexOf.cend()) {
                found = indexOf.insert(pixel, nearestIndex(table, pixel));
            }
            out.setPixel(x, y, *found);
        }
    }
    return out;
}

}  // namespace artgen
