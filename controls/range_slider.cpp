/*
 * Draws and drives a slider with two thumbs whose positions, position0 and position1, are
 * fractions 0..1 of the travel, Length() - 16 pixels. Painting copies two pieces of a prebuilt
 * strip image, normal or pressed, into the control. Layout turns the positions into destination
 * and source rectangles, and the stored layout is replaced only when it changes or when the strips
 * are rebuilt. A press picks a thumb or the track with GrabAt, and Motion turns the grab and the
 * modifiers into a factor for each end. Each mouse move then passes its pixel delta through Step,
 * and Shift or Alt changing during a drag updates which thumbs show pressed.
 */
#include "controls/range_slider.h"

#include "controls/canvas.h"
#include "controls/thumb_strip.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

KVRangeThumbLayout KVRangeSlider::Layout(int W, int H, int ts, bool vertical, double p0, double p1)
{
    KVRangeThumbLayout l{};
    const int x0 = 5 * ts, x1 = W - 5 * ts, y0 = 5 * ts, y1 = H - 5 * ts;
    if (vertical) {
        const int sw = W - 10 * ts;
        // Vertical: f is the p1 thumb's offset from the bottom and s the top of the lower piece.
        // The upper piece runs from the top to s and the lower piece from s to the bottom. Each
        // destination is as high as its source (s - 2 rows against H - 1 - (f + 9)), so the copy
        // never scales.
        const int f = static_cast<int>((H - 16) * p1);
        const int s = H - f - 8;
        int top, srcTop;
        // At p1 = 1 the piece starts at row 1 and covers the groove edge; otherwise it starts at
        // row 2, and edge tells paintEvent to draw that line itself.
        if (f == H - 16) {
            top = 1;
            srcTop = f + 8;
            l.edge = false;
        } else {
            top = 2;
            srcTop = f + 9;
            l.edge = true;
        }
        l.upperDst = {x0, top, x1, s};
        l.upperSrc = {0, srcTop, sw, H - 1};
        const int g = static_cast<int>((H - 16) * p0 + s);
        l.lowerDst = {x0, s, x1, H - 1};
        l.lowerSrc = {0, g, sw, g + f + 7};
        // corner is set while the split lies more than 7 pixels before the far end, in either
        // direction; paintEvent then sets one pixel near that corner to the face colour.
        l.corner = s < H - 7;
    } else {
        const int sh = H - 10 * ts;
        // Horizontal: the split lies at the right end of the p0 thumb. Example W 116, p0 0.25, p1
        // 0.75: d = 25, i = 75 and s = 33. The lower piece 2..33 comes from 84..115 and the upper
        // piece 33..115 from 58..140 of the 225-pixel strip, each window as wide as its target.
        const int d = static_cast<int>((W - 16) * p0);
        const int i = static_cast<int>((W - 16) * p1);
        const int s = d + 8;
        int left, srcLeft;
        // With the p0 thumb at 0 the lower piece also covers column 1, the groove edge; otherwise
        // edge asks paintEvent to redraw that edge.
        if (d < 1) {
            left = 1;
            srcLeft = W - d - 8;
            l.edge = false;
        } else {
            left = 2;
            srcLeft = W - d - 7;
            l.edge = true;
        }
        l.lowerDst = {left, y0, s, y1};
        l.lowerSrc = {srcLeft, 0, W - 1, sh};
        l.upperDst = {s, y0, W - 1, y1};
        l.upperSrc = {d + W - i - 8, 0, 2 * W - i - 17, sh};
        l.corner = s < W - 7;
    }
    return l;
}

int KVRangeSlider::GrabAt(double p, int t, double p0, double p1)
{
    // p is the pixel along the axis from the low end and t is the travel. The p1 thumb spans t *
    // p1 + 7..+15 and is tested first, so it wins where the thumbs overlap; the p0 thumb spans t *
    // p0..+8. Example t 100, p0 0.2, p1 0.5: 20..28 gives 2, 57..65 gives 1, and anything else
    // gives 0, the track.
    if (t * p1 + 7 <= p && p <= t * p1 + 15)
        return 1;
    if (t * p0 <= p && p <= t * p0 + 8)
        return 2;
    return 0;
}

