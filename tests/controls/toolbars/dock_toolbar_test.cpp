#include "controls/canvas.h"
#include "controls/invalid_operation.h"
#include "tests/controls/toolbars/docking_test_support.h"

#include <memory>

namespace {

class DockToolbarTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(form.ShowActive()); }
    void TearDown() override { QCoreApplication::sendPostedEvents(); }

    static QRect ChildRect(const TCustomToolWindow* t, int index)
    {
        const auto* c = static_cast<const QWidget*>(t->children().at(index));
        return QRect(c->pos() - t->ClientOrigin(), c->size());
    }
    static QRgb PixelAt(QWidget* w, QPoint p) { return w->grab().toImage().pixel(p); }
    static QRgb Sys(const QWidget* w, KVSysColor c) { return KVSystemColor(w->palette(), c).rgb(); }

    DockingForm form;
};

}  // namespace

TEST_F(DockToolbarTest, FiveButtonsAndASeparatorDockedAndFloating)
{
    TDockToolbar* t = MakeToolbar(form.top, "Standard");
    // Docked in a horizontal dock: one line, 3 x 23 + 6 + 2 x 23 long, as
    // thick as a button; the row is 22 + 4 high.
    EXPECT_EQ(t->ClientWidth(), 121);
    EXPECT_EQ(t->ClientHeight(), 22);
    EXPECT_EQ(t->ClientOrigin(), QPoint(11, 2));  // border 2 and the double grip 9
    EXPECT_EQ(t->size(), QSize(121 + 13, 26));
    EXPECT_EQ(form.top->height(), 26);
    EXPECT_EQ(ChildRect(t, 0), QRect(0, 0, 23, 22));
    EXPECT_EQ(ChildRect(t, 3), QRect(69, 0, 6, 22));  // the separator spans the row
    EXPECT_EQ(ChildRect(t, 5), QRect(98, 0, 23, 22));

    // Floating: margins 4 left and right, 2 above and 1 below.
    t->SetParent(&form);
    EXPECT_TRUE(t->Floating());
    EXPECT_EQ(t->ClientWidth(), 129);
    EXPECT_EQ(t->ClientHeight(), 25);
    EXPECT_EQ(t->ClientOrigin(), QPoint(4, 4 + 15));
    EXPECT_EQ(t->size(), QSize(129 + 8, 25 + 8 + 15));
    EXPECT_EQ(ChildRect(t, 0), QRect(4, 2, 23, 22));
    EXPECT_EQ(form.top->height(), 0);  // the dock left empty

    // In a vertical dock the line runs down, as thick as a button is wide;
    // the separator lies across.
    t->SetParent(form.left);
    EXPECT_EQ(t->ClientWidth(), 23);
    EXPECT_EQ(t->ClientHeight(), 5 * 22 + 6);
    EXPECT_EQ(t->ClientOrigin(), QPoint(2, 11));
    EXPECT_EQ(ChildRect(t, 3), QRect(0, 66, 23, 6));
    EXPECT_EQ(form.left->width(), 27);
}

TEST_F(DockToolbarTest, EmptyToolbarSizes)
{
    TDockToolbar* t = MakeToolbar(&form, "Empty", {});
    EXPECT_EQ(QSize(t->ClientWidth(), t->ClientHeight()), QSize(16, 2 + 8 + 1));
    t->SetParent(form.top);
    EXPECT_EQ(QSize(t->ClientWidth(), t->ClientHeight()), QSize(8, 8));
    // A row is never thinner than 8: its band is 12.
    EXPECT_EQ(form.top->height(), 12);
}

TEST_F(DockToolbarTest, DockThicknessWithBoundLines)
{
    form.top->SetBoundLines(DockBoundLines({blTop, blBottom}));
    // Empty: no thickness of its own, and no lines painted.
    EXPECT_EQ(form.top->height(), 0);
    form.top->SetFixAlign(true);
    EXPECT_EQ(form.top->height(), 1);

    TDockToolbar* t = MakeToolbar(form.top, "Standard");
    EXPECT_EQ(form.top->height(), 28);  // 22 + 4 for the row, 2 for the lines
    EXPECT_EQ(t->geometry(), QRect(0, 1, 134, 26));
    EXPECT_EQ(PixelAt(form.top, QPoint(300, 0)), Sys(form.top, KVSysColor::BtnShadow));
    EXPECT_EQ(PixelAt(form.top, QPoint(300, 27)), Sys(form.top, KVSysColor::BtnHighlight));
    // The toolbar's next neighbour down starts below the dock.
    EXPECT_EQ(form.left->y(), 28);
}

