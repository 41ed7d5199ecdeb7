/*
 * Lays out a toolbar's child controls and resizes it while it floats. event keeps childOrder in
 * step with the children, and OrderChildren can sort childOrder by position. ArrangeControls walks
 * childOrder, split into groups at separators by BuildGroups, and places each control along the
 * dock or, when floating, in rows no wider than floatRightX. A frame drag calls StartResizeDrag,
 * then TrackResizeDrag on each move, then FinishResizeDrag: the first collects every outer size
 * the wrapped layout can take, the second snaps the dragged rectangle to one of them, and the last
 * commits that size's wrap width.
 */
#include "controls/toolbars/dock_toolbar.h"

#include "controls/canvas.h"
#include "controls/invalid_operation.h"
#include "controls/toolbars/sort_list.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <climits>

namespace {

// Margins of the client area, pixels.
struct Margins {
    int top, bottom, left, right;
};
// Floating, the client area keeps 2 pixels above the first row, 1 below the last and 4 at each end
// of a row; docked, it keeps none.
const Margins floatingMargins{2, 1, 4, 4};
const Margins dockedMargins{0, 0, 0, 0};
// Space added between rows broken at a group boundary.
const int rowBreakSpace = 6;
// The thinnest a toolbar is, and what its narrowest wrap adds to the
// widest control.
const int minThickness = 8;
// ArrangeControls raises the wrap width to at least the widest control plus this, so that control
// fits a row alone between the floating end margins: 4 + 40 + 4 is not above 48.
const int minWrapExtra = 8;
// How close to its edge a frame drag stays put at first.
const int maxSnapDistance = 12;

int ThreeWay(int a, int b) { return a < b ? -1 : a > b ? 1 : 0; }

// The extra argument SortList hands to CompareChildren, so the comparison can reach the toolbar
// and its mode.
struct CompareData {
    const TCustomDockToolbar* toolbar;
    bool byPosition;
    TDockKind kind;
};

int CompareChildren(QWidget* const& a, QWidget* const& b, CompareData data)
{
    return data.toolbar->Compare(a, b, data.byPosition, data.kind);
}

// This runs in the separator's base initializer, so a wrong parent throws before the QWidget is
// built; a null parent passes.
QWidget* CheckedSeparatorParent(QWidget* parent)
{
    if (parent && !qobject_cast<TCustomDockToolbar*>(parent))
        throw EInvalidOperation("TDockToolbarSep can only be placed on a TDockToolbar");
    return parent;
}

}  // namespace

TCustomDockToolbar::TCustomDockToolbar(QWidget* parent) : orderOptions(TCustomDockToolbar::GetOrderOptions())
{
    RefreshSizeOptions();
    if (parent)
        SetParent(parent);
}

TCustomDockToolbar::~TCustomDockToolbar() { LeaveParentOnDestruction(); }

TToolWindowSizeOptions TCustomDockToolbar::GetSizeOptions() const
{
    return TToolWindowSizeOptions{false, false, false};
}

TToolbarOrderOptions TCustomDockToolbar::GetOrderOptions() const { return TToolbarOrderOptions{true, true}; }

// Only a floating layout wraps, so a docked toolbar does not rearrange for a new value.
void TCustomDockToolbar::SetFloatRightX(int x)
{
    if (x == floatRightX)
        return;
    floatRightX = x;
    if (Floating())
        Rearrange();
}

bool TCustomDockToolbar::event(QEvent* e)
{
    // Children in the order they came; one added later goes last.
    if (e->type() == QEvent::ChildAdded || e->type() == QEvent::ChildRemoved) {
        QObject* c = static_cast<QChildEvent*>(e)->child();
        if (c->isWidgetType()) {
            auto* w = static_cast<QWidget*>(c);
            // Removing the widget first keeps each one listed once, so a child added again moves
            // to the end. It also drops the child from every group, because groups hold raw
            // pointers until the next layout.
            childOrder.erase(std::remove(childOrder.begin(), childOrder.end(), w), childOrder.end());
            if (e->type() == QEvent::ChildAdded)
                childOrder.push_back(w);
            for (TGroup& g : groups)
                g.Items.erase(std::remove(g.Items.begin(), g.Items.end(), w), g.Items.end());
        }
    }
    return TCustomToolWindow::event(e);
}

