// Showing, hiding and activation of floating tool windows, and keeping
// them on the screen.
#include "controls/toolbars/tool_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

bool ApplicationActive() { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

// Squared distance from p to the nearest point of r.
long long DistanceSquared(const QRect& r, QPoint p)
{
    const long long dx = p.x() < r.left() ? r.left() - p.x() : p.x() > r.right() ? p.x() - r.right() : 0;
    const long long dy = p.y() < r.top() ? r.top() - p.y() : p.y() > r.bottom() ? p.y() - r.bottom() : 0;
    return dx * dx + dy * dy;
}

// The screen nearest to a point: the one holding it, else the closest.
QScreen* ScreenNearest(QPoint p)
{
    if (QScreen* s = QGuiApplication::screenAt(p))
        return s;
    QScreen* best = nullptr;
    long long bestDistance = LLONG_MAX;
    for (QScreen* s : QGuiApplication::screens()) {
        const long long d = DistanceSquared(s->geometry(), p);
        if (d < bestDistance) {
            bestDistance = d;
            best = s;
        }
    }
    return best;
}

}  // namespace

// ---- visibility --------------------------------------------------------------

bool TCustomToolWindow::WantsToShow() const
{
    const bool r = visibleProperty && hideLock == 0 && parentWidget() != nullptr;
    if (!Floating())
        return r;
    QWidget* form = OwningForm();
    QWidget* frame = form ? FrameFormOf(form) : nullptr;
    bool hidden = true;
    if (form && frame) {
        hidden = !form->isVisible() || form->isMinimized() ||
            (frame != form && (!frame->isVisible() || frame->isMinimized()));
    }
    return r && !hidden && !(hideWhenInactive && !ApplicationActive());
}

void TCustomToolWindow::SyncVisibility()
{
    const bool inactive = !(Docked() || hideWhenInactive || ApplicationActive());
    if (inactive != inactiveCaption) {
        inactiveCaption = inactive;
        if (Floating())
            update(CaptionRect(true, false));
    }
    if (isHidden() == WantsToShow())
        ShowingChanged();
}

void TCustomToolWindow::ShowingChanged()
{
    const bool show = WantsToShow();
    if (host) {
        QWidget* form = OwningForm();
        if (show && form && form->windowHandle()) {
            // Owned by the form again (its window may have been made anew),
            // so it stays above the form. (Made with create, not winId: a
            // window asked for its id stays a native window when it docks,
            // and makes the form's other widgets native with it.)
            if (!windowHandle())
                create();
            if (windowHandle() && windowHandle()->transientParent() != form->windowHandle())
                windowHandle()->setTransientParent(form->windowHandle());
        }
        host->shouldShow = show;
    }
    const bool wasActive = isActiveWindow() && isWindow() && !isHidden();
    QWidget::setVisible(show);
    if (!show && wasActive) {
        if (QWidget* fallback = PickFallbackWindow(this))
            fallback->activateWindow();
    }
    // The presses on the floating window are looked at before its children
    // get them (a window made anew is watched anew).
    if (host && windowHandle())
        windowHandle()->installEventFilter(this);
}

QWidget* TCustomToolWindow::PickFallbackWindow(const QWidget* excluded)
{
    QWidget* topmost = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == excluded || !w->isVisible() || !w->isEnabled())
            continue;
        const Qt::WindowType type = w->windowType();
        if (type == Qt::ToolTip || type == Qt::Popup || type == Qt::Desktop)
            continue;
        if (!w->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            return w;
        if (!topmost)
            topmost = w;
    }
    return topmost;
}

// The hook procedure shared by every tool window: floating windows follow
// the application's activation and their forms' showing and hiding, and
// survive the window they are owned by.
void ToolWindowHookProc(THookKind kind, QObject* window, std::intptr_t wParam, std::intptr_t)
{
    const std::vector<TCustomToolWindow*> floating = TCustomToolWindow::FloatingToolWindows();
    switch (kind) {
    case hkActivateApp:
        for (TCustomToolWindow* w : floating)
            w->SyncVisibility();
        break;
    case hkWindowPosChanged: {
        if (wParam != hookShowHide)
            break;
        auto* changed = qobject_cast<QWidget*>(window);
        if (!changed)
            break;
        for (TCustomToolWindow* w : floating) {
            QWidget* form = w->OwningForm();
            if (form && (form == changed || changed->isAncestorOf(form)))
                w->SyncVisibility();
        }
        break;
    }
    case hkDestroyWindow: {
        auto* gone = qobject_cast<QWidget*>(window);
        QWindow* goneWindow = gone ? gone->windowHandle() : nullptr;
        if (!goneWindow)
            break;
        for (TCustomToolWindow* w : floating) {
            if (w != gone && w->windowHandle() && w->windowHandle()->transientParent() == goneWindow)
                w->windowHandle()->setTransientParent(nullptr);
        }
        break;
    }
    case hkMouseMove: break;
    }
}

// ---- activation --------------------------------------------------------------

bool TCustomToolWindow::KeysWithForm(const QWidget* frame)
{
    const QWidget* active = QApplication::activeWindow();
    if (!frame || !active)
        return false;
    if (active == frame)
        return true;
    const auto& floating = FloatingToolWindows();
    return std::any_of(floating.begin(), floating.end(), [&](const TCustomToolWindow* w) {
        return w == active && FrameFormOf(w->OwningForm()) == frame;
    });
}

