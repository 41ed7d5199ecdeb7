/*
 * Checks KVAlignLayout and TWinSplit. The layout puts top and bottom children across the full
 * width, left and right ones between them in the order they were added, and the client child in
 * what is left. The splitter resizes an edge-aligned target by dragging. During the drag it only
 * moves a line widget, as thick as itself, that inverts what lies under it. On release it resizes
 * the target and then follows the target's edge. The Window helper builds a form with a target on
 * one edge, the splitter as a child outside the layout and a client pane filling the rest.
 */
#include "controls/align_layout.h"
#include "controls/splitter.h"
#include "tests/controls/controls_test_support.h"

#include <QImage>
#include <QPalette>

#include <string>
#include <vector>

namespace {

// A 400 x 300 window: the target on one edge, the splitter next to it and
// a client-aligned pane filling the rest.
struct Window {
    explicit Window(TAlign align, int size)
    {
        form.resize(400, 300);
        auto* layout = new KVAlignLayout(&form);
        target = new QWidget;
        target->resize(size, size);
        layout->AddWidget(target, align);
        // The splitter is not added to the layout; its place comes from the target it is given,
        // and for top and bottom it is made 400 x 3 to span the form.
        split = new TWinSplit(&form);
        if (align == alTop || align == alBottom)
            split->resize(400, 3);
        split->SetTargetControl(target);
        rest = new QWidget;
        layout->AddWidget(rest, alClient);
        form.show();
    }
    // ResizesWidth tells which side of the target a drag changes.
    int TargetSize() const { return split->ResizesWidth() ? target->width() : target->height(); }

    QWidget form;
    QWidget* target;
    TWinSplit* split;
    QWidget* rest;
};

}  // namespace

