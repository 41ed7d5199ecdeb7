/*
 * Tests TDockToolbarButton by driving buttons placed on a shown, active window and checking their
 * state, their event callbacks and their layout numbers. Hover and Away move the real cursor and
 * then process events, so hot tracking sees the moves much as the window system would deliver
 * them. Press, Release, Move and SendMouse deliver mouse events straight to a button. Timers run
 * on the fixture's ManualClock, so repeat, hot-timer and delay checks advance time by exact
 * milliseconds. EventLog turns the button callbacks into an ordered list of names that tests
 * compare as a whole sequence.
 */
#include "controls/canvas.h"
#include "controls/toolbars/toolbar_button.h"
#include "tests/controls/controls_test_support.h"
#include "tests/controls/manual_clock.h"

#include <QCursor>
#include <QDialog>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <string>
#include <utility>
#include <vector>

namespace {

class ToolbarButtonTest : public ::testing::Test {
protected:
    // The fixture fails at once unless the window really becomes active. Away then parks the
    // cursor over the empty corner at (290, 110), so no button starts out hot.
    void SetUp() override
    {
        window.resize(300, 120);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        Away();
    }

    // Buttons are children of the window, so the window deletes them. The default 23 x 22 matches
    // the size a new button takes in DefaultsAndSize.
    TDockToolbarButton* Add(int x, int y, int w = 23, int h = 22)
    {
        auto* b = new TDockToolbarButton(&window);
        b->setGeometry(x, y, w, h);
        b->show();
        return b;
    }

    // The pointer over a point of a button, as the window system moves it.
    void Hover(QWidget* w, QPoint p)
    {
        // processEvents must follow setPos so that the move reaches the button and the hook before
        // the next expectation is checked.
        QCursor::setPos(w->mapToGlobal(p));
        QCoreApplication::processEvents();
    }
    // The pointer over an empty part of the window.
    void Away()
    {
        QCursor::setPos(window.mapToGlobal(QPoint(290, 110)));
        QCoreApplication::processEvents();
    }
    // A drag with the left button held: the cursor and the move the button gets.
    void Drag(QWidget* w, QPoint p)
    {
        // The cursor is moved as well, so code that reads the cursor position agrees with the
        // position carried by the move event.
        QCursor::setPos(w->mapToGlobal(p));
        Move(w, p, Qt::LeftButton);
    }
    // The default point (10, 10) lies inside a button of the default 23 x 22 size.
    void ClickAt(QWidget* w, QPoint p = QPoint(10, 10))
    {
        Hover(w, p);
        Press(w, p);
        Release(w, p);
    }

    // Members are destroyed in reverse order, so the window and its buttons go away before the
    // clock does.
    ManualClock clock;  // made before the buttons, so their timers run on it
    QWidget window;
};

// Records the events of a button in order.
struct EventLog {
    // Names are kept in arrival order, so tests can check the exact sequence and not just the
    // counts.
    std::vector<std::string> events;
    // Each assignment replaces any handler already set on the button, and a later assignment
    // replaces these in turn, as the OnDropdown lambda in the combo test does.
    void Watch(TDockToolbarButton* b)
    {
        b->OnClick = [this](QObject*) { events.push_back("click"); };
        b->OnMouseDown = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
            events.push_back("down");
        };
        b->OnMouseUp = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { events.push_back("up"); };
        b->OnMouseEnter = [this](QObject*) { events.push_back("enter"); };
        b->OnMouseExit = [this](QObject*) { events.push_back("exit"); };
        b->OnDropdown = [this](QObject*, bool&, bool&) { events.push_back("dropdown"); };
    }
    int Count(const std::string& name) const
    {
        return static_cast<int>(std::count(events.begin(), events.end(), name));
    }
};

}  // namespace

