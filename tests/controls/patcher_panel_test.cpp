#include "controls/canvas.h"
#include "controls/patcher_panel.h"
#include "tests/controls/controls_test_support.h"

#include <QScrollBar>
#include <QTest>

#include <climits>
#include <string>
#include <vector>

namespace {

// Points on a node.
QPoint Body(const KVPatcherNode* n) { return QPoint((n->Left() + n->Right()) / 2, (n->Top() + n->Bottom()) / 2); }
QPoint InletPoint(const KVPatcherNode* n, int i) { return QPoint(n->Left() + 2 + 20 * i + 10, n->Top() + 2); }
QPoint OutletPoint(const KVPatcherNode* n, int j) { return QPoint(n->Left() + 2 + 20 * j + 10, n->Bottom() - 2); }

// A shown, focused panel with three nodes and a log of its events.
class PatcherPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        panel.resize(500, 400);
        panel.show();
        panel.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
        panel.setFocus();
        a = panel.AddNode(20, 20, "Alpha", 1, 2, &moduleA);
        b = panel.AddNode(200, 20, "Beta", 3, 1, &moduleB);
        c = panel.AddNode(20, 200, "Gamma", 2, 1, &moduleC);
        panel.OnCreateConnection = [this](QObject*, KVPatcherConnection* w, bool& abort) {
            log.push_back("create " + Name(w->SourceNode()) + ":" + std::to_string(w->SourceOutlet()) + " " +
                          Name(w->DestNode()) + ":" + std::to_string(w->DestInlet()) +
                          (w->Attached() ? " attached" : ""));
            abort = refuseCreate;
        };
        panel.OnDeleteConnection = [this](QObject*, KVPatcherConnection* w, bool& abort) {
            log.push_back("delete wire " + Name(w->SourceNode()) + ":" + std::to_string(w->SourceOutlet()) + " " +
                          Name(w->DestNode()) + ":" + std::to_string(w->DestInlet()));
            abort = refuseDelete;
        };
        panel.OnDeleteNode = [this](QObject*, KVPatcherNode* n) { log.push_back("delete node " + Name(n)); };
        panel.OnMoveNode = [this](QObject*, KVPatcherNode* n) {
            log.push_back("move " + Name(n) + " " + std::to_string(n->Left()) + "," + std::to_string(n->Top()));
        };
        panel.SetModified(false);
    }

    std::string Name(const KVPatcherNode* n) const
    {
        return n->Data == &moduleA ? "A" : n->Data == &moduleB ? "B" : n->Data == &moduleC ? "C" : "?";
    }
    QWidget* V() { return panel.viewport(); }
    void Click(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        Press(V(), p, Qt::LeftButton, mods);
        Release(V(), p, Qt::LeftButton, mods);
    }
    void Drag(QPoint from, QPoint to)
    {
        Move(V(), from, Qt::NoButton);
        Press(V(), from);
        Move(V(), (from + to) / 2);
        Move(V(), to);
        Release(V(), to);
    }
    std::vector<KVPatcherNode*> Selection() const
    {
        std::vector<KVPatcherNode*> s;
        for (int i = 0; i < panel.SelectedNodeCount(); ++i)
            s.push_back(panel.SelectedNodes(i));
        return s;
    }

    KVPatcherPanel panel;
    int moduleA = 0, moduleB = 0, moduleC = 0;
    KVPatcherNode *a = nullptr, *b = nullptr, *c = nullptr;
    std::vector<std::string> log;
    bool refuseCreate = false;
    bool refuseDelete = false;
};

}  // namespace

