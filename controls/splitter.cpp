/*
 * Implements a thin bar that resizes an edge-aligned widget, the target, by dragging. A plain left
 * press starts the drag. Mouse moves then place an inverting line widget in the parent at the
 * pointer's offset. The release resizes the target to the size ComputeTargetSize derives from that
 * offset, held between the minimum and the maximum. SetTargetControl must have named a target
 * first: it aligns the splitter to the target's edge, picks the axis and watches for the target's
 * destruction, which ends any drag.
 */
#include "controls/splitter.h"

#include "controls/canvas.h"

#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <climits>

namespace {

// The drag line: a child of the splitter's parent, above its siblings,
// inverting what lies beneath it.
class KVSplitLine : public QWidget {
public:
    explicit KVSplitLine(QWidget* parent) : QWidget(parent)
    {
        // Mouse events pass through to what lies beneath, and no background is filled, so only its
        // own paint decides its pixels.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setAutoFillBackground(false);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (p.paintEngine() && p.paintEngine()->hasFeature(QPaintEngine::RasterOpModes)) {
            // White exclusive-or: the colour bits inverted, the pixel kept opaque.
            p.setCompositionMode(QPainter::RasterOp_NotDestination);
            p.fillRect(rect(), Qt::white);
            p.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
            p.fillRect(rect(), QColor(0, 0, 0));
        } else {
            // Without raster operations the line is a half-covered black pattern instead.
            p.fillRect(rect(), QBrush(Qt::black, Qt::Dense4Pattern));
        }
    }
};

// Caps at INT_MAX so an unsigned 32-bit limit above it does not become a negative int.
int ToSize(long long v) { return static_cast<int>(std::min(v, static_cast<long long>(INT_MAX))); }

}  // namespace

TWinSplit::TWinSplit(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    resize(3, 100);
}

TWinSplit::~TWinSplit()
{
    // The watch on the target goes first, so the target's destruction cannot reach a splitter
    // being destroyed. The line belongs to the parent and is deleted here explicitly; a QPointer
    // already cleared gives null.
    disconnect(targetGone);
    delete line.data();
}

QWidget* TWinSplit::Form() const
{
    QWidget* w = window();
    // Null when the splitter is itself a top-level window; drags need a form.
    return w != this ? w : nullptr;
}

void TWinSplit::SetTargetControl(QWidget* c)
{
    // Only the current target's destruction may call TargetRemoved.
    disconnect(targetGone);
    const TAlign a = KVAlignLayout::AlignOf(c);
    KVAlignLayout* layout = KVAlignLayout::Of(this);
    // Only a target aligned to one edge can be resized; anything else clears the target and
    // releases the splitter's own alignment.
    if (!c || c == this || a == alNone || a == alClient) {
        target = nullptr;
        if (layout && layout->Align(this) != alNone)
            layout->SetAlign(this, alNone);
        unsetCursor();
        return;
    }
    if (layout)
        layout->SetAlign(this, a, c);
    target = c;
    targetGone = connect(c, &QObject::destroyed, this, [this] { TargetRemoved(); });
    // Left or right targets change width, top or bottom ones height.
    resizesWidth = a == alLeft || a == alRight;
    setCursor(resizesWidth ? Qt::SplitHCursor : Qt::SplitVCursor);
}

void TWinSplit::TargetRemoved()
{
    // The target is being destroyed: it is no longer resized.
    target = nullptr;
    // The drag ends without a resize, since the target is already null.
    if (dragging)
        FinishSplitDrag();
}

void TWinSplit::SetMinTargetSize(std::uint32_t v)
{
    // A maximum of 0 means none. The minimum never exceeds a set maximum, and a nonzero maximum is
    // raised to at least the minimum; e.g. minimum 50 then SetMaxTargetSize(30) stores 50.
    minTargetSize = maxTargetSize != 0 && v >= maxTargetSize ? maxTargetSize : v;
}

void TWinSplit::SetMaxTargetSize(std::uint32_t v) { maxTargetSize = v != 0 && v <= minTargetSize ? minTargetSize : v; }

