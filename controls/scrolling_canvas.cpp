/*
 * Maps Qt's scroll bars onto a content extent held in client coordinates, where a bar's position
 * is -left or -top. SetExtent grows the requested extent to cover the client area through
 * PlanExtent, then UpdateBars sizes both bars from it. Each bar action or thumb release becomes a
 * KVScrollCode; HorzScroll or VertScroll turns it into a clamped new edge with ScrollTarget and
 * passes the difference to the virtual ScrollContents. SyncBarPositions then puts the bar back at
 * the stored edge. A resize goes through ClampToClient, and the end of a gesture through
 * ScrollFinished.
 */
#include "controls/scrolling_canvas.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

// v within the int range.
int Saturated(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX)); }

}  // namespace

int KVScrollingCanvas::ClientExtentOf(int client, bool otherShown, bool otherPresent, int border, int size)
{
    // With client 100, size 17 and border 1, this gives 84 for a bar about to appear and 116 for
    // one about to go.
    if (otherShown && !otherPresent)
        return client - size + border;
    if (!otherShown && otherPresent)
        return client + size - border;
    return client;
}

KVExtentPlan KVScrollingCanvas::PlanExtent(int left, int top, int right, int bottom, int clientW, int clientH,
                                           bool hPresent, bool vPresent, int border, int hSize, int vSize)
{
    // The horizontal axis depends on the vertical bar and the other way round.
    auto cw = [&](bool vShown) { return ClientExtentOf(clientW, vShown, vPresent, border, vSize); };
    auto ch = [&](bool hShown) { return ClientExtentOf(clientH, hShown, hPresent, border, hSize); };
    // Each need is first tested as if the other bar were hidden, so it uses the widest client
    // area.
    const bool needH = left < 0 || right > cw(false);
    const bool needV = top < 0 || bottom > ch(false);
    KVExtentPlan plan;
    // Showing the vertical bar narrows the client area, which can force the horizontal bar. With
    // clientW 100, no vertical bar present and vSize 17, cw(true) is 83: right 90 with needV set
    // gives showH.
    plan.showH = needH || (needV && right > cw(true));
    plan.showV = needV || (needH && bottom > ch(true));
    plan.left = std::min(left, 0);
    plan.top = std::min(top, 0);
    // Right and bottom are grown to the client size that is left once the chosen bars are shown,
    // so the extent always covers the client area.
    plan.right = std::max(right, cw(plan.showV));
    plan.bottom = std::max(bottom, ch(plan.showH));
    return plan;
}

int KVScrollingCanvas::ScrollTarget(KVScrollCode code, int edge, int increment, int client, int size, int thumb,
                                    bool tracking)
{
    // In 64 bits: a step past either end of an extent near the int range.
    std::int64_t a = edge;
    // far is the most negative edge, where the extent's far side meets the client's. With client
    // 100 and size 300, far is -200. From edge -50, LineUp gives -42, PageDown -150, Bottom -200,
    // and ThumbPosition at 120 gives -120.
    const std::int64_t far = std::int64_t{client} - size;
    switch (code) {
    case KVScrollCode::LineUp: a += increment; break;
    case KVScrollCode::LineDown: a -= increment; break;
    case KVScrollCode::PageUp: a += client; break;
    case KVScrollCode::PageDown: a -= client; break;
    case KVScrollCode::ThumbPosition: a = -thumb; break;
    case KVScrollCode::ThumbTrack:
        // Without tracking, a drag leaves the edge where it is until ThumbPosition arrives on
        // release.
        if (tracking)
            a = -thumb;
        break;
    case KVScrollCode::Top: a = 0; break;
    case KVScrollCode::Bottom: a = far; break;
    case KVScrollCode::EndScroll: break;
    }
    // Lower edges clamp to far and positive edges to 0.
    if (a > 0)
        a = 0;
    else if (a < far)
        a = far;
    return Saturated(a);
}

int KVScrollingCanvas::ClampedEdge(int a, int far, int size, int client)
{
    // When the whole extent fits, a negative edge moves to 0. Otherwise, a far side past the
    // client moves back by the overshoot.
    if (client >= size) {
        if (a < 0)
            return 0;
        if (client < far)
            return Saturated(std::int64_t{a} - (std::int64_t{far} - client));
    } else if (client > far) {
        return Saturated(std::int64_t{a} + (std::int64_t{client} - far));
    }
    return a;
}

KVScrollingCanvas::KVScrollingCanvas(QWidget* parent)
    : QAbstractScrollArea(parent), horzBar(new KVScrollingCanvasScrollBar(0)),
      vertBar(new KVScrollingCanvasScrollBar(1))
{
    setFrameStyle(QFrame::NoFrame);
    // The bars are always there; one with nothing to scroll is disabled.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // The filters let eventFilter see wheel and release events on the bars before the bars handle
    // them.
    horizontalScrollBar()->installEventFilter(this);
    verticalScrollBar()->installEventFilter(this);
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, [this](int a) { BarAction(0, a); });
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int a) { BarAction(1, a); });
}

