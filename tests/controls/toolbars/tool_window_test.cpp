#include "controls/invalid_operation.h"
#include "controls/toolbars/tool_window_tracker.h"
#include "tests/controls/toolbars/docking_test_support.h"

#include <QCloseEvent>
#include <QMenu>
#include <QTimer>
#include <QWindow>

#include <string>
#include <vector>

namespace {

using Events = std::vector<std::string>;

class ToolWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(form.ShowActive()); }

    // A left click or double click at a point of the window (window coordinates).
    static void DoubleClick(QWidget* w, QPoint p)
    {
        Press(w, p);
        Release(MouseTarget(w), MouseTarget(w)->mapFromGlobal(w->mapToGlobal(p)));
        SendMouse(w, QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
        Release(w, p);
    }

    DockingForm form;
};

}  // namespace

TEST_F(ToolWindowTest, DockChangeEventsInOrder)
{
    TDockToolbar* t = MakeToolbar(&form, "Standard");
    DockEventLog log;
    log.Watch(t);
    TFloatingWindowParent* floatingHost = t->FloatParent();
    ASSERT_NE(floatingHost, nullptr);

    t->SetParent(form.top);
    // Hidden and with the target dock held while the main window adjusts.
    EXPECT_EQ(log.events,
              (Events{"changing", "changingEx TopDock", "recreating", "changingHidden TopDock hidden locked", "move",
                      "recreated", "changed"}));
    EXPECT_EQ(t->FloatParent(), nullptr);  // the host is freed
    EXPECT_TRUE(t->Docked());
    EXPECT_FALSE(t->isHidden());

    log.events.clear();
    t->SetParent(form.left);
    EXPECT_EQ(log.events,
              (Events{"changing", "changingEx LeftDock", "recreating", "changingHidden LeftDock hidden locked", "move",
                      "recreated", "changed"}));
    // The same parent again: no event.
    log.events.clear();
    t->SetParent(form.left);
    EXPECT_TRUE(log.events.empty());

    // Floating: the events name no dock.
    t->SetDockedTo(nullptr);
    EXPECT_EQ(log.events,
              (Events{"changing", "changingEx none", "recreating", "changingHidden none hidden", "move", "recreated",
                      "changed"}));
    EXPECT_TRUE(t->Floating());
    EXPECT_TRUE(t->isWindow());
    EXPECT_EQ(t->parentWidget(), &form);
}

TEST_F(ToolWindowTest, FloatingReusesTheHostOfItsForm)
{
    TDockToolbar* t = MakeToolbar(form.top, "Standard");
    EXPECT_EQ(t->FloatParent(), nullptr);
    t->SetParent(&form);
    TFloatingWindowParent* floatingHost = t->FloatParent();
    ASSERT_NE(floatingHost, nullptr);
    EXPECT_EQ(floatingHost->ParentForm(), &form);
    EXPECT_TRUE(floatingHost->ShouldShow());
    EXPECT_EQ(TCustomToolWindow::FloatingToolWindows(), (std::vector<TCustomToolWindow*>{t}));

    // Floating again in the same form: same host, no events, the floating
    // position applied again.
    t->SetBounds(300, 200, t->width(), t->height());
    t->move(310, 220);  // moved by something else
    EXPECT_EQ(t->FloatLeft(), 310);
    DockEventLog log;
    log.Watch(t);
    t->SetParent(&form);
    EXPECT_EQ(t->FloatParent(), floatingHost);
    EXPECT_EQ(t->pos(), QPoint(310, 220));
    EXPECT_TRUE(log.events.empty());

    t->SetParent(form.bottom);
    EXPECT_TRUE(TCustomToolWindow::FloatingToolWindows().empty());
    // Floating again comes back where it floated.
    t->SetParent(&form);
    EXPECT_EQ(t->pos(), QPoint(310, 220));
}

TEST_F(ToolWindowTest, OnlyDocksAndFormsHoldToolWindows)
{
    TDockToolbar* t = MakeToolbar(form.top, "Standard");
    try {
        t->SetParent(form.pane);
        FAIL() << "a tool window was placed on a pane";
    } catch (const EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "A tool window can only be placed on a TEdgeDock or directly on the form");
    }
    EXPECT_EQ(t->DockedTo(), form.top);
    EXPECT_THROW(t->SetParent(MakeToolbar(form.bottom, "Other")), EInvalidOperation);

    TDockToolbar orphan;
    orphan.setObjectName(QStringLiteral("Orphan"));
    try {
        orphan.SetDockedTo(nullptr);
        FAIL() << "a tool window without a form floated";
    } catch (const EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "Control 'Orphan' has no parent window");
    }
}