void TWinSplit::SetBevelInner(TPanelBevel b)
{
    // These setters repaint only on a real change.
    if (b != bevelInner) {
        bevelInner = b;
        update();
    }
}

void TWinSplit::SetBevelOuter(TPanelBevel b)
{
    if (b != bevelOuter) {
        bevelOuter = b;
        update();
    }
}

void TWinSplit::SetBevelWidth(int w)
{
    if (w != bevelWidth) {
        bevelWidth = w;
        update();
    }
}

void TWinSplit::SetBorderWidth(int w)
{
    if (w != borderWidth) {
        borderWidth = w;
        update();
    }
}

void TWinSplit::SetBorderStyle(TFormBorderStyle s)
{
    if (s != borderStyle) {
        borderStyle = s;
        update();
    }
}

void TWinSplit::SetCtl3D(bool on)
{
    if (on != ctl3D) {
        ctl3D = on;
        update();
    }
}

QColor TWinSplit::Color() const { return parentColor ? palette().color(backgroundRole()) : color; }

void TWinSplit::SetColor(const QColor& c)
{
    color = c;
    parentColor = false;
    update();
}

void TWinSplit::SetParentColor(bool on)
{
    if (on != parentColor) {
        // Switching off stores the colour being shown, so the face keeps its look.
        if (!on)
            color = Color();
        parentColor = on;
        update();
    }
}

void TWinSplit::paintEvent(QPaintEvent*)
{
    KVCanvas c(this, palette(), font());
    int l = 0, t = 0, r = width(), b = height();
    // Rings of one pixel: top and left in the first colour, bottom and right
    // (with the top-right and bottom-left corners) in the second.
    auto frame = [&](const QColor& topLeft, const QColor& bottomRight, int count) {
        // Each ring shrinks the shared l, t, r, b by one pixel per side and stops once the
        // rectangle is empty; the next rings and the face fill use what remains.
        for (int i = 0; i < count && r > l && b > t; ++i) {
            c.SetPenColor(topLeft);
            c.MoveTo(l, b - 1);
            c.LineTo(l, t);
            c.LineTo(r - 1, t);
            c.SetPenColor(bottomRight);
            c.LineTo(r - 1, b - 1);
            c.LineTo(l - 1, b - 1);
            ++l, ++t, --r, --b;
        }
    };
    auto bevel = [&](TPanelBevel kind) {
        if (kind == bvNone)
            return;
        // A raised bevel is light on top and left, a lowered one dark there.
        const bool lowered = kind == bvLowered;
        frame(c.Sys(lowered ? KVSysColor::BtnShadow : KVSysColor::BtnHighlight),
              c.Sys(lowered ? KVSysColor::BtnHighlight : KVSysColor::BtnShadow), bevelWidth);
    };
    // Painted from outside in: border, outer bevel, borderWidth rings in the face colour, inner
    // bevel, then the face. A 3-pixel-wide splitter with a 3D border spends its whole width on the
    // two border rings.
    if (borderStyle == bsSingle) {
        if (ctl3D) {
            frame(c.Sys(KVSysColor::BtnShadow), c.Sys(KVSysColor::BtnHighlight), 1);
            frame(c.Sys(KVSysColor::DkShadow3D), c.Sys(KVSysColor::Light3D), 1);
        } else {
            frame(Qt::black, Qt::black, 1);
        }
    }
    const QColor face = Color();
    bevel(bevelOuter);
    frame(face, face, borderWidth);
    bevel(bevelInner);
    c.FillRect(l, t, r, b, face);
}

void TWinSplit::StartSplitDrag()
{
    QWidget* form = Form();
    // Re-reads the target's alignment, which may have changed since it was set.
    SetTargetControl(target);
    if (!form || !target)
        return;
    const TAlign a = Align();
    // The splitter's own alignment must match the axis it resizes, else no drag starts.
    if (!((!resizesWidth && (a == alTop || a == alBottom)) || (resizesWidth && (a == alLeft || a == alRight))))
        return;
    if (OnBeginSplit)
        OnBeginSplit(this);
    dragging = true;
    // linePosition is the pointer's offset from the splitter's top-left, 0 until the first move.
    linePosition = QPoint(0, 0);
    if (!line && parentWidget())
        line = new KVSplitLine(parentWidget());
    DrawLine();
}

