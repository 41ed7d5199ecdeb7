/*
 * Models the boxes and lines of a patcher view. A node holds its rectangle, inlet and outlet
 * counts and a list of connections. It sizes itself from its caption's text extent on every paint
 * and reports which region a point falls in. A connection joins a source node's outlet anchor to a
 * destination node's inlet anchor. It adds itself to both nodes' lists on Attach and removes
 * itself when destroyed. Its cached end points change only in UpdateEndPoints. Positions are
 * clamped to MaxCoordinate and sizes to MaxSize, and edge sums are worked in 64 bits so results
 * fit an int.
 */
#include "controls/patcher_node.h"

#include "controls/canvas.h"

#include <algorithm>
#include <climits>
#include <cstdint>

// The difference of two coordinates, each within a node's reach of the
// limit, fits in an int.
static_assert(std::int64_t{2} * (KVPatcherNode::MaxCoordinate + KVPatcherNode::MaxSize) + 64 < INT_MAX);

namespace {

// Clamps to plus or minus limit before narrowing, so the cast cannot overflow.
int Bounded(std::int64_t v, std::int64_t limit) { return static_cast<int>(std::clamp(v, -limit, limit)); }

}  // namespace

KVPatcherNode::KVPatcherNode(KVPatcherPanel* owner_, const QString& caption_, int inletCount_, int outletCount_)
    : owner(owner_), caption(caption_), inletCount(inletCount_), outletCount(outletCount_)
{
}

void KVPatcherNode::SetLeft(int x)
{
    // Moving keeps the width: right follows left.
    const int width = right - left;
    left = Bounded(x, MaxCoordinate);
    right = left + width;
}

void KVPatcherNode::SetTop(int y)
{
    const int height = bottom - top;
    top = Bounded(y, MaxCoordinate);
    bottom = top + height;
}

void KVPatcherNode::UpdateSize(int textWidth, int textHeight)
{
    // Width is the larger of the text plus 14 and 20 pixels per port plus 4. A 30-pixel caption
    // with 3 inlets gives max(44, 64) = 64.
    const std::int64_t ports = std::max(inletCount, outletCount);
    const std::int64_t width = std::max<std::int64_t>(std::int64_t{textWidth} + 14, ports * 20 + 4);
    right = left + static_cast<int>(std::clamp<std::int64_t>(width, 0, MaxSize));
    bottom = top + static_cast<int>(std::clamp<std::int64_t>(std::int64_t{textHeight} + 14, 0, MaxSize));
}

int KVPatcherNode::HitTest(int x, int y, int& port) const
{
    port = 0;
    if (x < left || x >= right || y < top || y >= bottom)
        return nrOutside;
    // The top six rows are the inlet band. Each inlet takes a 20-pixel slot from left + 2; for
    // left = 100 and x = 145, the port is 43 / 20 = 2. A slot past the count counts as body.
    if (y <= top + 5) {
        port = (x - left - 2) / 20;
        return port >= inletCount ? nrBody : nrInlet;
    }
    if (y < bottom - 5)
        return nrBody;
    // The bottom band below bottom - 5 is split into outlet slots the same way.
    port = (x - left - 2) / 20;
    return port >= outletCount ? nrBody : nrOutlet;
}

bool KVPatcherNode::Intersects(const QRect& r) const
{
    const std::int64_t l = std::max<std::int64_t>(left, r.left());
    const std::int64_t t = std::max<std::int64_t>(top, r.top());
    // r's right edge is computed in 64 bits. An overlap needs a positive extent on both axes, so
    // an empty r never intersects.
    const std::int64_t rr = std::min<std::int64_t>(right, std::int64_t{r.left()} + r.width());
    const std::int64_t b = std::min<std::int64_t>(bottom, std::int64_t{r.top()} + r.height());
    return rr - l > 0 && b - t > 0;
}

QPoint InletAnchor(const KVPatcherNode& node, int i)
{
    // Centres a line over slot i: for left = 100, inlet 1 is at x = 132. The y is one row above
    // the top.
    return QPoint(Bounded(std::int64_t{node.Left()} + 20 * std::int64_t{i} + 12, INT_MAX), node.Top() - 1);
}

QPoint OutletAnchor(const KVPatcherNode& node, int j)
{
    // Outlet lines start on the bottom row, at the same x spacing as inlets.
    return QPoint(Bounded(std::int64_t{node.Left()} + 20 * std::int64_t{j} + 12, INT_MAX), node.Bottom());
}

