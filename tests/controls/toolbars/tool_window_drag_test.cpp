#include "controls/invalid_operation.h"
#include "controls/toolbars/tool_window_tracker.h"
#include "tests/controls/toolbars/docking_test_support.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Events = std::vector<std::string>;

// A tool window whose client size is fixed, with a minimum for sizing.
class PlainToolWindow : public TCustomToolWindow {
public:
    explicit PlainToolWindow(QWidget* parent)
    {
        setObjectName(QStringLiteral("Plain"));
        SetParent(parent);
    }
    ~PlainToolWindow() override { LeaveParentOnDestruction(); }
    int GetBarThickness(TDockKind) const override { return 20; }
    QSize GetMinimumSize() const override { return QSize(40, 30); }
    QSize ArrangeControls(bool, TDockKind, TEdgeDock*) override { return QSize(100, 60); }
};

class ToolWindowDragTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(form.ShowActive());
        bar = MakeToolbar(form.top, "Standard");
        ASSERT_EQ(bar->mapToGlobal(QPoint(0, 0)), formOrigin);
    }

    const TToolWindowTracker& Tracker(const TCustomToolWindow* w) { return *w->Tracker(); }
    // The outline on the desktop: rect and thickness, as shown.
    static std::pair<QRect, int> Outline(const TCustomToolWindow* w)
    {
        const KVDesktopOutline& o = w->Tracker()->Outline();
        return {o.Visible() ? o.Rect() : QRect(), o.Thickness()};
    }

    DockingForm form;
    TDockToolbar* bar = nullptr;  // five buttons and a separator, 134 x 26, at the form's top left
};

}  // namespace

TEST_F(ToolWindowDragTest, DragFromTheTopDockToTheLeftDock)
{
    DockEventLog log;
    log.Watch(bar);
    // Grabbed by the grip, 5 pixels in and 10 down.
    const QPoint grab = formOrigin + QPoint(5, 10);
    PressAt(bar, grab);
    ASSERT_TRUE(bar->Tracking());
    EXPECT_EQ(Tracker(bar).CandidateDocks(), (std::vector<TEdgeDock*>{form.top, form.bottom, form.left, form.right}));
    // At the press the outline shows the bar where it is, one pixel wide.
    EXPECT_EQ(Outline(bar), std::make_pair(QRect(formOrigin, QSize(134, 26)), 1));
    EXPECT_EQ(Tracker(bar).DockingTo(), form.top);

    // Over the empty left dock (a two-pixel target at the form's left edge):
    // the outline turns upright, 27 x (5 x 22 + 6 + 13), the grabbed point
    // keeping its place in it.
    MoveTo(bar, QPoint(100, 250));
    EXPECT_EQ(Tracker(bar).DockingTo(), form.left);
    EXPECT_EQ(Outline(bar), std::make_pair(QRect(99, 250 - 51, 27, 129), 1));
    EXPECT_EQ(bar->DockedTo(), form.top);  // nothing moves before the release
    EXPECT_TRUE(log.events.empty());

    ReleaseAt(bar, QPoint(100, 250));
    EXPECT_FALSE(bar->Tracking());
    EXPECT_FALSE(Outline(bar).first.isValid());
    EXPECT_EQ(bar->DockedTo(), form.left);
    EXPECT_EQ(bar->DockRow(), 0);
    EXPECT_EQ(bar->DockPos(), 250 - 51 - 126);  // the outline's top in the dock, which started below the top dock
    EXPECT_EQ(QSize(bar->ClientWidth(), bar->ClientHeight()), QSize(23, 116));
    EXPECT_EQ(form.top->height(), 0);
    EXPECT_EQ(form.left->width(), 27);
    EXPECT_EQ(log.events,
              (Events{"changing", "changingEx LeftDock", "recreating", "changingHidden LeftDock hidden locked", "move",
                      "recreated", "changed"}));
}

TEST_F(ToolWindowDragTest, DragIntoTheOpenFloats)
{
    PressAt(bar, formOrigin + QPoint(5, 10));
    MoveTo(bar, QPoint(350, 350));
    // The floating outline: 137 x 48, as thick as the floating frame.
    EXPECT_EQ(Tracker(bar).DockingTo(), nullptr);
    EXPECT_EQ(Outline(bar), std::make_pair(QRect(350 - 5, 350 - 19, 137, 48), 4));
    ReleaseAt(bar, QPoint(350, 350));
    EXPECT_TRUE(bar->Floating());
    EXPECT_EQ(bar->pos(), QPoint(345, 331));
    EXPECT_EQ(QPoint(bar->FloatLeft(), bar->FloatTop()), QPoint(345, 331));
    EXPECT_TRUE(bar->isVisible());

    // Dragged by its caption back over the top dock, now empty, it docks
    // there.
    const QPoint caption = bar->mapToGlobal(QPoint(30, 10));
    PressAt(bar, caption);
    MoveTo(bar, formOrigin + QPoint(200, 5));
    EXPECT_EQ(Tracker(bar).DockingTo(), nullptr);
    MoveTo(bar, formOrigin + QPoint(200, 2));
    EXPECT_EQ(Tracker(bar).DockingTo(), form.top);
    ReleaseAt(bar, formOrigin + QPoint(200, 2));
    EXPECT_EQ(bar->DockedTo(), form.top);
    EXPECT_EQ(form.top->height(), 26);
}