TEST_F(PatcherPanelTest, AddNodeSelectsItAloneAndDrawsIt)
{
    EXPECT_EQ(panel.NodeCount(), 3);
    EXPECT_EQ(Selection(), std::vector<KVPatcherNode*>{c});
    EXPECT_GT(a->Right(), a->Left());  // measured when drawn
    EXPECT_EQ(panel.NodeAtPoint(Body(b).x(), Body(b).y()), 1);
    EXPECT_EQ(panel.NodeAtPoint(5, 5), -1);
    // The back buffer shows the selected node in the caption colour, the others plain.
    const QImage& img = panel.WindowImage();
    EXPECT_EQ(img.pixel(c->Right() - 4, c->Bottom() - 8),
              KVSystemColor(panel.palette(), KVSysColor::ActiveCaption).rgb());
    EXPECT_EQ(img.pixel(a->Right() - 4, a->Bottom() - 8), KVSystemColor(panel.palette(), KVSysColor::BtnFace).rgb());
    EXPECT_TRUE(log.empty());
}

TEST_F(PatcherPanelTest, ClickSelectsAndRaisesTheNodeToTop)
{
    Click(Body(a));
    EXPECT_EQ(Selection(), std::vector<KVPatcherNode*>{a});
    EXPECT_EQ(panel.Nodes(2), a);
    EXPECT_FALSE(panel.Dragging());
    // Shift-click adds; a Shift-click on the only selected node keeps it.
    Click(Body(b), Qt::ShiftModifier);
    EXPECT_EQ(Selection(), (std::vector<KVPatcherNode*>{a, b}));
    Click(Body(b), Qt::ShiftModifier);
    EXPECT_EQ(Selection(), std::vector<KVPatcherNode*>{a});
    Click(Body(a), Qt::ShiftModifier);
    EXPECT_EQ(Selection(), std::vector<KVPatcherNode*>{a});
    // Even a toggle brings the clicked node to the top.
    Click(Body(b), Qt::ShiftModifier);
    Click(Body(c), Qt::ShiftModifier);
    EXPECT_EQ(panel.Nodes(2), c);
    // A plain click on one of three selected nodes keeps all three, and
    // so does a double click; a click on empty space clears them.
    Click(Body(b));
    EXPECT_EQ(Selection(), (std::vector<KVPatcherNode*>{a, b, c}));
    QTest::mouseDClick(panel.windowHandle(), Qt::LeftButton, Qt::NoModifier, V()->mapTo(&panel, Body(a)));
    EXPECT_EQ(Selection(), (std::vector<KVPatcherNode*>{a, b, c}));
    Click(QPoint(400, 300));
    EXPECT_TRUE(Selection().empty());
    Click(Body(b));
    EXPECT_EQ(Selection(), std::vector<KVPatcherNode*>{b});
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(panel.Modified());
}

TEST_F(PatcherPanelTest, DraggingMovesTheWholeSelection)
{
    panel.AddConnection(a, 0, b, 0);
    panel.SelectAll();
    ASSERT_EQ(panel.SelectedNodeCount(), 3);
    const QPoint from = Body(b);
    Drag(from, from + QPoint(30, 40));
    EXPECT_EQ(a->Left(), 50);
    EXPECT_EQ(b->Top(), 60);
    EXPECT_EQ(c->Left(), 50);
    EXPECT_EQ(panel.Connections(0)->StartPoint(), OutletAnchor(*a, 0));
    EXPECT_EQ(panel.Connections(0)->EndPoint(), InletAnchor(*b, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"move A 50,60", "move B 230,60", "move C 50,240"}));
    EXPECT_EQ(panel.SelectedNodeCount(), 3);
    EXPECT_TRUE(panel.Modified());
    EXPECT_FALSE(panel.Dragging());
}

TEST_F(PatcherPanelTest, BandSelectsTheNodesItTouches)
{
    // In a focused panel the selection is cleared when the band starts.
    Press(V(), QPoint(5, 5));
    EXPECT_TRUE(panel.Banding());
    EXPECT_EQ(panel.SelectedNodeCount(), 0);
    const QImage before = panel.BackBuffer().copy(0, 0, panel.ClientWidth(), panel.ClientHeight());
    Move(V(), QPoint(b->Left() + 2, 100));
    EXPECT_EQ(Selection(), (std::vector<KVPatcherNode*>{a, b}));
    Move(V(), QPoint(60, 210));
    EXPECT_EQ(Selection(), (std::vector<KVPatcherNode*>{a, c}));
    Release(V(), QPoint(60, 210));
    EXPECT_FALSE(panel.Banding());
    // The band outline is gone: the window shows the scene alone.
    EXPECT_EQ(panel.WindowImage(), panel.BackBuffer().copy(0, 0, panel.ClientWidth(), panel.ClientHeight()));
    EXPECT_NE(before, panel.BackBuffer().copy(0, 0, panel.ClientWidth(), panel.ClientHeight()));
}

