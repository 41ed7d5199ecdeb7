/*
 * Draws and drives a rotary knob whose state is a single position along the sweep. SetValue
 * converts a value through PositionOf, and GetValue reads it back through ValueAt, both from
 * KVValueControl. The static helpers are pure geometry, most of it used by paintEvent. paintEvent
 * shrinks the face square as FaceRect does, stores the result in face and fills PointerPolygon
 * there. Vertical drags change position directly and raise OnChange.
 */
#include "controls/knob.h"

#include "controls/canvas.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

// q = 0 gives 0.25π, q = 0.5 gives π and q = 1 gives 1.75π; since PointAt puts angle 0 at the
// bottom, growing angles turn clockwise on screen.
double KVDWKnob::Angle(double q) { return (q * 1.5 + 0.25) * M_PI; }

QPointF KVDWKnob::PointAt(double theta, double l, double t, double w, double h)
{
    // x = l + w(1 − sin θ)/2 and y = t + h(1 + cos θ)/2, so θ = 0 is the bottom centre and π the
    // top centre.
    return QPointF(l + w * (std::sin(theta + M_PI) + 1) / 2, t + h * (std::cos(theta) + 1) / 2);
}

QRect KVDWKnob::FaceSquare(int w, int h)
{
    int l = 0, t = 0;
    // Example: 40 x 30 gives the 30 x 30 square at left 5; an odd surplus leaves its extra pixel
    // on the right or below.
    if (w > h) {
        l += (w - h) / 2;
        w = h;
    } else if (h > w) {
        t += (h - w) / 2;
        h = w;
    }
    return QRect(l, t, w, h);
}

QRect KVDWKnob::FaceRect(int w, int h, bool ticks)
{
    QRect r = FaceSquare(w, h);
    // The 7-pixel band is tickLength + 3 with the default tickLength of 4, which is what
    // paintEvent takes off, so the two must stay equal.
    if (ticks)
        r = QRect(r.left() + 7, r.top() + 7, r.width() - 14, r.height() - 14);
    return QRect(r.left() + 2, r.top() + 2, r.width() - 4, r.height() - 4);
}

std::array<QPoint, 4> KVDWKnob::PointerPolygon(const QRect& face, double p)
{
    const double l = face.left(), t = face.top(), w = face.width(), h = face.height();
    const int k = static_cast<int>(w / 6);
    const double a = Angle(p);
    // The pointer runs from the ellipse inset by a sixth of the face to the one inset by a third.
    // P0 and P1 lie 0.08 radians either side of the angle, and P2 and P3 are them moved by the
    // same inward vector d.
    auto outer = [&](double theta) { return PointAt(theta, l + k, t + k, w - 2 * k, h - 2 * k); };
    const QPointF inner = PointAt(a, l + w / 3, t + h / 3, w - 2 * w / 3, h - 2 * h / 3);
    const QPointF d = inner - outer(a);
    const QPointF p0 = outer(a + 0.08), p1 = outer(a - 0.08);
    auto round = [](const QPointF& q) { return QPoint(static_cast<int>(q.x() + 0.5), static_cast<int>(q.y() + 0.5)); };
    return {round(p0), round(p1), round(p1 + d), round(p0 + d)};
}

// Tracking makes mouseMoveEvent run with no button held, so OnMouseMove reports hovering too.
KVDWKnob::KVDWKnob(QWidget* parent) : KVValueControl(parent) { setMouseTracking(true); }

void KVDWKnob::SetValue(double v)
{
    const double old = position;
    position = PositionOf(v);
    update();
    // OnChange gets v as passed, not the value read back, and only when position moved; the
    // repaint is requested either way.
    if (OnChange && position != old)
        OnChange(this, v);
}

std::vector<double> KVDWKnob::TickPositions() const
{
    // Placed linearly in the value, on either scale.
    const double min = Min(), max = Max();
    std::vector<double> q;
    for (double v : TickValues()) {
        // With Max equal to Min this is infinite or not-a-number and is dropped, so only the end
        // ticks are drawn.
        const double x = (v - min) / (max - min);
        if (std::isfinite(x))
            q.push_back(x);
    }
    return q;
}

