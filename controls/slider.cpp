/*
 * Draws and drives a one-thumb slider whose groove and thumb are copied from a prebuilt strip
 * image, 2 × length − 9 pixels long along the track. The slider shows a window of the strip, and
 * ThumbOffset derives where that window starts from position. Painting rebuilds the strips when
 * they are missing or the wrong size, then draws the frame, the window and the tick marks.
 * UpdateThumb only moves the window and asks for a repaint. A left press marks the thumb pressed,
 * captured moves shift position in proportion to the pointer and report OnChange, and a release
 * draws the thumb normal again.
 */
#include "controls/slider.h"

#include "controls/canvas.h"
#include "controls/thumb_strip.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

int KVDWSlider::ThumbOffset(double p, int length, bool vertical)
{
    // The travel is length − 11. With length 111 and p 0.25, the vertical offset is 26 and the
    // horizontal one 76; horizontally, the offset falls as p rises.
    return vertical ? static_cast<int>(p * (length - 11) + 1) : static_cast<int>((length - 11) * (1 - p) + 1);
}

// Mouse tracking delivers moves without a button held, so OnMouseMove fires on hover and a lost
// release is noticed.
KVDWSlider::KVDWSlider(QWidget* parent) : KVValueControl(parent) { setMouseTracking(true); }

void KVDWSlider::SetValue(double v)
{
    position = PositionOf(v);
    ShowPositions();
}

void KVDWSlider::ShowPositions()
{
    // Before the first paint there are no strips; paintEvent then computes the offsets itself.
    if (!strip.isNull())
        UpdateThumb(false, false);
}

void KVDWSlider::SetOrientation(KVDWSliderOrientation o)
{
    if (o == orientation)
        return;
    orientation = o;
    // Dropping the strips makes the next paint rebuild them for the new axis.
    strip = QImage();
    pressedStrip = QImage();
    update();
}

QSize KVDWSlider::StripSize() const
{
    const int W = width(), H = height();
    // With tick marks, a 5-pixel band on each side is left out of the strip's width.
    return Vertical() ? QSize(W - 10 * TS(), 2 * H - 9) : QSize(2 * W - 9, H - 10 * TS());
}

void KVDWSlider::BuildStrips()
{
    auto strips = KVBuildThumbStrips(StripSize(), Vertical(), width(), height(), 10, palette(), font());
    strip = std::move(strips.normal);
    pressedStrip = std::move(strips.pressed);
}

void KVDWSlider::UpdateThumb(bool pressed, bool forced)
{
    const int v = Vertical() ? ThumbOffset(position, height(), true) : 0;
    const int h = Vertical() ? 0 : ThumbOffset(position, width(), false);
    // The pressed state changes only when the offset moves or the call is forced, so a drag step
    // that doesn't move keeps the pressed face.
    if (v != vOffset || h != hOffset || forced) {
        vOffset = v;
        hOffset = h;
        thumbPressed = pressed;
        update();
    }
}

void KVDWSlider::DrawTrack(KVCanvas& c)
{
    const QImage& source = thumbPressed ? pressedStrip : strip;
    if (source.isNull())
        return;
    const int W = width(), H = height(), ts = TS();
    QPainter& p = c.Painter();
    if (Vertical()) {
        const int x0 = 5 * ts, x1 = W - 5 * ts, sw = W - 10 * ts;
        c.SetPixel(x0, 1, c.Sys(KVSysColor::BtnShadow));
        c.SetPenColor(KVSysColor::DkShadow3D);
        c.Line(x0 + 1, 1, x1 - 2, 1);
        c.SetPixel(x1 - 2, 1, c.Sys(KVSysColor::BtnFace));
        QRect src(0, vOffset, sw, H - 2), dst(x0, 1, sw, H - 2);
        // The shadow row drawn above is kept unless the thumb sits exactly at position 1.0, where
        // the strip's own row replaces it.
        if (position != 1.0) {
            src.setTop(src.top() + 1);
            dst.setTop(dst.top() + 1);
        }
        p.drawImage(dst, source, src);
        if (position != 0.0)
            c.SetPixel(x0 + 1, H - 2, c.Sys(KVSysColor::BtnFace));
    } else {
        const int y0 = 5 * ts, y1 = H - 5 * ts, sh = H - 10 * ts;
        c.SetPixel(1, y0, c.Sys(KVSysColor::BtnShadow));
        c.SetPenColor(KVSysColor::DkShadow3D);
        c.Line(1, y0 + 1, 1, y1 - 2);
        c.SetPixel(1, y1 - 2, c.Sys(KVSysColor::BtnFace));
        QRect src(hOffset, 0, W - 2, sh), dst(1, y0, W - 2, sh);
        // Horizontally, the shadow column is kept unless position is exactly 0.0.
        if (position != 0.0) {
            src.setLeft(src.left() + 1);
            dst.setLeft(dst.left() + 1);
        }
        p.drawImage(dst, source, src);
        if (position != 1.0)
            c.SetPixel(W - 2, y0 + 1, c.Sys(KVSysColor::BtnFace));
    }
}

