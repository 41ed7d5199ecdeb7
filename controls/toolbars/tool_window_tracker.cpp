/*
 * Runs one mouse drag on a tool window, in one of three modes: moving with possible docking,
 * resizing a floating window, or holding its close button. The window creates a fresh tracker per
 * drag through TrackMove, TrackSize or TrackCloseButton, cancelling any earlier one first. A Begin
 * method sets up the mode's state and calls Grab, which installs an application-wide event filter
 * and grabs the mouse and keyboard. eventFilter sends mouse moves to MoveStep, SizeStep or
 * CloseButtonStep, which redraw an outline or the button. A release, Escape, focus loss or hiding
 * calls End, which drops the grabs and then applies or discards the result.
 */
#include "controls/toolbars/tool_window_tracker.h"

#include "controls/mul_div.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include <algorithm>

namespace {

// How far beside and above or below a dock the cursor may be and still
// dock the window, pixels (the slack moves toward the side grabbed).
const int dockSlackAlong = 32;
// A dock accepts the cursor only within its own span plus this slack, which is shifted toward the
// side the window was grabbed from.
const int dockSlackAcross = 20;
// Pixels of a floating outline (beyond its frame) kept on the work area.
const int keptOnScreen = 4;

// Right and bottom are exclusive, so rectangles that only touch do not intersect.
bool Intersect(const TRect& a, const TRect& b)
{
    return std::max(a.Left, b.Left) < std::min(a.Right, b.Right) &&
        std::max(a.Top, b.Top) < std::min(a.Bottom, b.Bottom);
}

// Where point p of a dock lies on the screen, by way of its form's window.
// A dock without bars is 0 pixels thick; when it has a native window (every
// widget of a form gets one once one of them needs its own, as a plug-in's
// editor does), the window system leaves that window where it last had a
// size, and the dock's own mapping to the screen answers that old place.
QPoint DockToGlobal(const TEdgeDock* dock, QPoint p)
{
    const QWidget* top = dock->window();
    return top->mapToGlobal(dock->mapTo(top, p));
}

void Offset(TRect& r, int dx, int dy)
{
    r.Left += dx;
    r.Right += dx;
    r.Top += dy;
    r.Bottom += dy;
}

}  // namespace

// The tracker stays inactive, and its filter is not installed, until a Begin method calls Grab.
TToolWindowTracker::TToolWindowTracker(TCustomToolWindow* w, Mode m) : window(w), mode(m) {}

TToolWindowTracker::~TToolWindowTracker()
{
    // Destroying an active tracker only undoes the grab; none of End's results (drop, resize or
    // close) happen.
    if (active) {
        active = false;
        qApp->removeEventFilter(this);
        Release();
    }
}

void TToolWindowTracker::Grab()
{
    active = true;
    qApp->installEventFilter(this);
    window->grabMouse();
    window->grabKeyboard();
}

void TToolWindowTracker::Release()
{
    // A grab is released only if this window still holds it, since another widget may already have
    // taken it.
    if (QWidget::mouseGrabber() == window)
        window->releaseMouse();
    if (QWidget::keyboardGrabber() == window)
        window->releaseKeyboard();
    outline.Hide();
}

bool TToolWindowTracker::OnWindow(const QObject* watched) const { return watched == window; }

void TToolWindowTracker::DrawOutline(const TRect& newRect, bool newDocked)
{
    // The outline is drawn one pixel thick for a docked target and frame-width thick for a
    // floating one.
    outline.Show(newRect.ToQRect(), newDocked ? 1 : window->FrameWidth());
}

// ---- the events of a drag ----------------------------------------------------

