#include "controls/canvas.h"
#include "controls/patcher_node.h"
#include "tests/controls/controls_test_support.h"

#include <QImage>

#include <memory>

TEST(KVPatcherNode, SizeFollowsCaptionAndPortCount)
{
    KVPatcherNode n(nullptr, "x", 3, 1);
    n.SetLeft(10);
    n.SetTop(20);
    n.UpdateSize(30, 13);
    EXPECT_EQ(n.Right() - n.Left(), 64);  // max(30 + 14, 3 * 20 + 4)
    EXPECT_EQ(n.Bottom() - n.Top(), 27);

    KVPatcherNode bare(nullptr, "x", 0, 0);
    bare.UpdateSize(50, 13);
    EXPECT_EQ(bare.Right(), 64);
    EXPECT_EQ(bare.Bottom(), 27);

    // Moving keeps the size.
    n.SetLeft(100);
    n.SetTop(-5);
    EXPECT_EQ(n.Right(), 164);
    EXPECT_EQ(n.Bottom(), 22);
}

TEST(KVPatcherNode, HitTestRegionsAndPorts)
{
    KVPatcherNode n(nullptr, "x", 2, 1);
    n.SetLeft(100);
    n.SetTop(50);
    n.UpdateSize(30, 13);  // 100..144 x 50..77, right and bottom exclusive
    ASSERT_EQ(n.Right(), 144);
    ASSERT_EQ(n.Bottom(), 77);
    struct Case {
        int x, y, region, port;
    };
    const Case cases[] = {
        {99, 60, nrOutside, -1},  {144, 60, nrOutside, -1}, {120, 77, nrOutside, -1},
        {120, 49, nrOutside, -1}, {100, 50, nrInlet, 0},  // -2 / 20 truncates to 0
        {101, 55, nrInlet, 0},    {121, 55, nrInlet, 0},    {122, 55, nrInlet, 1},
        {141, 50, nrInlet, 1},    {120, 56, nrBody, -1},    {120, 71, nrBody, -1},
        {110, 72, nrOutlet, 0},   {121, 76, nrOutlet, 0},   {122, 76, nrBody, -1},  // beyond the only outlet
    };
    for (const Case& c : cases) {
        int port = -1;
        EXPECT_EQ(n.HitTest(c.x, c.y, port), c.region) << c.x << "," << c.y;
        if (c.port >= 0) {
            EXPECT_EQ(port, c.port) << c.x << "," << c.y;
        }
    }
    KVPatcherNode one(nullptr, "a long caption", 1, 0);
    one.UpdateSize(80, 13);
    int port = -1;
    EXPECT_EQ(one.HitTest(40, 2, port), nrBody);  // top band beyond the last inlet
}

TEST(KVPatcherNode, AnchorsAndIntersection)
{
    KVPatcherNode n(nullptr, "x", 3, 2);
    n.SetLeft(10);
    n.SetTop(20);
    n.UpdateSize(30, 13);
    EXPECT_EQ(InletAnchor(n, 0), QPoint(22, 19));
    EXPECT_EQ(InletAnchor(n, 2), QPoint(62, 19));
    EXPECT_EQ(OutletAnchor(n, 1), QPoint(42, n.Bottom()));

    EXPECT_TRUE(n.Intersects(QRect(QPoint(0, 0), QPoint(10, 20))));  // shares pixel (10, 20)
    EXPECT_FALSE(n.Intersects(QRect(QPoint(0, 0), QPoint(9, 40))));  // ends left of it
    EXPECT_FALSE(n.Intersects(QRect(n.Right(), 20, 10, 10)));        // starts at its exclusive right
    EXPECT_FALSE(n.Intersects(QRect(20, 30, 0, 5)));                 // an empty band
}