void KVDWSlider::paintEvent(QPaintEvent*)
{
    KVCanvas c(this, palette(), font());
    const int W = width(), H = height(), ts = TS();
    c.FillRect(0, 0, W, H, c.Sys(KVSysColor::BtnFace));

    // The sunken frame of the track.
    if (Vertical()) {
        const int x0 = 5 * ts, x1 = W - 5 * ts;
        c.SetPenColor(KVSysColor::BtnShadow);
        c.Line(x0, 0, x1, 0);
        c.SetPenColor(KVSysColor::DkShadow3D);
        c.Line(x0 + 1, 1, x1 - 2, 1);
        c.SetPenColor(KVSysColor::BtnHighlight);
        c.MoveTo(x0, H - 1);
        c.LineTo(x1 - 1, H - 1);
        c.LineTo(x1 - 1, -1);
    } else {
        const int y0 = 5 * ts, y1 = H - 5 * ts;
        c.SetPenColor(KVSysColor::BtnShadow);
        c.Line(0, y0, 0, y1);
        c.SetPenColor(KVSysColor::DkShadow3D);
        c.Line(1, y0 + 1, 1, y1 - 2);
        c.SetPenColor(KVSysColor::BtnHighlight);
        c.MoveTo(W - 1, y0);
        c.LineTo(W - 1, y1 - 1);
        c.LineTo(-1, y1 - 1);
    }

    // A resize or a change of tick style alters StripSize and triggers a rebuild. The offsets are
    // set directly, since painting is already under way.
    if (strip.isNull() || strip.size() != StripSize()) {
        BuildStrips();
        vOffset = Vertical() ? ThumbOffset(position, H, true) : 0;
        hOffset = Vertical() ? 0 : ThumbOffset(position, W, false);
    }
    DrawTrack(c);

    for (const KVTickMark& m : TickMarks()) {
        // End ticks reach the outer edge; the others start one pixel in.
        const int s = m.end ? 0 : 1;
        if (Vertical()) {
            // t counts from the bottom: with H 111, t 0 gives y 104 and t 100 gives y 4, each
            // drawn as a shadow row over a highlight row.
            const int y = static_cast<int>(H - 6.5 - m.t);
            for (int row = 0; row < 2; ++row) {
                c.SetPenColor(row == 0 ? KVSysColor::BtnShadow : KVSysColor::BtnHighlight);
                c.Line(s, y + row, 4, y + row);
                c.Line(W - s - 1, y + row, W - 5, y + row);
            }
        } else {
            const int x = static_cast<int>(m.t + 5.5);
            for (int col = 0; col < 2; ++col) {
                c.SetPenColor(col == 0 ? KVSysColor::BtnShadow : KVSysColor::BtnHighlight);
                c.Line(x + col, s, x + col, 4);
                c.Line(x + col, H - s - 1, x + col, H - 5);
            }
        }
    }
}

void KVDWSlider::mousePressEvent(QMouseEvent* e)
{
    mouse.Press(e->button());
    const QPoint p = e->position().toPoint();
    if (OnMouseDown)
        OnMouseDown(this, e->button(), e->modifiers(), p.x(), p.y());
    if (e->button() == Qt::LeftButton) {
        lastPoint = p;
        UpdateThumb(true, true);
    }
}

void KVDWSlider::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    if (OnMouseMove)
        OnMouseMove(this, e->modifiers(), p.x(), p.y());
    const bool wasCaptured = mouse.Captured();
    mouse.Moved(e->buttons());
    if (!mouse.Captured()) {
        if (wasCaptured)  // the release went elsewhere: the thumb is let go
            UpdateThumb(false, true);
        return;
    }
    // This travel matches ThumbOffset. With travel 100, a 10-pixel move adds 0.1, or 0.01 with
    // Ctrl held.
    const int travel = Length() - 11;
    if (travel > 0) {
        // Vertically, moving up lowers y but raises position, hence the reversed difference.
        const int delta = Vertical() ? lastPoint.y() - p.y() : p.x() - lastPoint.x();
        const double step = e->modifiers().testFlag(Qt::ControlModifier) ? 0.1 : 1.0;
        position += step / travel * delta;
        if (position > 1.0)
            position = 1.0;
        // The negated test also turns a NaN position into 0.
        if (!(position >= 0.0))
            position = 0.0;
    }
    // OnChange fires on every captured move, even one that doesn't change position.
    if (OnChange)
        OnChange(this, GetValue());
    lastPoint = p;
    UpdateThumb(true, false);
}

void KVDWSlider::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    // OnClick depends on mouse.Release, given the button and whether the pointer is still inside
    // the control.
    if (mouse.Release(e->button(), rect().contains(p)) && OnClick)
        OnClick(this);
    if (OnMouseUp)
        OnMouseUp(this, e->button(), e->modifiers(), p.x(), p.y());
    if (e->button() == Qt::LeftButton)
        UpdateThumb(false, true);
}

void KVDWSlider::contextMenuEvent(QContextMenuEvent* e)
{
    if (PopupMenu)
        KVShowPopupMenu(PopupMenu, e->globalPos());
    else
        e->ignore();
}