TEST_F(ToolWindowDragTest, CtrlKeepsTheWindowFromDocking)
{
    // Held at the press: the outline floats over a dock.
    PressAt(bar, formOrigin + QPoint(5, 10), Qt::ControlModifier);
    MoveTo(bar, QPoint(100, 250), Qt::ControlModifier);
    EXPECT_EQ(Tracker(bar).DockingTo(), nullptr);
    EXPECT_EQ(Outline(bar).second, 4);
    // Let go of and pressed again, without a move: the target follows at once.
    KeyTo(bar, Qt::Key_Control, QEvent::KeyRelease);
    EXPECT_EQ(Tracker(bar).DockingTo(), form.left);
    EXPECT_EQ(Outline(bar).second, 1);
    KeyTo(bar, Qt::Key_Control, QEvent::KeyPress);
    EXPECT_EQ(Tracker(bar).DockingTo(), nullptr);
    ReleaseAt(bar, QPoint(100, 250), Qt::ControlModifier);
    EXPECT_TRUE(bar->Floating());
}

TEST_F(ToolWindowDragTest, EscapeASecondPressOrADoubleClickCancels)
{
    const std::vector<std::pair<const char*, std::function<void()>>> cancels = {
        {"Escape", [&] { KeyTo(bar, Qt::Key_Escape); }},
        {"second press", [&] { Press(MouseTarget(bar), QPoint(1, 1)); }},
        {"double click",
         [&] {
             SendMouse(MouseTarget(bar), QEvent::MouseButtonDblClick, QPoint(1, 1), Qt::LeftButton, Qt::LeftButton);
         }},
        {"press elsewhere", [&] { Press(form.pane, QPoint(3, 3)); }},
        {"hidden", [&] { bar->hide(); }},
    };
    for (const auto& [name, cancel] : cancels) {
        const QRect before = bar->geometry();
        PressAt(bar, formOrigin + QPoint(5, 10));
        MoveTo(bar, QPoint(350, 350));
        ASSERT_TRUE(Outline(bar).first.isValid()) << name;
        cancel();
        EXPECT_FALSE(bar->Tracking()) << name;
        EXPECT_FALSE(Outline(bar).first.isValid()) << name;
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr) << name;
        // The release that follows drops nothing.
        ReleaseAt(bar, QPoint(350, 350));
        EXPECT_EQ(bar->DockedTo(), form.top) << name;
        EXPECT_EQ(bar->geometry(), before) << name;
        bar->show();
    }
    // Other buttons mean nothing during a drag.
    PressAt(bar, formOrigin + QPoint(5, 10));
    Press(MouseTarget(bar), QPoint(1, 1), Qt::RightButton);
    EXPECT_TRUE(bar->Tracking());
    ReleaseAt(bar, formOrigin + QPoint(5, 10));
}

TEST_F(ToolWindowDragTest, DropsOpenRowsOrJoinThem)
{
    struct Case {
        int across;  // the outline's centre across the top dock
        bool fullSize;
        std::vector<int> rows;  // of A, B and the dropped bar after the drop
    };
    const Case cases[] = {
        {3, false, {1, 2, 0}},   // the first six pixels of row 0: a new row before it
        {10, false, {0, 1, 0}},  // inside row 0: joins it
        {24, false, {0, 2, 1}},  // the last five pixels of row 0: a new row between
        {40, false, {0, 1, 1}},  // inside row 1
        {50, false, {0, 1, 2}},  // past the last row: a new row after it
        {10, true, {0, 2, 1}},   // a full-size bar gets a row after the one it joins
    };
    for (const Case& c : cases) {
        DockingForm f;
        ASSERT_TRUE(f.ShowActive());
        TDockToolbar* a = MakeToolbar(nullptr, "A");
        a->SetDockRow(0);
        a->SetParent(f.top);
        TDockToolbar* b = MakeToolbar(nullptr, "B");
        b->SetDockRow(1);
        b->SetParent(f.top);
        TDockToolbar* dropped = MakeToolbar(&f, "Dropped");
        dropped->SetFullSize(c.fullSize);
        dropped->SetBounds(400, 400, dropped->width(), dropped->height());
        // Grabbed by the caption at (30, 10): the docked outline (26 high)
        // starts 5 above the cursor.
        PressAt(dropped, dropped->mapToGlobal(QPoint(30, 10)));
        const QPoint at(300, formOrigin.y() + c.across - 13 + 5);
        MoveTo(dropped, at);
        ASSERT_EQ(Tracker(dropped).DockingTo(), f.top) << c.across;
        ReleaseAt(dropped, at);
        EXPECT_EQ((std::vector<int>{a->DockRow(), b->DockRow(), dropped->DockRow()}), c.rows) << c.across;
        if (!c.fullSize) {
            EXPECT_EQ(dropped->DockPos(), 300 - 29 - formOrigin.x()) << c.across;
        }
    }
}