TEST_F(ToolbarButtonTest, DefaultsAndSize)
{
    TDockToolbarButton b;
    EXPECT_EQ(b.size(), QSize(23, 22));
    EXPECT_FALSE(b.AllowAllUp());
    EXPECT_TRUE(b.Flat());
    EXPECT_TRUE(b.Opaque());
    EXPECT_TRUE(b.DropdownArrow());
    EXPECT_EQ(b.Margin(), -1);
    EXPECT_EQ(b.Spacing(), 4);
    EXPECT_EQ(b.RepeatDelay(), 400);
    EXPECT_EQ(b.RepeatInterval(), 100);
    EXPECT_EQ(b.NumGlyphs(), 1);
    // NumGlyphs is kept within 1..5.
    for (const auto& [n, expected] : {std::pair{0, 1}, {-3, 1}, {3, 3}, {5, 5}, {9, 5}}) {
        b.SetNumGlyphs(n);
        EXPECT_EQ(b.NumGlyphs(), expected) << n;
    }
    // NumGlyphs is set back to 1 so that the remaining defaults are checked on an unchanged
    // button.
    b.SetNumGlyphs(1);
    EXPECT_EQ(b.ImageIndex(), -1);
    EXPECT_EQ(b.Layout(), blGlyphLeft);
    EXPECT_EQ(b.Alignment(), taCenter);
    EXPECT_EQ(b.DisplayMode(), dmBoth);
    EXPECT_EQ(b.State(), tbsUp);
    EXPECT_EQ(b.Color(), KVSystemColor(b.palette(), KVSysColor::BtnFace));
    // Buttons keep the hook procedure registered while they live.
    EXPECT_TRUE(HookInstalled(htCallWndProc));
    EXPECT_TRUE(HookInstalled(htGetMessage));
}

TEST_F(ToolbarButtonTest, GroupedButtonsLatchAndReleaseEachOther)
{
    TDockToolbarButton* a = Add(0, 0);
    TDockToolbarButton* b = Add(30, 0);
    TDockToolbarButton* c = Add(60, 0);
    for (TDockToolbarButton* x : {a, b, c})
        x->SetGroupIndex(1);
    TDockToolbarButton* other = Add(90, 0);  // another group
    other->SetGroupIndex(2);
    other->SetDown(true);

    ClickAt(a);
    EXPECT_TRUE(a->Down());
    EXPECT_EQ(a->State(), tbsLatched);
    ClickAt(b);
    EXPECT_TRUE(b->Down());
    EXPECT_FALSE(a->Down());
    EXPECT_EQ(a->State(), tbsUp);
    EXPECT_TRUE(other->Down());

    // Without AllowAllUp the down button stays down, clicked or set by code.
    ClickAt(b);
    EXPECT_TRUE(b->Down());
    // The request is ignored because b is the only down button in its group and AllowAllUp is
    // false.
    b->SetDown(false);
    EXPECT_TRUE(b->Down());
    // Putting another member down by code releases b, just as a click would.
    c->SetDown(true);
    EXPECT_TRUE(c->Down());
    EXPECT_FALSE(b->Down());

    // AllowAllUp spreads over the group; clicking the down button releases it.
    a->SetAllowAllUp(true);
    EXPECT_TRUE(b->AllowAllUp());
    EXPECT_TRUE(c->AllowAllUp());
    EXPECT_FALSE(other->AllowAllUp());
    // c was the down button, so this click leaves no button in group 1 down.
    ClickAt(c);
    EXPECT_FALSE(c->Down());
    EXPECT_FALSE(a->Down() || b->Down());

    // Outside a group Down cannot be set.
    TDockToolbarButton* loose = Add(120, 0);
    // With no group index, SetDown has no effect.
    loose->SetDown(true);
    EXPECT_FALSE(loose->Down());
}

