#include "controls/canvas.h"
#include "controls/range_slider.h"
#include "tests/controls/controls_test_support.h"

#include <vector>

TEST(KVRangeSlider, LayoutPutsTheThumbsWhereTheirPositionsSay)
{
    // Horizontal, 100 wide: the lower thumb on columns d0 + 1..d0 + 7, the
    // upper one on d1 + 8..d1 + 14, with d = trunc(84 * position).
    KVRangeThumbLayout h = KVRangeSlider::Layout(100, 20, 0, false, 0.25, 0.75);
    EXPECT_EQ(h.lowerDst, (KVRangeRect{2, 0, 29, 20}));
    EXPECT_EQ(h.lowerSrc, (KVRangeRect{72, 0, 99, 20}));
    EXPECT_EQ(h.upperDst, (KVRangeRect{29, 0, 99, 20}));
    EXPECT_EQ(h.upperSrc, (KVRangeRect{50, 0, 120, 20}));
    EXPECT_TRUE(h.edge);
    EXPECT_TRUE(h.corner);
    // Strip thumb columns 92..98 land on 22..28 and 71..77.
    EXPECT_EQ(92 - h.lowerSrc.left + h.lowerDst.left, 22);
    EXPECT_EQ(92 - h.upperSrc.left + h.upperDst.left, 71);

    KVRangeThumbLayout v = KVRangeSlider::Layout(20, 100, 1, true, 0.25, 0.75);
    EXPECT_EQ(v.upperDst, (KVRangeRect{5, 2, 15, 29}));
    EXPECT_EQ(v.upperSrc, (KVRangeRect{0, 72, 10, 99}));
    EXPECT_EQ(v.lowerDst, (KVRangeRect{5, 29, 15, 99}));
    EXPECT_EQ(v.lowerSrc, (KVRangeRect{0, 50, 10, 120}));
    // Strip thumb rows 92..98 land on H - 15 - d1 = 22 and H - 8 - d0 = 71.
    EXPECT_EQ(92 - v.upperSrc.top + v.upperDst.top, 22);
    EXPECT_EQ(92 - v.lowerSrc.top + v.lowerDst.top, 71);

    // At the ends the edge row goes and the upper thumb sits just beyond the lower.
    KVRangeThumbLayout top = KVRangeSlider::Layout(20, 100, 0, true, 1.0, 1.0);
    EXPECT_FALSE(top.edge);
    EXPECT_TRUE(top.corner);
    EXPECT_EQ(top.upperDst, (KVRangeRect{0, 1, 20, 8}));
    KVRangeThumbLayout low = KVRangeSlider::Layout(100, 20, 0, false, 0.0, 0.0);
    EXPECT_FALSE(low.edge);
    EXPECT_EQ(low.lowerDst, (KVRangeRect{1, 0, 8, 20}));
    EXPECT_EQ(low.upperDst.left, 8);
}

TEST(KVRangeSlider, PressHitsTheUpperThumbFirst)
{
    // travel 84; upper at 0.5 covers 49..57, lower at 0.25 covers 21..29
    EXPECT_EQ(KVRangeSlider::GrabAt(49, 84, 0.25, 0.5), 1);
    EXPECT_EQ(KVRangeSlider::GrabAt(57, 84, 0.25, 0.5), 1);
    EXPECT_EQ(KVRangeSlider::GrabAt(21, 84, 0.25, 0.5), 2);
    EXPECT_EQ(KVRangeSlider::GrabAt(29, 84, 0.25, 0.5), 2);
    EXPECT_EQ(KVRangeSlider::GrabAt(35, 84, 0.25, 0.5), 0);
    EXPECT_EQ(KVRangeSlider::GrabAt(7, 84, 0.0, 0.0), 1);  // equal values: the upper wins where they overlap
    EXPECT_EQ(KVRangeSlider::GrabAt(6, 84, 0.0, 0.0), 2);
}

TEST(KVRangeSlider, ModifiersChooseWhichThumbsMove)
{
    struct Case {
        int grab;
        bool shift, alt;
        int upper, lower;
    };
    const Case cases[] = {
        {1, false, false, 1, 0}, {1, true, false, 1, 1}, {1, false, true, 0, 1}, {1, true, true, 1, -1},
        {2, false, false, 0, 1}, {2, true, false, 1, 1}, {2, false, true, 1, 0}, {2, true, true, -1, 1},
        {0, false, false, 1, 1}, {0, true, false, 1, 0}, {0, false, true, 0, 1}, {0, true, true, 1, -1},
    };
    for (const Case& c : cases) {
        const KVRangeMotion m = KVRangeSlider::Motion(c.grab, c.shift, c.alt);
        EXPECT_EQ(m.upper, c.upper) << c.grab << c.shift << c.alt;
        EXPECT_EQ(m.lower, c.lower) << c.grab << c.shift << c.alt;
    }
}