bool TToolWindowTracker::eventFilter(QObject* watched, QEvent* e)
{
    // Once End has run, this stays a no-op until the filter is removed.
    if (!active)
        return false;
    switch (e->type()) {
    case QEvent::MouseMove:
        if (OnWindow(watched)) {
            const auto* m = static_cast<QMouseEvent*>(e);
            const QPoint p = m->globalPosition().toPoint();
            if (mode == Mode::Move) {
                const bool ctrl = m->modifiers().testFlag(Qt::ControlModifier);
                // Ctrl is read from every move, so docking follows the key even if its key events
                // were missed.
                if (ctrl != preventDocking)
                    preventDocking = ctrl;
                MoveStep(p);
            } else if (mode == Mode::Size) {
                SizeStep(p);
            } else {
                CloseButtonStep(p);
            }
            return true;
        }
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(e);
        // A button event on a widget outside this window ends the drag cancelled, but the event
        // still reaches that widget.
        if (!OnWindow(watched)) {
            // Another widget took the mouse: the drag is over.
            auto* w = qobject_cast<QWidget*>(watched);
            if (w && !window->isAncestorOf(w))
                End(false);
            return false;
        }
        if (m->button() != Qt::LeftButton)
            return true;  // other buttons mean nothing during a drag
        if (e->type() == QEvent::MouseButtonRelease) {
            // The cursor is set to the release point before End, so a drop lands where the button
            // came up.
            cursor = m->globalPosition().toPoint();
            // In close-button mode, the release counts only while the button is still shown
            // pressed, which means the cursor is over it.
            End(mode == Mode::CloseButton ? window->closeButtonDown : true);
        } else {
            End(false);  // a second press or a double click cancels
        }
        return true;
    }
    // Accepting the override makes the key arrive as a KeyPress here instead of triggering a
    // shortcut.
    case QEvent::ShortcutOverride:
        if (watched->isWidgetType()) {
            e->accept();  // keys are the drag's, not shortcuts
            return true;
        }
        return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        if (!watched->isWidgetType())
            return false;
        const auto* k = static_cast<QKeyEvent*>(e);
        // Every key is swallowed while the close button is held; even Escape does not cancel.
        if (mode == Mode::CloseButton)
            return true;
        if (k->key() == Qt::Key_Escape) {
            End(false);
            return true;
        }
        if (mode == Mode::Move && k->key() == Qt::Key_Control) {
            const bool down = e->type() == QEvent::KeyPress;
            if (down != preventDocking) {
                preventDocking = down;
                // Docking is re-evaluated at the last cursor position, so the outline changes as
                // soon as Ctrl changes, without a mouse move.
                MoveStep(cursor);
            }
        }
        return true;
    }
    case QEvent::ApplicationDeactivate:
        End(false);  // the application lost the mouse
        return false;
    case QEvent::ApplicationStateChange:
        if (static_cast<QApplicationStateChangeEvent*>(e)->applicationState() != Qt::ApplicationActive)
            End(false);
        return false;
    case QEvent::Hide:
        if (OnWindow(watched))
            End(false);
        return false;
    default: return false;
    }
}

void TToolWindowTracker::End(bool accepted)
{
    // The active check makes a repeat call do nothing. The flag is cleared and the filter removed
    // before any callback, so events raised by the drop or resize are not treated as part of the
    // drag.
    if (!active)
        return;
    active = false;
    qApp->removeEventFilter(this);
    Release();
    switch (mode) {
    case Mode::Move:
        if (accepted)
            Drop();  // the last use of this tracker: the drop may destroy the window
        break;
    case Mode::Size: {
        // The window is told the resize has finished whether it was accepted or not.
        window->FinishResizeDrag(accepted);
        if (accepted) {
            // The window owns this tracker. If SetBounds destroys the window, the tracker goes
            // too, so the rectangle is copied to a local first and the window is watched through a
            // QPointer.
            const QPointer<TCustomToolWindow> w(window);
            const TRect r = sizingRect;
            w->LockArrange();
            w->SetBounds(r.Left, r.Top, r.Width(), r.Height());
            if (w)
                w->UnlockArrange();
            if (w)
                w->KeepOnScreen(false);  // (wholly on the work area)
        }
        break;
    }
    case Mode::CloseButton: {
        TCustomToolWindow* w = window;
        const bool click = accepted && w->closeButtonDown;
        // The button is drawn released before any hide or OnClose, and only the button's rectangle
        // is repainted.
        if (w->closeButtonDown) {
            w->closeButtonDown = false;
            w->update(w->CloseButtonRect(true));
        }
        if (click) {
            // The window is hidden first, and then OnClose, if set, receives it.
            w->setVisible(false);
            if (w->OnClose)
                w->OnClose(w);
        }
        break;
    }
    }
}

// ---- moving ------------------------------------------------------------------

void TToolWindowTracker::BeginMove(QPoint press, bool ctrlHeld)
{
    QWidget* root = window->RequireOwningForm();
    // The press is in window coordinates. Together with origSize it gives the relative grab point
    // that OutlineAt keeps. origSize is the size minus one.
    dragOffset = press;
    origSize = QSize(window->width() - 1, window->height() - 1);
    preventDocking = ctrlHeld;
    candidateDocks.clear();
    CollectDocks(root);

    outlineSizes.clear();
    // The floating size comes first under a null dock, then one size per candidate dock. Each size
    // is computed once, so a drag does not re-arrange controls at every step.
    outlineSizes.push_back({nullptr, OutlineSizeFor(nullptr)});
    for (TEdgeDock* d : candidateDocks)
        outlineSizes.push_back({d, OutlineSizeFor(d)});

    dockingTo = nullptr;
    moveRect = TRect();
    cursor = window->mapToGlobal(press);
    Grab();
    // The outline is shown at once, before the mouse moves.
    MoveStep(cursor);
}