TEST_F(ToolWindowTest, DoubleClicksFloatAndDock)
{
    TDockToolbar* t = MakeToolbar(form.top, "Standard");
    TDockToolbar* other = MakeToolbar(form.top, "Other");
    // Docked: a double click on the grip floats it where it floated last.
    t->SetParent(&form);
    t->SetBounds(400, 300, t->width(), t->height());
    t->SetParent(form.top);
    DoubleClick(t, QPoint(5, 5));
    EXPECT_TRUE(t->Floating());
    EXPECT_EQ(t->pos(), QPoint(400, 300));

    // Floating without a default dock: nothing.
    DoubleClick(t, QPoint(30, 8));  // the caption
    EXPECT_TRUE(t->Floating());
    // With one: first in its first row.
    t->SetDefaultDock(form.top);
    DoubleClick(t, QPoint(30, 8));
    EXPECT_EQ(t->DockedTo(), form.top);
    EXPECT_EQ(t->DockRow(), 0);
    EXPECT_EQ(t->DockPos(), 0);
    EXPECT_EQ(other->DockPos(), t->width());

    // A double click on a button is the button's.
    DoubleClick(static_cast<QWidget*>(t->children().at(0)), QPoint(5, 5));
    EXPECT_EQ(t->DockedTo(), form.top);
    // A dock that forbids dragging keeps its bars.
    form.top->SetAllowDrag(false);
    DoubleClick(t, QPoint(1, 1));
    EXPECT_EQ(t->DockedTo(), form.top);
}

TEST_F(ToolWindowTest, FloatingWindowFollowsItsForm)
{
    TDockToolbar* t = MakeToolbar(&form, "Standard");
    EXPECT_TRUE(t->isVisible());
    form.hide();
    EXPECT_FALSE(t->isVisible());
    EXPECT_TRUE(t->Visible());  // still meant to show
    EXPECT_FALSE(t->FloatParent()->ShouldShow());
    form.show();
    EXPECT_TRUE(t->isVisible());
    form.showMinimized();
    EXPECT_FALSE(t->isVisible());
    form.showNormal();
    EXPECT_TRUE(t->isVisible());

    // Hidden by the program, it stays hidden with its form.
    t->hide();
    EXPECT_FALSE(t->Visible());
    form.hide();
    form.show();
    EXPECT_FALSE(t->isVisible());
    t->show();
    EXPECT_TRUE(t->isVisible());
    // Without a parent it never shows.
    t->SetParent(nullptr);
    EXPECT_TRUE(t->isHidden());
    EXPECT_TRUE(TCustomToolWindow::FloatingToolWindows().empty());
    delete t;
}

TEST_F(ToolWindowTest, CloseButtonHidesOnAReleaseInside)
{
    TDockToolbar* t = MakeToolbar(&form, "Standard");
    int closes = 0;
    t->OnClose = [&closes](QObject*) { ++closes; };
    const QPoint button = t->CloseButtonRect(true).center();
    const QPoint outside = t->CaptionRect(true, true).center();

    // Released outside: nothing.
    Press(t, button);
    EXPECT_TRUE(t->CloseButtonDown());
    MoveTo(t, t->mapToGlobal(outside));
    EXPECT_FALSE(t->CloseButtonDown());
    KeyTo(t, Qt::Key_Escape);  // keys mean nothing here
    EXPECT_TRUE(t->Tracking());
    ReleaseAt(t, t->mapToGlobal(outside));
    EXPECT_FALSE(t->Tracking());
    EXPECT_TRUE(t->isVisible());

    // Out and back in before the release: closed.
    Press(t, button);
    MoveTo(t, t->mapToGlobal(outside));
    MoveTo(t, t->mapToGlobal(button));
    EXPECT_TRUE(t->CloseButtonDown());
    ReleaseAt(t, t->mapToGlobal(button));
    EXPECT_FALSE(t->CloseButtonDown());
    EXPECT_FALSE(t->isVisible());
    EXPECT_FALSE(t->Visible());
    EXPECT_EQ(closes, 1);
}