TEST_F(PatcherPanelTest, BandDraggedUpAndLeftKeepsItsAnchor)
{
    const QPoint anchor(b->Right() + 20, c->Bottom() + 20);
    Press(V(), anchor);
    Move(V(), QPoint(b->Left() + 1, b->Bottom() - 1));
    EXPECT_EQ(Selection(), std::vector<KVPatcherNode*>{b});
    Move(V(), QPoint(a->Left() + 1, a->Top() + 1));  // further out: all three
    EXPECT_EQ(panel.SelectedNodeCount(), 3);
    Release(V(), QPoint(a->Left() + 1, a->Top() + 1));
}

TEST_F(PatcherPanelTest, UnfocusedPanelKeepsTheSelectionWhenABandStarts)
{
    panel.clearFocus();
    ASSERT_FALSE(panel.hasFocus());
    Press(V(), QPoint(5, 5));
    EXPECT_TRUE(panel.hasFocus());
    EXPECT_EQ(Selection(), std::vector<KVPatcherNode*>{c});
    Release(V(), QPoint(5, 5));
}

TEST_F(PatcherPanelTest, TheSelectionShowsWhileThePanelHasNotTheFocus)
{
    // What the window shows in a node's body and in the middle of a wire.
    const auto fill = [&](const KVPatcherNode* n) {
        return panel.WindowImage().pixel(n->Right() - 4, n->Bottom() - 8);
    };
    const QRgb active = KVSystemColor(panel.palette(), KVSysColor::ActiveCaption).rgb();
    const QRgb inactive = KVSystemColor(panel.palette(), KVSysColor::InactiveCaption).rgb();
    const QRgb plainWire = KVSystemColor(panel.palette(), KVSysColor::WindowFrame).rgb();
    KVPatcherConnection* wire = panel.AddConnection(a, 0, c, 0);
    const QPoint middle = (wire->StartPoint() + wire->EndPoint()) / 2;

    // Ctrl+A, then the keys go elsewhere: every node still shows selected,
    // in the inactive caption colour.
    QTest::keyClick(&panel, Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(panel.SelectedNodeCount(), 3);
    EXPECT_EQ(fill(a), active);
    panel.clearFocus();
    ASSERT_FALSE(panel.hasFocus());
    for (const KVPatcherNode* n : {a, b, c})
        EXPECT_EQ(fill(n), inactive) << Name(n);
    // A click on one of the three, which the user sees selected, keeps
    // them all, in the active colour again.
    Click(Body(b));
    EXPECT_TRUE(panel.hasFocus());
    EXPECT_EQ(panel.SelectedNodeCount(), 3);
    for (const KVPatcherNode* n : {a, b, c})
        EXPECT_EQ(fill(n), active) << Name(n);

    // A selected wire shows too, out of focus in the inactive colour.
    Click(middle);
    ASSERT_EQ(panel.SelectedConnectionCount(), 1);
    EXPECT_EQ(panel.WindowImage().pixel(middle), plainWire);
    panel.clearFocus();
    EXPECT_EQ(panel.WindowImage().pixel(middle), inactive);
    for (const KVPatcherNode* n : {a, b, c})
        EXPECT_EQ(fill(n), KVSystemColor(panel.palette(), KVSysColor::BtnFace).rgb()) << Name(n);
}

TEST_F(PatcherPanelTest, WireFromOutletToInletIsOfferedThenAttached)
{
    Move(V(), OutletPoint(a, 1), Qt::NoButton);
    EXPECT_EQ(panel.HoverOutlet(), 1);
    Press(V(), OutletPoint(a, 1));
    EXPECT_TRUE(panel.Wiring());
    // Ports of the node where the drag began never highlight.
    Move(V(), InletPoint(a, 0));
    EXPECT_EQ(panel.HoverInlet(), -1);
    Move(V(), InletPoint(b, 2));
    EXPECT_EQ(panel.HoverInlet(), 2);
    EXPECT_EQ(panel.HoverNode(), b);
    Release(V(), InletPoint(b, 2));
    EXPECT_EQ(log, std::vector<std::string>{"create A:1 B:2"});
    ASSERT_EQ(panel.ConnectionCount(), 1);
    KVPatcherConnection* w = panel.Connections(0);
    EXPECT_TRUE(w->Attached());
    EXPECT_EQ(w->StartPoint(), OutletAnchor(*a, 1));
    EXPECT_EQ(w->EndPoint(), InletAnchor(*b, 2));
    EXPECT_EQ(a->Connections.size(), 1u);
    EXPECT_FALSE(panel.Modified());  // the owner's handler records the edit

    // From an inlet the wire goes to an outlet of another node.
    log.clear();
    Move(V(), InletPoint(c, 1), Qt::NoButton);
    Press(V(), InletPoint(c, 1));
    Move(V(), OutletPoint(b, 0));
    Release(V(), OutletPoint(b, 0));
    EXPECT_EQ(log, std::vector<std::string>{"create B:0 C:1"});
    EXPECT_EQ(panel.ConnectionCount(), 2);
}

TEST_F(PatcherPanelTest, RefusedOrMisplacedWiresCreateNothing)
{
    refuseCreate = true;
    Press(V(), OutletPoint(a, 0));
    Move(V(), InletPoint(b, 0));
    Release(V(), InletPoint(b, 0));
    EXPECT_EQ(log, std::vector<std::string>{"create A:0 B:0"});
    EXPECT_EQ(panel.ConnectionCount(), 0);

    // Released over empty space, or over an outlet when starting from an outlet.
    log.clear();
    Press(V(), OutletPoint(a, 0));
    Move(V(), QPoint(400, 300));
    Release(V(), QPoint(400, 300));
    Press(V(), OutletPoint(a, 0));
    Move(V(), OutletPoint(c, 0));
    Release(V(), OutletPoint(c, 0));
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(panel.Wiring());
}

TEST_F(PatcherPanelTest, WireReleasedOnItsOwnNodeAfterAValidPortMakesNothing)
{
    // B's inlet 2 was highlighted, then the pointer moved onto A's own inlet:
    // the release must not wire A to itself (A has no inlet 2 either).
    Press(V(), OutletPoint(a, 0));
    Move(V(), InletPoint(b, 2));
    ASSERT_EQ(panel.HoverInlet(), 2);
    Move(V(), InletPoint(a, 0));
    EXPECT_EQ(panel.HoverNode(), a);
    EXPECT_EQ(panel.HoverInlet(), -1);
    Release(V(), InletPoint(a, 0));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(panel.ConnectionCount(), 0);
}

TEST_F(PatcherPanelTest, DeletingANodeDeletesItsWiresFirst)
{
    panel.AddConnection(a, 0, b, 0);
    panel.AddConnection(c, 0, b, 1);
    panel.AddConnection(a, 1, b, 2);
    Click(Body(b));
    Key(&panel, Qt::Key_Delete);
    EXPECT_EQ(log,
              (std::vector<std::string>{"delete wire A:1 B:2", "delete wire C:0 B:1", "delete wire A:0 B:0",
                                        "delete node B"}));
    EXPECT_EQ(panel.NodeCount(), 2);
    EXPECT_EQ(panel.ConnectionCount(), 0);
    EXPECT_TRUE(a->Connections.empty());
    EXPECT_EQ(panel.SelectedNodeCount(), 0);
    EXPECT_TRUE(panel.Modified());
}

TEST_F(PatcherPanelTest, WireIsSelectedByClickAndDeletedUnlessRefused)
{
    KVPatcherConnection* w = panel.AddConnection(a, 0, c, 0);
    const QPoint mid = (w->StartPoint() + w->EndPoint()) / 2;
    Click(mid);
    EXPECT_EQ(panel.SelectedConnectionCount(), 1);
    EXPECT_EQ(panel.SelectedNodeCount(), 0);
    refuseDelete = true;
    panel.SetModified(false);
    Key(&panel, Qt::Key_Delete);
    EXPECT_EQ(panel.ConnectionCount(), 1);
    EXPECT_TRUE(w->Selected);
    EXPECT_TRUE(panel.Modified());
    refuseDelete = false;
    Key(&panel, Qt::Key_Delete);
    EXPECT_EQ(panel.ConnectionCount(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"delete wire A:0 C:0", "delete wire A:0 C:0"}));
    EXPECT_EQ(panel.NodeCount(), 3);
}

