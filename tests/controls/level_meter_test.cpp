/*
 * Checks KVMeter: the static helpers that map a level to a count of lit segments, pick segment
 * colours and lay out segments, and then the widget's painted pixels, clamping, enabling and
 * repaint behaviour. Levels set before the first paint are only stored. Most widget cases
 * therefore grab() once before SetValues and read LitSegments or pixels afterwards. A subclass
 * counts paint events so the last case can show that a level change only repaints when the lit
 * count changes.
 */
#include "controls/canvas.h"
#include "controls/level_meter.h"
#include "tests/controls/controls_test_support.h"

#include <QTest>

#include <limits>

TEST(KVMeter, LitSegmentsAreTheBitLengthOfTheScaledLevel)
{
    // With 14 segments full scale is 8191, 13 one-bits. A level times 8191 lights as many segments
    // as that code has bits: 3 gives 2 and 4096 gives 13.
    const int fs = KVMeter::FullScaleCode(14);
    ASSERT_EQ(fs, 8191);
    struct Case {
        float v;
        int lit;
    };
    const Case cases[] = {
        {0.0f, 0},
        {1.0f / 8191.0f, 1},  // about -78 dB
        {0.9f / 8191.0f, 0},
        {3.0f / 8191.0f, 2},
        {4096.0f / 8191.0f, 13},  // a power-of-two fraction of full scale
        {0.99999f, 13},
        {1.0f, 14},
        {7.5f, 14},
        {-0.5f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 14},
    };
    // The top segment lights only at or above full scale: 0.99999 gives 13 while 1.0, 7.5 and
    // infinity give 14. Negative levels and NaN give 0.
    for (const Case& c : cases)
        EXPECT_EQ(KVMeter::LitCount(c.v, 14, fs), c.lit) << c.v;
    // With one segment it follows the same rule: 0.99 lights nothing and 1.0 lights the only
    // segment.
    EXPECT_EQ(KVMeter::LitCount(0.99f, 1, KVMeter::FullScaleCode(1)), 0);
    EXPECT_EQ(KVMeter::LitCount(1.0f, 1, KVMeter::FullScaleCode(1)), 1);
}

TEST(KVMeter, SegmentColoursRunFromGreenToRed)
{
    const QColor green(0, 128, 0), lime(0, 255, 0), yellow(255, 255, 0), red(255, 0, 0);
    // Tallies each band's colour for a given segment count. Anything not green, lime or yellow
    // counts as red.
    auto counts = [&](int segments) {
        const auto t = KVMeter::SegmentColours(segments);
        std::array<int, 4> n{};
        for (int k = 0; k < segments; ++k) {
            const QColor c = t[static_cast<std::size_t>(k)];
            n[c == green ? 0 : c == lime ? 1 : c == yellow ? 2 : 3]++;
        }
        return n;
    };
    // 14 segments split into 6 green, 4 lime, 3 yellow and 1 red. Even a single segment is red.
    EXPECT_EQ(counts(14), (std::array<int, 4>{6, 4, 3, 1}));
    EXPECT_EQ(counts(10), (std::array<int, 4>{4, 3, 2, 1}));
    EXPECT_EQ(counts(1), (std::array<int, 4>{0, 0, 0, 1}));
    const auto t14 = KVMeter::SegmentColours(14);
    EXPECT_EQ(t14[5], green);
    EXPECT_EQ(t14[6], lime);
    EXPECT_EQ(t14[10], yellow);
    EXPECT_EQ(t14[13], red);
}

TEST(KVMeter, CountsAreClampedAndChannelsChecked)
{
    KVMeter m;
    // The defaults are 10 segments, 1 channel and vertical.
    EXPECT_EQ(m.SegmentCount(), 10);
    EXPECT_EQ(m.ChannelCount(), 1);
    EXPECT_EQ(m.Orientation(), trVertical);
    // Segment counts clamp to the range 1 to 16: 0 and -5 give 1, and 40 gives 16.
    for (int n : {0, -5}) {
        m.SetSegmentCount(n);
        EXPECT_EQ(m.SegmentCount(), 1);
    }
    m.SetSegmentCount(40);
    EXPECT_EQ(m.SegmentCount(), 16);
    m.SetChannelCount(2);
    // Channel indexes outside 0 to ChannelCount - 1 are ignored, so channel 5 still reads 0.
    m.SetValues(5, 0.5f);
    m.SetValues(-1, 0.5f);
    EXPECT_EQ(m.Values(5), 0.0f);
    // Before the first paint a level is only stored.
    m.SetValues(1, 0.5f);
    EXPECT_EQ(m.Values(1), 0.5f);
    EXPECT_EQ(m.LitSegments(1), 0);
    m.resize(30, 100);
    m.grab();
    EXPECT_EQ(m.LitSegments(1), 14);  // 0.5 * 32767 gives 16383: 14 bits
}

TEST(KVMeter, HorizontalGeometry)
{
    // A 77 x 22 horizontal meter with 14 segments and 2 channels.
    const KVMeterGeometry g = KVMeter::Geometry(77, 22, trHorizontal, 14, 2, 13);
    EXPECT_EQ(g.w, 5);
    EXPECT_EQ(g.c, 9);
    EXPECT_EQ(g.segment, QRect(3, 2, 5, 9));
    EXPECT_EQ(g.imageSize, QSize(70, 18));
    EXPECT_EQ(g.sourceOffset, QPoint(-3, -2));
    EXPECT_EQ(g.captionPos, QPoint(2, 2));
    // g.segment is 5 by 9, so three segments of channel 1 from the first span 15 columns and start
    // 9 rows below channel 0, at y 11.
    EXPECT_EQ(KVMeter::SegmentsRect(g, 1, 0, 3), QRect(3, 11, 15, 9));
    EXPECT_TRUE(KVMeter::SegmentsRect(g, 0, 0, 0).isEmpty());
}