KVRangeMotion KVRangeSlider::Motion(int grab, bool shift, bool alt)
{
    // Each pair holds the factors that Step multiplies the drag by for the two ends: 1 moves an
    // end with the mouse, 0 holds it, and -1 moves it the other way. Grabs 1 and 2 return mirrored
    // pairs. Shift on a thumb moves both ends together, and Shift with Alt moves the ends in
    // opposite directions.
    switch (grab) {
    case 1:
        if (shift && alt)
            return {1, -1};
        if (shift)
            return {1, 1};
        if (alt)
            return {0, 1};
        return {1, 0};
    case 2:
        if (shift && alt)
            return {-1, 1};
        if (shift)
            return {1, 1};
        if (alt)
            return {1, 0};
        return {0, 1};
    default:
        if (shift && alt)
            return {1, -1};
        if (shift)
            return {1, 0};
        if (alt)
            return {0, 1};
        return {1, 1};
    }
}

void KVRangeSlider::Step(double& p0, double& p1, double D, KVRangeMotion m)
{
    double dU = m.upper * D;
    double dL = m.lower * D;
    // At 0 the lower end stops, and when the upper end moves too, its move is cut to the same size
    // with its direction kept, so a range dragged as a whole keeps its width. Example p0 0.1, p1
    // 0.5, D -0.3, both factors 1: dL = dU = -0.1, giving 0 and 0.4.
    if (p0 + dL < 0) {
        dL = -p0;
        if (dU > 0)
            dU = p0;
        else if (dU < 0)
            dU = -p0;
    }
    // The upper end is handled the same way at 1.
    if (p1 + dU > 1) {
        dU = 1 - p1;
        if (dL > 0)
            dL = dU;
        else if (dL < 0)
            dL = -dU;
    }
    // Ends that would cross meet instead: a lone moving end stops at the other end, and two ends
    // moving toward each other stop at their midpoint.
    if (p1 + dU < p0 + dL) {
        if (m.upper != 0 && m.lower == 0) {
            dU = p0 - p1;
        } else if (m.upper == 0 && m.lower != 0) {
            dL = p1 - p0;
        } else {
            dL = (p1 - p0) * 0.5;
            dU = (p1 - p0) * -0.5;
        }
    }
    const double n0 = p0 + dL;
    const double n1 = p1 + dU;
    // The final clamps keep p0 at or above 0 and p1 at or below 1.
    p0 = n0 >= 0 ? n0 : 0.0;
    p1 = n1 > 1 ? 1.0 : n1;
}

