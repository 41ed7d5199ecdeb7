#include "controls/scrolling_canvas.h"
#include "tests/controls/controls_test_support.h"

#include <QScrollBar>

#include <algorithm>

TEST(KVScrollingCanvas, ClientExtentFollowsTheOtherBar)
{
    // client, other shown, other present, border, bar size -> extent
    struct Case {
        int client;
        bool shown, present;
        int border, size, expected;
    };
    const Case cases[] = {
        {300, true, false, 1, 16, 285},  // bar appears: client loses its thickness less the border
        {300, false, true, 1, 16, 315},  // bar goes: client gains it
        {300, true, true, 1, 16, 300},  {300, false, false, 1, 16, 300}, {300, true, false, 0, 16, 284},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KVScrollingCanvas::ClientExtentOf(c.client, c.shown, c.present, c.border, c.size), c.expected);
}

TEST(KVScrollingCanvas, PlanCoversTheClientAndShowsNeededBars)
{
    // Small content: the extent is the client, no bars.
    KVExtentPlan p = KVScrollingCanvas::PlanExtent(10, 10, 50, 60, 300, 200, false, false, 0, 16, 16);
    EXPECT_EQ(p.left, 0);
    EXPECT_EQ(p.top, 0);
    EXPECT_EQ(p.right, 300);
    EXPECT_EQ(p.bottom, 200);
    EXPECT_FALSE(p.showH);
    EXPECT_FALSE(p.showV);

    // Wide content: the horizontal bar, and the bottom measured above it.
    p = KVScrollingCanvas::PlanExtent(-20, 0, 400, 150, 300, 200, false, false, 0, 16, 16);
    EXPECT_TRUE(p.showH);
    EXPECT_FALSE(p.showV);
    EXPECT_EQ(p.left, -20);
    EXPECT_EQ(p.right, 400);
    EXPECT_EQ(p.bottom, 184);

    // Content that only overflows once the other bar takes its room.
    p = KVScrollingCanvas::PlanExtent(0, 0, 400, 190, 300, 200, false, false, 0, 16, 16);
    EXPECT_TRUE(p.showH);
    EXPECT_TRUE(p.showV);
    EXPECT_EQ(p.right, 400);
    EXPECT_EQ(p.bottom, 190);

    // Both bars present and no longer needed: the client grows back.
    p = KVScrollingCanvas::PlanExtent(0, 0, 50, 50, 284, 184, true, true, 0, 16, 16);
    EXPECT_FALSE(p.showH);
    EXPECT_FALSE(p.showV);
    EXPECT_EQ(p.right, 300);
    EXPECT_EQ(p.bottom, 200);
}

TEST(KVScrollingCanvas, CommandsMoveTheEdgeWithinRange)
{
    using C = KVScrollCode;
    // code, current left, thumb, tracking -> new left; client 300, extent 1000, increment 8
    struct Case {
        C code;
        int a, thumb;
        bool tracking;
        int expected;
    };
    const Case cases[] = {
        {C::LineUp, 0, 0, false, 0},  // clamped at the start
        {C::LineUp, -20, 0, false, -12},
        {C::LineDown, 0, 0, false, -8},
        {C::PageDown, -100, 0, false, -400},
        {C::PageDown, -600, 0, false, -700},  // clamped at the far end
        {C::PageUp, -100, 0, false, 0},
        {C::ThumbPosition, 0, 350, false, -350},
        {C::ThumbTrack, -40, 350, false, -40},
        {C::ThumbTrack, -40, 350, true, -350},
        {C::ThumbPosition, 0, 5000, false, -700},
        {C::Top, -300, 0, false, 0},
        {C::Bottom, 0, 0, false, -700},
        {C::EndScroll, -30, 0, false, -30},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KVScrollingCanvas::ScrollTarget(c.code, c.a, 8, 300, 1000, c.thumb, c.tracking), c.expected)
            << static_cast<int>(c.code);
}

TEST(KVScrollingCanvas, ClampToClientClosesGaps)
{
    // edge, far edge, size, client -> new edge
    EXPECT_EQ(KVScrollingCanvas::ClampedEdge(-50, 150, 200, 400), 0);      // fits after enlarging
    EXPECT_EQ(KVScrollingCanvas::ClampedEdge(-300, 500, 800, 600), -200);  // gap on the right closed
    EXPECT_EQ(KVScrollingCanvas::ClampedEdge(-100, 700, 800, 600), -100);
    EXPECT_EQ(KVScrollingCanvas::ClampedEdge(0, 300, 300, 400), 0);
}

TEST(KVScrollingCanvasScrollBar, DefaultsAndAssign)
{
    KVScrollingCanvasScrollBar h(0), v(1);
    EXPECT_EQ(h.Increment(), 8);
    EXPECT_FALSE(h.Tracking());
    EXPECT_EQ(v.Kind(), 1);
    h.SetIncrement(20);
    h.SetTracking(true);
    v.Assign(h);
    EXPECT_EQ(v.Increment(), 20);
    EXPECT_FALSE(v.Tracking());
}

TEST(KVScrollingCanvas, ABarWithNothingToScrollIsDisabledNotHidden)
{
    KVScrollingCanvas canvas;
    canvas.resize(300, 200);
    canvas.show();
    QScrollBar* h = canvas.horizontalScrollBar();
    QScrollBar* v = canvas.verticalScrollBar();
    const QSize client(canvas.ClientWidth(), canvas.ClientHeight());

    // extent -> horizontal and vertical bar enabled
    struct Case {
        int left, top, right, bottom;
        bool hEnabled, vEnabled;
    };
    const Case cases[] = {
        {0, 0, 50, 50, false, false},       {-100, 0, 400, 50, true, false}, {0, -30, 50, 900, false, true},
        {-10, -10, 1000, 1000, true, true}, {0, 0, 10, 10, false, false},
    };
    for (const Case& c : cases) {
        canvas.SetExtent(c.left, c.top, c.right, c.bottom);
        EXPECT_TRUE(h->isVisible());
        EXPECT_TRUE(v->isVisible());
        EXPECT_EQ(h->isEnabled(), c.hEnabled) << c.right;
        EXPECT_EQ(v->isEnabled(), c.vEnabled) << c.bottom;
        // The client area never changes with the bars' state.
        EXPECT_EQ(QSize(canvas.ClientWidth(), canvas.ClientHeight()), client);
        EXPECT_EQ(canvas.ExtentRight() - canvas.ExtentLeft(), std::max(c.right, client.width()) - c.left);
        EXPECT_EQ(h->maximum(), canvas.ExtentWidth() - client.width());
        EXPECT_EQ(h->value(), -canvas.ExtentLeft());
    }
}