KVScrollingCanvas::~KVScrollingCanvas()
{
    // The two settings objects are created in the constructor and owned here.
    delete horzBar;
    delete vertBar;
}

int KVScrollingCanvas::ClientWidth() const { return viewport()->width(); }
int KVScrollingCanvas::ClientHeight() const { return viewport()->height(); }

void KVScrollingCanvas::SetBorderStyle(TFormBorderStyle s)
{
    if (s == borderStyle)
        return;
    borderStyle = s;
    // A single border is drawn as a sunken client edge.
    setFrameStyle(s == bsSingle ? (QFrame::StyledPanel | QFrame::Sunken) : QFrame::NoFrame);
}

void KVScrollingCanvas::SetColor(const QColor& c)
{
    color = c;
    viewport()->update();
}

void KVScrollingCanvas::SetExtent(int left, int top, int right, int bottom)
{
    // Both bars stay in place, disabled while there is nothing to scroll, so
    // the client area keeps its size whatever the extent: no correction for
    // a bar coming or going applies.
    const KVExtentPlan plan = PlanExtent(left, top, right, bottom, ClientWidth(), ClientHeight(), true, true, 0, 0, 0);
    // With a client width of 100, SetExtent(10, ..., 50, ...) stores left 0 and right 100. showH
    // and showV are not used.
    extentLeft = plan.left;
    extentTop = plan.top;
    extentRight = plan.right;
    extentBottom = plan.bottom;
    // An extent wider than the int range (only ever asked for directly) is
    // kept at its largest.
    extentWidth = Saturated(std::int64_t{extentRight} - extentLeft);
    extentHeight = Saturated(std::int64_t{extentBottom} - extentTop);
    UpdateBars();
}

void KVScrollingCanvas::UpdateBars()
{
    auto update = [](QScrollBar* bar, int size, int offset, int page, int increment) {
        // Blocking the bar's signals keeps these setters from emitting change notifications while
        // the range and position are rebuilt.
        const QSignalBlocker block(bar);
        // The range runs from 0 to the extent less one page. Width 300, client 100 and left -50
        // give range 0..200 and position 50.
        const int maximum = std::max(size - page, 0);
        bar->setRange(0, maximum);
        bar->setPageStep(std::max(page, 1));
        bar->setSingleStep(std::max(increment, 1));
        bar->setValue(offset);
        bar->setSliderPosition(offset);
        // A bar with nothing to scroll stays, disabled.
        bar->setEnabled(maximum > 0);
    };
    update(horizontalScrollBar(), extentWidth, Saturated(-std::int64_t{extentLeft}), ClientWidth(),
           horzBar->Increment());
    update(verticalScrollBar(), extentHeight, Saturated(-std::int64_t{extentTop}), ClientHeight(),
           vertBar->Increment());
}

void KVScrollingCanvas::SyncBarPositions()
{
    // Both bars are reset to the stored edges. Inside an actionTriggered slot, setting the slider
    // position replaces Qt's own adjustment, so the bar shows where the content really is.
    for (auto [bar, offset] : {std::pair{horizontalScrollBar(), Saturated(-std::int64_t{extentLeft})},
                               std::pair{verticalScrollBar(), Saturated(-std::int64_t{extentTop})}}) {
        const QSignalBlocker block(bar);
        bar->setSliderPosition(offset);
        bar->setValue(offset);
    }
}

void KVScrollingCanvas::ClampToClient()
{
    // Only the deltas are handed to ScrollContents; the extent fields are not changed here.
    const int newLeft = ClampedEdge(extentLeft, extentRight, extentWidth, ClientWidth());
    const int newTop = ClampedEdge(extentTop, extentBottom, extentHeight, ClientHeight());
    if (newLeft != extentLeft || newTop != extentTop)
        ScrollContents(Saturated(std::int64_t{newLeft} - extentLeft), Saturated(std::int64_t{newTop} - extentTop));
    // ScrollFinished runs even when nothing needed moving.
    ScrollFinished();
}

void KVScrollingCanvas::HorzScroll(KVScrollCode code, int thumb)
{
    // For EndScroll, ScrollTarget returns the edge unchanged, so only ScrollFinished runs.
    if (code == KVScrollCode::EndScroll)
        ScrollFinished();
    const int a =
        ScrollTarget(code, extentLeft, horzBar->Increment(), ClientWidth(), extentWidth, thumb, horzBar->Tracking());
    if (a != extentLeft)
        ScrollContents(Saturated(std::int64_t{a} - extentLeft), 0);
}