TEST_F(ToolbarButtonTest, PlainClickEventsAndHotTracking)
{
    TDockToolbarButton* b = Add(10, 10);
    EventLog log;
    log.Watch(b);
    Hover(b, QPoint(5, 5));
    EXPECT_TRUE(b->Hot());
    EXPECT_EQ(b->State(), tbsHot);
    EXPECT_EQ(TDockToolbarButton::HotButton(), b);
    Press(b, QPoint(5, 5));
    EXPECT_EQ(b->State(), tbsPressed);
    Release(b, QPoint(5, 5));
    // The click leaves hot and, the pointer being still over the button, enters again.
    EXPECT_EQ(log.events, (std::vector<std::string>{"enter", "down", "up", "exit", "click", "enter"}));
    EXPECT_EQ(b->State(), tbsHot);

    // A second button takes over the hot state.
    TDockToolbarButton* c = Add(40, 10);
    Hover(c, QPoint(5, 5));
    EXPECT_FALSE(b->Hot());
    EXPECT_EQ(b->State(), tbsUp);
    EXPECT_EQ(TDockToolbarButton::HotButton(), c);

    // A move over anything else, seen by the hook, ends it.
    Away();
    EXPECT_FALSE(c->Hot());
    EXPECT_EQ(TDockToolbarButton::HotButton(), nullptr);

    // So does the hot timer when the pointer left without a move reaching us.
    Hover(c, QPoint(5, 5));
    ASSERT_TRUE(c->Hot());
    QCursor::setPos(window.mapToGlobal(QPoint(200, 100)));  // not processed
    // The hot timer ends hot at 125 ms. After 124 ms the button is still hot, and one more
    // millisecond clears it.
    clock.Advance(124);
    EXPECT_TRUE(c->Hot());
    clock.Advance(1);
    EXPECT_FALSE(c->Hot());
    // This delivers the cursor move that was left pending, before the loop below starts.
    QCoreApplication::processEvents();

    // And the application turning inactive, unless the border shows then.
    for (bool keep : {false, true}) {
        c->SetShowBorderWhenInactive(keep);
        Hover(c, QPoint(5, 5));
        ASSERT_TRUE(c->Hot());
        // The state change goes straight to qApp, so no real loss of focus is needed.
        QApplicationStateChangeEvent inactive(Qt::ApplicationInactive);
        QCoreApplication::sendEvent(qApp, &inactive);
        EXPECT_EQ(c->Hot(), keep);
        // Away clears hot again before the next pass of the loop.
        Away();
    }
}

TEST_F(ToolbarButtonTest, DraggingOutOfTheFaceDoesNotClick)
{
    TDockToolbarButton* b = Add(10, 10);
    int clicks = 0;
    b->OnClick = [&clicks](QObject*) { ++clicks; };
    Hover(b, QPoint(5, 5));
    Press(b, QPoint(5, 5));
    // (40, 5) lies outside the 23-pixel-wide face, so the pressed look drops back to up.
    Drag(b, QPoint(40, 5));
    EXPECT_EQ(b->State(), tbsUp);
    EXPECT_TRUE(b->Hot());  // held: stays hot while outside
    // Moving back inside while still held restores the pressed state.
    Drag(b, QPoint(6, 6));
    EXPECT_EQ(b->State(), tbsPressed);
    // y = 30 is below the 22-pixel-high face, so the release that follows is outside and gives no
    // click.
    Drag(b, QPoint(6, 30));
    Release(b, QPoint(6, 30));
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(b->Hot());
    EXPECT_EQ(b->State(), tbsUp);

    // A right click clicks nothing either.
    Hover(b, QPoint(5, 5));
    Press(b, QPoint(5, 5), Qt::RightButton);
    Release(b, QPoint(5, 5), Qt::RightButton);
    EXPECT_EQ(clicks, 0);
}

TEST_F(ToolbarButtonTest, RepeatingClicksAtPressAfterTheDelayThenEveryInterval)
{
    TDockToolbarButton* b = Add(10, 10);
    b->SetRepeating(true);
    std::vector<long long> clicks;
    b->OnClick = [&](QObject*) { clicks.push_back(clock.Now()); };

    Hover(b, QPoint(5, 5));
    // The first click fires at the press itself, at clock time 0.
    Press(b, QPoint(5, 5));
    EXPECT_EQ(clicks, (std::vector<long long>{0}));
    // With delay 400 and interval 100, the clicks within 650 ms fall at 400, 500 and 600.
    clock.Advance(650);
    EXPECT_EQ(clicks, (std::vector<long long>{0, 400, 500, 600}));

    // Outside the face the next tick stops it; back inside it resumes one
    // interval later.
    Drag(b, QPoint(50, 5));
    clock.Advance(300);
    EXPECT_EQ(clicks.size(), 4u);
    Drag(b, QPoint(6, 5));
    clock.Advance(250);
    EXPECT_EQ(clicks, (std::vector<long long>{0, 400, 500, 600, 1050, 1150}));

    // Releasing does not click again, and the timer is gone.
    Release(b, QPoint(6, 5));
    clock.Advance(1000);
    EXPECT_EQ(clicks.size(), 6u);

    // Other delays and intervals.
    b->SetRepeatDelay(250);
    b->SetRepeatInterval(30);
    clicks.clear();
    const long long start = clock.Now();
    Press(b, QPoint(5, 5));
    clock.Advance(320);
    Release(b, QPoint(5, 5));
    ASSERT_EQ(clicks.size(), 4u);
    EXPECT_EQ(clicks[1] - start, 250);
    EXPECT_EQ(clicks[2] - start, 280);
    EXPECT_EQ(clicks[3] - start, 310);
}