void TToolWindowTracker::CollectDocks(QWidget* c)
{
    auto* dock = qobject_cast<TEdgeDock*>(c);
    // A dock qualifies if it allows dragging, the window may dock at its position, and it is
    // visible.
    if (dock && dock->AllowDrag() && (window->DockableTo() & DockPositions({dock->Position()})) && dock->isVisible())
        candidateDocks.push_back(dock);
    // Child docks are visited top, bottom, left, right, then all other children depth-first,
    // skipping the window itself. MoveStep takes the first dock that accepts, so this order sets
    // priority.
    for (TDockPosition position : {dpTop, dpBottom, dpLeft, dpRight}) {
        for (QObject* o : c->children()) {
            auto* child = qobject_cast<TEdgeDock*>(o);
            if (child && child->Position() == position)
                CollectDocks(child);
        }
    }
    for (QObject* o : c->children()) {
        auto* child = qobject_cast<QWidget*>(o);
        if (child && !qobject_cast<TEdgeDock*>(child) && child != window)
            CollectDocks(child);
    }
}

QSize TToolWindowTracker::OutlineSizeFor(const TEdgeDock* dock) const
{
    const TDockKind current = window->dockedTo ? window->dockedTo->Kind() : dkFloating;
    QSize s;
    // The dock the window is already on keeps its current client size. Any other target gets the
    // size ArrangeControls returns for it, measured from the current kind. The target's non-client
    // size is then added.
    if (dock && dock == window->dockedTo)
        s = QSize(window->ClientWidth(), window->ClientHeight());
    else
        s = window->ArrangeControls(false, current, const_cast<TEdgeDock*>(dock));
    return s + window->NonClientSize(dock ? dock->Kind() : dkFloating);
}

TRect TToolWindowTracker::OutlineAt(QSize size, QPoint p) const
{
    // The grab point keeps its relative place in the new size. For example, with origSize width
    // 100 (a window 101 wide), a grab at x 25 and a new size of 201, left = p.x - MulDiv(200, 25,
    // 100) = p.x - 50.
    const int left = p.x() - MulDiv(size.width() - 1, dragOffset.x(), origSize.width());
    const int top = p.y() - MulDiv(size.height() - 1, dragOffset.y(), origSize.height());
    return {left, top, left + size.width(), top + size.height()};
}

bool TToolWindowTracker::PointInDock(TEdgeDock* dock, QPoint p) const
{
    // The dock's rectangle is found on screen through its form, as DockToGlobal explains.
    const QPoint at = DockToGlobal(dock, QPoint(0, 0));
    TRect r{at.x(), at.y(), at.x() + dock->width(), at.y() + dock->height()};
    const bool vertical = dock->Kind() == dkVertical;
    if (r.Width() <= 0 || r.Height() <= 0) {
        // An empty dock is a two-pixel target.
        if (vertical) {
            r.Left -= 1;
            r.Right += 1;
        } else {
            r.Top -= 1;
            r.Bottom += 1;
        }
    }
    QSize size;
    for (const OutlineSize& o : outlineSizes) {
        if (o.dock == dock)
            size = o.size;
    }
    const TRect outlineThere = OutlineAt(size, p);
    // The along-axis range is [Left-32+a, Right-1+a], where a runs from 0 to 32. A grab at the
    // window's left (a = 0) puts the slack left of the dock; a grab at its right edge (a = 32)
    // puts the slack right of it.
    const int a = MulDiv(dockSlackAlong, dragOffset.x(), origSize.width());
    if (p.x() < r.Left - dockSlackAlong + a || p.x() > r.Right - 1 + a)
        return false;
    // A vertical dock also needs the cursor within its own height.
    if (vertical && (p.y() < r.Top || p.y() >= r.Bottom))
        return false;
    const int c = MulDiv(dockSlackAcross, dragOffset.y(), origSize.height());
    if (p.y() < r.Top - dockSlackAcross + c || p.y() > r.Bottom - 1 + c)
        return false;
    // Besides the cursor test, the outline at this dock's size must overlap the dock.
    return Intersect(outlineThere, r);
}