// ---- order -------------------------------------------------------------------

int TCustomDockToolbar::Compare(const QWidget* a, const QWidget* b, bool byPosition, TDockKind kind) const
{
    if (byPosition)
        return kind == dkVertical ? ThreeWay(a->y(), b->y()) : ThreeWay(a->x(), b->x());
    // A widget not in childOrder gets childOrder's size as its index, so it sorts after every
    // listed child.
    const auto index = [this](const QWidget* w) {
        return static_cast<int>(std::find(childOrder.begin(), childOrder.end(), w) - childOrder.begin());
    };
    return ThreeWay(index(a), index(b));
}

void TCustomDockToolbar::OrderChildren()
{
    // Sorts by the children's current x, or y on a vertical dock; a toolbar with no dock counts as
    // floating.
    if (orderOptions.SortAfterLoad)
        SortList(childOrder, &CompareChildren, CompareData{this, true, DockedTo() ? DockedTo()->Kind() : dkFloating});
}

bool TCustomDockToolbar::IsSeparatorChild(const QWidget* child) const
{
    return qobject_cast<const TDockToolbarSep*>(child) != nullptr;
}

int TCustomDockToolbar::GetBarThickness(TDockKind kind) const
{
    // For example, buttons 22 and 23 high on a horizontal bar give 23. A bar with only hidden
    // controls or separators still gets 8.
    int t = minThickness;
    for (const QWidget* c : childOrder) {
        if (c->isHidden() || IsSeparatorChild(c))
            continue;
        t = std::max(t, kind == dkVertical ? c->width() : c->height());
    }
    return t;
}

// ---- layout ------------------------------------------------------------------

void TCustomDockToolbar::BuildGroups(std::vector<TGroup>& into, TDockKind)
{
    // For A, B, separator, C the groups are {A, B, separator} and {C}. The sums leave out
    // separators, whose length ArrangeControls takes from SizeHorz or SizeVert.
    into.clear();
    bool afterSeparator = true;
    for (QWidget* c : childOrder) {
        if (c->isHidden())
            continue;
        if (afterSeparator)
            into.emplace_back();
        afterSeparator = false;
        TGroup& g = into.back();
        g.Items.push_back(c);
        if (IsSeparatorChild(c)) {
            afterSeparator = true;
        } else {
            g.SumWidth += c->width();
            g.SumHeight += c->height();
        }
    }
}