TEST_F(ToolbarButtonTest, ComboDropsItsMenuFromTheArrowPartWithoutAClick)
{
    TDockToolbarButton* b = Add(10, 10, 23);
    QMenu menu;
    menu.addAction("First");
    int shown = 0;
    QObject::connect(&menu, &QMenu::aboutToShow, [&] {
        ++shown;
        // The close is queued for the next pass of the event loop, so the menu does not stay open
        // for the rest of the test.
        QTimer::singleShot(0, &menu, &QMenu::close);
    });
    b->SetDropdownMenu(&menu);
    EXPECT_TRUE(b->UsesDropdown());
    // Setting a dropdown menu registers it in the shared TDropdownList instance.
    EXPECT_TRUE(TDropdownList::Instance() && TDropdownList::Instance()->Contains(&menu));
    b->SetDropdownCombo(true);
    // The combo adds an 11-pixel arrow part, so 23 becomes 34 and the arrow part starts at x = 23.
    ASSERT_EQ(b->width(), 34);
    EventLog log;
    log.Watch(b);

    // The press on the arrow part drops the menu at once, with no click.
    Hover(b, QPoint(23, 5));
    Press(b, QPoint(23, 5));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(log.Count("dropdown"), 1);
    EXPECT_EQ(log.Count("click"), 0);
    Release(b, QPoint(23, 5));
    EXPECT_EQ(log.Count("click"), 0);
    EXPECT_EQ(log.Count("up"), 1);
    // The pointer is still over the button after the release, so it goes back to hot.
    EXPECT_EQ(b->State(), tbsHot);

    // Left of it the button clicks on the release and drops nothing.
    Press(b, QPoint(22, 5));
    EXPECT_EQ(log.Count("click"), 0);
    Release(b, QPoint(22, 5));
    EXPECT_EQ(log.Count("click"), 1);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(log.Count("dropdown"), 1);

    // OnDropdown may keep the menu up.
    b->OnDropdown = [](QObject*, bool& showMenu, bool&) { showMenu = false; };
    Press(b, QPoint(30, 5));
    Release(b, QPoint(30, 5));
    EXPECT_EQ(shown, 1);
}

TEST_F(ToolbarButtonTest, DropdownButtonClicksThenDropsOnThePress)
{
    TDockToolbarButton* b = Add(10, 10);
    EventLog log;
    log.Watch(b);
    // Without a menu and without DropdownAlways it is a plain button.
    Hover(b, QPoint(5, 5));
    Press(b, QPoint(5, 5));
    EXPECT_EQ(log.Count("dropdown"), 0);
    Release(b, QPoint(5, 5));
    log.events.clear();

    b->SetDropdownAlways(true);
    Press(b, QPoint(5, 5));
    // With DropdownAlways set and no menu, the press itself gives the click and then the dropdown,
    // bracketed by exit and enter.
    EXPECT_EQ(log.events, (std::vector<std::string>{"down", "exit", "click", "dropdown", "enter"}));
    Release(b, QPoint(5, 5));
    // The release adds no second click.
    EXPECT_EQ(log.Count("click"), 1);
}

