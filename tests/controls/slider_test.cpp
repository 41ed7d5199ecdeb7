/*
 * Checks KVDWSlider: the static mappings between value and position on each scale, drags with
 * their change reports, how the value setters clamp, where the thumb is painted, and where
 * automatic and manual tick marks fall. The widget cases drive the slider through the shared
 * Press, Move and Release helpers. Each one then reads back the slider's position, value, painted
 * image or tick list.
 */
#include "controls/canvas.h"
#include "controls/slider.h"
#include "tests/controls/controls_test_support.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

const double notANumber = std::numeric_limits<double>::quiet_NaN();

// Keeps the pixel offsets of the marks whose end flag matches ends, so inner ticks and the two end
// ticks can be checked apart.
std::vector<int> TickPixels(const KVDWSlider& s, bool ends)
{
    std::vector<int> t;
    for (const KVTickMark& m : s.TickMarks())
        if (m.end == ends)
            t.push_back(m.t);
    return t;
}

}  // namespace

TEST(KVDWSlider, ValueMappingOnEachScale)
{
    struct Case {
        int scale;
        double min, max, p, value;
    };
    // Octave cases use 20..20480, a ratio of 1024 = 2^10, so position 0.5 gives 20 * 2^5 = 640 and
    // 0.1 gives 20 * 2 = 40; the logarithmic midpoint is the geometric mean of the bounds.
    const Case cases[] = {
        {scLinear, -10, 10, 0.25, -5},
        {scLinear, 0, 1, 1.0, 1},
        {scLogarithmic, 20, 20000, 0.5, std::sqrt(20.0 * 20000.0)},  // 632.455...
        {scLogarithmic, 20, 20000, 0.0, 20},
        {scOctave, 20, 20480, 0.5, 640},
        {scOctave, 20, 20480, 0.1, 40},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(KVDWSlider::PositionToValue(c.p, c.min, c.max, c.scale), c.value,
                    1e-9 * std::fabs(c.value) + 1e-12);
        EXPECT_NEAR(KVDWSlider::ValueToPosition(c.value, c.min, c.max, c.scale), c.p, 1e-12);
    }
    EXPECT_NEAR(KVDWSlider::ValueToPosition(632.46, 20, 20000, scLogarithmic), 0.5, 1e-5);
    // Input outside the bounds clamps: above max gives 1.0, below min gives 0.0, and NaN also
    // gives 0.0.
    EXPECT_EQ(KVDWSlider::ValueToPosition(1e9, 20, 20000, scLogarithmic), 1.0);
    EXPECT_EQ(KVDWSlider::ValueToPosition(5, 20, 20000, scOctave), 0.0);
    EXPECT_EQ(KVDWSlider::ValueToPosition(notANumber, 0, 1, scLinear), 0.0);
}