// With canMove false this only measures: groups and lineBreaks are left alone and nothing moves,
// which lets CollectPossibleSizes try widths. The result is the client size with margins, with
// along and across swapped for a vertical dock.
QSize TCustomDockToolbar::ArrangeControls(bool canMove, TDockKind previousKind, TEdgeDock* dockingTo)
{
    const TDockKind newKind = dockingTo ? dockingTo->Kind() : dkFloating;
    const bool vertical = newKind == dkVertical;
    const bool docked = dockingTo != nullptr;
    const Margins m = docked ? dockedMargins : floatingMargins;

    long long wrapWidth = LLONG_MAX;
    if (newKind == dkFloating && floatRightX != 0) {
        int widest = 0;
        for (const QWidget* c : childOrder) {
            if (!IsSeparatorChild(c))
                widest = std::max(widest, c->width() + minWrapExtra);
        }
        wrapWidth = std::max(floatRightX, widest);
    }

    const int thick = GetBarThickness(newKind);
    // When laying out for the dock the toolbar already has (both null when floating), rows use
    // DockedRowThickness; for another dock they use the bar thickness.
    const int rowSize = dockingTo == DockedTo() ? DockedRowThickness() : thick;
    std::vector<TGroup> measured;
    std::vector<TGroup>& gs = canMove ? groups : measured;
    BuildGroups(gs, previousKind);
    if (canMove)
        lineBreaks.clear();

    const QPoint origin = ClientOriginFor(dockingTo);
    int across = m.top;
    int maxAlong = m.left;
    if (gs.empty()) {
        // With no visible child the result is the margins around an 8-pixel square: 16 by 11 when
        // floating.
        maxAlong += minThickness;
    } else {
        const bool wrap = !docked;
        int pos = m.left;
        bool brokeInGroup = false;
        TDockToolbarSep* lastSep = nullptr;
        int prevMax = 0;
        for (std::size_t k = 0; k < gs.size(); ++k) {
            const TGroup& g = gs[k];
            const int groupLen = vertical ? g.SumHeight : g.SumWidth;
            // A group starts a new row when it won't fit from pos, or when the previous group had
            // to wrap inside itself. Example: wrap width 100, row thickness 22, groups {A 40, B
            // 30, separator 6} and {C 40}. The separator ends at 80, and 80 + 40 + 4 exceeds 100,
            // so C starts a row at across 2 + 22 + 6 = 30.
            if (wrap && (brokeInGroup || static_cast<long long>(pos) + groupLen + m.right > wrapWidth)) {
                brokeInGroup = false;
                pos = m.left;
                if (k > 0) {
                    across += thick + rowBreakSpace;
                    // The separator ending the row above takes no room: the row length drops back
                    // to its value before the separator, the separator's width becomes 0, and the
                    // break is recorded for paintEvent. In the example the row length is 74 and
                    // the break sits at 30.
                    if (lastSep) {
                        maxAlong = prevMax;
                        if (canMove) {
                            lastSep->resize(0, lastSep->height());
                            lineBreaks.push_back({static_cast<std::int16_t>(across),
                                                  static_cast<std::uint8_t>(lastSep->Blank() ? 1 : 0)});
                        }
                    }
                }
            }
            maxAlong = std::max(maxAlong, pos);
            for (QWidget* item : g.Items) {
                auto* sep = qobject_cast<TDockToolbarSep*>(item);
                const int len =
                    sep ? (vertical ? sep->SizeVert() : sep->SizeHorz()) : (vertical ? item->height() : item->width());
                // A control too long for the rest of the row wraps by itself, with no group gap,
                // and forces the next group onto a new row; separators never wrap here.
                if (wrap && !sep && static_cast<long long>(pos) + len + m.right > wrapWidth) {
                    pos = m.left;
                    across += thick;
                    brokeInGroup = true;
                }
                if (canMove) {
                    // Separators fill the row's thickness, while controls keep their size and are
                    // centred across the row: a 22-high button in a 24 row sits 1 pixel down.
                    if (!vertical) {
                        if (sep)
                            item->setGeometry(origin.x() + pos, origin.y() + across, sep->SizeHorz(), rowSize);
                        else
                            item->setGeometry(origin.x() + pos, origin.y() + across + (rowSize - item->height()) / 2,
                                              item->width(), item->height());
                    } else {
                        if (sep)
                            item->setGeometry(origin.x() + across, origin.y() + pos, rowSize, sep->SizeVert());
                        else
                            item->setGeometry(origin.x() + across + (rowSize - item->width()) / 2, origin.y() + pos,
                                              item->width(), item->height());
                    }
                }
                pos += len;
                // The row length before this item, kept in case the item is a separator that ends
                // the row.
                prevMax = maxAlong;
                lastSep = sep;
                maxAlong = std::max(maxAlong, pos);
            }
        }
    }
    const int along = maxAlong + m.right;
    // across is where the last row starts, so its thickness and the bottom margin are added. In
    // the example the result is 74 + 4 = 78 wide and 30 + 22 + 1 = 53 high.
    const int acrossTotal = across + thick + m.bottom;
    return vertical ? QSize(acrossTotal, along) : QSize(along, acrossTotal);
}

// ---- sizing a floating toolbar -------------------------------------------------