TEST_F(ToolbarButtonTest, ASecondPressOnTheButtonClosesItsMenuWithoutDroppingIt)
{
    TDockToolbarButton* b = Add(10, 10);
    QMenu menu;
    menu.addAction("First");
    b->SetDropdownMenu(&menu);
    int drops = 0;
    b->OnDropdown = [&drops](QObject*, bool&, bool&) { ++drops; };

    for (QPoint pressAt : {QPoint(5, 5), QPoint(150, 90)}) {
        const bool onButton = pressAt == QPoint(5, 5);
        SCOPED_TRACE(onButton ? "press on the button" : "press elsewhere");
        Hover(b, QPoint(5, 5));
        // The shot is queued before Press so that it runs while the menu is up. It presses on the
        // menu's own window at the global point, either over the button or over an empty part of
        // the window.
        QTimer::singleShot(0, [&] {
            EXPECT_TRUE(menu.isVisible());
            const QPoint global = onButton ? b->mapToGlobal(pressAt) : window.mapToGlobal(pressAt);
            const QPoint local = menu.windowHandle()->mapFromGlobal(global);
            QTest::mousePress(menu.windowHandle(), Qt::LeftButton, {}, local);
            QTest::mouseRelease(menu.windowHandle(), Qt::LeftButton, {}, local);
        });
        Press(b, QPoint(5, 5));
        // Whichever of the two points was pressed, the menu is closed by the time Press returns.
        EXPECT_FALSE(menu.isVisible());
        Release(b, QPoint(5, 5));
        // Only the press on the button is kept from reaching it again.
        EXPECT_EQ(menu.testAttribute(Qt::WA_NoMouseReplay), onButton);
        // The button records itself on the menu as its PopupComponent.
        EXPECT_EQ(menu.property("PopupComponent").value<QObject*>(), b);
    }
    // Each pass drops the menu once with the first Press, and the press that closes it drops
    // nothing more, giving 2.
    EXPECT_EQ(drops, 2);
}

TEST_F(ToolbarButtonTest, DropdownComboWidth)
{
    TDockToolbarButton b;
    b.resize(23, 22);
    b.SetDropdownCombo(true);
    EXPECT_EQ(b.width(), 34);
    b.SetDropdownCombo(false);
    EXPECT_EQ(b.width(), 23);
    b.SetDropdownCombo(true);
    // With the combo on, the width is 8. Turning it off takes 11 away, and the resulting -3 is
    // raised to 1.
    b.resize(8, 22);
    b.SetDropdownCombo(false);
    EXPECT_EQ(b.width(), 1);
    // While loading the width stays as described.
    b.resize(40, 22);
    // While loading, SetDropdownCombo leaves the width alone, so it stays 40 after Loaded.
    b.BeginLoading();
    b.SetDropdownCombo(true);
    b.Loaded();
    EXPECT_EQ(b.width(), 40);
}

