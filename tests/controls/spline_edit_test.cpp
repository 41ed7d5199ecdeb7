/*
 * Checks KVTrigSplineEdit, an editor for a path of points joined by spline segments. It covers the
 * number-formatting and segment-intersection helpers, the mapping from points to screen pixels and
 * the painted back buffer. It also covers how a press picks an action: Shift makes a point
 * current, Control removes one, a press on the curve inserts a point and drags it, and a press
 * elsewhere moves the whole path. The SplineEdit fixture counts change reports, which come once
 * per mouse release; SetCommaText replaces or rejects the points without reporting.
 */
#include "controls/spline_edit.h"
#include "tests/controls/controls_test_support.h"

#include <QImage>

#include <vector>

namespace {

// Three x,y pairs in the exact form CommaText writes back: a comma inside a pair, a comma and a
// space between pairs.
const QString kDefaultText = QStringLiteral("0,0.5, -0.5,-0.2, 0.5,-0.2");

// The spatialiser's editor: 151 x 151, so scale 74 and centre (75, 75).
struct SplineEdit : ::testing::Test {
    SplineEdit()
    {
        edit.resize(151, 151);
        edit.show();
        // Counts OnChange reports; the tests show one per release of any button and none from
        // SetCommaText.
        edit.OnChange = [this](QObject*) { ++changes; };
    }
    void Click(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        Press(&edit, p, Qt::LeftButton, mods);
        Release(&edit, p, Qt::LeftButton, mods);
    }
    void Drag(QPoint from, QPoint to)
    {
        Press(&edit, from);
        Move(&edit, to);
        Release(&edit, to);
    }

    KVTrigSplineEdit edit;
    int changes = 0;
};

}  // namespace

TEST(KVTrigSplineEditText, NumbersInTheGeneralFormat)
{
    // Six significant digits, -0 shown as 0, fixed notation for these values from 1e-5 up to
    // 123457, and otherwise an E exponent with no plus sign and no leading zeros.
    const std::pair<float, const char*> cases[] = {
        {0.0f, "0"},
        {-0.0f, "0"},
        {0.5f, "0.5"},
        {-0.2f, "-0.2"},
        {0.98f, "0.98"},
        {1e-5f, "0.00001"},
        {1.5e-6f, "1.5E-6"},
        {-30.0f / 74, "-0.405405"},
        {17.0f / 74, "0.22973"},
        {123456.7f, "123457"},
        {1234567.0f, "1.23457E6"},
        {-2e7f, "-2E7"},
    };
    for (const auto& [v, text] : cases)
        EXPECT_EQ(KVTrigSplineEdit::FormatNumber(v).toStdString(), text) << v;
}

TEST(KVTrigSplineEditText, SegmentIntersection)
{
    struct Case {
        QPoint a1, a2, b1, b2;
        bool meet;
    };
    const Case cases[] = {
        {{0, 0}, {4, 4}, {0, 4}, {4, 0}, true},   // crossing
        {{0, 0}, {2, 2}, {2, 2}, {4, 0}, true},   // sharing an end
        {{0, 0}, {4, 4}, {2, 2}, {6, 6}, true},   // collinear, overlapping
        {{0, 0}, {2, 2}, {3, 3}, {5, 5}, false},  // collinear, apart
        {{0, 0}, {4, 0}, {0, 1}, {4, 1}, false},  // parallel
        {{0, 0}, {4, 0}, {2, 1}, {2, 5}, false},  // a T that stops short
        {{0, 0}, {4, 0}, {2, 0}, {2, 5}, true},   // a T that touches
    };
    for (const Case& c : cases) {
        // Each case is also checked with the segments swapped and one of them reversed, so the
        // answer may not depend on order or direction.
        EXPECT_EQ(KVTrigSplineEdit::SegmentsIntersect(c.a1, c.a2, c.b1, c.b2), c.meet) << c.b1.x() << "," << c.b1.y();
        EXPECT_EQ(KVTrigSplineEdit::SegmentsIntersect(c.b2, c.b1, c.a1, c.a2), c.meet) << c.b1.x() << "," << c.b1.y();
    }
}