TEST_F(DockToolbarTest, GripAndBorderByDragHandleStyle)
{
    struct Case {
        TDragHandleStyle style;
        bool allowDrag;
        TEdgeDock* DockingForm::*dock;
        QPoint origin;
    };
    const Case cases[] = {
        {dhDouble, true, &DockingForm::top, {11, 2}},  {dhSingle, true, &DockingForm::top, {8, 2}},
        {dhNone, true, &DockingForm::top, {2, 2}},     {dhDouble, false, &DockingForm::top, {2, 2}},
        {dhDouble, true, &DockingForm::left, {2, 11}}, {dhSingle, true, &DockingForm::right, {2, 8}},
    };
    for (const Case& c : cases) {
        TEdgeDock* dock = form.*c.dock;
        dock->SetAllowDrag(c.allowDrag);
        TDockToolbar* t = MakeToolbar(dock, "T", {2});
        t->SetDragHandleStyle(c.style);
        EXPECT_EQ(t->ClientOrigin(), c.origin) << c.style << " " << c.allowDrag;
        // The children follow the client area, and the frame fits around it.
        EXPECT_EQ(static_cast<QWidget*>(t->children().at(0))->pos(), c.origin);
        EXPECT_EQ(t->width() - t->ClientWidth(), dock->Kind() == dkHorizontal ? c.origin.x() + 2 : 4);
        delete t;
        dock->SetAllowDrag(true);
    }
}

TEST_F(DockToolbarTest, FloatingToolbarWrapsGroupsAtFloatRightX)
{
    TDockToolbar* t = MakeToolbar(&form, "Standard");
    // Wide enough for the first group only: the second starts a row 22 + 6
    // further down and the separator ending the first row collapses.
    t->SetFloatRightX(4 + 75 + 4);
    EXPECT_EQ(t->ClientHeight(), 2 + 22 + 6 + 22 + 1);
    EXPECT_EQ(t->ClientWidth(), 4 + 69 + 4);  // the row without its collapsed separator
    EXPECT_EQ(ChildRect(t, 3).width(), 0);
    EXPECT_EQ(ChildRect(t, 4), QRect(4, 2 + 28, 23, 22));
    ASSERT_EQ(t->LineBreaks().size(), 1u);
    EXPECT_EQ(t->LineBreaks()[0].Across, 30);

    // A double line in the gap: shaded 4 pixels above the row, lit 3 above.
    const QPoint o = t->ClientOrigin();
    EXPECT_EQ(PixelAt(t, o + QPoint(10, 30 - 4)), Sys(t, KVSysColor::BtnShadow));
    EXPECT_EQ(PixelAt(t, o + QPoint(10, 30 - 3)), Sys(t, KVSysColor::BtnHighlight));
    // A blank separator leaves no line.
    qobject_cast<TDockToolbarSep*>(t->children().at(3))->SetBlank(true);
    t->Rearrange();
    ASSERT_EQ(t->LineBreaks().size(), 1u);
    EXPECT_EQ(t->LineBreaks()[0].Blank, 1);
    EXPECT_EQ(PixelAt(t, o + QPoint(10, 30 - 4)), t->Color().rgb());

    // Narrower than the widest control + 8 acts as that width: one button a row.
    t->SetFloatRightX(5);
    EXPECT_EQ(t->ClientWidth(), 4 + 23 + 4);
    EXPECT_EQ(t->ClientHeight(), 2 + 3 * 22 + 6 + 2 * 22 + 1);

    // Docking puts everything on one line; floating again wraps again.
    t->SetFloatRightX(4 + 75 + 4);
    t->SetParent(form.top);
    EXPECT_EQ(t->ClientWidth(), 121);
    EXPECT_EQ(ChildRect(t, 3).width(), 6);
    t->SetParent(&form);
    EXPECT_EQ(t->FloatRightX(), 83);
    EXPECT_EQ(t->ClientHeight(), 53);
}

TEST_F(DockToolbarTest, ChildrenAddedLaterComeLastAndLoadingSortsByPosition)
{
    TDockToolbar* t = MakeToolbar(form.top, "Standard", {2});
    auto* late = new TDockToolbarButton(t);
    late->move(-50, 0);  // left of everything, yet added last
    late->show();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(t->ChildOrder().back(), late);
    EXPECT_EQ(ChildRect(t, 2).x(), 46);

    // A toolbar built with positions is ordered by them once loaded.
    auto* built = new TDockToolbar();
    built->BeginLoading();
    std::vector<QWidget*> buttons;
    for (int x : {60, 0, 30}) {
        auto* b = new TDockToolbarButton(built);
        b->move(x, 0);
        b->show();
        buttons.push_back(b);
    }
    built->SetParent(form.top);
    built->Loaded();
    EXPECT_EQ(built->ChildOrder(), (std::vector<QWidget*>{buttons[1], buttons[2], buttons[0]}));
    EXPECT_EQ(buttons[0]->x() - built->ClientOrigin().x(), 46);
}