void TCustomDockToolbar::StartResizeDrag(int hitTest)
{
    resizeState = TResizeState{hitTest, {}, floatRightX, false, false, maxSnapDistance};
    const int t = GetBarThickness(dkFloating);
    // Top and bottom edges choose by height, so the list is sorted by height; the narrowest wrap
    // width tried is the bar thickness plus 8.
    CollectPossibleSizes(hitTest == HTTOP || hitTest == HTBOTTOM, t + minWrapExtra);

    const bool horizontal = hitTest == HTLEFT || hitTest == HTRIGHT;
    const std::vector<QSize>& sizes = resizeState->PossibleSizes;
    const auto it = std::find(sizes.begin(), sizes.end(), size());
    if (it == sizes.end())
        return;
    const std::size_t i = static_cast<std::size_t>(it - sizes.begin());
    const auto dim = [horizontal](QSize s) { return horizontal ? s.width() : s.height(); };
    int snap = maxSnapDistance;
    // The snap stays short of the neighbouring sizes: width 100 between 105 and 95 gives min(12,
    // 4, 4) = 4, so a snap never swallows a real step. If the current size is not in the list, the
    // snap stays 12.
    if (i > 0)
        snap = std::min(snap, dim(sizes[i - 1]) - dim(size()) - 1);
    if (i + 1 < sizes.size())
        snap = std::min(snap, dim(size()) - dim(sizes[i + 1]) - 1);
    resizeState->SnapDistance = std::max(snap, 0);
}

void TCustomDockToolbar::CollectPossibleSizes(bool byHeight, int low)
{
    std::vector<QSize>& sizes = resizeState->PossibleSizes;
    const QSize frame = NonClientSize(dkFloating);
    const int saved = floatRightX;
    // Each trial layout sets floatRightX; this guard restores the saved value on any exit,
    // exceptions included.
    struct Restore {
        int& field;
        int value;
        ~Restore() { field = value; }
    } restore{floatRightX, saved};

    floatRightX = 0;
    const QSize unwrapped = ArrangeControls(false, dkFloating, nullptr);
    sizes.push_back(unwrapped + frame);
    int lastHeight = unwrapped.height();
    int minWidth = INT_MAX;
    // Tries each narrower wrap width down to low. A layout that doesn't come out exactly x wide is
    // not a new size and sets minWidth, and the widths still above minWidth are skipped.
    for (int x = unwrapped.width() - 1; x >= low; --x) {
        if (x > minWidth)
            continue;
        floatRightX = x;
        const QSize s = ArrangeControls(false, dkFloating, nullptr);
        if (s.width() != x) {
            minWidth = s.width();  // the wrap widths down to it give the same layout
            continue;
        }
        // A layout with the same height as the last size kept replaces that size, so each height
        // keeps one size.
        if (s.height() == lastHeight)
            sizes.pop_back();
        if (std::find(sizes.begin(), sizes.end(), s + frame) == sizes.end())
            sizes.push_back(s + frame);
        lastHeight = s.height();
    }
    SortList(
        sizes,
        [](const QSize& a, const QSize& b, bool height) {
            return height ? ThreeWay(b.height(), a.height()) : ThreeWay(b.width(), a.width());
        },
        byHeight);
}

