/*
 * Tests TPatternedScrollBox, whose static TilePositions lists where copies of a tile land in a
 * client area. It takes the scroll origin, the tile size, a percentage by which each row is
 * shifted against the row above, and the client size. The widget tests grab the painted viewport
 * while the scroll bars move and check each pixel against those positions. CodedTile makes every
 * pixel name its own tile coordinates, so one grabbed pixel shows which tile point covers it.
 */
#include "controls/patterned_scroll_box.h"
#include "tests/controls/controls_test_support.h"

#include <QImage>
#include <QScrollBar>

#include <limits>
#include <vector>

namespace {

using Points = std::vector<QPoint>;

// A tile whose every pixel tells where in the tile it is.
QImage CodedTile(int w, int h)
{
    // Red is x * 5 and green is y * 10, so the coordinates stay distinct and within 255 for tiles
    // up to 51 by 25 pixels.
    QImage tile(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            tile.setPixel(x, y, qRgb(x * 5, y * 10, 77));
    }
    return tile;
}

}  // namespace

TEST(TPatternedScrollBox, RowsAreShiftedByAPartOfTheTile)
{
    struct Case {
        const char* name;
        QPoint origin;
        float percent;
        Points want;
    };
    // Worked case: 23 % of 380 is 87.4, rounded to 87, so row two starts at 87 - 380 = -293 and
    // row three at 174 - 380 = -206. An origin of -400, -100 reduces modulo the tile to -20, -5.
    const Case cases[] = {
        {"half a tile", {0, 0}, 50, {{0, 0}, {380, 0}, {-190, 95}, {190, 95}, {0, 190}, {380, 190}}},
        {"no shift: a grid", {0, 0}, 0, {{0, 0}, {380, 0}, {0, 95}, {380, 95}, {0, 190}, {380, 190}}},
        {"the default 23 %: 87 pixels",
         {0, 0},
         23,
         {{0, 0}, {380, 0}, {-293, 95}, {87, 95}, {467, 95}, {-206, 190}, {174, 190}}},
        {"scrolled by 25", {-25, 0}, 50, {{-25, 0}, {355, 0}, {-215, 95}, {165, 95}, {-25, 190}, {355, 190}}},
        {"scrolled past whole tiles",
         {-400, -100},
         0,
         {{-20, -5}, {360, -5}, {-20, 90}, {360, 90}, {-20, 185}, {360, 185}}},
        // The row above the client area is skipped with its shift.
        {"scrolled a row down", {0, -100}, 50, {{-190, -5}, {190, -5}, {0, 90}, {380, 90}, {-190, 185}, {190, 185}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TPatternedScrollBox::TilePositions(c.origin, 380, 95, c.percent, 500, 200), c.want) << c.name;

    // Shifts beyond a whole tile either way look like their remainder.
    const Points half = TPatternedScrollBox::TilePositions({0, 0}, 380, 95, 50, 500, 200);
    for (float percent : {150.0f, -50.0f})
        EXPECT_EQ(TPatternedScrollBox::TilePositions({0, 0}, 380, 95, percent, 500, 200), half) << percent;
    // Every row still starts at or left of the edge, less than a tile out.
    int rowStarts = 0;
    // Even an absurd percentage must leave each of the three rows with one start in (-380, 0].
    for (const QPoint& q : TPatternedScrollBox::TilePositions({0, 0}, 380, 95, 1e9f, 500, 200)) {
        EXPECT_GT(q.x(), -380);
        rowStarts += q.x() <= 0;
    }
    EXPECT_EQ(rowStarts, 3);
    const Points grid = TPatternedScrollBox::TilePositions({0, 0}, 380, 95, 0, 500, 200);
    // A NaN percentage, like 100 %, yields the unshifted grid.
    EXPECT_EQ(TPatternedScrollBox::TilePositions({0, 0}, 380, 95, std::numeric_limits<float>::quiet_NaN(), 500, 200),
              grid);
    EXPECT_EQ(TPatternedScrollBox::TilePositions({0, 0}, 380, 95, 100, 500, 200), grid);
    // A zero tile width yields no positions rather than an endless loop.
    EXPECT_TRUE(TPatternedScrollBox::TilePositions({0, 0}, 0, 95, 50, 500, 200).empty());
}

TEST(TPatternedScrollBox, PatternMovesWithTheContent)
{
    TPatternedScrollBox box;
    box.resize(200, 150);
    box.SetTile(CodedTile(40, 20));
    // 50 % of a 40-pixel tile shifts each row by 20 pixels.
    box.SetTileShiftPercent(50);
    auto* child = new QWidget(box.Content());
    // The child at 600, 400 forces the content past the 200 by 150 viewport, so both bars get a
    // range.
    child->setGeometry(600, 400, 50, 50);
    box.show();
    QCoreApplication::processEvents();
    // The content reaches the child, so the bars can scroll to it.
    EXPECT_GE(box.Content()->width(), 650);
    EXPECT_GE(box.Content()->height(), 450);
    EXPECT_GT(box.horizontalScrollBar()->maximum(), 0);

    auto expectTile = [&](const QImage& image, int x, int y, int tx, int ty) {
        EXPECT_EQ(image.pixel(x, y), qRgb(tx * 5, ty * 10, 77)) << x << "," << y;
    };
    QImage image = box.viewport()->grab().toImage();
    expectTile(image, 0, 0, 0, 0);
    expectTile(image, 45, 3, 5, 3);
    expectTile(image, 5, 25, 25, 5);  // the second row starts at -20

    box.horizontalScrollBar()->setValue(25);
    QCoreApplication::processEvents();
    EXPECT_EQ(box.ScrollOrigin(), QPoint(-25, 0));
    image = box.viewport()->grab().toImage();
    expectTile(image, 0, 0, 25, 0);
    expectTile(image, 20, 25, 25, 5);  // the second row starts at -25 + 20 = -5

    box.verticalScrollBar()->setValue(30);
    QCoreApplication::processEvents();
    image = box.viewport()->grab().toImage();
    // Content y 30 is 10 pixels into row two. That row starts at -25 - 20 = -45, so viewport x 0
    // is tile x 45 mod 40 = 5.
    expectTile(image, 0, 0, 5, 10);  // still the second row, 10 pixels into it
}

TEST(TPatternedScrollBox, WithoutATileTheBackgroundIsPlain)
{
    TPatternedScrollBox box;
    box.resize(120, 80);
    box.show();
    QCoreApplication::processEvents();
    const QImage image = box.viewport()->grab().toImage();
    // With no tile, the viewport shows its palette's Window colour in both corners.
    const QRgb plain = box.viewport()->palette().color(QPalette::Window).rgb();
    EXPECT_EQ(image.pixel(0, 0), plain);
    EXPECT_EQ(image.pixel(image.width() - 1, image.height() - 1), plain);

    const QImage tile = KVPaneTile();
    // KVPaneTile has the 380 by 95 size used in the position cases above.
    EXPECT_EQ(tile.size(), QSize(380, 95));
}
