/*
 * Checks KVDWKnob's static geometry helpers and its behaviour as a widget: how the face is placed
 * in the widget, how the pointer sweeps, dragging, logarithmic scaling, OnChange reporting and
 * tick positions. The static helpers are tested on their own with fixed sizes, and the widget
 * cases drive a real KVDWKnob through the Press, Move and Release helpers. Some cases call grab()
 * first, because a paint fills in state such as Face(). The last case scans a rendered image and
 * checks it against FaceSquare.
 */
#include "controls/knob.h"
#include "tests/controls/controls_test_support.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

TEST(KVDWKnob, FaceIsTheCentredSquare)
{
    // FaceSquare is the largest square centred in the widget: 40 x 30 gives a side of 30 with (40
    // - 30) / 2 = 5 columns on the left.
    EXPECT_EQ(KVDWKnob::FaceSquare(40, 30), QRect(5, 0, 30, 30));
    EXPECT_EQ(KVDWKnob::FaceSquare(30, 41), QRect(0, 5, 30, 30));
    // Built from that square, the false case is inset 2 on each side (7, 2, 26 x 26) and the true
    // case is inset 9 (14, 9, 12 x 12).
    EXPECT_EQ(KVDWKnob::FaceRect(40, 30, false), QRect(7, 2, 26, 26));
    EXPECT_EQ(KVDWKnob::FaceRect(40, 30, true), QRect(14, 9, 12, 12));

    KVDWKnob k;
    k.resize(40, 30);
    // Face() is only valid after a paint, and grab() forces one. The widget's rect then matches
    // FaceRect with the false flag.
    k.grab();
    EXPECT_EQ(k.Face(), QRect(7, 2, 26, 26));
}