KVRangeSlider::KVRangeSlider(QWidget* parent) : KVValueControl(parent)
{
    // Mouse tracking delivers moves without a button held, so OnMouseMove fires and a drag whose
    // release went elsewhere is noticed. Click focus lets Shift and Alt reach keyPressEvent during
    // a drag.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

void KVRangeSlider::SetValue0(double v)
{
    position0 = PositionOf(v);
    ShowPositions();
}

void KVRangeSlider::SetValue1(double v)
{
    position1 = PositionOf(v);
    ShowPositions();
}

void KVRangeSlider::SetValues(const std::vector<double>& values)
{
    // values needs at least two entries: [0] for position0 and [1] for position1.
    SetValue0(values[0]);
    SetValue1(values[1]);
}

void KVRangeSlider::ShowPositions()
{
    // Before the first paint there are no strips and no layout yet; the paint that builds them
    // computes the layout from the positions set here.
    if (!strip.isNull())
        UpdateThumbs(false, false, false);
}

void KVRangeSlider::SetOrientation(KVRangeSliderOrientation o)
{
    if (o == orientation)
        return;
    orientation = o;
    // Null strips make the next paint rebuild them for the new direction.
    strip = QImage();
    pressedStrip = QImage();
    update();
}

QSize KVRangeSlider::StripSize() const
{
    const int W = width(), H = height();
    // Along the axis the strip is 2 * length - 7 pixels, so the windows Layout picks fit inside
    // it. Across the axis it is 10 * TS() narrower than the control, the space between y0 and y1.
    return Vertical() ? QSize(W - 10 * TS(), 2 * H - 7) : QSize(2 * W - 7, H - 10 * TS());
}

void KVRangeSlider::BuildStrips()
{
    auto strips = KVBuildThumbStrips(StripSize(), Vertical(), width(), height(), 8, palette(), font());
    strip = std::move(strips.normal);
    pressedStrip = std::move(strips.pressed);
}

void KVRangeSlider::UpdateThumbs(bool upper, bool lower, bool forced)
{
    const KVRangeThumbLayout l = Layout(width(), height(), TS(), Vertical(), position0, position1);
    // A move that leaves every rectangle unchanged causes no repaint, unless forced is set.
    if (!(l == layout) || forced) {
        layout = l;
        DrawThumbs(upper, lower);
    }
}

void KVRangeSlider::DrawThumbs(bool upper, bool lower)
{
    upperPressed = upper;
    lowerPressed = lower;
    update();
}

void KVRangeSlider::HighlightThumbs(Qt::KeyboardModifiers mods)
{
    // The thumbs that a drag with these modifiers would move are shown pressed.
    const KVRangeMotion m = Motion(grabbed, mods.testFlag(Qt::ShiftModifier), mods.testFlag(Qt::AltModifier));
    DrawThumbs(m.upper != 0, m.lower != 0);
}

void KVRangeSlider::paintEvent(QPaintEvent*)
{
    KVCanvas c(this, palette(), font());
    const int W = width(), H = height(), ts = TS();
    c.FillRect(0, 0, W, H, c.Sys(KVSysColor::BtnFace));
    const int x0 = 5 * ts, x1 = W - 5 * ts, y0 = 5 * ts, y1 = H - 5 * ts;

    if (Vertical()) {
        c.SetPenColor(KVSysColor::BtnShadow);
        c.Line(x0, 0, x1, 0);
        c.SetPenColor(KVSysColor::DkShadow3D);
        c.Line(x0 + 1, 1, x1 - 2, 1);
        c.SetPenColor(KVSysColor::BtnHighlight);
        c.MoveTo(x0, H - 1);
        c.LineTo(x1 - 1, H - 1);
        c.LineTo(x1 - 1, -1);
    } else {
        c.SetPenColor(KVSysColor::BtnShadow);
        c.Line(0, y0, 0, y1);
        c.SetPenColor(KVSysColor::DkShadow3D);
        c.Line(1, y0 + 1, 1, y1 - 2);
        c.SetPenColor(KVSysColor::BtnHighlight);
        c.MoveTo(W - 1, y0);
        c.LineTo(W - 1, y1 - 1);
        c.LineTo(-1, y1 - 1);
    }

    // A resize changes StripSize, so the strips are rebuilt and the layout is recomputed for the
    // new size before drawing.
    if (strip.isNull() || strip.size() != StripSize()) {
        BuildStrips();
        layout = Layout(W, H, ts, Vertical(), position0, position1);
    }
    if (!strip.isNull()) {
        auto copy = [&](const KVRangeRect& dst, const KVRangeRect& src, bool pressed) {
            // KVRangeRect keeps right and bottom exclusive, so its width is right - left; empty
            // rectangles are skipped.
            const QRect d(dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top);
            const QRect s(src.left, src.top, src.right - src.left, src.bottom - src.top);
            if (d.width() > 0 && d.height() > 0)
                c.Painter().drawImage(d, pressed ? pressedStrip : strip, s);
        };
        if (Vertical()) {
            // With edge set, the piece starts one pixel in, so the groove's dark inner line is
            // drawn in its place here.
            if (layout.edge) {
                c.SetPixel(x0, 1, c.Sys(KVSysColor::BtnShadow));
                c.SetPenColor(KVSysColor::DkShadow3D);
                c.Line(x0 + 1, 1, x1 - 2, 1);
                c.SetPixel(x1 - 2, 1, c.Sys(KVSysColor::BtnFace));
            }
            copy(layout.upperDst, layout.upperSrc, upperPressed);
            copy(layout.lowerDst, layout.lowerSrc, lowerPressed);
            if (layout.corner)
                c.SetPixel(x0 + 1, H - 2, c.Sys(KVSysColor::BtnFace));
        } else {
            if (layout.edge) {
                c.SetPixel(1, y0, c.Sys(KVSysColor::BtnShadow));
                c.SetPenColor(KVSysColor::DkShadow3D);
                c.Line(1, y0 + 1, 1, y1 - 2);
                c.SetPixel(1, y1 - 2, c.Sys(KVSysColor::BtnFace));
            }
            copy(layout.lowerDst, layout.lowerSrc, lowerPressed);
            copy(layout.upperDst, layout.upperSrc, upperPressed);
            if (layout.corner)
                c.SetPixel(W - 2, y0 + 1, c.Sys(KVSysColor::BtnFace));
        }
    }

    for (const KVTickMark& m : TickMarks()) {
        // Tick marks are two-pixel lines, shadow then highlight, drawn on both sides; end marks
        // start at the outer edge and the others one pixel in. m.t counts from the low end: rows
        // up from H - 9, or columns right of 7.
        const int s = m.end ? 0 : 1;
        for (int k = 0; k < 2; ++k) {
            c.SetPenColor(k == 0 ? KVSysColor::BtnShadow : KVSysColor::BtnHighlight);
            if (Vertical()) {
                const int y = H - m.t - 9 + k;
                c.Line(s, y, 4, y);
                c.Line(W - s - 1, y, W - 5, y);
            } else {
                const int x = m.t + 7 + k;
                c.Line(x, s, x, 4);
                c.Line(x, H - s - 1, x, H - 5);
            }
        }
    }
}

void KVRangeSlider::mousePressEvent(QMouseEvent* e)
{
    // OnMouseDown fires for every button, but only the left one grabs.
    mouse.Press(e->button());
    const QPoint pt = e->position().toPoint();
    if (OnMouseDown)
        OnMouseDown(this, e->button(), e->modifiers(), pt.x(), pt.y());
    if (e->button() != Qt::LeftButton)
        return;
    lastPoint = pt;
    // Vertical positions count up from the bottom, so values grow upward.
    const int p = Vertical() ? height() - pt.y() : pt.x();
    grabbed = GrabAt(p, Length() - 16, position0, position1);
    HighlightThumbs(e->modifiers());
    setFocus(Qt::MouseFocusReason);
}

void KVRangeSlider::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    if (OnMouseMove)
        OnMouseMove(this, e->modifiers(), pt.x(), pt.y());
    const bool wasCaptured = mouse.Captured();
    mouse.Moved(e->buttons());
    if (!mouse.Captured()) {
        if (wasCaptured)  // the release went elsewhere: the thumbs are let go
            DrawThumbs(false, false);
        return;
    }
    const Qt::KeyboardModifiers mods = e->modifiers();
    const KVRangeMotion m = Motion(grabbed, mods.testFlag(Qt::ShiftModifier), mods.testFlag(Qt::AltModifier));
    const int travel = Length() - 16;
    if (travel > 0) {
        // Each move applies only its own delta since lastPoint; when vertical, moving up counts as
        // positive.
        const int delta = Vertical() ? lastPoint.y() - pt.y() : pt.x() - lastPoint.x();
        // D is the delta as a fraction of the travel, ten times finer with Ctrl: travel 100 and
        // delta 5 give 0.05, or 0.005 with Ctrl.
        const double D = (mods.testFlag(Qt::ControlModifier) ? 0.1 : 1.0) / travel * delta;
        Step(position0, position1, D, m);
    }
    // OnChange fires on every captured move, even when the travel is 0 and nothing moved.
    if (OnChange)
        OnChange(this, GetValue0(), GetValue1());
    lastPoint = pt;
    UpdateThumbs(m.upper != 0, m.lower != 0, false);
}