TEST_F(ToolbarButtonTest, FrameLayout)
{
    // Flat: inset 1; raised: inset 2; a combo leaves 11 pixels for the
    // arrow part; a pressed look moves the face by (1, 1) unless the press
    // is on a combo's arrow part.
    struct Case {
        const char* what;
        bool flat, noBorder;
        ToolbarButtonState state;
        bool hot, combo, dropPress;
        bool frame, sunken;
        QRect face;
        QPoint offset;
        bool pattern;
    };
    // Each case lays out a 23 x 22 button. Flat gives the face 23 - 2 by 22 - 2 = 21 x 20, raised
    // gives 19 x 18, and a combo narrows the face to 21 - 11 = 10.
    const Case cases[] = {
        {"flat up", true, false, tbsUp, false, false, false, false, false, QRect(1, 1, 21, 20), {0, 0}, false},
        {"flat hot", true, false, tbsHot, true, false, false, true, false, QRect(1, 1, 21, 20), {0, 0}, false},
        {"flat pressed", true, false, tbsPressed, true, false, false, true, true, QRect(1, 1, 21, 20), {1, 1}, false},
        {"flat latched", true, false, tbsLatched, false, false, false, true, true, QRect(1, 1, 21, 20), {1, 1}, true},
        {"flat latched hot",
         true,
         false,
         tbsLatched,
         true,
         false,
         false,
         true,
         true,
         QRect(1, 1, 21, 20),
         {1, 1},
         false},
        {"raised up", false, false, tbsUp, false, false, false, true, false, QRect(2, 2, 19, 18), {0, 0}, false},
        {"raised latched hot",
         false,
         false,
         tbsLatched,
         true,
         false,
         false,
         true,
         true,
         QRect(2, 2, 19, 18),
         {1, 1},
         true},
        {"disabled hot",
         true,
         false,
         tbsDisabled,
         true,
         false,
         false,
         false,
         false,
         QRect(1, 1, 21, 20),
         {0, 0},
         false},
        {"no border", false, true, tbsPressed, true, false, false, false, true, QRect(0, 0, 23, 22), {1, 1}, false},
        {"combo", true, false, tbsHot, true, true, false, true, false, QRect(1, 1, 10, 20), {0, 0}, false},
        {"combo arrow pressed",
         true,
         false,
         tbsPressed,
         true,
         true,
         true,
         true,
         false,
         QRect(1, 1, 10, 20),
         {0, 0},
         false},
    };
    for (const Case& c : cases) {
        const TButtonFrameLayout f =
            TDockToolbarButton::FrameLayout(23, 22, c.flat, c.noBorder, c.state, c.hot, c.combo, c.dropPress);
        EXPECT_EQ(f.frame, c.frame) << c.what;
        EXPECT_EQ(f.sunken, c.sunken) << c.what;
        EXPECT_EQ(f.face, c.face) << c.what;
        EXPECT_EQ(f.offset, c.offset) << c.what;
        EXPECT_EQ(f.pattern, c.pattern) << c.what;
    }
    // On a 34-pixel combo the arrow part runs from x 23 to 31 and y 0 to 21. Pressing it sinks
    // only that part.
    const TButtonFrameLayout combo = TDockToolbarButton::FrameLayout(34, 22, true, false, tbsPressed, true, true, true);
    EXPECT_EQ(combo.arrowPart, QRect(QPoint(23, 0), QPoint(31, 21)));
    EXPECT_TRUE(combo.arrowSunken);

    // Points where x + y is even take the second colour and the others the first, so (0, 0) and
    // (7, 3) are white and (1, 0) is gray.
    const QImage pattern = TDockToolbarButton::LatchedPattern(Qt::gray, Qt::white);
    EXPECT_EQ(pattern.pixel(0, 0), QColor(Qt::white).rgb());
    EXPECT_EQ(pattern.pixel(1, 0), QColor(Qt::gray).rgb());
    EXPECT_EQ(pattern.pixel(7, 3), QColor(Qt::white).rgb());
}

TEST_F(ToolbarButtonTest, FaceLayoutWithMarginsAndSpacing)
{
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::black);
    picture.setPixel(0, 15, qRgb(255, 0, 255));

    // A 23 x 22 picture button: face (1, 1, 21, 20), the picture centred
    // at 1 + (21 - 16 + 1) div 2, 1 + (20 - 16 + 1) div 2.
    TDockToolbarButton* b = Add(0, 0);
    b->SetGlyph(picture);
    // 1 + 6 div 2 = 4 and 1 + 5 div 2 = 3 give (4, 3).
    EXPECT_EQ(b->FaceLayout().glyphPos, QPoint(4, 3));
    Hover(b, QPoint(5, 5));
    Press(b, QPoint(5, 5));
    // The pressed offset of (1, 1) moves the picture to (5, 4).
    EXPECT_EQ(b->FaceLayout().glyphPos, QPoint(5, 4));
    // Releasing at (30, 30), outside the button, ends the press without a click.
    Release(b, QPoint(30, 30));

    // With the dropdown arrow: margin = (21 - 16 - 9 + 1) div 2 = -1, the
    // arrow right after the picture, 6 below its top.
    b->SetDropdownAlways(true);
    // The margin of -1 puts the picture at x = 1 - 1 = 0. The arrow follows at 0 + 16 = 16, and 3
    // + 6 = 9 down.
    EXPECT_EQ(b->FaceLayout().glyphPos, QPoint(0, 3));
    EXPECT_EQ(b->FaceLayout().arrowPos, QPoint(16, 9));

    // A caption beside the picture with margin 3 and spacing 5 on a raised
    // button 80 wide: face (2, 2, 76, 18).
    TDockToolbarButton* t = Add(0, 30, 80, 22);
    t->SetGlyph(picture);
    t->SetCaption("&Open");
    t->SetFlat(false);
    t->SetMargin(3);
    t->SetSpacing(5);
    const QSize text = QFontMetrics(t->font()).size(Qt::TextSingleLine | Qt::TextShowMnemonic, "&Open");
    TButtonFaceLayout l = t->FaceLayout();
    // The raised face is 80 - 4 = 76 wide and 22 - 4 = 18 high, so the picture sits at 2 + 3
    // across and is centred down.
    EXPECT_EQ(l.glyphPos, QPoint(2 + 3, 2 + (18 - 16 + 1) / 2));
    EXPECT_EQ(l.textRect, QRect(2 + 3 + 16 + 5, 2 + (18 - text.height() + 1) / 2, text.width(), text.height()));

    // Automatic spacing: what the margin leaves, halved.
    t->SetSpacing(-1);
    l = t->FaceLayout();
    // 76 - 3 - 16 = 57 pixels remain after the margin and the picture. Half of what the text
    // leaves of them becomes the gap.
    EXPECT_EQ(l.textRect.left(), 2 + 3 + 16 + ((76 - 3 - 16) - text.width()) / 2);

    // Text only, right aligned layout: the picture is left out.
    t->SetDisplayMode(dmTextOnly);
    t->SetSpacing(4);
    t->SetMargin(-1);
    t->SetLayout(blGlyphRight);
    l = t->FaceLayout();
    // Margin -1 centres the text alone in the 76-pixel face, measured from the face's right edge.
    EXPECT_EQ(l.textRect.left(), 2 + 76 - (76 - text.width() + 1) / 2 - text.width());
}