TEST_F(PatcherPanelTest, NodeWithARefusedWireStays)
{
    panel.AddConnection(a, 0, b, 0);
    refuseDelete = true;
    EXPECT_FALSE(panel.DeleteNode(b));
    EXPECT_EQ(panel.NodeCount(), 3);
    EXPECT_EQ(panel.ConnectionCount(), 1);
}

TEST_F(PatcherPanelTest, DeleteAndSelectAllWaitForTheGestureToEnd)
{
    Click(Body(a));
    Press(V(), Body(a));
    Move(V(), Body(a) + QPoint(5, 5));
    Key(&panel, Qt::Key_Delete);
    Key(&panel, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(panel.NodeCount(), 3);
    EXPECT_EQ(panel.SelectedNodeCount(), 1);
    Release(V(), Body(a));
    EXPECT_EQ(log, std::vector<std::string>{"move A 25,25"});
    // Without a gesture both work.
    Key(&panel, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(panel.SelectedNodeCount(), 3);
    EXPECT_EQ(panel.SelectedConnectionCount(), 0);
    Key(&panel, Qt::Key_Delete);
    EXPECT_EQ(panel.NodeCount(), 0);
}

TEST_F(PatcherPanelTest, NodeDeletedByTheOwnerDuringAGestureIsForgotten)
{
    Press(V(), Body(a));
    panel.DeleteNode(a);
    Release(V(), Body(b) + QPoint(0, 300));
    EXPECT_EQ(panel.SelectedNodeCount(), 0);
    Press(V(), OutletPoint(b, 0));
    panel.DeleteNode(b);
    Move(V(), InletPoint(c, 0));
    Release(V(), InletPoint(c, 0));
    EXPECT_EQ(panel.ConnectionCount(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"delete node A", "delete node B"}));
}

TEST_F(PatcherPanelTest, RebuildWorksWithoutHandlers)
{
    panel.OnCreateConnection = nullptr;
    panel.OnDeleteConnection = nullptr;
    panel.OnDeleteNode = nullptr;
    panel.AddConnection(a, 0, b, 0);
    panel.DeleteAll();
    EXPECT_EQ(panel.NodeCount(), 0);
    EXPECT_EQ(panel.ConnectionCount(), 0);
    KVPatcherNode* x = panel.AddNode(10, 10, "X", 0, 1, nullptr);
    KVPatcherNode* y = panel.AddNode(10, 100, "Y", 1, 0, nullptr);
    panel.AddConnection(x, 0, y, 0);
    panel.AddConnection(x, 0, y, 0);  // duplicates are the owner's business
    EXPECT_EQ(panel.ConnectionCount(), 2);
    EXPECT_TRUE(log.empty());
}

TEST_F(PatcherPanelTest, ExtentAfterReleaseIsTheNodesWidenedByThree)
{
    Click(QPoint(5, 5));
    EXPECT_EQ(panel.ExtentLeft(), 0);
    EXPECT_EQ(panel.ExtentTop(), 0);
    EXPECT_EQ(panel.ExtentRight(), panel.ClientWidth());
    EXPECT_EQ(panel.ExtentBottom(), panel.ClientHeight());
    // Dragged past the right edge: the extent reaches 3 beyond the node.
    Drag(Body(b), Body(b) + QPoint(400, 0));
    EXPECT_EQ(panel.ExtentRight(), b->Right() + 3);
    EXPECT_TRUE(panel.horizontalScrollBar()->isVisible());
    EXPECT_EQ(panel.horizontalScrollBar()->maximum(), panel.ExtentWidth() - panel.ClientWidth());
}

TEST_F(PatcherPanelTest, ScrollBarsCoverWideContentUnscaled)
{
    KVPatcherNode* far = panel.AddNode(40000, 30, "Far", 0, 0, nullptr);
    panel.UpdateExtent();
    const int width = panel.ExtentWidth();
    ASSERT_GT(width, 40000);
    QScrollBar* bar = panel.horizontalScrollBar();
    EXPECT_EQ(bar->maximum(), width - panel.ClientWidth());
    panel.HorzScroll(KVScrollCode::ThumbPosition, 20000);
    EXPECT_EQ(panel.ExtentLeft(), -20000);
    EXPECT_EQ(bar->value(), 20000);
    EXPECT_EQ(a->Left(), 20 - 20000);
    // The far end is reachable and lines up with the client's right edge.
    panel.HorzScroll(KVScrollCode::Bottom);
    EXPECT_EQ(panel.ExtentRight(), panel.ClientWidth());
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(far->Right() + 3, panel.ClientWidth());
    // Line commands step by the increment and stop at the start.
    panel.HorzScroll(KVScrollCode::Top);
    panel.HorzScroll(KVScrollCode::LineUp);
    EXPECT_EQ(panel.ExtentLeft(), 0);
    panel.HorzScroll(KVScrollCode::LineDown);
    EXPECT_EQ(panel.ExtentLeft(), -8);
    // Without tracking, dragging the thumb moves nothing.
    panel.HorzScroll(KVScrollCode::ThumbTrack, 500);
    EXPECT_EQ(panel.ExtentLeft(), -8);
    panel.HorzScrollBar().SetTracking(true);
    panel.HorzScroll(KVScrollCode::ThumbTrack, 500);
    EXPECT_EQ(panel.ExtentLeft(), -500);
    // The bar's own actions arrive as the same commands.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(panel.ExtentLeft(), -508);
    EXPECT_EQ(bar->value(), 508);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(panel.ExtentRight(), panel.ClientWidth());
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(panel.ExtentRight(), 2 * panel.ClientWidth());
    EXPECT_EQ(bar->value(), bar->maximum() - panel.ClientWidth());
}

TEST_F(PatcherPanelTest, ThumbDragMovesTheContentOnReleaseWithoutTracking)
{
    panel.AddNode(40000, 30, "Far", 0, 0, nullptr);
    panel.UpdateExtent();
    QScrollBar* bar = panel.horizontalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    // Find the thumb at the start of the bar.
    int x = 0;
    while (x < bar->width()) {
        SendMouse(bar, QEvent::MouseButtonPress, QPoint(x, bar->height() / 2), Qt::LeftButton, Qt::LeftButton);
        const bool onThumb = bar->isSliderDown();
        SendMouse(bar, QEvent::MouseButtonRelease, QPoint(x, bar->height() / 2), Qt::LeftButton, Qt::NoButton);
        panel.HorzScroll(KVScrollCode::Top);
        if (onThumb)
            break;
        ++x;
    }
    ASSERT_LT(x, bar->width());
    const int y = bar->height() / 2;
    SendMouse(bar, QEvent::MouseButtonPress, QPoint(x, y), Qt::LeftButton, Qt::LeftButton);
    SendMouse(bar, QEvent::MouseMove, QPoint(x + 100, y), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(panel.ExtentLeft(), 0);
    EXPECT_GT(bar->sliderPosition(), 0);
    SendMouse(bar, QEvent::MouseButtonRelease, QPoint(x + 100, y), Qt::LeftButton, Qt::NoButton);
    EXPECT_LT(panel.ExtentLeft(), 0);
    EXPECT_EQ(-panel.ExtentLeft(), bar->value());
    // Once the scroll ends the extent shrinks to the nodes again.
    EXPECT_EQ(a->Left(), panel.ExtentLeft() + 3);
}

// Nodes from a document may stand anywhere in the int range: they are shown
// within the panel's range, their wires are drawn where they cross the
// window, and the far nodes can be scrolled to, hit, hovered and dragged.
TEST_F(PatcherPanelTest, FarNodesAreDrawnScrolledToAndEdited)
{
    KVPatcherNode* corner = panel.AddNode(INT_MAX, INT_MIN, "Corner", 1, 1, nullptr);
    KVPatcherNode* opposite = panel.AddNode(INT_MIN, INT_MAX, "Opposite", 1, 1, nullptr);
    KVPatcherNode* billion = panel.AddNode(1000000000, 1000000000, "Billion", 1, 0, nullptr);
    EXPECT_EQ(corner->Left(), KVPatcherPanel::MaxPlacement);
    EXPECT_EQ(corner->Top(), -KVPatcherPanel::MaxPlacement);
    EXPECT_EQ(opposite->Left(), -KVPatcherPanel::MaxPlacement);
    EXPECT_EQ(billion->Top(), KVPatcherPanel::MaxPlacement);
    panel.AddConnection(a, 0, corner, 0);
    panel.AddConnection(corner, 0, opposite, 0);
    panel.AddConnection(a, 1, billion, 0);
    panel.UpdateExtent();
    EXPECT_EQ(panel.ExtentLeft(), opposite->Left() - 3);
    EXPECT_EQ(panel.ExtentRight(), corner->Right() + 3);
    EXPECT_EQ(panel.ExtentTop(), corner->Top() - 3);
    EXPECT_EQ(panel.ExtentBottom(), std::max(opposite->Bottom(), billion->Bottom()) + 3);

    // The wire from Alpha's outlet towards the far corner leaves it at 45
    // degrees (it rises about as far as it runs).
    const QRgb wire = KVSystemColor(panel.palette(), KVSysColor::WindowFrame).rgb();
    const QPoint out = OutletAnchor(*a, 0);
    EXPECT_EQ(panel.WindowImage().pixel(out.x() + 3, out.y() - 3), wire);

    // To the far corner with the bars: right end, top.
    const int right = panel.ExtentRight();
    panel.horizontalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    panel.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    ASSERT_EQ(corner->Right() + 3, panel.ClientWidth());
    ASSERT_EQ(corner->Top(), 3);
    EXPECT_EQ(a->Left(), 20 + panel.ClientWidth() - right);
    // The wire arrives at the corner's inlet from the lower left.
    const QPoint in = InletAnchor(*corner, 0);
    int wirePixels = 0;
    for (int dx = -4; dx <= 0; ++dx)
        for (int dy = 0; dy <= 4; ++dy)
            wirePixels += panel.WindowImage().pixel(in.x() + dx, in.y() + dy) == wire;
    EXPECT_GE(wirePixels, 3);
    // Hovering its inlet highlights it; a click selects it; a drag moves it.
    Move(V(), InletPoint(corner, 0), Qt::NoButton);
    EXPECT_EQ(panel.HoverNode(), corner);
    EXPECT_EQ(panel.HoverInlet(), 0);
    Click(Body(corner));
    EXPECT_EQ(Selection(), std::vector<KVPatcherNode*>{corner});
    const int left = corner->Left();
    Drag(Body(corner), Body(corner) + QPoint(-30, 40));
    EXPECT_EQ(corner->Left(), left - 30);
    EXPECT_EQ(log.back(), "move ? " + std::to_string(left - 30) + ",43");
    // The wire into its inlet can be selected just above the node.
    Click(InletAnchor(*corner, 0) + QPoint(-3, -1));
    ASSERT_EQ(panel.SelectedConnectionCount(), 1);
    EXPECT_EQ(panel.SelectedConnections(0)->DestNode(), corner);
    // Back to the start: Alpha is where it was.
    panel.horizontalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    panel.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(opposite->Left(), 3);
}