void KVRangeSlider::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    // The release counts as a click only when mouse.Release returns true; whether the release lay
    // inside the control is passed to it.
    if (mouse.Release(e->button(), rect().contains(pt)) && OnClick)
        OnClick(this);
    if (OnMouseUp)
        OnMouseUp(this, e->button(), e->modifiers(), pt.x(), pt.y());
    // A left release lets go of the thumbs.
    if (e->button() == Qt::LeftButton)
        DrawThumbs(false, false);
}

void KVRangeSlider::ModifierKey(QKeyEvent* e, bool down)
{
    if (!mouse.Captured()) {
        // Keys pressed outside a drag are ignored, so they go on to the parent.
        e->ignore();
        return;
    }
    // The modifier state as it is once this key has gone down or up.
    Qt::KeyboardModifiers mods = e->modifiers();
    // Only Shift and Alt are tracked here, since Motion takes no other modifier.
    const Qt::KeyboardModifier own = e->key() == Qt::Key_Shift ? Qt::ShiftModifier
        : e->key() == Qt::Key_Alt                              ? Qt::AltModifier
                                                               : Qt::NoModifier;
    if (own != Qt::NoModifier)
        mods.setFlag(own, down);
    HighlightThumbs(mods);
    e->accept();
}

void KVRangeSlider::keyPressEvent(QKeyEvent* e) { ModifierKey(e, true); }
void KVRangeSlider::keyReleaseEvent(QKeyEvent* e) { ModifierKey(e, false); }

void KVRangeSlider::contextMenuEvent(QContextMenuEvent* e)
{
    if (PopupMenu)
        KVShowPopupMenu(PopupMenu, e->globalPos());
    else
        e->ignore();
}