TEST(KVAlignLayout, EdgesFillInOrder)
{
    QWidget form;
    form.resize(400, 300);
    auto* layout = new KVAlignLayout(&form);
    auto add = [&](TAlign a, int w, int h) {
        auto* c = new QWidget;
        c->resize(w, h);
        layout->AddWidget(c, a);
        return c;
    };
    QWidget* client = add(alClient, 10, 10);
    QWidget* left = add(alLeft, 50, 10);
    QWidget* top = add(alTop, 10, 20);
    QWidget* bottom = add(alBottom, 10, 30);
    QWidget* right = add(alRight, 60, 10);
    QWidget* left2 = add(alLeft, 5, 10);
    QWidget* loose = add(alNone, 7, 8);
    loose->move(3, 4);
    form.show();
    // Top and bottom take whole rows first, leaving 300 - 20 - 30 = 250 rows for left, left2 and
    // right; the client gets 400 - 55 - 60 = 285 columns from x = 55, and the alNone child keeps
    // its own geometry.
    EXPECT_EQ(top->geometry(), QRect(0, 0, 400, 20));
    EXPECT_EQ(bottom->geometry(), QRect(0, 270, 400, 30));
    EXPECT_EQ(left->geometry(), QRect(0, 20, 50, 250));
    EXPECT_EQ(left2->geometry(), QRect(50, 20, 5, 250));
    EXPECT_EQ(right->geometry(), QRect(340, 20, 60, 250));
    EXPECT_EQ(client->geometry(), QRect(55, 20, 285, 250));
    EXPECT_EQ(loose->geometry(), QRect(3, 4, 7, 8));
    EXPECT_EQ(KVAlignLayout::AlignOf(right), alRight);
    EXPECT_EQ(KVAlignLayout::AlignOf(&form), alNone);

    // A new width or window size realigns; a hidden child gives up its place.
    left->resize(80, left->height());
    // Resizing a child realigns at once; a window resize needs the event loop to run before right
    // moves to 500 - 60 = 440.
    EXPECT_EQ(left2->x(), 80);
    EXPECT_EQ(client->geometry(), QRect(85, 20, 255, 250));
    form.resize(500, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(right->x(), 440);
    top->hide();
    // activate runs the layout now, so left moves up into the place of the hidden top.
    layout->activate();
    EXPECT_EQ(left->y(), 0);
}

TEST(TWinSplit, DragResizesTheTargetWithinItsLimits)
{
    struct Case {
        const char* name;
        TAlign align;
        int size;
        std::uint32_t min, max;
        std::vector<int> moves;  // pointer positions along the drag axis, splitter coordinates
        int lineAt;              // the line's offset when the button is released
        int want;
    };
    // The pointer's coordinate in the splitter is the change in size, whatever the press point: a
    // move to 40 gives 200 + 40 = 240. A move that would break a limit or go below zero is dropped
    // and the line stays, so 10 then 40 under a maximum of 220 ends at 210. For right and bottom
    // targets the sign flips: -30 widens a right pane from 100 to 130.
    const Case cases[] = {
        {"left, 40 right", alLeft, 200, 0, 0, {10, 40}, 40, 240},
        {"left, through the maximum", alLeft, 200, 0, 220, {20, 40}, 20, 220},
        {"left, past the maximum in one jump", alLeft, 200, 0, 220, {10, 40}, 10, 210},
        {"left, down to the minimum", alLeft, 200, 30, 0, {-170, -300}, -170, 30},
        {"left, below zero without limits", alLeft, 200, 0, 0, {-250}, 0, 200},
        {"left, below zero with a maximum", alLeft, 200, 0, 5000, {-250}, 0, 200},
        {"left, below zero after a move", alLeft, 200, 0, 5000, {-100, -250}, -100, 100},
        {"right, to the left widens", alRight, 100, 0, 0, {-30}, -30, 130},
        {"right, to the right narrows", alRight, 100, 30, 0, {50, 80}, 50, 50},
        {"top, down", alTop, 80, 0, 0, {25}, 25, 105},
        {"bottom, up", alBottom, 60, 0, 0, {-20}, -20, 80},
        {"no movement", alLeft, 200, 0, 0, {}, 0, 200},
    };
    for (const Case& c : cases) {
        Window w(c.align, c.size);
        w.split->SetMinTargetSize(c.min);
        w.split->SetMaxTargetSize(c.max);
        const bool horizontal = c.align == alLeft || c.align == alRight;
        auto at = [&](int v) { return horizontal ? QPoint(v, 50) : QPoint(50, v); };
        Press(w.split, at(1));
        ASSERT_TRUE(w.split->Dragging()) << c.name;
        for (int v : c.moves)
            Move(w.split, at(v));
        const int lineAt = horizontal ? w.split->LinePosition().x() : w.split->LinePosition().y();
        EXPECT_EQ(lineAt, c.lineAt) << c.name;
        EXPECT_EQ(w.TargetSize(), c.size) << c.name << ": resized before the release";
        Release(w.split, at(c.moves.empty() ? 1 : c.moves.back()));
        EXPECT_FALSE(w.split->Dragging()) << c.name;
        EXPECT_EQ(w.TargetSize(), c.want) << c.name;
        // The line offset returns to (0, 0) once the drag is over.
        EXPECT_EQ(w.split->LinePosition(), QPoint(0, 0)) << c.name;
        // The splitter follows the target's edge.
        const QRect t = w.target->geometry(), s = w.split->geometry();
        switch (c.align) {
        case alLeft: EXPECT_EQ(s.left(), t.right() + 1) << c.name; break;
        case alRight: EXPECT_EQ(s.right(), t.left() - 1) << c.name; break;
        case alTop: EXPECT_EQ(s.top(), t.bottom() + 1) << c.name; break;
        default: EXPECT_EQ(s.bottom(), t.top() - 1) << c.name; break;
        }
    }
}

TEST(TWinSplit, LineFollowsThePointerAndIsGoneAfterTheDrag)
{
    Window w(alLeft, 180);
    ASSERT_EQ(w.split->geometry(), QRect(180, 0, 3, 300));
    EXPECT_EQ(w.split->cursor().shape(), Qt::SplitHCursor);
    EXPECT_EQ(w.split->LineWidget(), nullptr);
    for (auto [pane, colour] : {std::pair{w.rest, QColor(0, 255, 0)}, std::pair{w.target, QColor(0, 0, 255)}}) {
        QPalette p;
        p.setColor(QPalette::Window, colour);
        pane->setPalette(p);
        pane->setAutoFillBackground(true);
    }

    Press(w.split, QPoint(1, 50));
    ASSERT_NE(w.split->LineWidget(), nullptr);
    EXPECT_EQ(w.split->LineWidget()->geometry(), QRect(179, 0, 3, 300));  // 3 wide, centred on x = 180
    // Centred on 180 + 60 = 240 and 3 wide, the line covers columns 239..241.
    Move(w.split, QPoint(60, 50));
    EXPECT_EQ(w.split->LineWidget()->geometry(), QRect(239, 0, 3, 300));
    // It inverts what lies under it.
    const QImage image = w.form.grab().toImage();
    // Column 240 lies over the green pane, shown inverted as magenta; column 243 is past the line.
    EXPECT_EQ(image.pixel(240, 100), qRgb(255, 0, 255));
    EXPECT_EQ(image.pixel(243, 100), qRgb(0, 255, 0));
    Release(w.split, QPoint(60, 50));
    EXPECT_EQ(w.split->LineWidget(), nullptr);
    EXPECT_EQ(w.target->width(), 240);
    // After the release the target is 180 + 60 = 240 wide, so column 239 shows its blue.
    EXPECT_EQ(w.form.grab().toImage().pixel(239, 100), qRgb(0, 0, 255));

    // A horizontal splitter draws a horizontal line as high as itself.
    Window h(alTop, 80);
    EXPECT_EQ(h.split->cursor().shape(), Qt::SplitVCursor);
    h.split->resize(h.split->width(), 4);
    Press(h.split, QPoint(50, 1));
    Move(h.split, QPoint(50, 20));
    // Centred on 80 + 20 = 100 and 4 high, the line covers rows 98..101.
    EXPECT_EQ(h.split->LineWidget()->geometry(), QRect(0, 98, 400, 4));
    Release(h.split, QPoint(50, 20));
}

TEST(TWinSplit, EventsInOrder)
{
    Window w(alLeft, 200);
    std::vector<std::string> events;
    w.split->OnBeginSplit = [&](QObject*) { events.push_back("begin"); };
    w.split->OnMoveSplit = [&](QObject*) { events.push_back("move"); };
    w.split->OnEndSplit = [&](QObject*) { events.push_back("end " + std::to_string(w.target->width())); };
    Press(w.split, QPoint(1, 50));
    Move(w.split, QPoint(5, 50));
    Move(w.split, QPoint(9, 50));
    Release(w.split, QPoint(9, 50));
    // The end handler reads the width before the resize, so it logs 200, while the final width is
    // 200 + 9 = 209.
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "move", "move", "end 200"}));
    EXPECT_EQ(w.target->width(), 209);
}