TEST_F(ToolWindowDragTest, SlackBesideADockLeansToTheGrabbedSide)
{
    // Grabbed at its rightmost pixel column: the slack lies to the right.
    struct Case {
        int x;
        bool docks;
    };
    const Case cases[] = {{98, false}, {99, true}, {126, true}, {127, false}};
    for (const Case& c : cases) {
        PressAt(bar, formOrigin + QPoint(133, 10));
        MoveTo(bar, QPoint(c.x, 300));
        EXPECT_EQ(Tracker(bar).DockingTo() == form.left, c.docks) << c.x;
        KeyTo(bar, Qt::Key_Escape);
    }
    // Grabbed at the left, the slack lies to the left.
    PressAt(bar, formOrigin + QPoint(1, 10));
    MoveTo(bar, QPoint(102, 300));
    EXPECT_EQ(Tracker(bar).DockingTo(), nullptr);
    MoveTo(bar, QPoint(90, 300));
    EXPECT_EQ(Tracker(bar).DockingTo(), form.left);
    KeyTo(bar, Qt::Key_Escape);
}

TEST_F(ToolWindowDragTest, ARefusingDockLetsTheNextOneTakeTheWindow)
{
    int asked = 0;
    form.top->OnRequestDock = [&asked](QObject*, TCustomToolWindow*, bool& accept) {
        ++asked;
        accept = false;
    };
    // At the corner both the top and the left dock would take it.
    PressAt(bar, formOrigin + QPoint(5, 10));
    MoveTo(bar, QPoint(100, 128));
    EXPECT_GT(asked, 0);
    EXPECT_EQ(Tracker(bar).DockingTo(), form.left);
    form.top->OnRequestDock = nullptr;
    MoveTo(bar, QPoint(100, 127));
    EXPECT_EQ(Tracker(bar).DockingTo(), form.top);
    KeyTo(bar, Qt::Key_Escape);
    // A dock not in DockableTo is not offered.
    bar->SetDockableTo(DockPositions({dpTop, dpBottom}));
    PressAt(bar, formOrigin + QPoint(5, 10));
    EXPECT_EQ(Tracker(bar).CandidateDocks(), (std::vector<TEdgeDock*>{form.top, form.bottom}));
    KeyTo(bar, Qt::Key_Escape);
}

TEST_F(ToolWindowDragTest, FloatingOutlineStaysOnTheWorkArea)
{
    const QRect work = TCustomToolWindow::PrimaryWorkArea();  // 800 x 800 offscreen
    PressAt(bar, formOrigin + QPoint(5, 10));
    // Far beyond the bottom right: the cursor is held to the work area and
    // at least the frame and 4 pixels of the outline stay on it.
    MoveTo(bar, QPoint(5000, 5000));
    EXPECT_EQ(Outline(bar).first.topLeft(), QPoint(work.right() + 1 - 8, work.bottom() + 1 - 19));
    // Above the top: the caption cannot leave through it.
    MoveTo(bar, QPoint(300, -500));
    EXPECT_EQ(Outline(bar).first.top(), work.top() + 4 - 4 - 15);
    // Released there, the window lands wholly on the work area: at its top,
    // then, dropped far beyond its bottom right, in that corner.
    ReleaseAt(bar, QPoint(300, -500));
    EXPECT_TRUE(bar->Floating());
    EXPECT_EQ(bar->y(), work.top());
    EXPECT_TRUE(work.contains(bar->geometry()));
    PressAt(bar, bar->mapToGlobal(QPoint(20, 8)));
    ASSERT_TRUE(bar->Tracking());
    MoveTo(bar, QPoint(5000, 5000));
    ReleaseAt(bar, QPoint(5000, 5000));
    EXPECT_EQ(bar->geometry().bottomRight(), work.bottomRight());
}