TEST_F(SplineEdit, DefaultPathOnScreen)
{
    EXPECT_EQ(edit.CommaText(), kDefaultText);
    EXPECT_EQ(edit.SegmentCount(), 3);
    // A point (x, y) maps to (75 + 74x, 75 - 74y), truncated: (-0.5, -0.2) gives 75 - 37 = 38 and
    // 75 + 14.8 = 89.8, so (38, 89).
    EXPECT_EQ(edit.ScreenPoint(edit.Points()[0]), QPoint(75, 38));
    EXPECT_EQ(edit.ScreenPoint(edit.Points()[1]), QPoint(38, 89));
    EXPECT_EQ(edit.ScreenPoint(edit.Points()[2]), QPoint(112, 89));
    // The path box reaches 5 pixels past the outermost points: 38 - 5 = 33, 112 + 5 = 117 and 89 +
    // 5 = 94.
    EXPECT_EQ(edit.PathBoxLeft(), 33);
    EXPECT_EQ(edit.PathBoxTop(), 33);
    EXPECT_EQ(edit.PathBoxRight(), 117);
    EXPECT_EQ(edit.PathBoxBottom(), 94);

    // Segment 2 runs from point 1 to point 0; halfway the four weights are
    // -0.10355, 0.60355, 0.60355, -0.10355.
    const KVSplinePoint mid = edit.Sample(2, 128);
    EXPECT_NEAR(mid.x, -0.405330, 1e-5);
    EXPECT_NEAR(mid.y, 0.222487, 1e-5);
    // x = 75 - 0.40533 * 74 = 45.006 and y = 75 - 0.222487 * 74 = 58.54 truncate to (45, 58).
    EXPECT_EQ(edit.ScreenPoint(mid), QPoint(45, 58));
    EXPECT_NEAR(edit.Sample(2, 0).x, -0.5, 1e-6);  // starts on point 1

    const QImage image = edit.BackBuffer();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 128, 128));    // border
    EXPECT_EQ(image.pixel(5, 5), qRgb(0, 0, 0));        // background
    EXPECT_EQ(image.pixel(75, 38), qRgb(255, 0, 0));    // current point, filled
    EXPECT_EQ(image.pixel(36, 87), qRgb(0, 255, 0));    // another point's outline
    EXPECT_EQ(image.pixel(38, 89), qRgb(0, 0, 0));      // and its inside
    EXPECT_EQ(image.pixel(45, 58), qRgb(0, 128, 128));  // the curve
    EXPECT_EQ(image.pixel(71, 75), qRgb(0, 0, 255));    // the cross, 9 pixels each way
    EXPECT_EQ(image.pixel(79, 75), qRgb(0, 0, 255));
    // The cross ends at x = 80, four pixels right of the centre.
    EXPECT_EQ(image.pixel(80, 75), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(75, 79), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(75, 80), qRgb(0, 0, 0));
}

TEST_F(SplineEdit, ShiftClickPicksTheFirstPointOfTheText)
{
    // (113, 90) is one pixel off point 2 at (112, 89), close enough to pick it; CommaText then
    // starts at the current point and wraps round the list.
    Click(QPoint(113, 90), Qt::ShiftModifier);
    EXPECT_EQ(edit.CurrentPoint(), 2);
    EXPECT_EQ(edit.CommaText(), QStringLiteral("0.5,-0.2, 0,0.5, -0.5,-0.2"));
    EXPECT_EQ(edit.HeldPoint(), -1);
    EXPECT_EQ(edit.EditMode(), emMove);
    EXPECT_EQ(edit.BackBuffer().pixel(112, 89), qRgb(255, 0, 0));

    // Written back, that point comes first in the list.
    edit.SetCommaText(edit.CommaText());
    // Written back, the first pair becomes point 0 and stays current; the one change counted so
    // far is the click's release.
    EXPECT_EQ(edit.CurrentPoint(), 0);
    EXPECT_EQ(edit.Points()[0].x, 0.5f);
    EXPECT_EQ(edit.CommaText(), QStringLiteral("0.5,-0.2, 0,0.5, -0.5,-0.2"));
    EXPECT_EQ(changes, 1);

    // Shift on no point changes nothing.
    Click(QPoint(140, 10), Qt::ShiftModifier);
    // The Shift click on empty space still ends in a release, which is counted.
    EXPECT_EQ(edit.CurrentPoint(), 0);
    EXPECT_EQ(changes, 2);
}