TEST(KVDWKnob, PointerSweepsClockwiseFromLowerLeft)
{
    // In a 100 x 100 box the radius is 50. Position 0 lands at 45 degrees below the left of
    // centre, (50 - 35.36, 50 + 35.36), 0.5 lands straight up and 1 is the mirror of 0.
    const QPointF start = KVDWKnob::PointAt(KVDWKnob::Angle(0.0), 0, 0, 100, 100);
    const QPointF middle = KVDWKnob::PointAt(KVDWKnob::Angle(0.5), 0, 0, 100, 100);
    const QPointF end = KVDWKnob::PointAt(KVDWKnob::Angle(1.0), 0, 0, 100, 100);
    EXPECT_NEAR(start.x(), 50 - 50 * std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(start.y(), 50 + 50 * std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(middle.x(), 50, 1e-9);
    EXPECT_NEAR(middle.y(), 0, 1e-9);
    EXPECT_NEAR(end.x(), 50 + 50 * std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(end.y(), start.y(), 1e-9);

    // Pointing up in a 30-pixel face: a short bar from the rim inwards.
    const auto p = KVDWKnob::PointerPolygon(QRect(0, 0, 30, 30), 0.5);
    // Pointing up, the bar is 2 pixels wide (x 14 to 16) and runs from y 5 to y 10.
    EXPECT_EQ(p[0], QPoint(16, 5));
    EXPECT_EQ(p[1], QPoint(14, 5));
    EXPECT_EQ(p[2], QPoint(14, 10));
    EXPECT_EQ(p[3], QPoint(16, 10));
}

TEST(KVDWKnob, VerticalDragTurnsItAndReportsEveryStep)
{
    KVDWKnob k;
    k.resize(40, 40);
    std::vector<double> changes;
    k.OnChange = [&](QObject*, double v) { changes.push_back(v); };
    // A 50-pixel upward drag from the press gives 0.5, so a full sweep takes 100 pixels.
    // Horizontal motion is ignored.
    Press(&k, QPoint(20, 200));
    Move(&k, QPoint(20, 150));
    EXPECT_NEAR(k.Position(), 0.5, 1e-12);
    Move(&k, QPoint(50, 150));  // sideways: nothing
    EXPECT_NEAR(k.Position(), 0.5, 1e-12);
    // With Control held, 10 pixels add only 0.01 instead of 0.1.
    Move(&k, QPoint(50, 140), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_NEAR(k.Position(), 0.51, 1e-12);
    // The drag clamps at 1.0 however far it goes past the top.
    Move(&k, QPoint(50, 0));
    EXPECT_EQ(k.Position(), 1.0);
    Move(&k, QPoint(50, -20));
    // Five reports in all, the last one at the clamped end.
    EXPECT_EQ(changes.size(), 5u);
    EXPECT_EQ(changes.back(), 1.0);
    Release(&k, QPoint(50, -20));
    // Once released, a move with no button held no longer turns the knob.
    Move(&k, QPoint(50, 300), Qt::NoButton);
    EXPECT_EQ(k.Position(), 1.0);
}

TEST(KVDWKnob, LogarithmicMiddleIsTheGeometricMean)
{
    KVDWKnob k;
    k.SetMax(20000);
    k.SetMin(20);
    k.SetScale(ksLogarithmic);
    double reported = 0;
    k.OnChange = [&](QObject*, double v) { reported = v; };
    k.SetValue(20);
    // Starting from Min, a 50-pixel drag reaches the middle position. On the log scale that is
    // sqrt(20 * 20000) = 632.456.
    Press(&k, QPoint(10, 100));
    Move(&k, QPoint(10, 50));
    EXPECT_NEAR(reported, 632.456, 1e-3);
    // The value passed to OnChange is exactly what GetValue returns, with no separate rounding.
    EXPECT_EQ(reported, k.GetValue());
    Release(&k, QPoint(10, 50));
}

TEST(KVDWKnob, SetValueRaisesOnChangeOnlyWhenThePointerMoves)
{
    KVDWKnob k;
    k.SetMax(10);
    std::vector<double> changes;
    k.OnChange = [&](QObject*, double v) { changes.push_back(v); };
    // The repeated 4 is not reported. 25 is reported as given even though the value clamps to Max
    // = 10. 30 is not reported because the pointer is already at the end.
    k.SetValue(4);
    k.SetValue(4);
    k.SetValue(25);  // beyond the end: reported as given
    k.SetValue(30);  // pointer already at the end
    EXPECT_EQ(changes, (std::vector<double>{4, 25}));
    EXPECT_EQ(k.GetValue(), 10);
    // A new bound resets the value through the same setter.
    k.SetMax(20);
    EXPECT_EQ(changes.back(), 10);
    EXPECT_EQ(k.Position(), 0.5);
}

TEST(KVDWKnob, TicksOnlyForAUsableFrequency)
{
    KVDWKnob k;
    k.resize(40, 40);
    k.SetTickStyle(tsAuto);
    k.SetFrequency(0.25);
    // Automatic ticks are the interior multiples of the frequency, so the ends 0 and 1 are left
    // out.
    EXPECT_EQ(k.TickPositions(), (std::vector<double>{0.25, 0.5, 0.75}));
    k.grab();
    // Zero, negative and NaN frequencies all give no ticks.
    for (double f : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        k.SetFrequency(f);
        EXPECT_TRUE(k.TickPositions().empty());
        k.grab();  // paints the end ticks and returns
    }
    k.SetTickStyle(tsManual);
    k.AddTick(0.9);
    k.AddTick(0.1);
    // Manual ticks come back sorted, whatever order they were added in.
    EXPECT_EQ(k.TickPositions(), (std::vector<double>{0.1, 0.9}));
}

TEST(KVDWKnob, RingsFillTheFaceSymmetrically)
{
    // Without ticks the outer ring's bounding box is the face square itself:
    // columns l..l + w - 1 and rows t..t + h - 1, centred on the face.
    for (QSize size : {QSize(40, 40), QSize(41, 41), QSize(50, 36), QSize(31, 40)}) {
        SCOPED_TRACE(QString("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        KVDWKnob k;
        k.resize(size);
        k.SetValue(0.5);
        const QImage img = k.grab().toImage();
        const QColor face = k.palette().color(QPalette::Active, QPalette::Button);
        // The bounding box of every non-face pixel starts out empty (left past the right edge,
        // right at -1) and grows with each pixel found.
        int left = size.width(), right = -1, top = size.height(), bottom = -1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y) != face) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        const QRect square = KVDWKnob::FaceSquare(size.width(), size.height());
        // A 41 x 41 or 31 x 40 size checks that odd leftovers split the same way as in FaceSquare.
        EXPECT_EQ(QRect(QPoint(left, top), QPoint(right, bottom)), square);
    }
}