TEST(KVMeter, VerticalSegmentsCopyFromTheirOwnRows)
{
    // 77 high with 14 segments of 5: the segments do not fill the height, so
    // the source must be offset by 14 * 5 + 3 - 77 = -4 rows.
    const KVMeterGeometry g = KVMeter::Geometry(22, 77, trVertical, 14, 2, 13);
    EXPECT_EQ(g.w, 5);
    EXPECT_EQ(g.c, 9);
    // Vertical segments fill from the bottom: segment 0 is at row 69 and segment 13 at row 4.
    EXPECT_EQ(g.segment, QRect(2, 69, 9, 5));
    EXPECT_EQ(g.sourceOffset, QPoint(-2, -4));
    EXPECT_EQ(g.imageSize, QSize(18, 70));

    KVMeter m;
    m.resize(22, 77);
    m.SetSegmentCount(14);
    m.SetChannelCount(2);
    // Paints once so that the levels set next are applied rather than only stored.
    m.grab();
    m.SetValues(0, 1.0f);
    m.SetValues(1, 1.0f);
    const QImage img = m.grab().toImage();
    const QRgb face = KVSystemColor(m.palette(), KVSysColor::BtnFace).rgb();
    EXPECT_EQ(img.pixel(3, 69), qRgb(0, 128, 0));  // segment 0, top row
    EXPECT_EQ(img.pixel(3, 72), qRgb(0, 128, 0));
    EXPECT_EQ(img.pixel(3, 73), face);               // the gap below it
    EXPECT_EQ(img.pixel(3, 9), qRgb(255, 255, 0));   // segment 12
    EXPECT_EQ(img.pixel(3, 8), face);                // gap between 12 and 13
    EXPECT_EQ(img.pixel(3, 4), qRgb(255, 0, 0));     // segment 13
    EXPECT_EQ(img.pixel(12, 40), img.pixel(3, 40));  // channel 1 alike
}

TEST(KVMeter, LevelsLightFromTheLeftAndDisabledShowsTheFrame)
{
    QWidget parent;
    parent.resize(100, 40);
    KVMeter m(&parent);
    m.setGeometry(0, 0, 77, 22);
    m.SetOrientation(trHorizontal);
    m.SetSegmentCount(14);
    m.SetChannelCount(2);
    m.grab();
    m.SetValues(0, 0.01f);  // 81.91: 7 bits
    EXPECT_EQ(m.LitSegments(0), 7);
    QImage img = m.grab().toImage();
    const QRgb face = KVSystemColor(m.palette(), KVSysColor::BtnFace).rgb();
    // Segment k of channel 0 starts at x 3 + 5k. The +3 samples inside it, away from the gap.
    EXPECT_EQ(img.pixel(3 + 6 * 5 + 3, 6), qRgb(0, 255, 0));  // segment 6 of channel 0, lime
    EXPECT_EQ(img.pixel(3 + 7 * 5 + 3, 6), face);             // segment 7 unlit
    EXPECT_EQ(img.pixel(3 + 6 * 5 + 3, 15), face);            // channel 1 unlit
    // Column 0 is the frame, drawn in the shadow colour.
    EXPECT_EQ(img.pixel(0, 5), KVSystemColor(m.palette(), KVSysColor::BtnShadow).rgb());

    // While disabled, a lit segment is not drawn in its colour. Enabling again restores it.
    m.SetEnabled(false);
    img = m.grab().toImage();
    EXPECT_NE(img.pixel(3 + 2 * 5 + 3, 6), qRgb(0, 128, 0));
    m.SetEnabled(true);
    img = m.grab().toImage();
    EXPECT_EQ(img.pixel(3 + 2 * 5 + 3, 6), qRgb(0, 128, 0));

    // ClearValues zeroes both the stored level and the lit count.
    m.ClearValues();
    EXPECT_EQ(m.Values(0), 0.0f);
    EXPECT_EQ(m.LitSegments(0), 0);
}

namespace {

// Counts paintEvent calls so a case can tell whether SetValues caused a repaint.
class CountingMeter : public KVMeter {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        ++paints;
        KVMeter::paintEvent(e);
    }
};

}  // namespace

TEST(KVMeter, RepaintsOnlyWhenTheLitCountChanges)
{
    CountingMeter m;
    m.resize(77, 22);
    m.SetOrientation(trHorizontal);
    m.SetSegmentCount(14);
    m.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    QCoreApplication::processEvents();
    const int builds = m.ImageBuilds();
    int before = m.paints;
    m.SetValues(0, 0.55f);
    // Waits up to about 500 ms for the repaint that the new level schedules.
    for (int i = 0; i < 100 && m.paints == before; ++i)
        QTest::qWait(5);
    EXPECT_GT(m.paints, before);
    before = m.paints;
    // 0.55 * 8191 = 4505 and 0.6 * 8191 = 4914 both have 13 bits, so nothing is repainted.
    m.SetValues(0, 0.6f);  // the same 13 segments
    QTest::qWait(20);
    EXPECT_EQ(m.paints, before);

    // Turning and resizing rebuilds the images once, at the next paint.
    m.SetOrientation(trVertical);
    m.resize(22, 77);
    // Turning and resizing only mark the images stale. The rebuild happens at the next paint, and
    // a second paint does not repeat it.
    EXPECT_EQ(m.ImageBuilds(), builds);
    m.grab();
    m.grab();
    EXPECT_EQ(m.ImageBuilds(), builds + 1);
    // The stored level survives the turn and still lights 13 segments.
    EXPECT_EQ(m.LitSegments(0), 13);
}