namespace {

// The body of a node: a selected one in the colours of a title bar, of an
// active one while its panel has the focus and of an inactive one while it
// has not, so that a selection always shows, and shows whether the keys
// reach it.
KVSysColor FillColor(bool selected, bool active)
{
    if (!selected)
        return KVSysColor::BtnFace;
    return active ? KVSysColor::ActiveCaption : KVSysColor::InactiveCaption;
}

KVSysColor TextColor(bool selected, bool active)
{
    if (!selected)
        return KVSysColor::BtnText;
    return active ? KVSysColor::CaptionText : KVSysColor::InactiveCaptionText;
}

}  // namespace

void KVPatcherNode::Paint(KVCanvas& c, bool active)
{
    // The pen and brush are saved here and restored at the end, so painting leaves the canvas as
    // found.
    const QColor savedPen = c.PenColor();
    const QColor savedBrush = c.BrushColor();
    const QSize text = c.TextExtent(caption);
    // The size follows the canvas font at every paint.
    UpdateSize(text.width(), text.height());

    const QColor fill = c.Sys(FillColor(Selected, active));
    const int L = left, T = top, R = right, B = bottom;
    const bool inlets = inletCount > 0;

    // Outer body frame.
    int l = L, t = T + 4, r = R, b = B - 4;
    c.SetPenColor(KVSysColor::BtnFace);
    // With inlets, the left edge runs up to the node's top to meet the first tab.
    c.Line(l, b - 1, l, inlets ? t - 4 : t);
    c.Line(l + 1, t, r, t);
    c.SetPenColor(KVSysColor::DkShadow3D);
    c.Line(r, b - 1, r, t);
    c.Line(l + 1, b, r, b);

    c.FillRect(l + 1, t + 1, r - 1, b - 1, fill);
    c.TextOut(L + 5, T + 7, caption, c.Sys(TextColor(Selected, active)));

    // Inner body frame.
    l += 1;
    t += 1;
    r -= 1;
    b -= 1;
    c.SetPenColor(KVSysColor::BtnShadow);
    c.Line(r, b, r, t);
    c.Line(l, b, r, b);
    c.SetPenColor(KVSysColor::BtnHighlight);
    c.Line(l, b, l, inlets ? t - 5 : t);
    c.Line(l, t, r + 1, t);

    for (int i = 0; i < inletCount; ++i) {
        // Inlet tabs sit in 20-pixel slots from L + 2.
        const int x = L + 2 + 20 * i;
        c.FillRect(x, T + 1, x + 22, T + 6, fill);
        c.FillRect(x + 3, T + 1, x + 17, T + 5, c.Sys(KVSysColor::BtnFace));
        c.SetPenColor(KVSysColor::BtnFace);
        c.Line(x - 1, T, x + 22, T);
        c.Line(x + 22, T + 1, x + 22, T + 5);
        c.SetPenColor(KVSysColor::BtnShadow);
        c.Line(x + 3, T + 2, x + 3, T + 6);
        c.SetPenColor(KVSysColor::BtnHighlight);
        c.Line(x, T + 1, x + 3, T + 1);
        c.MoveTo(x + 4, T + 5);
        c.LineTo(x + 17, T + 5);
        c.LineTo(x + 17, T + 1);
        c.Line(x + 18, T + 1, x + 22, T + 1);
        c.SetPenColor(KVSysColor::BtnShadow);
        c.Line(x + 21, T + 2, x + 21, T + 6);
        c.SetPenColor(KVSysColor::DkShadow3D);
        c.Line(x + 22, T + 1, x + 22, T + 5);
    }

    for (int j = 0; j < outletCount; ++j) {
        // Outlet notches sit in 20-pixel slots from L + 4.
        const int x = L + 4 + 20 * j;
        c.SetPenColor(KVSysColor::BtnFace);
        c.Line(x, B - 1, x, B - 4);
        c.SetPenColor(KVSysColor::DkShadow3D);
        c.Line(x + 1, B, x + 16, B);
        c.Line(x + 16, B - 3, x + 16, B);
        c.FillRect(x + 2, B - 6, x + 15, B - 1, fill);
        c.SetPenColor(KVSysColor::BtnShadow);
        c.MoveTo(x + 1, B - 1);
        c.LineTo(x + 15, B - 1);
        c.LineTo(x + 15, B - 6);
        c.SetPenColor(KVSysColor::BtnHighlight);
        c.Line(x + 1, B - 1, x + 1, B - 5);
    }

    c.SetPenColor(savedPen);
    c.SetBrushColor(savedBrush);
}