TEST_F(ToolbarButtonTest, DisabledButtonsShowTheDisabledState)
{
    TDockToolbarButton* b = Add(0, 0);
    b->SetGroupIndex(1);
    b->SetDown(true);
    Hover(b, QPoint(5, 5));
    ASSERT_TRUE(b->Hot());
    // Disabling drops hot and clears HotButton, even while the pointer is still over the button.
    b->setEnabled(false);
    EXPECT_EQ(b->State(), tbsDisabled);
    EXPECT_FALSE(b->Hot());
    EXPECT_EQ(TDockToolbarButton::HotButton(), nullptr);
    b->setEnabled(true);
    // The button is still down, so enabling it again restores latched and not up.
    EXPECT_EQ(b->State(), tbsLatched);
    b->SetAllowAllUp(true);
    b->SetDown(false);
    b->setEnabled(false);
    b->setEnabled(true);
    EXPECT_EQ(b->State(), tbsUp);
}

TEST_F(ToolbarButtonTest, TransparentFlatButtonShowsItsParentWhenThePointerLeaves)
{
    window.setAutoFillBackground(true);
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, QColor(200, 30, 30));
    window.setPalette(pal);
    TDockToolbarButton* b = Add(20, 20);
    b->SetOpaque(false);
    // Turning Opaque off clears WA_OpaquePaintEvent, so the parent's red background shows through
    // the button.
    EXPECT_FALSE(b->testAttribute(Qt::WA_OpaquePaintEvent));

    // (20, 20) in window coordinates is the top-left pixel of the button.
    auto corner = [&] { return window.grab().toImage().pixelColor(20, 20); };
    EXPECT_EQ(corner(), QColor(200, 30, 30));
    Hover(b, QPoint(5, 5));
    // While hot, that pixel shows the frame's highlight colour.
    EXPECT_EQ(corner(), KVSystemColor(b->palette(), KVSysColor::BtnHighlight));
    Away();
    EXPECT_EQ(corner(), QColor(200, 30, 30));

    b->SetOpaque(true);
    EXPECT_TRUE(b->testAttribute(Qt::WA_OpaquePaintEvent));
    // Opaque again, the button fills itself with its Color.
    EXPECT_EQ(corner(), b->Color());
}