void KVScrollingCanvas::VertScroll(KVScrollCode code, int thumb)
{
    if (code == KVScrollCode::EndScroll)
        ScrollFinished();
    const int a =
        ScrollTarget(code, extentTop, vertBar->Increment(), ClientHeight(), extentHeight, thumb, vertBar->Tracking());
    if (a != extentTop)
        ScrollContents(0, Saturated(std::int64_t{a} - extentTop));
}

void KVScrollingCanvas::BarAction(int kind, int action)
{
    QScrollBar* bar = kind == 0 ? horizontalScrollBar() : verticalScrollBar();
    KVScrollCode code;
    switch (action) {
    // Adding to the bar's value moves the view right, which lowers the edge, hence LineDown.
    case QAbstractSlider::SliderSingleStepAdd: code = KVScrollCode::LineDown; break;
    case QAbstractSlider::SliderSingleStepSub: code = KVScrollCode::LineUp; break;
    case QAbstractSlider::SliderPageStepAdd: code = KVScrollCode::PageDown; break;
    case QAbstractSlider::SliderPageStepSub: code = KVScrollCode::PageUp; break;
    case QAbstractSlider::SliderToMinimum: code = KVScrollCode::Top; break;
    case QAbstractSlider::SliderToMaximum: code = KVScrollCode::Bottom; break;
    case QAbstractSlider::SliderMove:
        // A SliderMove without the thumb held down only resynchronizes the bar.
        if (!bar->isSliderDown()) {
            SyncBarPositions();
            return;
        }
        // Without tracking the thumb moves alone until it is released.
        if ((kind == 0 ? horzBar : vertBar)->Tracking()) {
            if (kind == 0)
                HorzScroll(KVScrollCode::ThumbTrack, bar->sliderPosition());
            else
                VertScroll(KVScrollCode::ThumbTrack, bar->sliderPosition());
            SyncBarPositions();
        }
        return;
    default: return;
    }
    if (kind == 0)
        HorzScroll(code);
    else
        VertScroll(code);
    SyncBarPositions();
}

bool KVScrollingCanvas::eventFilter(QObject* watched, QEvent* e)
{
    const int kind = watched == horizontalScrollBar() ? 0 : watched == verticalScrollBar() ? 1 : -1;
    if (kind < 0)
        return QAbstractScrollArea::eventFilter(watched, e);
    // Wheel events on the bars are swallowed, matching wheelEvent, which passes them on from the
    // client area.
    if (e->type() == QEvent::Wheel)
        return true;
    if (e->type() == QEvent::MouseButtonRelease) {
        // The end of a gesture on a bar: the thumb's release position first.
        QScrollBar* bar = static_cast<QScrollBar*>(watched);
        // The release position is applied first, so a drag without tracking catches up before
        // EndScroll.
        if (bar->isSliderDown()) {
            if (kind == 0)
                HorzScroll(KVScrollCode::ThumbPosition, bar->sliderPosition());
            else
                VertScroll(KVScrollCode::ThumbPosition, bar->sliderPosition());
        }
        if (kind == 0)
            HorzScroll(KVScrollCode::EndScroll);
        else
            VertScroll(KVScrollCode::EndScroll);
        SyncBarPositions();
    }
    // The bar still receives the release and every event except the wheel.
    return false;
}

bool KVScrollingCanvas::event(QEvent* e)
{
    const bool result = QAbstractScrollArea::event(e);
    // A change of the control's own size (not of the client area alone).
    if (e->type() == QEvent::Resize)
        ClampToClient();
    return result;
}

void KVScrollingCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    PaintContents(painter);
}

void KVScrollingCanvas::PaintContents(QPainter& painter) { painter.fillRect(viewport()->rect(), color); }

// These are empty hooks; derived classes move their content and finish gestures here.
void KVScrollingCanvas::ScrollContents(int, int) {}
void KVScrollingCanvas::ScrollFinished() {}

void KVScrollingCanvas::scrollContentsBy(int, int)
{
    // Scrolling goes through HorzScroll and VertScroll only.
}

void KVScrollingCanvas::keyPressEvent(QKeyEvent* e)
{
    // No keyboard scrolling; the key goes on to the parent.
    QFrame::keyPressEvent(e);
}

// An ignored wheel event goes on to the parent.
void KVScrollingCanvas::wheelEvent(QWheelEvent* e) { e->ignore(); }

void KVScrollingCanvas::contextMenuEvent(QContextMenuEvent* e)
{
    // Without a menu the event is ignored, so it reaches the parent.
    if (PopupMenu)
        KVShowPopupMenu(PopupMenu, e->globalPos());
    else
        e->ignore();
}