void TCustomDockToolbar::TrackResizeDrag(TRect& newRect, const TRect& origRect, QPoint cursor)
{
    if (!resizeState)
        return;
    TResizeState& rs = *resizeState;
    const int code = rs.ResizeHitTest;
    // p is the size the cursor asks for, mirrored for the left and top edges so it is measured
    // from the side that stays put. With width 200 and the cursor 30 pixels inside the left edge,
    // p.x is 170.
    QPoint p = cursor - pos();
    const int l = ClientOrigin().x();  // the left frame
    if (code == HTLEFT)
        p.setX(width() - p.x());
    if (code == HTTOP)
        p.setY(height() - p.y());
    const bool horizontal = code == HTLEFT || code == HTRIGHT;
    const bool inside = horizontal ? p.x() < width() : p.y() < height();
    // Snapping holds until the outline first changes and returns whenever the cursor crosses the
    // current edge. With snap 4 and width 200, p.x from 196 to 203 counts as 200.
    if (!rs.Changed || inside != rs.WasInside) {
        rs.Changed = false;
        rs.WasInside = inside;
        // Near the edge the outline stays put until it first changes.
        if (horizontal) {
            if (width() - rs.SnapDistance <= p.x() && p.x() < width() + rs.SnapDistance)
                p.setX(width());
        } else if (height() - rs.SnapDistance <= p.y() && p.y() < height() + rs.SnapDistance) {
            p.setY(height());
        }
    }

    newRect = origRect;
    const std::vector<QSize>& sizes = rs.PossibleSizes;
    if (sizes.empty())
        return;
    const int n = static_cast<int>(sizes.size());
    // The first entry for left and right drags, or the last for top and bottom, is treated as the
    // unwrapped size, and choosing it sets NewRightX to 0.
    const int unwrappedIndex = code == HTTOP || code == HTBOTTOM ? n - 1 : 0;
    const int reach = horizontal ? p.x() : p.y();
    const auto dim = [horizontal](QSize s) { return horizontal ? s.width() : s.height(); };
    const int right = x() + width(), bottom = y() + height();
    // The dragged edge moves and the opposite edge stays; the other axis grows from the top or
    // left. NewRightX takes two left frames off the outer width to get a client wrap width.
    auto apply = [&](int i) {
        const QSize e = sizes[static_cast<std::size_t>(i)];
        rs.NewRightX = i == unwrappedIndex ? 0 : e.width() - 2 * l;
        if (horizontal) {
            if (code == HTRIGHT)
                newRect.Right = x() + e.width();
            else
                newRect.Left = right - e.width();
            newRect.Bottom = y() + e.height();
        } else {
            if (code == HTBOTTOM)
                newRect.Bottom = y() + e.height();
            else
                newRect.Top = bottom - e.height();
            newRect.Right = x() + e.width();
        }
        rs.Changed = !(newRect == origRect);
    };
    // Growing, the smallest size still reaching past the cursor (the
    // largest when none does); shrinking, the largest not reaching past
    // it (the smallest when none fits).
    const bool growing = horizontal ? p.x() > width() : p.y() > height();
    // Each loop applies every match in turn, so the last match wins. With widths 300, 250 and 200,
    // growing to a reach of 220 ends on 250, and shrinking to 230 ends on 200.
    if (growing) {
        for (int i = 0; i < n; ++i) {
            if (i == 0 || dim(sizes[static_cast<std::size_t>(i)]) > reach)
                apply(i);
        }
    } else {
        for (int i = n - 1; i >= 0; --i) {
            if (i == n - 1 || dim(sizes[static_cast<std::size_t>(i)]) <= reach)
                apply(i);
        }
    }
}

void TCustomDockToolbar::FinishResizeDrag(bool accepted)
{
    if (!resizeState)
        return;
    // Only an accepted drag changes the wrap width; either way the drag state is dropped.
    if (accepted)
        floatRightX = resizeState->NewRightX;
    resizeState.reset();
}

// ---- positions and painting ----------------------------------------------------

void TCustomDockToolbar::LoadExtraPosition(TPositionReadIntProc readInt, TPositionReadStringProc, void* extraData)
{
    // Read and saved under the toolbar's objectName with the key FloatRightX; the loaded value is
    // stored directly, without a rearrange.
    floatRightX = readInt(objectName(), QStringLiteral("FloatRightX"), 0, extraData);
}

void TCustomDockToolbar::SaveExtraPosition(TPositionWriteIntProc writeInt, TPositionWriteStringProc, void* extraData)
{
    writeInt(objectName(), QStringLiteral("FloatRightX"), floatRightX, extraData);
}