TEST_F(SplineEdit, ClickOnTheCurveInsertsAPointAndDragsIt)
{
    // Pressing on segment 2 inserts at index 1, between its end points 0 and 1, and holds the new
    // point at once: (45, 58) becomes ((45 - 75) / 74, (75 - 58) / 74) = (-0.405405, 0.22973).
    EXPECT_EQ(edit.SegmentAt(45, 58), 2);
    Press(&edit, QPoint(45, 58));
    EXPECT_EQ(edit.SegmentCount(), 4);
    EXPECT_EQ(edit.HeldPoint(), 1);
    EXPECT_EQ(edit.EditMode(), emEdit);
    EXPECT_EQ(edit.CommaText(), QStringLiteral("0,0.5, -0.405405,0.22973, -0.5,-0.2, 0.5,-0.2"));
    Move(&edit, QPoint(50, 53));
    Release(&edit, QPoint(50, 53));
    // The move to (50, 53) places it at (-25 / 74, 22 / 74) = (-0.337838, 0.297297).
    EXPECT_EQ(edit.CommaText(), QStringLiteral("0,0.5, -0.337838,0.297297, -0.5,-0.2, 0.5,-0.2"));
    EXPECT_EQ(changes, 1);
}

TEST(KVTrigSplineEditInsert, NewPointGoesBetweenTheTwoPointsItsSegmentJoins)
{
    // Segment j runs from point j - 1 to point j - 2.
    const std::pair<int, int> cases[] = {{2, 1}, {1, 3}, {0, 2}};
    // Indices wrap: segment 1 joins points 0 and 2, so its point goes in at index 3; segment 0
    // joins points 2 and 1, so its point goes in at index 2.
    for (const auto& [segment, at] : cases) {
        KVTrigSplineEdit e;
        e.resize(151, 151);
        e.show();
        const std::vector<KVSplinePoint> before = e.Points();
        const QPoint p = e.ScreenPoint(e.Sample(segment, 128));
        EXPECT_EQ(e.SegmentAt(p.x(), p.y()), segment);
        Press(&e, p);
        Release(&e, p);
        ASSERT_EQ(e.SegmentCount(), 4) << segment;
        EXPECT_EQ(e.HeldPoint(), at) << segment;
        EXPECT_EQ(e.CurrentPoint(), 0) << segment;
        // Skipping the inserted index, every other point keeps its x and its order.
        for (int i = 0, j = 0; i < 4; ++i) {
            if (i == at)
                continue;
            EXPECT_EQ(e.Points()[static_cast<std::size_t>(i)].x, before[static_cast<std::size_t>(j)].x) << segment;
            ++j;
        }
    }
}

TEST_F(SplineEdit, CtrlClickRemovesPointsDownToThree)
{
    // With only three points the Control click removes nothing, though its release is still
    // counted.
    Click(QPoint(38, 89), Qt::ControlModifier);
    EXPECT_EQ(edit.CommaText(), kDefaultText);

    Click(QPoint(45, 58));  // a fourth point, at index 1
    // After the insert, (38, 89) is point 2; making it current shows below that the current index
    // follows its point down to 1.
    Click(QPoint(38, 89), Qt::ShiftModifier);
    ASSERT_EQ(edit.CurrentPoint(), 2);
    const QString before = edit.CommaText();
    Click(edit.ScreenPoint(edit.Points()[1]), Qt::ControlModifier);
    EXPECT_EQ(edit.SegmentCount(), 3);
    EXPECT_EQ(edit.CurrentPoint(), 1);  // still the same point
    EXPECT_EQ(edit.CommaText(),
              kDefaultText.mid(kDefaultText.indexOf(QStringLiteral("-0.5"))) + QStringLiteral(", 0,0.5"));
    EXPECT_TRUE(before.startsWith(QStringLiteral("-0.5,-0.2")));
    EXPECT_EQ(edit.HeldPoint(), -1);

    // Removing the current point makes the one before it current.
    Click(QPoint(45, 58));
    Click(edit.ScreenPoint(edit.Points()[1]), Qt::ShiftModifier);
    ASSERT_EQ(edit.CurrentPoint(), 1);
    Click(edit.ScreenPoint(edit.Points()[1]), Qt::ControlModifier);
    EXPECT_EQ(edit.CurrentPoint(), 0);
    EXPECT_EQ(edit.CommaText(), kDefaultText);
    // Seven clicks, seven reports, the refused removal at the start included.
    EXPECT_EQ(changes, 7);
}

TEST_F(SplineEdit, DraggedPointsStopShortOfTheEdges)
{
    Drag(QPoint(75, 38), QPoint(75, -300));
    // Coordinates clamp to 0.98 either way; the point then shows at y = 75 - 0.98 * 74 = 2.48,
    // truncated to 2, where the next drag picks it up.
    EXPECT_EQ(edit.Points()[0].y, 0.98f);
    Drag(QPoint(75, 2), QPoint(-400, 400));
    EXPECT_EQ(edit.Points()[0].x, -0.98f);
    EXPECT_EQ(edit.Points()[0].y, -0.98f);
    EXPECT_EQ(edit.CommaText(), QStringLiteral("-0.98,-0.98, -0.5,-0.2, 0.5,-0.2"));
}

