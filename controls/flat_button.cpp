/*
 * Runs a flat button's mouse state machine and paints from it. Moves, presses, releases and leave
 * events step State through NextState or set it directly, and each change repaints. latched, set
 * only by SetDown, overrides the look. clickPending joins a press to its release for OnClick, and
 * QPointer checks guard the calls that follow handlers, which may destroy the button.
 */
#include "controls/flat_button.h"

#include "controls/canvas.h"
#include "controls/marlett_glyphs.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPointer>

KVFlatButton::KVFlatButton(QWidget* parent) : QWidget(parent)
{
    // Mouse tracking delivers moves with no button held, which the hot state needs.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool KVFlatButton::Inside(int x, int y, int width, int height) { return 0 < x && x <= width && 0 < y && y <= height; }

KVFlatButton::State KVFlatButton::NextState(State s, bool inside)
{
    switch (s) {
    case Normal: return inside ? Hot : Normal;
    case Hot: return inside ? Hot : Normal;
    // Once pressed, a move only toggles between the two pressed states; only the left release
    // leaves them.
    case Pressed: return inside ? Pressed : PressedOutside;
    case PressedOutside: return inside ? Pressed : PressedOutside;
    }
    return s;
}

QRect KVFlatButton::TextRect(int width, int height, const QString& text, bool sunk)
{
    // For example, 23 by 22 gives (2, 2) to (21, 20). A caption starting with r starts at y 3, and
    // sunk shifts all four edges by 1.
    int l = 2, t = 2, r = width - 2, b = height - 2;
    if (text.startsWith(QLatin1Char('r')))
        ++t;
    if (sunk) {
        ++l, ++t, ++r, ++b;
    }
    return QRect(l, t, r - l, b - t);
}

void KVFlatButton::SetDown(bool down)
{
    if (down == latched)
        return;
    latched = down;
    const QPoint p = mapFromGlobal(QCursor::pos());
    // Latching drops the capture, and unlatching keeps it only when the pointer is inside. State
    // restarts at Normal, so MouseMoved settles it at Hot or Normal for where the pointer is.
    if (latched || !Inside(p))
        captured = false;
    state = Normal;
    MouseMoved(Qt::NoModifier, p, Inside(p));
    update();
}

void KVFlatButton::SetCaption(const QString& text)
{
    if (text == caption)
        return;
    caption = text;
    update();
}

void KVFlatButton::CancelMode()
{
    captured = false;
    state = Normal;
    // A latched button looks the same in every state, so nothing on screen changes.
    if (!latched)
        update();
}

void KVFlatButton::paintEvent(QPaintEvent*)
{
    KVCanvas c(this, palette(), font());
    const int w = width(), h = height();
    const bool sunk = state == Pressed || latched;
    if (sunk || state == Hot || state == PressedOutside) {
        // A one-pixel edge: top and left in the first colour over the face,
        // then bottom and right in the second.
        const KVSysColor topLeft = sunk ? KVSysColor::BtnShadow : KVSysColor::BtnHighlight;
        const KVSysColor bottomRight = sunk ? KVSysColor::BtnHighlight : KVSysColor::BtnShadow;
        c.FillRect(0, 0, w, h, c.Sys(KVSysColor::BtnFace));
        c.SetPenColor(topLeft);
        // LineTo leaves out end points. The first colour takes the left column from h - 1 up to 1
        // and the top row up to w - 2. The second takes the bottom row up to w - 2 and, ending at
        // -1, the whole right column, so both far corners get the second colour.
        c.MoveTo(0, h - 1);
        c.LineTo(0, 0);
        c.LineTo(w - 1, 0);
        c.SetPenColor(bottomRight);
        c.MoveTo(0, h - 1);
        c.LineTo(w - 1, h - 1);
        c.LineTo(w - 1, -1);
        // Latched down, the face inside the edge is in the colour of selected
        // items, so that the button that is on stands out from its
        // neighbours, also while the pointer is away.
        if (latched)
            c.FillRect(1, 1, w - 1, h - 1, c.Sys(KVSysColor::ActiveCaption));
    } else {
        c.FillRect(0, 0, w, h, c.Sys(KVSysColor::Light3D));
    }

    const QRect box = TextRect(w, h, caption, sunk);
    const QColor ink = c.Sys(latched ? KVSysColor::CaptionText : KVSysColor::BtnText);
    QPainter& p = c.Painter();
    // When KVDrawMarlettGlyph draws the one-character caption and answers true, the text drawing
    // below is skipped.
    if (caption.size() == 1 && KVNeedsMarlettGlyphs(font()) && KVDrawMarlettGlyph(p, box, caption[0], font(), ink))
        return;
    p.setPen(ink);
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, caption);
}

void KVFlatButton::MouseMoved(Qt::KeyboardModifiers shift, QPoint p, bool inside)
{
    const State before = state;
    state = NextState(state, inside);
    if (!latched) {
        if (state != before)
            update();
        if (before == Normal || before == Hot)
            captured = !(captured && !inside);
    }
    if (OnMouseMove)
        OnMouseMove(this, shift, p.x(), p.y());
}

void KVFlatButton::Press(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    if (e->button() == Qt::LeftButton) {
        state = Pressed;
        update();
        captured = true;
    }
    if (OnMouseDown)
        OnMouseDown(this, e->button(), e->modifiers(), p.x(), p.y());
}

void KVFlatButton::mousePressEvent(QMouseEvent* e)
{
    // Only a real press arms the click. The second press of a double click arrives in
    // mouseDoubleClickEvent, so its release raises no OnClick.
    if (e->button() == Qt::LeftButton)
        clickPending = true;
    Press(e);
}

void KVFlatButton::mouseDoubleClickEvent(QMouseEvent* e)
{
    QPointer<KVFlatButton> alive(this);
    if (e->button() == Qt::LeftButton && OnDblClick)
        OnDblClick(this);
    // OnDblClick may destroy the button, in which case the QPointer turns null.
    if (alive)
        Press(e);
}

void KVFlatButton::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    MouseMoved(e->modifiers(), p, Inside(p));
}

void KVFlatButton::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    QPointer<KVFlatButton> alive(this);
    if (e->button() == Qt::LeftButton) {
        captured = false;
        if (state == Pressed || state == PressedOutside) {
            state = Inside(p) ? Hot : Normal;
            update();
        }
        const bool click = clickPending && rect().contains(p);
        clickPending = false;
        if (click && OnClick)
            OnClick(this);
    }
    // OnClick may delete the button, so OnMouseUp waits on the QPointer.
    if (alive && OnMouseUp)
        OnMouseUp(this, e->button(), e->modifiers(), p.x(), p.y());
}

void KVFlatButton::leaveEvent(QEvent*)
{
    // Qt reports the pointer leaving instead of a move outside the button.
    if (!latched && state == Hot)
        MouseMoved(Qt::NoModifier, mapFromGlobal(QCursor::pos()), false);
}

void KVFlatButton::hideEvent(QHideEvent*) { CancelMode(); }

void KVFlatButton::changeEvent(QEvent* e)
{
    // Only becoming disabled cancels; being enabled leaves the state alone.
    if (e->type() == QEvent::EnabledChange && !isEnabled())
        CancelMode();
    QWidget::changeEvent(e);
}