TEST_F(ToolWindowDragTest, SizingSnapsToTheWidthsTheToolbarCanTake)
{
    bar->SetParent(&form);
    bar->SetBounds(300, 300, bar->width(), bar->height());
    ASSERT_EQ(bar->size(), QSize(137, 48));
    const QPoint edge = bar->mapToGlobal(QPoint(135, 30));
    ASSERT_EQ(bar->HitTest(QPoint(135, 30)), HTRIGHT);
    PressAt(bar, edge);
    ASSERT_TRUE(bar->Tracking());
    // The layouts: unwrapped, the groups on two rows, then narrower.
    ASSERT_TRUE(bar->ResizeState().has_value());
    EXPECT_EQ(bar->ResizeState()->PossibleSizes,
              (std::vector<QSize>{QSize(137, 48), QSize(85, 76), QSize(62, 98), QSize(39, 142)}));
    EXPECT_EQ(bar->ResizeState()->SnapDistance, 12);
    EXPECT_EQ(Outline(bar), std::make_pair(QRect(300, 300, 137, 48), 4));

    // Less than the snap distance: nothing changes.
    MoveTo(bar, edge - QPoint(10, 0));
    EXPECT_EQ(Outline(bar).first, QRect(300, 300, 137, 48));
    // Past it: the next width down, with the height its layout takes.
    MoveTo(bar, edge - QPoint(11, 0));
    EXPECT_EQ(Outline(bar).first, QRect(300, 300, 85, 76));
    MoveTo(bar, edge - QPoint(74, 0));  // at 61: the next one
    EXPECT_EQ(Outline(bar).first, QRect(300, 300, 39, 142));
    MoveTo(bar, edge - QPoint(60, 0));
    EXPECT_EQ(Outline(bar).first, QRect(300, 300, 62, 98));
    MoveTo(bar, edge - QPoint(30, 0));
    EXPECT_EQ(Outline(bar).first, QRect(300, 300, 85, 76));
    ReleaseAt(bar, edge - QPoint(30, 0));
    EXPECT_FALSE(bar->ResizeState().has_value());
    EXPECT_EQ(bar->FloatRightX(), 77);
    EXPECT_EQ(bar->geometry(), QRect(300, 300, 85, 76));

    // Back out past the snap distance: unwrapped again.
    const QPoint edge2 = bar->mapToGlobal(QPoint(83, 30));
    PressAt(bar, edge2);
    MoveTo(bar, edge2 + QPoint(13, 0));  // within 12 of the edge
    EXPECT_EQ(Outline(bar).first, QRect(300, 300, 85, 76));
    MoveTo(bar, edge2 + QPoint(14, 0));
    EXPECT_EQ(Outline(bar).first, QRect(300, 300, 137, 48));
    // Escape keeps the wrap.
    KeyTo(bar, Qt::Key_Escape);
    EXPECT_EQ(bar->FloatRightX(), 77);
    PressAt(bar, edge2);
    MoveTo(bar, edge2 + QPoint(14, 0));
    ReleaseAt(bar, edge2 + QPoint(14, 0));
    EXPECT_EQ(bar->FloatRightX(), 0);
    EXPECT_EQ(bar->size(), QSize(137, 48));

    // From the left edge the right edge stays where it is.
    const QPoint left = bar->mapToGlobal(QPoint(1, 30));
    PressAt(bar, left);
    MoveTo(bar, left + QPoint(50, 0));
    EXPECT_EQ(Outline(bar).first, QRect(300 + 137 - 85, 300, 85, 76));
    KeyTo(bar, Qt::Key_Escape);
}

TEST_F(ToolWindowDragTest, SizingStopsAtTheMinimum)
{
    auto* plain = new PlainToolWindow(&form);
    plain->SetBounds(300, 300, plain->width(), plain->height());
    ASSERT_EQ(plain->size(), QSize(108, 83));
    // A corner sizes both ways; the dragged edges stop at 40 x 30 plus the frame.
    const QPoint corner = plain->mapToGlobal(QPoint(0, 0));
    ASSERT_EQ(plain->HitTest(QPoint(0, 0)), HTTOPLEFT);
    PressAt(plain, corner);
    MoveTo(plain, corner + QPoint(20, 10));
    EXPECT_EQ(plain->Tracker()->SizingRect(), (TRect{320, 310, 408, 383}));
    MoveTo(plain, corner + QPoint(500, 500));
    EXPECT_EQ(plain->Tracker()->SizingRect(), (TRect{408 - 48, 383 - 53, 408, 383}));
    KeyTo(plain, Qt::Key_Escape);
    EXPECT_EQ(plain->pos(), QPoint(300, 300));
}

TEST_F(ToolWindowDragTest, DraggingNeedsAForm)
{
    TDockToolbar orphan;
    orphan.setObjectName(QStringLiteral("Orphan"));
    EXPECT_THROW(orphan.TrackMove(QPoint(0, 0), Qt::NoModifier), EInvalidOperation);
    EXPECT_FALSE(orphan.Tracking());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}