void KVDWKnob::paintEvent(QPaintEvent*)
{
    KVCanvas c(this, palette(), font());
    c.FillRect(0, 0, width(), height(), c.Sys(KVSysColor::BtnFace));
    QRect box = FaceSquare(width(), height());

    if (TickStyle() != tsNone) {
        c.SetPenColor(KVSysColor::BtnText);
        auto tick = [&](double q, int length) {
            const double a = Angle(q);
            const QPointF from = PointAt(a, box.left(), box.top(), box.width(), box.height());
            const QPointF to = PointAt(a, box.left() + length, box.top() + length, box.width() - 2 * length,
                                       box.height() - 2 * length);
            c.Line(static_cast<int>(from.x()), static_cast<int>(from.y()), static_cast<int>(to.x()),
                   static_cast<int>(to.y()));
        };
        tick(0.0, tickLength + 1);
        tick(1.0, tickLength + 1);
        for (double q : TickPositions())
            tick(q, tickLength);
        const int shrink = tickLength + 3;
        box = QRect(box.left() + shrink, box.top() + shrink, box.width() - 2 * shrink, box.height() - 2 * shrink);
    }

    // Rings: an arc from a start angle, counter-clockwise, in degrees.
    QPainter& p = c.Painter();
    auto arc = [&](KVSysColor colour, int l, int t, int w, int h, int start, int sweep) {
        if (w <= 1 || h <= 1)
            return;
        p.setPen(QPen(c.Sys(colour), 0));
        p.setBrush(Qt::NoBrush);
        // The ring runs through the centres of the box's first and last
        // pixels, so it covers columns l..l + w - 1 and rows t..t + h - 1.
        p.drawArc(QRectF(l + 0.5, t + 0.5, w - 1, h - 1), start * 16, sweep * 16);
    };
    // Outer ring: shade on the upper-left half (45 to 225 degrees), light on the lower right; the
    // 181-degree sweep overlaps the first half by one degree.
    arc(KVSysColor::BtnShadow, box.left(), box.top(), box.width(), box.height(), 45, 180);
    arc(KVSysColor::BtnHighlight, box.left(), box.top(), box.width(), box.height(), 225, 181);
    box = QRect(box.left() + 2, box.top() + 2, box.width() - 4, box.height() - 4);
    const int l = box.left(), t = box.top(), w = box.width(), h = box.height();
    // Inner ring: the shades are reversed, with three lower-right arcs a pixel apart to thicken
    // that edge.
    arc(KVSysColor::BtnHighlight, l + 1, t + 1, w - 2, h - 2, 45, 180);
    arc(KVSysColor::BtnShadow, l, t + 1, w, h - 2, 225, 181);
    arc(KVSysColor::BtnShadow, l + 1, t, w - 2, h, 225, 181);
    arc(KVSysColor::DkShadow3D, l, t, w, h, 225, 181);
    face = box;

    // The pointer, with its edges lit or shaded by where it points.
    const std::array<QPoint, 4> pt = PointerPolygon(face, position);
    const double a = Angle(position);
    c.SetBrushColor(KVSysColor::DkShadow3D);
    c.FillPolygon(pt.data(), 4);
    const KVSysColor lit = KVSysColor::BtnHighlight, shaded = KVSysColor::BtnShadow;
    // Example: at position 0.5 (a = π), the outer end P0–P1 and the side P1–P2 get shade, while
    // the inner end P2–P3 and the side P3–P0 get light.
    c.SetPenColor(a < M_PI / 2 || a > 5 * M_PI / 4 ? lit : shaded);
    c.Line(pt[0].x(), pt[0].y(), pt[1].x(), pt[1].y());
    c.SetPenColor(a <= M_PI / 2 || a >= 5 * M_PI / 4 ? shaded : lit);
    c.Line(pt[2].x(), pt[2].y(), pt[3].x(), pt[3].y());
    c.SetPenColor(a < 3 * M_PI / 4 || a > 7 * M_PI / 4 ? lit : shaded);
    c.Line(pt[1].x(), pt[1].y(), pt[2].x(), pt[2].y());
    c.SetPenColor(3 * M_PI / 4 <= a && a <= 7 * M_PI / 4 ? lit : shaded);
    c.Line(pt[3].x(), pt[3].y(), pt[0].x(), pt[0].y());
}

void KVDWKnob::mousePressEvent(QMouseEvent* e)
{
    mouse.Press(e->button());
    const QPoint pt = e->position().toPoint();
    if (OnMouseDown)
        OnMouseDown(this, e->button(), e->modifiers(), pt.x(), pt.y());
    lastPoint = pt;
}

void KVDWKnob::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    if (OnMouseMove)
        OnMouseMove(this, e->modifiers(), pt.x(), pt.y());
    mouse.Moved(e->buttons());
    if (!mouse.Captured())
        return;
    // Each pixel upward adds 0.01 (0.001 with Ctrl), so a 25-pixel drag up adds 0.25 and 100
    // pixels cross the whole sweep.
    const double step = e->modifiers().testFlag(Qt::ControlModifier) ? -0.001 : -0.01;
    position += step * (pt.y() - lastPoint.y());
    if (position > 1.0)
        position = 1.0;
    // The negated test also resets a not-a-number position to 0.
    if (!(position >= 0.0))
        position = 0.0;
    // Raised on every captured move, even one held at a limit, with the value from GetValue.
    if (OnChange)
        OnChange(this, GetValue());
    lastPoint = pt;
    update();
}

void KVDWKnob::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    // OnClick follows what mouse.Release answers for the button and for a release inside the
    // widget; OnMouseUp is raised regardless.
    if (mouse.Release(e->button(), rect().contains(pt)) && OnClick)
        OnClick(this);
    if (OnMouseUp)
        OnMouseUp(this, e->button(), e->modifiers(), pt.x(), pt.y());
}

void KVDWKnob::contextMenuEvent(QContextMenuEvent* e)
{
    // Without PopupMenu the event is ignored, so Qt offers it to the parent.
    if (PopupMenu)
        KVShowPopupMenu(PopupMenu, e->globalPos());
    else
        e->ignore();
}