TEST_F(ToolWindowTest, ClosingAFloatingWindowClosesItsForm)
{
    TDockToolbar* t = MakeToolbar(&form, "Standard");
    QCloseEvent close;
    QCoreApplication::sendEvent(t, &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(t->Visible());
    EXPECT_FALSE(t->isVisible());
}

TEST_F(ToolWindowTest, KeepOnScreen)
{
    TDockToolbar* t = MakeToolbar(&form, "Standard");
    const QRect work = TCustomToolWindow::PrimaryWorkArea();
    const QSize s = t->size();
    struct Case {
        QPoint at;
        bool onlyIfFullyOff;
        QPoint expected;
    };
    const Case cases[] = {
        {{-20, 30}, true, {-20, 30}},  // partly on the work area: left alone
        {{-20, 30}, false, {0, 30}},
        {{work.width() + 50, -200}, true, {work.width() - s.width(), 0}},
        {{work.width() - 10, work.height() - 10}, false, {work.width() - s.width(), work.height() - s.height()}},
    };
    for (const Case& c : cases) {
        t->SetBounds(c.at.x(), c.at.y(), s.width(), s.height());
        t->KeepOnScreen(c.onlyIfFullyOff);
        EXPECT_EQ(t->pos(), c.expected) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(t->FloatLeft(), c.expected.x());
    }
    // Larger than the work area: its top-left corner wins.
    TDockToolbar* wide = MakeToolbar(&form, "Wide", {40});
    ASSERT_GT(wide->width(), work.width());
    wide->SetBounds(-50, -50, wide->width(), wide->height());
    wide->KeepOnScreen(false);
    EXPECT_EQ(wide->pos(), QPoint(0, 0));
    // Docked windows are the dock's business.
    t->SetParent(form.top);
    const QPoint docked = t->pos();
    t->KeepOnScreen(false);
    EXPECT_EQ(t->pos(), docked);
}

TEST_F(ToolWindowTest, DropdownMenusDropBesideButtonsInSideDocks)
{
    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    TDockToolbar* t = MakeToolbar(form.top, "Standard");
    auto* b = static_cast<TDockToolbarButton*>(t->children().at(1));
    b->SetDropdownMenu(&menu);
    const auto dropAt = [&]() {
        QPoint at;
        QObject::connect(&menu, &QMenu::aboutToShow, &menu, [&] {
            QTimer::singleShot(0, &menu, [&] {
                at = menu.pos();
                menu.close();
            });
        });
        Press(b, QPoint(5, 5));
        Release(b, QPoint(5, 5));
        QObject::disconnect(&menu, &QMenu::aboutToShow, nullptr, nullptr);
        return at;
    };
    // Top dock: below the button.
    EXPECT_EQ(dropAt(), b->mapToGlobal(QPoint(0, b->height())));
    // Left dock: beside its right edge.
    t->SetParent(form.left);
    EXPECT_EQ(dropAt(), b->mapToGlobal(QPoint(b->width(), 0)));
    // Right dock: ending at its left edge.
    t->SetParent(form.right);
    EXPECT_EQ(dropAt(), b->mapToGlobal(QPoint(0, 0)) - QPoint(menu.sizeHint().width(), 0));
}

TEST_F(ToolWindowTest, APressOnAFloatingWindowActivatesItsForm)
{
    TDockToolbar* t = MakeToolbar(&form, "Standard");
    t->SetBounds(400, 300, t->width(), t->height());
    QWidget other;
    other.setGeometry(50, 600, 200, 100);
    // The form keeps the activation when the floating window is shown.
    QCoreApplication::processEvents();
    ASSERT_TRUE(form.isActiveWindow());
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // A press on the caption (which starts a drag) hands the activation to the form.
    Press(t, QPoint(30, 8));
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    KeyTo(t, Qt::Key_Escape);
    // Not with ActivateParent off.
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    t->SetActivateParent(false);
    Press(t, QPoint(30, 8));
    KeyTo(t, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(other.isActiveWindow());

    // Escape pressed in a floating window hands the keyboard back to the form.
    form.pane->setFocusPolicy(Qt::StrongFocus);
    form.setFocusPolicy(Qt::StrongFocus);
    Key(t, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
}

TEST_F(ToolWindowTest, AFloatingWindowSurvivesItsFormsWindowBeingMadeAgain)
{
    TDockToolbar* t = MakeToolbar(&form, "Standard");
    ASSERT_TRUE(t->isVisible());
    ASSERT_NE(t->windowHandle(), nullptr);
    EXPECT_EQ(t->windowHandle()->transientParent(), form.windowHandle());
    // New window flags make the form's window anew.
    form.setWindowFlags(form.windowFlags() | Qt::WindowStaysOnTopHint);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(t->isVisible());
    ASSERT_NE(t->windowHandle(), nullptr);
    EXPECT_EQ(t->windowHandle()->transientParent(), form.windowHandle());
}

TEST_F(ToolWindowTest, TheActivationFallsBackOnAWindowThatDoesNotStayOnTop)
{
    QWidget onTop(nullptr, Qt::WindowStaysOnTopHint);
    QWidget disabled;
    QWidget hidden;
    onTop.show();
    disabled.show();
    disabled.setEnabled(false);
    // Among the form, a disabled, a hidden and a topmost window: the form.
    EXPECT_EQ(TCustomToolWindow::PickFallbackWindow(nullptr), &form);
    // Without the form: the topmost one; without any: none.
    EXPECT_EQ(TCustomToolWindow::PickFallbackWindow(&form), &onTop);
    onTop.hide();
    EXPECT_EQ(TCustomToolWindow::PickFallbackWindow(&form), nullptr);
}

TEST(ToolWindowShowing, ToolbarsDockedBeforeTheirFormShowsShowWithIt)
{
    // A form made in code docks its toolbars first and shows afterwards;
    // the toolbars and their controls show with it, and a hidden one stays
    // hidden.
    DockingForm unshown;
    TDockToolbar* shown = MakeToolbar(unshown.top, "Shown");
    TDockToolbar* hidden = MakeToolbar(unshown.top, "Hidden");
    hidden->setVisible(false);
    ASSERT_TRUE(unshown.ShowActive());
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(shown->Visible());
    for (QObject* child : shown->children()) {
        if (auto* w = qobject_cast<QWidget*>(child)) {
            EXPECT_TRUE(w->isVisible());
        }
    }
    EXPECT_FALSE(hidden->isVisible());
    EXPECT_FALSE(hidden->Visible());
}