namespace {

// A port rectangle (l, t) to (r, b) drawn pressed in, or plain in colour off.
void DrawPort(KVCanvas& c, int l, int t, int r, int b, bool on, const QColor& off)
{
    const QColor savedPen = c.PenColor();
    if (!on) {
        c.FillRect(l, t, r, b, off);
        return;
    }
    // On: a dark fill, then a shadow on the left and top and a highlight on the right and bottom.
    c.FillRect(l, t, r, b, c.Sys(KVSysColor::DkShadow3D));
    r -= 1;
    b -= 1;
    c.SetPenColor(KVSysColor::BtnHighlight);
    c.Line(r, b, r, t - 1);
    c.Line(l, b, r, b);
    c.SetPenColor(KVSysColor::BtnShadow);
    c.Line(l, b, l, t);
    c.Line(l, t, r, t);
    c.SetPenColor(savedPen);
}

}  // namespace

void KVPatcherNode::HighlightInlet(KVCanvas& c, int i, bool on)
{
    // Inlet port: columns 6 to 19 of slot i, rows 1 to 5.
    DrawPort(c, left + 20 * i + 6, top + 1, left + 20 * i + 19, top + 5, on, c.Sys(KVSysColor::BtnFace));
}

void KVPatcherNode::HighlightOutlet(KVCanvas& c, int j, bool active, bool on)
{
    const QColor fill = c.Sys(FillColor(Selected, active));
    // When off, an outlet is filled with the body colour so it blends in.
    DrawPort(c, left + 20 * j + 6, bottom - 5, left + 20 * j + 19, bottom - 1, on, fill);
}

KVPatcherConnection::KVPatcherConnection(KVPatcherNode* source, int sourceOutlet_, KVPatcherNode* dest, int destInlet_)
    : sourceNode(source), destNode(dest), sourceOutlet(sourceOutlet_), destInlet(destInlet_)
{
}

KVPatcherConnection::~KVPatcherConnection()
{
    // A connection never attached is in no list. A self-connection was added twice to the same
    // list, and each pass removes one entry.
    if (!attached)
        return;
    for (KVPatcherNode* node : {sourceNode, destNode}) {
        auto& list = node->Connections;
        auto it = std::find(list.begin(), list.end(), this);
        if (it != list.end())
            list.erase(it);
    }
}

void KVPatcherConnection::Attach()
{
    // Attaching twice would list the connection twice, so later calls do nothing.
    if (attached)
        return;
    attached = true;
    sourceNode->Connections.push_back(this);
    destNode->Connections.push_back(this);
    UpdateEndPoints();
}

void KVPatcherConnection::UpdateEndPoints()
{
    start = OutletAnchor(*sourceNode, sourceOutlet);
    end = InletAnchor(*destNode, destInlet);
}

bool KVPatcherConnection::HitTest(int x, int y) const
{
    // In 64 bits: the ends may lie anywhere in the int range.
    const std::int64_t x0 = start.x(), y0 = start.y(), x1 = end.x(), y1 = end.y();
    // y must lie within the vertical span of the ends, widened by 2 pixels.
    if (!((y0 < y1 && y0 - 2 < y && y < y1 + 2) || (y1 - 2 < y && y < y0 + 2)))
        return false;
    // Truncated towards zero, within what 64 bits hold.
    auto truncated = [](float v) { return static_cast<std::int64_t>(std::clamp(v, -4.0e18f, 4.0e18f)); };
    std::int64_t lo, hi;
    // When the line runs downward, it is found at rows y - 2 and y + 2, and the band between is
    // widened by 2 pixels. For (0, 0) to (10, 20) at y = 10, the hits run from x 2 to 8.
    if (y1 - y0 > 0) {
        const float s = static_cast<float>(x1 - x0) / static_cast<float>(y1 - y0);
        const std::int64_t a = truncated(static_cast<float>(x0) + static_cast<float>(y - 2 - y0) * s);
        const std::int64_t b = truncated(static_cast<float>(x0) + static_cast<float>(y + 2 - y0) * s);
        lo = std::min(a, b) - 2;
        hi = std::max(a, b) + 2;
    } else {
        // A level or upward line is tested against the horizontal span of its ends.
        lo = std::min(x0, x1);
        hi = std::max(x0, x1);
    }
    return lo <= x && x <= hi;
}

void KVPatcherConnection::Draw(KVCanvas& c, bool skip, bool active) const
{
    // With skip set, lines touching a selected node are not drawn.
    if (skip && (sourceNode->Selected || destNode->Selected))
        return;
    if (Selected) {
        const int width = c.PenWidth();
        const QColor pen = c.PenColor();
        // A selected line is drawn 2 pixels wide, in the inactive caption colour when the panel is
        // not active; the previous width and colour are then restored.
        c.SetPenWidth(2);
        if (!active)
            c.SetPenColor(KVSysColor::InactiveCaption);
        c.Line(start.x(), start.y(), end.x(), end.y());
        c.SetPenWidth(width);
        c.SetPenColor(pen);
    } else {
        // The extra row reaches the inlet node's top row.
        c.Line(start.x(), start.y(), end.x(), end.y() + 1);
    }
}