void TToolWindowTracker::MoveStep(QPoint p)
{
    cursor = p;
    dockingTo = nullptr;
    if (!preventDocking) {
        // A handler can veto a dock by clearing accept; the next candidate is then tried.
        for (TEdgeDock* d : candidateDocks) {
            if (!PointInDock(d, p))
                continue;
            dockingTo = d;
            bool accept = true;
            if (d->OnRequestDock)
                d->OnRequestDock(d, window, accept);
            if (accept)
                break;
            dockingTo = nullptr;
        }
    }
    if (!dockingTo) {
        // The cursor stays on the work area, right and bottom edges included.
        const TRect w = TRect::From(TCustomToolWindow::WorkAreaOfPoint(p));
        // std::max keeps the clamp bounds ordered even if the work area's right or bottom lies
        // before its left or top.
        p = QPoint(std::clamp(p.x(), w.Left, std::max(w.Left, w.Right)),
                   std::clamp(p.y(), w.Top, std::max(w.Top, w.Bottom)));
    }
    QSize size;
    for (const OutlineSize& o : outlineSizes) {
        if (o.dock == dockingTo)
            size = o.size;
    }
    moveRect = OutlineAt(size, p);
    const int f = window->FrameWidth();
    if (!dockingTo) {
        // Enough of a floating outline stays on the work area, and its
        // caption cannot leave through the top.
        const TRect w = TRect::From(TCustomToolWindow::WorkAreaOfPoint(p));
        const TRect inner{w.Left + f + keptOnScreen, w.Top + f + keptOnScreen, w.Right - f - keptOnScreen,
                          w.Bottom - f - keptOnScreen};
        // The outline is shifted back until keptOnScreen pixels beyond its frame overlap the work
        // area on each side.
        if (moveRect.Bottom < inner.Top)
            Offset(moveRect, 0, inner.Top - moveRect.Bottom);
        if (moveRect.Top > inner.Bottom)
            Offset(moveRect, 0, inner.Bottom - moveRect.Top);
        if (moveRect.Right < inner.Left)
            Offset(moveRect, inner.Left - moveRect.Right, 0);
        if (moveRect.Left > inner.Right)
            Offset(moveRect, inner.Right - moveRect.Left, 0);
        // For example, with the work area top at 0, f 3 and CaptionHeight 12, the limit is -11.
        // The frame and caption then end at y 4, so part of the caption stays reachable.
        const int limit = w.Top + keptOnScreen - f - TCustomToolWindow::CaptionHeight();
        if (moveRect.Top < limit)
            Offset(moveRect, 0, limit - moveRect.Top);
    }
    DrawOutline(moveRect, dockingTo != nullptr);
}

void TToolWindowTracker::Drop()
{
    TCustomToolWindow* w = window;
    if (TEdgeDock* d = dockingTo) {
        // The outline is moved into the dock's client coordinates.
        const QPoint origin = DockToGlobal(d, d->ClientRect().topLeft());
        TRect r = moveRect;
        Offset(r, -origin.x(), -origin.y());
        const bool vertical = d->Kind() == dkVertical;
        const int centre = vertical ? (r.Left + r.Right) / 2 : (r.Top + r.Bottom) / 2;
        bool newRow = false;
        // The row is chosen by the outline's centre across the dock. A newRow result means the
        // centre fell between rows, so a row is opened there.
        int row = d->DropRow(centre, newRow);
        if (newRow) {
            d->OpenRow(row);
        } else if (w->fullSize && d->CountOthersInRow(row, w) > 0) {
            ++row;
            d->OpenRow(row);
        }
        w->dockRow = row;
        // The along-axis offset in the dock becomes the bar's position in its row.
        w->dockPos = vertical ? r.Top : r.Left;
        // The window's events may destroy it (and this tracker with it).
        const QPointer<TCustomToolWindow> alive(w);
        w->SetParent(d);
        if (!alive)
            return;
        // ArrangeBars then places the bars using the new row and position.
        d->ArrangeBars();
    } else {
        // The outline may reach past the work area's edge; the window lands
        // wholly on it.
        const QRect landing = TCustomToolWindow::OnWorkArea(moveRect.ToQRect());
        w->SetFloatPosition(landing.x(), landing.y());
        const QPointer<TCustomToolWindow> alive(w);
        if (w->Docked())
            w->SetParent(w->RequireOwningForm());
        else
            w->SetBounds(w->floatLeft, w->floatTop, w->width(), w->height());
        if (!alive)
            return;
    }
    w->KeepOnScreen(true);
}

// ---- sizing ------------------------------------------------------------------