TEST_F(SplineEdit, MovingThePathKeepsItsBoxInside)
{
    Press(&edit, QPoint(140, 10));  // neither a point nor the curve
    EXPECT_EQ(edit.EditMode(), emMove);
    Move(&edit, QPoint(240, 10));  // right by 100: only 151 - 117 = 34 fit
    EXPECT_EQ(edit.PathBoxRight(), 151);
    // The 34 pixels that fit add 34 / 74 = 0.459459 to each x; upward, the 33 that fit add 33 / 74
    // = 0.445946 to each y.
    EXPECT_EQ(edit.CommaText(), QStringLiteral("0.459459,0.5, -0.0405405,-0.2, 0.959459,-0.2"));
    Move(&edit, QPoint(240, -200));  // up by 210: only 33 fit
    EXPECT_EQ(edit.PathBoxTop(), 0);
    EXPECT_EQ(edit.CommaText(), QStringLiteral("0.459459,0.945946, -0.0405405,0.245946, 0.959459,0.245946"));
    Move(&edit, QPoint(300, -300));  // against both edges: nothing
    EXPECT_EQ(edit.CommaText(), QStringLiteral("0.459459,0.945946, -0.0405405,0.245946, 0.959459,0.245946"));
    Release(&edit, QPoint(300, -300));

    // After the release the pointer moves nothing.
    Move(&edit, QPoint(10, 140), Qt::NoButton);
    EXPECT_EQ(edit.PathBoxTop(), 0);
    EXPECT_EQ(changes, 1);
}

TEST_F(SplineEdit, EveryReleaseReportsAChange)
{
    Click(QPoint(140, 10));
    Click(QPoint(38, 89));
    Press(&edit, QPoint(38, 89), Qt::RightButton);
    Move(&edit, QPoint(10, 10), Qt::RightButton);  // the right button does not drag
    Release(&edit, QPoint(10, 10), Qt::RightButton);
    EXPECT_EQ(edit.CommaText(), kDefaultText);
    // Three releases: left on empty space, left on a point and the right button; none of them
    // moves anything.
    EXPECT_EQ(changes, 3);
}

TEST_F(SplineEdit, TextThatIsNoPathLeavesThePoints)
{
    Click(QPoint(113, 90), Qt::ShiftModifier);
    const QString before = edit.CommaText();
    // Rejected: empty text, words, an odd count, fewer than three pairs, an empty field, other
    // separators, a trailing comma, NaN and a value too large to hold; the points and the current
    // index stay.
    for (const char* text : {"", "path", "1,2,3", "1,2, 3,4", "1,2,,3,4,5,6", "0,0.5, x,1, 2,3", "1;2;3;4;5;6",
                             "0,0.5, -0.5,-0.2, 0.5,-0.2,", "nan,1, 2,3, 4,5", "1e999,1, 2,3, 4,5"}) {
        edit.SetCommaText(QString::fromLatin1(text));
        EXPECT_EQ(edit.CommaText(), before) << text;
        EXPECT_EQ(edit.CurrentPoint(), 2) << text;
    }
    // Spaces around the numbers are accepted, and four pairs give four segments.
    edit.SetCommaText(QStringLiteral(" 1 , 0.25,-1,0, 0,-1, 0.5,0.5 "));
    EXPECT_EQ(edit.SegmentCount(), 4);
    EXPECT_EQ(edit.CommaText(), QStringLiteral("1,0.25, -1,0, 0,-1, 0.5,0.5"));
    // The single report is the opening Shift click's release.
    EXPECT_EQ(changes, 1);
}

TEST_F(SplineEdit, NewTextDuringADragEndsTheDrag)
{
    Press(&edit, QPoint(75, 38));
    EXPECT_EQ(edit.HeldPoint(), 0);
    // New points drop the held one, so the later move and release leave the new text alone.
    edit.SetCommaText(QStringLiteral("0,0, 0.1,0, 0,0.1"));
    EXPECT_EQ(edit.HeldPoint(), -1);
    Move(&edit, QPoint(75, 10));
    Release(&edit, QPoint(75, 10));
    EXPECT_EQ(edit.CommaText(), QStringLiteral("0,0, 0.1,0, 0,0.1"));
}