TEST(TWinSplit, OnlyAPlainLeftPressStartsADrag)
{
    Window w(alLeft, 200);
    int begins = 0;
    w.split->OnBeginSplit = [&](QObject*) { ++begins; };
    // Presses with Shift, Control or Alt, with the right button, or with the left while the right
    // is held start no drag, so the later move and release leave the width at 200.
    Press(w.split, QPoint(1, 50), Qt::LeftButton, Qt::ShiftModifier);
    Press(w.split, QPoint(1, 50), Qt::LeftButton, Qt::ControlModifier);
    Press(w.split, QPoint(1, 50), Qt::LeftButton, Qt::AltModifier);
    Press(w.split, QPoint(1, 50), Qt::RightButton);
    SendMouse(w.split, QEvent::MouseButtonPress, QPoint(1, 50), Qt::LeftButton, Qt::LeftButton | Qt::RightButton);
    Move(w.split, QPoint(40, 50));
    Release(w.split, QPoint(40, 50));
    EXPECT_EQ(begins, 0);
    EXPECT_EQ(w.target->width(), 200);
}

TEST(TWinSplit, TargetMustBeAlignedToAnEdge)
{
    QWidget form;
    auto* layout = new KVAlignLayout(&form);
    auto* client = new QWidget;
    layout->AddWidget(client, alClient);
    auto* loose = new QWidget(&form);
    auto* left = new QWidget;
    layout->AddWidget(left, alLeft);
    auto* split = new TWinSplit(&form);
    // Each round first sets the left target, so every candidate (none, a client pane, an unaligned
    // child, the splitter itself) is seen clearing it: no target, alNone and no cursor set.
    for (QWidget* c : {static_cast<QWidget*>(nullptr), client, loose, static_cast<QWidget*>(split)}) {
        split->SetTargetControl(left);
        ASSERT_EQ(split->Align(), alLeft);
        split->SetTargetControl(c);
        EXPECT_EQ(split->TargetControl(), nullptr);
        EXPECT_EQ(split->Align(), alNone);
        EXPECT_FALSE(split->testAttribute(Qt::WA_SetCursor));
    }
    // Without a target no drag starts.
    form.show();
    Press(split, QPoint(1, 1));
    EXPECT_FALSE(split->Dragging());
}

TEST(TWinSplit, LimitsKeepTheirOrder)
{
    TWinSplit s;
    // A maximum below the minimum is raised to it, 0 is accepted as the maximum, and a minimum
    // above a nonzero maximum is lowered to it; equal limits stay.
    s.SetMinTargetSize(30);
    s.SetMaxTargetSize(10);
    EXPECT_EQ(s.MaxTargetSize(), 30u);
    s.SetMaxTargetSize(0);
    EXPECT_EQ(s.MaxTargetSize(), 0u);
    s.SetMaxTargetSize(5000);
    s.SetMinTargetSize(6000);
    EXPECT_EQ(s.MinTargetSize(), 5000u);
    s.SetMinTargetSize(4999);
    EXPECT_EQ(s.MinTargetSize(), 4999u);
    s.SetMaxTargetSize(4999);
    EXPECT_EQ(s.MaxTargetSize(), 4999u);
}

TEST(TWinSplit, RemovingTheTargetEndsTheDrag)
{
    Window w(alLeft, 200);
    int ends = 0;
    w.split->OnEndSplit = [&](QObject*) { ++ends; };
    Press(w.split, QPoint(1, 50));
    Move(w.split, QPoint(30, 50));
    // Deleting the target mid-drag ends the drag, removes the line and reports one end; later
    // pointer events report nothing more.
    delete w.target;
    EXPECT_FALSE(w.split->Dragging());
    EXPECT_EQ(w.split->TargetControl(), nullptr);
    EXPECT_EQ(w.split->LineWidget(), nullptr);
    EXPECT_EQ(ends, 1);
    Move(w.split, QPoint(60, 50));
    Release(w.split, QPoint(60, 50));
    EXPECT_EQ(ends, 1);
}