TEST(KVPatcherConnection, HitTestAlongTheWire)
{
    KVPatcherNode a(nullptr, "a", 0, 1), b(nullptr, "b", 1, 0);
    a.UpdateSize(30, 13);
    b.UpdateSize(30, 13);
    // Outlet anchor at (Left + 12, Bottom), inlet anchor at (Left + 12, Top - 1).
    a.SetLeft(88);
    a.SetTop(50 - a.Bottom());
    b.SetLeft(88);
    b.SetTop(151);
    KVPatcherConnection down(&a, 0, &b, 0);
    down.Attach();
    ASSERT_EQ(down.StartPoint(), QPoint(100, 50));
    ASSERT_EQ(down.EndPoint(), QPoint(100, 150));
    EXPECT_TRUE(down.HitTest(101, 100));
    EXPECT_TRUE(down.HitTest(102, 100));
    EXPECT_FALSE(down.HitTest(104, 100));
    EXPECT_TRUE(down.HitTest(100, 49));
    EXPECT_FALSE(down.HitTest(100, 48));
    EXPECT_TRUE(down.HitTest(100, 151));
    EXPECT_FALSE(down.HitTest(100, 152));

    // A wire whose end is above its start: the bounding box, 2 rows more above and below.
    b.SetTop(0);
    a.SetLeft(200);
    a.SetTop(100 - a.Bottom() + a.Top());
    down.UpdateEndPoints();
    const QPoint s = down.StartPoint(), e = down.EndPoint();
    ASSERT_LT(e.y(), s.y());
    EXPECT_TRUE(down.HitTest(150, e.y() - 1));
    EXPECT_TRUE(down.HitTest(s.x(), s.y() + 1));
    EXPECT_FALSE(down.HitTest(150, s.y() + 2));
    EXPECT_FALSE(down.HitTest(s.x() + 1, 50));
}

TEST(KVPatcherConnection, AttachesOnceAndDetachesWhenFreed)
{
    KVPatcherNode a(nullptr, "a", 0, 1), b(nullptr, "b", 1, 0);
    auto c = std::make_unique<KVPatcherConnection>(&a, 0, &b, 0);
    EXPECT_FALSE(c->Attached());
    c->Attach();
    c->Attach();
    EXPECT_EQ(a.Connections.size(), 1u);
    EXPECT_EQ(b.Connections.size(), 1u);
    c.reset();
    EXPECT_TRUE(a.Connections.empty());
    EXPECT_TRUE(b.Connections.empty());
}

TEST(KVPatcherNode, PaintsFrameAndSelectionColours)
{
    QImage img(200, 100, QImage::Format_RGB32);
    const QColor back(255, 0, 255);
    img.fill(back);
    QPalette pal;
    KVPatcherNode withInlets(nullptr, "in", 2, 1), bare(nullptr, "bare", 0, 0);
    withInlets.SetLeft(10);
    withInlets.SetTop(10);
    bare.SetLeft(100);
    bare.SetTop(10);
    bare.Selected = true;
    {
        KVCanvas c(&img, pal, QFont());
        withInlets.Paint(c, true);
        bare.Paint(c, true);
    }
    const QRgb face = KVSystemColor(pal, KVSysColor::BtnFace).rgb();
    const QRgb caption = KVSystemColor(pal, KVSysColor::ActiveCaption).rgb();
    // The outer left edge reaches the top with inlets, and stops at the body without.
    EXPECT_EQ(img.pixel(10, 12), face);
    EXPECT_EQ(img.pixel(100, 12), back.rgb());
    EXPECT_EQ(img.pixel(100, 16), face);
    // A selected node in a focused panel fills its body with the caption colour.
    EXPECT_EQ(img.pixel(bare.Right() - 4, bare.Bottom() - 8), caption);
    // Out of focus, it still shows, in the inactive caption colour; a node
    // not selected is plain either way.
    {
        KVCanvas c(&img, pal, QFont());
        bare.Paint(c, false);
        withInlets.Paint(c, false);
    }
    EXPECT_EQ(img.pixel(bare.Right() - 4, bare.Bottom() - 8), KVSystemColor(pal, KVSysColor::InactiveCaption).rgb());
    EXPECT_NE(KVSystemColor(pal, KVSysColor::InactiveCaption).rgb(), face);
    EXPECT_EQ(img.pixel(withInlets.Right() - 4, withInlets.Bottom() - 8), face);
}