void TCustomDockToolbar::paintEvent(QPaintEvent* e)
{
    TCustomToolWindow::paintEvent(e);
    if (!Floating())
        return;
    // A double line in the gap above each row broken at a group boundary.
    QPainter p(this);
    const QPoint o = ClientOrigin();
    const QColor shadow = KVSystemColor(palette(), KVSysColor::BtnShadow);
    const QColor highlight = KVSystemColor(palette(), KVSysColor::BtnHighlight);
    for (const TLineBreak& b : lineBreaks) {
        if (b.Blank != 0)
            continue;
        p.fillRect(QRect(o.x() + 1, o.y() + b.Across - 4, ClientWidth() - 2, 1), shadow);
        p.fillRect(QRect(o.x() + 1, o.y() + b.Across - 3, ClientWidth() - 2, 1), highlight);
    }
}

// ---- separator ---------------------------------------------------------------

TDockToolbarSep::TDockToolbarSep(QWidget* parent) : QWidget(CheckedSeparatorParent(parent))
{
    resize(sizeHorz, sizeVert);
}

// Null unless the parent is a toolbar; then the separator paints nothing and its size setters
// rearrange nothing.
TCustomDockToolbar* TDockToolbarSep::Toolbar() const { return qobject_cast<TCustomDockToolbar*>(parentWidget()); }

void TDockToolbarSep::SetBlank(bool b)
{
    if (b == blank)
        return;
    blank = b;
    update();
}

void TDockToolbarSep::SetSizeHorz(TToolbarSepSize size)
{
    // A new size is raised to at least 1, and only a real change lays out the owning toolbar
    // again.
    size = std::max(size, kMinToolbarSepSize);
    if (size == sizeHorz)
        return;
    sizeHorz = size;
    if (TCustomDockToolbar* t = Toolbar())
        t->Rearrange();
}

void TDockToolbarSep::SetSizeVert(TToolbarSepSize size)
{
    size = std::max(size, kMinToolbarSepSize);
    if (size == sizeVert)
        return;
    sizeVert = size;
    if (TCustomDockToolbar* t = Toolbar())
        t->Rearrange();
}

void TDockToolbarSep::paintEvent(QPaintEvent*)
{
    const TCustomDockToolbar* t = Toolbar();
    if (!t || blank)
        return;
    QPainter p(this);
    const QColor shadow = KVSystemColor(palette(), KVSysColor::BtnShadow);
    const QColor highlight = KVSystemColor(palette(), KVSysColor::BtnHighlight);
    // The etched line crosses the toolbar's line: horizontal on a vertical dock, vertical on a
    // horizontal or floating bar, drawn as a shadow pixel beside a highlight pixel.
    if (t->DockedTo() && t->DockedTo()->Kind() == dkVertical) {
        const int y = height() / 2;
        p.fillRect(QRect(0, y - 1, width(), 1), shadow);
        p.fillRect(QRect(0, y, width(), 1), highlight);
    } else {
        const int x = width() / 2;
        p.fillRect(QRect(x - 1, 0, 1, height()), shadow);
        p.fillRect(QRect(x, 0, 1, height()), highlight);
    }
}

void TDockToolbarSep::mousePressEvent(QMouseEvent* e)
{
    QWidget::mousePressEvent(e);
    // A press on a separator drags its toolbar.
    if (TCustomDockToolbar* t = Toolbar(); t && e->button() == Qt::LeftButton)
        t->ClientMousePress(mapTo(t, e->position().toPoint()) - t->ClientOrigin(), false, e->modifiers());
}

void TDockToolbarSep::mouseDoubleClickEvent(QMouseEvent* e)
{
    QWidget::mouseDoubleClickEvent(e);
    // A double-click reaches the toolbar the same way, in its client coordinates, with the
    // double-click flag set.
    if (TCustomDockToolbar* t = Toolbar(); t && e->button() == Qt::LeftButton)
        t->ClientMousePress(mapTo(t, e->position().toPoint()) - t->ClientOrigin(), true, e->modifiers());
}