void TToolWindowTracker::BeginSize(int code, QPoint globalPress)
{
    hitTest = code;
    // The frame is the window size minus the client size. The minimum window size is the content
    // minimum plus that frame.
    const QSize frame(window->width() - window->ClientWidth(), window->height() - window->ClientHeight());
    minimumSize = window->GetMinimumSize() + frame;
    sizeX = code == HTLEFT || code == HTRIGHT || code == HTTOPLEFT || code == HTTOPRIGHT || code == HTBOTTOMLEFT ||
        code == HTBOTTOMRIGHT;
    leftEdge = code == HTLEFT || code == HTTOPLEFT || code == HTBOTTOMLEFT;
    // Every code from HTTOP through HTBOTTOMRIGHT, in value order, counts as vertical sizing; the
    // horizontal codes are listed by name.
    sizeY = code >= HTTOP && code <= HTBOTTOMRIGHT;
    topEdge = code == HTTOP || code == HTTOPLEFT || code == HTTOPRIGHT;
    window->StartResizeDrag(code);
    origRect = sizingRect = TRect::From(window->geometry());
    DrawOutline(sizingRect, false);
    start = last = cursor = globalPress;
    Grab();
}

void TToolWindowTracker::SizeStep(QPoint p)
{
    cursor = p;
    if (p == last)
        return;
    last = p;
    // The rectangle is rebuilt from the original plus the total movement, so errors do not pile up
    // across steps.
    sizingRect = origRect;
    if (sizeX) {
        if (leftEdge)
            sizingRect.Left += p.x() - start.x();
        else
            sizingRect.Right += p.x() - start.x();
    }
    if (sizeY) {
        if (topEdge)
            sizingRect.Top += p.y() - start.y();
        else
            sizingRect.Bottom += p.y() - start.y();
    }
    // A too-small size moves the dragged edge back and keeps the opposite edge fixed. For example,
    // with minimum width 60, dragging the left edge of [0, 100) right by 70 gives Left 70, which
    // is then reset to 100 - 60 = 40.
    if (sizingRect.Width() < minimumSize.width()) {
        if (leftEdge)
            sizingRect.Left = sizingRect.Right - minimumSize.width();
        else
            sizingRect.Right = sizingRect.Left + minimumSize.width();
    }
    if (sizingRect.Height() < minimumSize.height()) {
        if (topEdge)
            sizingRect.Top = sizingRect.Bottom - minimumSize.height();
        else
            sizingRect.Bottom = sizingRect.Top + minimumSize.height();
    }
    window->TrackResizeDrag(sizingRect, origRect, p);
    DrawOutline(sizingRect, false);
}

// ---- the close button --------------------------------------------------------

void TToolWindowTracker::BeginCloseButton()
{
    // The button is shown pressed as soon as tracking starts.
    window->closeButtonDown = true;
    window->update(window->CloseButtonRect(true));
    Grab();
}

void TToolWindowTracker::CloseButtonStep(QPoint p)
{
    cursor = p;
    // The global point is taken relative to the window's position before testing it against the
    // button.
    const bool inside = window->CloseButtonRect(true).contains(p - window->pos());
    if (inside != window->closeButtonDown) {
        window->closeButtonDown = inside;
        window->update(window->CloseButtonRect(true));
    }
}

// ---- the window's side -------------------------------------------------------

bool TCustomToolWindow::Tracking() const { return tracker && tracker->Active(); }

// Any running drag is cancelled; nothing is applied.
void TCustomToolWindow::EndTracking()
{
    if (tracker)
        tracker->End(false);
}

void TCustomToolWindow::TrackMove(QPoint clientPoint, Qt::KeyboardModifiers modifiers)
{
    // The previous drag is cancelled first, so replacing the tracker destroys an inactive one. The
    // new tracker is stored before BeginMove runs, so Tracking() already reports it during the
    // first MoveStep and its dock requests.
    EndTracking();
    auto next = std::make_unique<TToolWindowTracker>(this, TToolWindowTracker::Mode::Move);
    TToolWindowTracker* t = next.get();
    tracker = std::move(next);
    // The client-relative press is turned into window coordinates.
    t->BeginMove(clientPoint + ClientOrigin(), modifiers.testFlag(Qt::ControlModifier));
}

void TCustomToolWindow::TrackSize(int hitTest, QPoint globalPress)
{
    // Only floating windows can be resized.
    if (!Floating())
        return;
    EndTracking();
    tracker = std::make_unique<TToolWindowTracker>(this, TToolWindowTracker::Mode::Size);
    tracker->BeginSize(hitTest, globalPress);
}

void TCustomToolWindow::TrackCloseButton()
{
    EndTracking();
    tracker = std::make_unique<TToolWindowTracker>(this, TToolWindowTracker::Mode::CloseButton);
    tracker->BeginCloseButton();
}