TEST(KVDWSlider, DraggingMovesRelativeToThePress)
{
    KVDWSlider s;
    s.resize(24, 111);  // travel of 100 pixels
    std::vector<double> changes;
    s.OnChange = [&](QObject* sender, double v) {
        EXPECT_EQ(sender, &s);
        changes.push_back(v);
    };
    s.SetValue(0.2);
    EXPECT_TRUE(changes.empty());
    // Dragging is relative to the press: moving up 10 of the 100 travel pixels adds 0.1 to 0.2,
    // and with Control held the next 10 pixels add only 0.01.
    Press(&s, QPoint(12, 50));
    Move(&s, QPoint(12, 40));
    EXPECT_NEAR(s.Position(), 0.3, 1e-12);
    Move(&s, QPoint(12, 30), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_NEAR(s.Position(), 0.31, 1e-12);
    Move(&s, QPoint(30, 30));  // across the track: nothing
    EXPECT_NEAR(s.Position(), 0.31, 1e-12);
    Move(&s, QPoint(12, -500));
    EXPECT_EQ(s.Position(), 1.0);
    Move(&s, QPoint(12, -510));  // still reported at the end
    Release(&s, QPoint(12, -510));
    ASSERT_EQ(changes.size(), 5u);
    EXPECT_EQ(changes.back(), 1.0);
    Move(&s, QPoint(12, 90), Qt::NoButton);  // not captured any more
    EXPECT_EQ(s.Position(), 1.0);

    KVDWSlider h;
    h.SetOrientation(soHorizontal);
    h.resize(61, 20);
    // Horizontal travel here is 50 pixels, so a 25-pixel move to the right from the press gives
    // 0.5.
    Press(&h, QPoint(10, 10));
    Move(&h, QPoint(35, 10));
    EXPECT_NEAR(h.Position(), 0.5, 1e-12);
    Release(&h, QPoint(35, 10));
}

TEST(KVDWSlider, ValueSettersClampAndKeepTheValue)
{
    KVDWSlider s;
    s.resize(24, 111);
    s.SetValue(5);
    EXPECT_EQ(s.Position(), 1.0);
    EXPECT_EQ(s.GetValue(), 1.0);
    s.SetValue(-5);
    EXPECT_EQ(s.GetValue(), 0.0);
    s.SetMax(100);
    s.SetValue(40);
    // New bounds keep a value that still fits: 40 within 20..100 sits at (40 - 20) / 80 = 0.25.
    s.SetMin(20);
    EXPECT_DOUBLE_EQ(s.GetValue(), 40);
    EXPECT_DOUBLE_EQ(s.Position(), 0.25);
    s.SetMin(50);  // now outside: pinned to the bottom
    EXPECT_EQ(s.GetValue(), 50);
    // The scale changes the value, not the position.
    s.SetMin(20);
    s.SetMax(20000);
    s.SetValue(632.46);
    s.SetScale(scLogarithmic);
    // After SetScale the position is still the linear one, about 0.0307, until SetValue maps
    // 632.46 again on the logarithmic scale.
    EXPECT_NEAR(s.Position(), (632.46 - 20) / 19980, 1e-12);
    s.SetValue(632.46);
    EXPECT_NEAR(s.Position(), 0.5, 1e-5);
}

TEST(KVDWSlider, ThumbPaintsWhereThePositionSays)
{
    KVDWSlider s;
    s.resize(20, 111);
    const QRgb lit = KVSystemColor(s.palette(), KVSysColor::BtnHighlight).rgb();
    QImage img = s.grab().toImage();
    // VerticalOffset rises with the value while the thumb's top edge row falls: offset 1 puts the
    // edge on row 101, offset 101 puts it on row 1.
    EXPECT_EQ(s.VerticalOffset(), 1);
    EXPECT_EQ(img.pixel(3, 101), lit);  // thumb top edge at the bottom
    s.SetValue(1.0);
    EXPECT_EQ(s.VerticalOffset(), 101);
    img = s.grab().toImage();
    EXPECT_EQ(img.pixel(3, 1), lit);
    EXPECT_NE(img.pixel(3, 101), lit);

    // Pressing shows the pressed face until the release.
    Press(&s, QPoint(10, 5));
    EXPECT_TRUE(s.ThumbPressed());
    img = s.grab().toImage();
    EXPECT_EQ(img.pixel(6, 5), lit);
    Release(&s, QPoint(10, 5));
    EXPECT_FALSE(s.ThumbPressed());
    EXPECT_NE(s.grab().toImage().pixel(6, 5), lit);

    KVDWSlider h;
    h.SetOrientation(soHorizontal);
    h.resize(111, 20);
    // ThumbOffset gives 101 at position 0 and 1 at position 1, while the horizontal thumb at
    // position 0 is painted with its left edge at x = 1.
    EXPECT_EQ(KVDWSlider::ThumbOffset(0.0, 111, false), 101);
    EXPECT_EQ(KVDWSlider::ThumbOffset(1.0, 111, false), 1);
    img = h.grab().toImage();
    EXPECT_EQ(img.pixel(1, 10), lit);  // thumb's left edge at the left end
}

TEST(KVDWSlider, TicksAutomaticManualAndEnds)
{
    KVDWSlider s;
    s.resize(24, 111);
    s.SetTickStyle(tsAuto);
    s.SetFrequency(0.25);
    // A travel of 100 and a frequency of 0.25 give inner ticks at 25, 50 and 75 and end ticks at 0
    // and 100.
    EXPECT_EQ(TickPixels(s, false), (std::vector<int>{25, 50, 75}));
    EXPECT_EQ(TickPixels(s, true), (std::vector<int>{0, 100}));
    s.SetEndTicks(false);
    EXPECT_TRUE(TickPixels(s, true).empty());

    // Logarithmic ticks fall by the scale; repeats on one pixel are dropped.
    s.SetMax(1000);
    s.SetMin(1);
    s.SetScale(scLogarithmic);
    s.SetFrequency(100);
    std::vector<int> logTicks = TickPixels(s, false);
    ASSERT_FALSE(logTicks.empty());
    // Bounds 1..1000 span three decades, so the first inner tick, at value 101, lands on 100 *
    // log10(101) / 3, truncated.
    EXPECT_EQ(logTicks.front(), static_cast<int>(100 * std::log10(101.0) / 3));
    for (std::size_t i = 1; i < logTicks.size(); ++i)
        EXPECT_NE(logTicks[i], logTicks[i - 1]);

    // Manual ticks: newest first; one two pixels past the previous drawn is left out.
    KVDWSlider m;
    m.resize(24, 139);  // travel of 128 pixels
    m.SetTickStyle(tsManual);
    m.SetEndTicks(false);
    m.AddTick(0.5);
    m.AddTick(0.265625);
    m.AddTick(0.25);
    EXPECT_EQ(m.Ticks(), (std::vector<double>{0.25, 0.265625, 0.5}));
    // With 128 pixels of travel the ticks fall on 32, 34 and 64; 34 is only two pixels past 32, so
    // it is not drawn.
    EXPECT_EQ(TickPixels(m, false), (std::vector<int>{32, 64}));
    m.ClearTicks();
    EXPECT_TRUE(TickPixels(m, false).empty());
}

TEST(KVDWSlider, FrequencyWithoutAStepDrawsNoAutomaticTicks)
{
    KVDWSlider s;
    s.resize(24, 111);
    s.SetTickStyle(tsAuto);
    for (double f : {0.0, -0.25, notANumber, std::numeric_limits<double>::infinity()}) {
        s.SetFrequency(f);
        EXPECT_TRUE(TickPixels(s, false).empty()) << f;
        EXPECT_EQ(TickPixels(s, true).size(), 2u);
        s.grab();  // paints without hanging
    }
    // A tiny positive step still yields ticks, but their count stops at KVMaxAutoTicks.
    EXPECT_EQ(KVAutoTickValues(0, 1, 1e-300).size(), static_cast<std::size_t>(KVMaxAutoTicks));
}