TEST_F(DockToolbarTest, HiddenChildrenTakeNoSpaceAndShowingOneLaysOutAgain)
{
    TDockToolbar* t = MakeToolbar(form.top, "Standard");
    auto* second = static_cast<QWidget*>(t->children().at(1));
    second->hide();
    EXPECT_EQ(t->ClientWidth(), 121 - 23);
    second->show();
    EXPECT_EQ(t->ClientWidth(), 121);
    // A taller control makes the toolbar and its row thicker.
    static_cast<QWidget*>(t->children().at(0))->resize(23, 30);
    EXPECT_EQ(t->ClientHeight(), 30);
    EXPECT_EQ(form.top->height(), 34);
}

TEST_F(DockToolbarTest, SeparatorsBelongOnToolbars)
{
    QWidget plain;
    try {
        TDockToolbarSep sep(&plain);
        FAIL() << "a separator was placed on a plain widget";
    } catch (const EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "TDockToolbarSep can only be placed on a TDockToolbar");
    }
    TDockToolbar* t = MakeToolbar(form.left, "Standard");
    auto* sep = qobject_cast<TDockToolbarSep*>(t->children().at(3));
    sep->SetSizeVert(0);  // raised to 1
    EXPECT_EQ(sep->SizeVert(), 1);
    EXPECT_EQ(t->ClientHeight(), 5 * 22 + 1);
    sep->SetSizeVert(10);
    EXPECT_EQ(t->ClientHeight(), 5 * 22 + 10);
    // In a vertical dock the separator's line lies across, halfway down.
    EXPECT_EQ(PixelAt(sep, QPoint(11, 4)), Sys(sep, KVSysColor::BtnShadow));
    EXPECT_EQ(PixelAt(sep, QPoint(11, 5)), Sys(sep, KVSysColor::BtnHighlight));
}

TEST_F(DockToolbarTest, FloatingFrameCaptionAndHitTest)
{
    TDockToolbar* t = MakeToolbar(&form, "Standard");
    // Window coordinates of a 137 x 48 floating toolbar with a 4-pixel frame
    // and a 15-pixel caption band.
    EXPECT_EQ(t->CaptionRect(true, false), QRect(4, 4, 129, 14));
    EXPECT_EQ(t->CloseButtonRect(true), QRect(4 + 129 - 14, 4, 14, 14));
    struct Case {
        QPoint p;
        THitTest code;
    };
    const Case cases[] = {
        {{30, 10}, HTCLIENT},  // the caption drags
        {{125, 10}, HTCLOSE},  {{30, 30}, HTCLIENT}, {{30, 1}, HTTOP},     {{30, 46}, HTBOTTOM},
        {{30, 43}, HTCLIENT},  {{2, 30}, HTLEFT},    {{134, 30}, HTRIGHT}, {{133, 30}, HTRIGHT},
        {{132, 30}, HTCLIENT}, {{1, 1}, HTTOP},  // toolbars size no corners
        {{30, 18}, HTNOWHERE},                   // the line under the caption
    };
    for (const Case& c : cases)
        EXPECT_EQ(t->HitTest(c.p), c.code) << c.p.x() << "," << c.p.y();
    t->SetResizable(false);
    EXPECT_EQ(t->HitTest(QPoint(30, 1)), HTNOWHERE);
    t->SetCloseButton(false);
    EXPECT_EQ(t->HitTest(QPoint(125, 10)), HTCLIENT);

    // A caption wider than its band is cut and ends in "...", keeping at
    // least one character.
    const QFontMetrics m(t->font());
    const auto fit = [&](const QString& s, int w) { return TCustomToolWindow::FitCaption(s, m, w); };
    EXPECT_EQ(fit(QStringLiteral("Transport"), 1000), QStringLiteral("Transport"));
    const QString cut = fit(QStringLiteral("Transport"), m.horizontalAdvance(QStringLiteral("Trans...")));
    EXPECT_EQ(cut, QStringLiteral("Trans..."));
    EXPECT_EQ(fit(QStringLiteral("Transport"), 1), QStringLiteral("T..."));
}