void TCustomToolWindow::ActivateForm()
{
    // A press does not activate a floating window: it comes to the top,
    // and its form is activated instead. A press that gives no box the
    // keys leaves them where they are: with the form, or with a box of one
    // of its floating windows (the tempo typed there goes on there).
    raise();
    QWidget* form = OwningForm();
    QWidget* frame = form ? FrameFormOf(form) : nullptr;
    if (activateParent && frame && !KeysWithForm(frame)) {
        frame->activateWindow();
        if (form != frame)
            form->raise();
    }
}

bool TCustomToolWindow::BoxAt(QPoint windowPoint) const
{
    const QWidget* w = childAt(windowPoint);
    for (; w && w != this; w = w->parentWidget()) {
        const QWidget* proxy = w;
        while (proxy->focusProxy())
            proxy = proxy->focusProxy();
        if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus) && (proxy->focusPolicy() & Qt::ClickFocus))
            return true;
    }
    return false;
}

void TCustomToolWindow::TakeKeyboard()
{
    QWindow* window = windowHandle();
    if (!window)
        return;
    holdsKeyboard = true;
    AcceptKeyboard(true);
    // Until the form has the keyboard again. (A dialog opened from the box
    // takes it for a while; once the dialog closes, the window manager may
    // give it back to this window, which must then still take it: refused,
    // it would be left with no window.)
    disconnect(keyboardWatch);
    keyboardWatch = connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* now) {
        const QWidget* form = FrameFormOf(OwningForm());
        if (now && form && now == form->windowHandle())
            ReleaseKeyboard();
    });
    activateWindow();
}

void TCustomToolWindow::ReleaseKeyboard()
{
    disconnect(keyboardWatch);
    if (!holdsKeyboard)
        return;
    holdsKeyboard = false;
    AcceptKeyboard(false);
}

void TCustomToolWindow::AcceptKeyboard(bool accept)
{
    if (!isWindow())
        return;
    // The widget's flag, and its window's (without making the window anew).
    overrideWindowFlags(accept ? windowFlags() & ~Qt::WindowDoesNotAcceptFocus
                               : windowFlags() | Qt::WindowDoesNotAcceptFocus);
    if (QWindow* window = windowHandle())
        window->setFlag(Qt::WindowDoesNotAcceptFocus, !accept);
}

void TCustomToolWindow::closeEvent(QCloseEvent* e)
{
    // Closing a floating window (Alt+F4) closes its form instead.
    if (Floating()) {
        e->ignore();
        if (QWidget* frame = FrameFormOf(OwningForm()))
            frame->close();
        return;
    }
    QWidget::closeEvent(e);
}

void TCustomToolWindow::keyPressEvent(QKeyEvent* e)
{
    // Escape in a floating window hands the keyboard back to the form.
    if (Floating() && e->key() == Qt::Key_Escape &&
        (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0) {
        if (QWidget* form = OwningForm()) {
            form->activateWindow();
            form->setFocus();
        }
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

// ---- on the screen -----------------------------------------------------------

QRect TCustomToolWindow::PrimaryWorkArea()
{
    if (QScreen* s = QGuiApplication::primaryScreen())
        return s->availableGeometry();
    return QRect();
}

QRect TCustomToolWindow::WorkAreaOfPoint(QPoint p)
{
    if (QGuiApplication::screens().size() > 1) {
        if (QScreen* s = ScreenNearest(p))
            return s->availableGeometry();
    }
    return PrimaryWorkArea();
}

QRect TCustomToolWindow::WorkAreaOfRect(const QRect& r)
{
    if (QGuiApplication::screens().size() > 1) {
        // The screen the rectangle covers most, else the nearest one.
        QScreen* best = nullptr;
        long long bestArea = 0;
        for (QScreen* s : QGuiApplication::screens()) {
            const QRect common = s->geometry().intersected(r);
            const long long area = static_cast<long long>(common.width()) * common.height();
            if (area > bestArea) {
                bestArea = area;
                best = s;
            }
        }
        if (!best)
            best = ScreenNearest(r.center());
        if (best)
            return best->availableGeometry();
    }
    return PrimaryWorkArea();
}

void TCustomToolWindow::KeepOnScreen(bool onlyIfFullyOff)
{
    if (!Floating())
        return;
    if (onlyIfFullyOff && geometry().intersects(WorkAreaOfRect(geometry())))
        return;
    const QRect r = OnWorkArea(geometry());
    SetBounds(r.x(), r.y(), r.width(), r.height());
}

QRect TCustomToolWindow::OnWorkArea(const QRect& rect)
{
    TRect r = TRect::From(rect);
    const TRect w = TRect::From(WorkAreaOfRect(rect));
    auto shift = [&r](int dx, int dy) {
        r.Left += dx;
        r.Right += dx;
        r.Top += dy;
        r.Bottom += dy;
    };
    if (r.Right > w.Right)
        shift(w.Right - r.Right, 0);
    if (r.Bottom > w.Bottom)
        shift(0, w.Bottom - r.Bottom);
    if (r.Left < w.Left)
        shift(w.Left - r.Left, 0);
    if (r.Top < w.Top)
        shift(0, w.Top - r.Top);
    return r.ToQRect();
}