void TWinSplit::DrawLine()
{
    if (!line)
        return;
    // A toggle: a shown line is hidden and a hidden one is placed and shown, so callers pair the
    // calls.
    if (!line->isHidden()) {
        line->hide();
        return;
    }
    // Only one axis of linePosition is ever set, so the line keeps the splitter's extent on the
    // other; e.g. x 100, width 3 and offset x 20 put a 3-pixel line at x 119.
    const QPoint p = pos() + linePosition;
    if (resizesWidth) {
        const int pen = width();
        line->setGeometry(p.x() - pen / 2, p.y(), pen, y() + height() - p.y());
    } else {
        const int pen = height();
        line->setGeometry(p.x(), p.y() - pen / 2, x() + width() - p.x(), pen);
    }
    line->raise();
    line->show();
}

void TWinSplit::TrackSplitDrag(int x, int y)
{
    if (!dragging)
        return;
    if (OnMoveSplit)
        OnMoveSplit(this);
    // Hides the old line; the second call shows it at the new place.
    DrawLine();
    const QPoint saved = linePosition;
    if (resizesWidth)
        linePosition.setX(x);
    else
        linePosition.setY(y);
    bool clamped = false;
    ComputeTargetSize(clamped);
    // An offset past either limit is refused, leaving the line at its last place within limits
    // rather than at the limit itself.
    if (clamped)
        linePosition = saved;
    DrawLine();
}

void TWinSplit::FinishSplitDrag()
{
    dragging = false;
    if (OnEndSplit)
        OnEndSplit(this);
    if (line && !line->isHidden())
        DrawLine();
    delete line.data();
    if (target) {
        bool clamped = false;
        // An out-of-range size has already been replaced by the limit, so the flag is not needed
        // here.
        const int size = ComputeTargetSize(clamped);
        if (resizesWidth)
            target->resize(size, target->height());
        else
            target->resize(target->width(), size);
    }
    linePosition = QPoint(0, 0);
}

int TWinSplit::ComputeTargetSize(bool& clamped)
{
    clamped = false;
    if (!target)
        return 0;
    // Signed 64-bit throughout: a size below 0 stays below the minimum.
    long long size = resizesWidth ? target->width() : target->height();
    // A left or top target grows with a positive offset, a right or bottom one with a negative
    // offset. Example: a left target 200 wide and offset x -250 give -50, which becomes the
    // minimum.
    switch (KVAlignLayout::AlignOf(target)) {
    case alLeft: size += linePosition.x(); break;
    case alRight: size -= linePosition.x(); break;
    case alTop: size += linePosition.y(); break;
    case alBottom: size -= linePosition.y(); break;
    default: break;
    }
    if (size < static_cast<long long>(minTargetSize)) {
        clamped = true;
        return ToSize(minTargetSize);
    }
    if (maxTargetSize != 0 && size > static_cast<long long>(maxTargetSize)) {
        clamped = true;
        return ToSize(maxTargetSize);
    }
    return ToSize(size);
}

void TWinSplit::mousePressEvent(QMouseEvent* e)
{
    const Qt::KeyboardModifiers keys = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    // Only a plain left press, with no other button held and no Shift, Ctrl or Alt, starts a drag.
    if (e->button() == Qt::LeftButton && e->buttons() == Qt::LeftButton && !(e->modifiers() & keys))
        StartSplitDrag();
}

void TWinSplit::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    // The position is in splitter coordinates, which is the offset TrackSplitDrag stores.
    if (Form() && dragging)
        TrackSplitDrag(p.x(), p.y());
}

void TWinSplit::mouseReleaseEvent(QMouseEvent*)
{
    // The release of any button ends the drag.
    if (dragging)
        FinishSplitDrag();
}
