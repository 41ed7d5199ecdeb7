#include "controls/canvas.h"
#include "tests/controls/controls_test_support.h"

#include <QImage>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <utility>

namespace {

using Pixels = std::set<std::pair<int, int>>;

const QColor Back(255, 255, 255);
const QColor Ink(0, 0, 0);

// The pixels of the image in colour c.
Pixels PixelsOf(const QImage& img, const QColor& c)
{
    Pixels p;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) == c.rgb())
                p.insert({x, y});
    return p;
}

// The line walked pixel by pixel from (x0, y0) to (x1, y1), its end point
// left out, keeping the pixels inside w x h.
Pixels WalkedLine(int x0, int y0, int x1, int y1, int w, int h)
{
    Pixels p;
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    int x = x0;
    int y = y0;
    while (x != x1 || y != y1) {
        if (x >= 0 && x < w && y >= 0 && y < h)
            p.insert({x, y});
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    return p;
}

// One line drawn with a 1-pixel pen on a fresh w x h image.
Pixels DrawnLine(int x0, int y0, int x1, int y1, int w, int h, bool xorMode = false)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(xorMode ? Ink : Back);
    {
        KVCanvas c(&img, QPalette(), QFont());
        c.SetXorMode(xorMode);
        c.SetPenColor(xorMode ? QColor(255, 255, 255) : Ink);
        c.Line(x0, y0, x1, y1);
    }
    return PixelsOf(img, xorMode ? Back : Ink);
}

}  // namespace

// A line whose ends lie outside the image draws exactly the pixels that the
// whole line has inside it, in every direction and slope.
TEST(KVCanvas, CutLinesKeepThePixelsOfTheWholeLine)
{
    const int w = 37, h = 23;
    std::uint32_t seed = 12345;
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<std::uint32_t>(range));
    };
    for (int i = 0; i < 3000; ++i) {
        // Ends from well left of / above the image to well right of / below it.
        const int x0 = next(160) - 60, y0 = next(120) - 50, x1 = next(160) - 60, y1 = next(120) - 50;
        ASSERT_EQ(DrawnLine(x0, y0, x1, y1, w, h), WalkedLine(x0, y0, x1, y1, w, h))
            << "(" << x0 << ", " << y0 << ") to (" << x1 << ", " << y1 << ")";
    }
    // Steep and flat lines that only graze the image, and exclusive-or drawing.
    const int cases[][4] = {{-500, 11, 500, 12}, {5, -400, 6, 400}, {-1000, -999, 1000, 1001}, {40, 0, -3, 22}};
    for (const auto& c : cases) {
        EXPECT_EQ(DrawnLine(c[0], c[1], c[2], c[3], w, h), WalkedLine(c[0], c[1], c[2], c[3], w, h));
        EXPECT_EQ(DrawnLine(c[0], c[1], c[2], c[3], w, h, true), WalkedLine(c[0], c[1], c[2], c[3], w, h));
    }
}

// Ends anywhere in the int range: what is drawn is the visible part, at once.
TEST(KVCanvas, LinesAndShapesWithFarEndsDrawTheirVisiblePart)
{
    const int w = 50, h = 40;
    Pixels diagonal, row, column;
    for (int i = 0; i < h; ++i)
        diagonal.insert({i, i});
    for (int x = 0; x < w; ++x)
        row.insert({x, 7});
    for (int y = 0; y < h; ++y)
        column.insert({9, y});
    EXPECT_EQ(DrawnLine(INT_MIN, INT_MIN, INT_MAX, INT_MAX, w, h), diagonal);
    EXPECT_EQ(DrawnLine(INT_MAX, INT_MAX, INT_MIN, INT_MIN, w, h), diagonal);
    EXPECT_EQ(DrawnLine(INT_MAX, 7, INT_MIN, 7, w, h), row);
    EXPECT_EQ(DrawnLine(9, INT_MIN, 9, INT_MAX, w, h), column);
    // A wire to a node a thousand million pixels away leaves at its slope:
    // it reaches y = 1 after half the run.
    const Pixels far = DrawnLine(0, 0, 1000000000, 1, w, h);
    EXPECT_EQ(far, (DrawnLine(0, 0, 2 * w, 0, w, h)));
    EXPECT_TRUE(DrawnLine(INT_MIN, 100, INT_MAX, 200, w, h).empty());

    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Back);
    {
        KVCanvas c(&img, QPalette(), QFont());
        c.SetPenColor(Ink);
        // An outline far larger than the image: only its two visible edges.
        c.FrameRect(-10, 3, INT_MAX, 8);
        c.FrameRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
        c.SetPixel(INT_MAX, INT_MIN, Ink);
        c.TextOut(INT_MAX - 5, 10, "far", Ink, true);
        c.TextOut(10, INT_MIN, "far", Ink, true);
    }
    Pixels frame;
    for (int x = 0; x < w; ++x) {
        frame.insert({x, 3});
        frame.insert({x, 7});
    }
    EXPECT_EQ(PixelsOf(img, Ink), frame);
    {
        KVCanvas c(&img, QPalette(), QFont());
        c.FillRect(INT_MIN, 20, INT_MAX, INT_MAX, Ink);
        // A 2-pixel line across the whole range.
        c.SetPenWidth(2);
        c.SetPenColor(Ink);
        c.Line(INT_MIN, 12, INT_MAX, 12);
    }
    for (int x = 0; x < w; ++x) {
        EXPECT_EQ(img.pixel(x, 25), Ink.rgb());
        EXPECT_EQ(img.pixel(x, h - 1), Ink.rgb());
        EXPECT_EQ(img.pixel(x, 19), Back.rgb());
        EXPECT_TRUE(img.pixel(x, 11) == Ink.rgb() || img.pixel(x, 12) == Ink.rgb());
    }
}