TEST(KVRangeSlider, StepsKeepTheThumbsInRangeAndUncrossed)
{
    struct Case {
        double p0, p1, D;
        KVRangeMotion m;
        double e0, e1;
    };
    const Case cases[] = {
        {0.5, 0.5, -0.2, {1, 0}, 0.5, 0.5},   // upper dragged down stops on the lower
        {0.3, 0.6, 0.5, {0, 1}, 0.6, 0.6},    // lower dragged up stops on the upper
        {0.3, 0.6, 0.1, {1, 1}, 0.4, 0.7},    // between the thumbs: both
        {0.3, 0.6, -0.5, {1, 1}, 0.0, 0.3},   // both stop together at the bottom
        {0.3, 0.6, 0.7, {1, 1}, 0.7, 1.0},    // and at the top, keeping the width
        {0.4, 0.6, 0.1, {1, -1}, 0.3, 0.7},   // widened symmetrically
        {0.4, 0.6, -0.3, {1, -1}, 0.5, 0.5},  // narrowed to meet at the mean
        {0.1, 0.6, -0.3, {1, -1}, 0.35, 0.35},
        {0.1, 0.8, 0.3, {1, -1}, 0.0, 0.9},  // lower pinned at 0, upper limited to the same distance
    };
    for (const Case& c : cases) {
        double p0 = c.p0, p1 = c.p1;
        KVRangeSlider::Step(p0, p1, c.D, c.m);
        EXPECT_NEAR(p0, c.e0, 1e-12) << c.p0 << " " << c.p1 << " " << c.D;
        EXPECT_NEAR(p1, c.e1, 1e-12) << c.p0 << " " << c.p1 << " " << c.D;
    }
}

TEST(KVRangeSlider, DragReportsBothValuesAndFollowsModifierKeys)
{
    KVRangeSlider s;
    s.resize(20, 116);  // travel of 100 pixels
    s.SetMax(10);
    s.SetValue0(2.5);
    s.SetValue1(5);
    std::vector<std::pair<double, double>> changes;
    s.OnChange = [&](QObject*, double v0, double v1) { changes.push_back({v0, v1}); };

    // Press on the lower thumb (rows H - 8 - 25 .. H - 2 - 25).
    Press(&s, QPoint(10, 116 - 28));
    EXPECT_EQ(s.Grab(), 2);
    EXPECT_TRUE(s.LowerPressed());
    EXPECT_FALSE(s.UpperPressed());
    Move(&s, QPoint(10, 116 - 38));
    EXPECT_NEAR(s.Position0(), 0.35, 1e-12);
    EXPECT_NEAR(s.Position1(), 0.5, 1e-12);
    // Alt during the drag moves the upper thumb instead.
    Key(&s, Qt::Key_Alt, Qt::NoModifier);
    EXPECT_TRUE(s.UpperPressed());
    EXPECT_FALSE(s.LowerPressed());
    Move(&s, QPoint(10, 116 - 48), Qt::LeftButton, Qt::AltModifier);
    EXPECT_NEAR(s.Position0(), 0.35, 1e-12);
    EXPECT_NEAR(s.Position1(), 0.6, 1e-12);
    Key(&s, Qt::Key_Alt, Qt::AltModifier, {}, QEvent::KeyRelease);
    EXPECT_TRUE(s.LowerPressed());
    Release(&s, QPoint(10, 116 - 48));
    EXPECT_FALSE(s.LowerPressed());
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_NEAR(changes[0].first, 3.5, 1e-9);
    EXPECT_NEAR(changes[0].second, 5.0, 1e-9);
    EXPECT_NEAR(changes[1].second, 6.0, 1e-9);

    // Setting values raises nothing; bounds keep the values.
    s.SetMin(1);
    EXPECT_NEAR(s.GetValue0(), 3.5, 1e-9);
    EXPECT_NEAR(s.GetValue1(), 6.0, 1e-9);
    EXPECT_EQ(changes.size(), 2u);
}

TEST(KVRangeSlider, PaintsBothThumbsAndIgnoresAStepLessFrequency)
{
    KVRangeSlider s;
    s.SetOrientation(rsHorizontal);
    s.resize(100, 20);
    s.SetValue0(0.25);
    s.SetValue1(0.75);
    const QRgb lit = KVSystemColor(s.palette(), KVSysColor::BtnHighlight).rgb();
    const QImage img = s.grab().toImage();
    EXPECT_EQ(img.pixel(22, 10), lit);  // left edges of the lower and upper thumbs
    EXPECT_EQ(img.pixel(71, 10), lit);
    EXPECT_NE(img.pixel(50, 10), lit);

    s.SetTickStyle(tsAuto);
    s.SetFrequency(0.25);
    EXPECT_EQ(s.TickMarks().size(), 5u);  // two ends, three inside
    s.SetFrequency(0);
    EXPECT_EQ(s.TickMarks().size(), 2u);
    s.grab();
}