TEST_F(ToolbarButtonTest, KeysClickDefaultCancelAndAcceleratorButtons)
{
    TDockToolbarButton* ok = Add(0, 0, 60, 22);
    TDockToolbarButton* no = Add(70, 0, 60, 22);
    TDockToolbarButton* open = Add(140, 0, 60, 22);
    ok->SetDefault(true);
    no->SetCancel(true);
    open->SetCaption("&Open");
    std::vector<std::string> clicks;
    ok->OnClick = [&](QObject*) { clicks.push_back("ok"); };
    no->OnClick = [&](QObject*) { clicks.push_back("cancel"); };
    open->OnClick = [&](QObject*) { clicks.push_back("open"); };

    QTest::keyClick(&window, Qt::Key_Return);
    QTest::keyClick(&window, Qt::Key_Escape);
    QTest::keyClick(&window, Qt::Key_O, Qt::AltModifier);
    // A Return with Shift held does not count as the default key, so only three clicks are
    // recorded.
    QTest::keyClick(&window, Qt::Key_Return, Qt::ShiftModifier);  // not with a modifier
    EXPECT_EQ(clicks, (std::vector<std::string>{"ok", "cancel", "open"}));

    // A disabled button, or a picture-only one for its accelerator, is not clicked.
    ok->setEnabled(false);
    open->SetDisplayMode(dmGlyphOnly);
    QTest::keyClick(&window, Qt::Key_Return);
    // Neither the disabled default button nor the picture-only accelerator button is clicked, so
    // the count stays at 3.
    QTest::keyClick(&window, Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(clicks.size(), 3u);
}

TEST_F(ToolbarButtonTest, ModalResultClosesTheDialogHoldingTheButton)
{
    QDialog dialog;
    auto* b = new TDockToolbarButton(&dialog);
    // Any int can be used as a modal result. Here it becomes the dialog's result, and the dialog
    // closes.
    b->SetModalResult(QDialog::Accepted + 5);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Click() is called directly, without any mouse events.
    b->Click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted + 5);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(ToolbarButtonTest, AButtonDestroyedByItsClickHandler)
{
    TDockToolbarButton* b = Add(0, 0);
    // A group index means the release would normally go on to latch the button after OnClick
    // returns.
    b->SetGroupIndex(3);
    b->OnClick = [b](QObject*) { delete b; };
    Hover(b, QPoint(5, 5));
    Press(b, QPoint(5, 5));
    Release(b, QPoint(5, 5));  // no use of the button after its handler deleted it
    EXPECT_EQ(TDockToolbarButton::HotButton(), nullptr);
    EXPECT_TRUE(window.findChildren<TDockToolbarButton*>().isEmpty());
}

TEST_F(ToolbarButtonTest, DoubleClickOnADownButton)
{
    TDockToolbarButton* b = Add(0, 0);
    b->SetGroupIndex(1);
    int doubles = 0;
    b->OnDblClick = [&doubles](QObject*) { ++doubles; };
    Hover(b, QPoint(5, 5));
    // The first double-click reaches a button that is still up, which latches it but does not
    // count as a double-click.
    SendMouse(b, QEvent::MouseButtonDblClick, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    Release(b, QPoint(5, 5));
    EXPECT_TRUE(b->Down());
    EXPECT_EQ(doubles, 0);  // it was up when the second press came
    // Now the button is already down, so OnDblClick fires.
    SendMouse(b, QEvent::MouseButtonDblClick, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    Release(b, QPoint(5, 5));
    EXPECT_EQ(doubles, 1);
}

TEST(TDockToolbarButtonLifetime, HooksAndHotTimerLiveWithTheButtons)
{
    // This test has no fixture, so no buttons exist before it starts. The count and the hooks are
    // checked from zero.
    const int before = TDockToolbarButton::ButtonCount();
    ASSERT_EQ(before, 0);
    ASSERT_FALSE(HookInstalled(htGetMessage));
    {
        TDockToolbarButton a, b;
        EXPECT_EQ(TDockToolbarButton::ButtonCount(), 2);
        EXPECT_TRUE(HookInstalled(htCallWndProc));
        EXPECT_TRUE(HookInstalled(htGetMessage));
        // Buttons install the call-window and get-message hooks, but not the CBT hook.
        EXPECT_FALSE(HookInstalled(htCbt));
    }
    EXPECT_EQ(TDockToolbarButton::ButtonCount(), 0);
    EXPECT_FALSE(HookInstalled(htCallWndProc));
    EXPECT_FALSE(HookInstalled(htGetMessage));
}
