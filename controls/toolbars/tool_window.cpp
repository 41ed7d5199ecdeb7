#include "controls/toolbars/tool_window.h"

#include "controls/canvas.h"
#include "controls/invalid_operation.h"
#include "controls/toolbars/tool_window_tracker.h"

#include <QApplication>
#include <QChildEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <utility>

void ToolWindowHookProc(THookKind kind, QObject* window, std::intptr_t wParam, std::intptr_t lParam);

namespace {

unsigned long nextCreationOrder = 0;

// The tool windows whose parent is a host, in the order they started floating.
std::vector<TCustomToolWindow*>& FloatingList()
{
    static std::vector<TCustomToolWindow*> list;
    return list;
}

// The largest coordinate a window can have: positions along a dock stay
// within it, so sums of positions and lengths cannot overflow.
const int maxCoordinate = 32767;

// Runs a function when the scope ends, also when an exception passes.
template <class F>
class ScopeExit {
public:
    explicit ScopeExit(F f) : fn(std::move(f)) {}
    ~ScopeExit() { fn(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    F fn;
};

TDockKind KindOf(const TEdgeDock* dock) { return dock ? dock->Kind() : dkFloating; }

}  // namespace

TCustomToolWindow::TCustomToolWindow() : QWidget(nullptr), creationOrder(nextCreationOrder++)
{
    RegisterHookProc(&ToolWindowHookProc, HookKinds({hkActivateApp, hkWindowPosChanged, hkDestroyWindow}));
    sizeOptions = TCustomToolWindow::GetSizeOptions();
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TCustomToolWindow::~TCustomToolWindow()
{
    LeaveParentOnDestruction();
    disconnect(parentFormGone);
    floatParent.reset();
    UnregisterHookProc(&ToolWindowHookProc);
}

void TCustomToolWindow::LeaveParentOnDestruction()
{
    if (destroying)
        return;
    destroying = true;
    tracker.reset();
    if (dockedTo)
        dockedTo->AddRemoveBar(false, this, false);
    dockedTo = nullptr;
    host = nullptr;
    UpdateFloatingMembership();
}

void TCustomToolWindow::Loaded()
{
    loading = false;
    OrderChildren();
    Rearrange();
}

// ---- the virtual operations' defaults -----------------------------------------

bool TCustomToolWindow::IsSeparatorChild(const QWidget*) const { return false; }
TToolWindowSizeOptions TCustomToolWindow::GetSizeOptions() const { return TToolWindowSizeOptions{}; }
void TCustomToolWindow::OrderChildren() {}
void TCustomToolWindow::StartResizeDrag(int) {}
void TCustomToolWindow::FinishResizeDrag(bool) {}
void TCustomToolWindow::TrackResizeDrag(TRect&, const TRect&, QPoint) {}
void TCustomToolWindow::SizeChanging(int, int) {}
void TCustomToolWindow::LoadExtraPosition(TPositionReadIntProc, TPositionReadStringProc, void*) {}
void TCustomToolWindow::AfterPositionLoaded(TPositionReadIntProc, TPositionReadStringProc, void*) {}
void TCustomToolWindow::SaveExtraPosition(TPositionWriteIntProc, TPositionWriteStringProc, void*) {}

// ---- changing parent ---------------------------------------------------------

void TCustomToolWindow::SetParent(QWidget* parent)
{
    auto* dock = qobject_cast<TEdgeDock*>(parent);
    const bool isForm = parent && !dock && parent->isWindow() && !qobject_cast<TCustomToolWindow*>(parent);
    if (parent && !dock && !isForm)
        throw EInvalidOperation("A tool window can only be placed on a TEdgeDock or directly on the form");

    // A form parent means the host that floats the window for that form.
    std::unique_ptr<TFloatingWindowParent> replacedHost;  // kept until the window has left it
    TFloatingWindowParent* newHost = isForm ? HostFor(parent, replacedHost) : nullptr;
    if (IsPlacedIn(dock, newHost)) {
        UpdateFloatingMembership();
        return;
    }
    if (!destroying && parent)
        NotifyDockChanging(dock);
    // The box that has the keys keeps them wherever the window goes: docked
    // in its form from floating (the form itself has them when the box is
    // not shown there), or floating from its dock, where the floating
    // window takes the keyboard for it. A box of a docked window gives up
    // the keys of the form's window before it leaves: Qt would hand them to
    // the next widget there when the window hides for the move, unseen.
    QWidget* const focus = QApplication::focusWidget();
    const QPointer<QWidget> box = holdsKeyboard ? focusWidget() : (focus && isAncestorOf(focus) ? focus : nullptr);
    const bool leavesDock = box && !holdsKeyboard && Docked() && newHost;
    if (leavesDock)
        box->clearFocus();
    QWidget* form = OwningForm();
    MoveWhileHidden(parent, dock, newHost, replacedHost);
    if (box && dock && form && dock->window() == form) {
        if (box->isVisible() && isAncestorOf(box))
            box->setFocus(Qt::OtherFocusReason);
        else
            form->setFocus(Qt::OtherFocusReason);
    } else if (leavesDock && Floating() && isVisible() && box->isVisible() && isAncestorOf(box)) {
        TakeKeyboard();
        box->setFocus(Qt::OtherFocusReason);
    }
    if (parentWidget())
        MoveNotify();
    if (!destroying && parent)
        NotifyDockChanged();
}

TFloatingWindowParent* TCustomToolWindow::HostFor(QWidget* form, std::unique_ptr<TFloatingWindowParent>& replacedHost)
{
    if (!floatParent || floatParent->parentForm != form) {
        if (floatParent && floatParent.get() == host)
            replacedHost = std::move(floatParent);
        floatParent = std::make_unique<TFloatingWindowParent>();
        floatParent->parentForm = form;
        disconnect(parentFormGone);
        parentFormGone = connect(form, &QObject::destroyed, this, [this] {
            // The form went while the window sits elsewhere: its host goes too.
            if (floatParent && floatParent.get() != host)
                floatParent.reset();
        });
    }
    return floatParent.get();
}

bool TCustomToolWindow::IsPlacedIn(const TEdgeDock* dock, const TFloatingWindowParent* newHost) const
{
    if (newHost)
        return host == newHost;
    if (dock)
        return dockedTo == dock;
    return !host && !dockedTo && !parentWidget();
}

void TCustomToolWindow::NotifyDockChanging(TEdgeDock* dock)
{
    if (OnDockChanging)
        OnDockChanging(this);
    if (OnDockChangingEx)
        OnDockChangingEx(this, dock);
    if (OnRecreating)
        OnRecreating(this);
}

void TCustomToolWindow::MoveWhileHidden(QWidget* parent, TEdgeDock* dock, TFloatingWindowParent* newHost,
                                        std::unique_ptr<TFloatingWindowParent>& replacedHost)
{
    ++hideLock;
    ++moveEventLock;
    ScopeExit shownAgain([this] {
        --hideLock;
        SyncVisibility();
        --moveEventLock;
    });
    SyncVisibility();  // hides the window
    if (dock)
        dock->BeginUpdate();
    ++internalBoundsLock;
    ScopeExit placed([this, dock] {
        --internalBoundsLock;
        if (dock)
            dock->EndUpdate();
    });
    if (parent) {
        if (!destroying && OnDockChangingHidden)
            OnDockChangingHidden(this, dock);
        // The children are laid out for the new place before the move.
        if (hasLastDockKind)
            ArrangeFor(lastDockKind, dock, false);
    }
    Reparent(parent, newHost, replacedHost);
    if (parent) {
        lastDockKind = KindOf(dock);
        hasLastDockKind = true;
    }
}

void TCustomToolWindow::Reparent(QWidget* parent, TFloatingWindowParent* newHost,
                                 std::unique_ptr<TFloatingWindowParent>& replacedHost)
{
    LockArrange();
    ScopeExit arranged([this] { UnlockArrange(); });
    if (dockedTo)
        dockedTo->AddRemoveBar(false, this, visibleProperty);
    TFloatingWindowParent* oldHost = host;
    AttachTo(parent, newHost);
    if (oldHost && oldHost != host) {
        if (floatParent.get() == oldHost)
            floatParent.reset();
        replacedHost.reset();
    }
    if (dockedTo)
        dockedTo->AddRemoveBar(true, this, visibleProperty);
    UpdateFloatingMembership();
    // The window in its new place lays its children out again.
    Rearrange();
}

void TCustomToolWindow::NotifyDockChanged()
{
    if (OnRecreated)
        OnRecreated(this);
    if (OnDockChanged)
        OnDockChanged(this);
}

void TCustomToolWindow::AttachTo(QWidget* parent, TFloatingWindowParent* newHost)
{
    auto* dock = qobject_cast<TEdgeDock*>(parent);
    // Wherever it goes, the window no longer holds the keyboard: its
    // floating window is made anew, or goes. A window that has the keyboard
    // goes before the widget moves: Qt would move it into the new parent's
    // window first, then take that window for the one with the keyboard
    // without telling it, and when the window system then gives that
    // window the keyboard, Qt would see no change and activate nothing.
    ReleaseKeyboard();
    if (isWindow() && windowHandle() && QGuiApplication::focusWindow() == windowHandle())
        QWidget::destroy();
    if (newHost) {
        // A child with a window of its own (a native sibling, such as a
        // plug-in's editor, makes its neighbours native) gives that window
        // up first, so that the floating window is made anew where it is
        // placed. Moved to the desktop as it is, the old window would be
        // moved there while the window manager takes it into a frame, and
        // Qt may take the frame's first place for the window's, however
        // rightly the X server places it.
        if (!isWindow() && internalWinId())
            QWidget::destroy();
        // From a child to a top-level window by way of no parent: a child
        // made a top-level directly keeps a stale position under X11.
        QWidget::setParent(nullptr);
        QWidget::setParent(newHost->parentForm, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        setAttribute(Qt::WA_ShowWithoutActivating);
        dockedTo = nullptr;
        host = newHost;
    } else if (dock) {
        QWidget::setParent(dock);
        dockedTo = dock;
        host = nullptr;
    } else {
        QWidget::setParent(nullptr);
        dockedTo = nullptr;
        host = nullptr;
    }
}

void TCustomToolWindow::Rearrange() { ArrangeFor(KindOf(dockedTo), dockedTo, true); }

void TCustomToolWindow::UnlockArrange()
{
    if (arrangeLock > 0)
        --arrangeLock;
    if (arrangeLock == 0 && arrangePending)
        Rearrange();
}

void TCustomToolWindow::ArrangeFor(TDockKind previousKind, TEdgeDock* dockingTo, bool resize)
{
    if (arrangeLock > 0 || loading || destroying || !parentWidget()) {
        arrangePending = true;
        return;
    }
    arrangePending = false;
    ++arrangeLock;
    ScopeExit unlock([this] { --arrangeLock; });
    QSize s = ArrangeControls(true, previousKind, dockingTo);
    if (!resize)
        return;
    if (dockedTo) {
        const int t = DockedRowThickness();
        if (dockedTo->Kind() == dkHorizontal) {
            s.setHeight(std::max(s.height(), t));
            if (fullSize)
                s.setWidth(dockedTo->ClientWidth() - (width() - ClientWidth()));
        } else {
            s.setWidth(std::max(s.width(), t));
            if (fullSize)
                s.setHeight(dockedTo->ClientHeight() - (height() - ClientHeight()));
        }
    }
    if (s != QSize(ClientWidth(), ClientHeight())) {
        {
            ++internalBoundsLock;
            ScopeExit placed([this] { --internalBoundsLock; });
            SetBounds(Left(), Top(), s.width() + width() - ClientWidth(), s.height() + height() - ClientHeight());
        }
        // A bar that changed its size asks its dock to align its bars again.
        if (dockedTo)
            dockedTo->ArrangeBars();
    }
}

int TCustomToolWindow::DockedRowThickness()
{
    if (dockedTo) {
        dockedTo->MeasureRows();
        return dockedTo->RowThickness(dockRow, this);
    }
    return GetBarThickness(dkFloating);
}

void TCustomToolWindow::UpdateFloatingMembership()
{
    std::vector<TCustomToolWindow*>& list = FloatingList();
    const auto it = std::find(list.begin(), list.end(), this);
    if (host) {
        if (it == list.end())
            list.push_back(this);
        SetBounds(floatLeft, floatTop, width(), height());
    } else if (it != list.end()) {
        list.erase(it);
    }
}

const std::vector<TCustomToolWindow*>& TCustomToolWindow::FloatingToolWindows() { return FloatingList(); }

// ---- position ----------------------------------------------------------------

int TCustomToolWindow::Left() const { return dockedTo ? x() - dockedTo->ClientRect().x() : x(); }

int TCustomToolWindow::Top() const { return dockedTo ? y() - dockedTo->ClientRect().y() : y(); }

void TCustomToolWindow::SetBounds(int left, int top, int w, int h)
{
    if (internalBoundsLock == 0 && (w != width() || h != height()))
        SizeChanging(w, h);
    const QPoint origin = dockedTo ? dockedTo->ClientRect().topLeft() : QPoint(0, 0);
    setGeometry(origin.x() + left, origin.y() + top, w, h);
    if (!loading && !dockedTo && internalBoundsLock == 0)
        SetFloatPosition(Left(), Top());
}

void TCustomToolWindow::SetFloatPosition(int left, int top)
{
    floatLeft = left;
    floatTop = top;
}

QWidget* TCustomToolWindow::OwningForm() const
{
    if (host)
        return host->parentForm;
    const QWidget* w = parentWidget();
    return w ? const_cast<QWidget*>(w->window()) : nullptr;
}

QWidget* TCustomToolWindow::RequireOwningForm() const
{
    if (QWidget* form = OwningForm())
        return form;
    throw EInvalidOperation(QStringLiteral("Control '%1' has no parent window").arg(objectName()).toStdString());
}

void TCustomToolWindow::MoveNotify()
{
    if (!loading && moveEventLock == 0 && OnMove)
        OnMove(this);
}

// ---- properties --------------------------------------------------------------

void TCustomToolWindow::SetBorderStyle(TFormBorderStyle s)
{
    if (s == borderStyle)
        return;
    borderStyle = s;
    if (dockedTo)
        update();
}

void TCustomToolWindow::SetCaption(const QString& c)
{
    if (c == caption)
        return;
    caption = c;
    setWindowTitle(c);
    if (Floating())
        update(CaptionRect(true, false));
}

QColor TCustomToolWindow::Color() const
{
    return color.isValid() ? color : KVSystemColor(palette(), KVSysColor::BtnFace);
}

void TCustomToolWindow::SetColor(const QColor& c)
{
    color = c;
    update();
}

void TCustomToolWindow::SetCloseButton(bool b)
{
    if (b == closeButton)
        return;
    closeButton = b;
    if (Floating())
        update(CaptionRect(true, false));
}

void TCustomToolWindow::SetDefaultDock(TEdgeDock* dock) { defaultDock = dock; }

void TCustomToolWindow::SetDockedTo(TEdgeDock* dock)
{
    if (dock)
        SetParent(dock);
    else
        SetParent(RequireOwningForm());
}

void TCustomToolWindow::SetDockPos(int pos)
{
    dockPos = std::clamp(pos, -maxCoordinate, maxCoordinate);
    if (dockedTo)
        dockedTo->ArrangeBars();
}

void TCustomToolWindow::SetDockRow(int row)
{
    dockRow = std::clamp(row, 0, maxCoordinate);
    if (dockedTo)
        dockedTo->ArrangeBars();
}

void TCustomToolWindow::SetDragHandleStyle(TDragHandleStyle s)
{
    if (s == dragHandleStyle)
        return;
    dragHandleStyle = s;
    if (dockedTo) {
        // The frame changed: the client area moved.
        Rearrange();
        dockedTo->ArrangeBars();
        update();
    }
}

void TCustomToolWindow::SetFullSize(bool b)
{
    if (b == fullSize)
        return;
    fullSize = b;
    Rearrange();
}

void TCustomToolWindow::SetResizable(bool b)
{
    if (b == resizable)
        return;
    resizable = b;
    if (Floating())
        Rearrange();
}

void TCustomToolWindow::setVisible(bool visible)
{
    const bool changed = visible != visibleProperty;
    visibleProperty = visible;
    if (changed && dockedTo)
        dockedTo->AddRemoveBar(visible, this, visible);
    SyncVisibility();
    // A docked window that was never shown or hidden on its own is shown by
    // Qt through this call when its dock shows: it is not hidden then, so
    // SyncVisibility sees nothing to change, yet it must become visible.
    if (visible && !isHidden() && !isVisible() && WantsToShow())
        QWidget::setVisible(true);
    if (changed && OnVisibleChanged)
        OnVisibleChanged(this);
}

// ---- mouse -------------------------------------------------------------------

void TCustomToolWindow::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    const QPoint p = e->position().toPoint();
    if (!Floating()) {
        ClientMousePress(p - ClientOrigin(), false, e->modifiers());
        return;
    }
    ActivateForm();
    const THitTest code = HitTest(p);
    switch (code) {
    case HTCLIENT: ClientMousePress(p - ClientOrigin(), false, e->modifiers()); break;
    case HTCLOSE: TrackCloseButton(); break;
    case HTLEFT:
    case HTRIGHT:
    case HTTOP:
    case HTTOPLEFT:
    case HTTOPRIGHT:
    case HTBOTTOM:
    case HTBOTTOMLEFT:
    case HTBOTTOMRIGHT: TrackSize(code, e->globalPosition().toPoint()); break;
    default: break;
    }
}

void TCustomToolWindow::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(e);
        return;
    }
    const QPoint p = e->position().toPoint();
    if (!Floating() || HitTest(p) == HTCLIENT)
        ClientMousePress(p - ClientOrigin(), true, e->modifiers());
}

void TCustomToolWindow::ClientMousePress(QPoint point, bool doubleClick, Qt::KeyboardModifiers modifiers)
{
    // A press that reaches the window although a control lies under it
    // (a disabled button, say) does nothing; separators drag the window.
    if (QRect(0, 0, ClientWidth(), ClientHeight()).contains(point)) {
        QWidget* c = childAt(point + ClientOrigin());
        while (c && c->parentWidget() != this)
            c = c->parentWidget();
        if (c && !c->isHidden() && !IsSeparatorChild(c))
            return;
    }
    if (dockedTo && !dockedTo->AllowDrag())
        return;
    if (doubleClick) {
        if (dockedTo) {
            SetParent(OwningForm());
        } else if (Floating() && defaultDock) {
            dockRow = 0;
            dockPos = -8;
            SetParent(defaultDock);
        }
        return;
    }
    TrackMove(point, modifiers);
}

void TCustomToolWindow::mouseMoveEvent(QMouseEvent* e)
{
    QWidget::mouseMoveEvent(e);
    if (!Floating() || Tracking())
        return;
    // The frame's parts show their sizing cursors.
    switch (HitTest(e->position().toPoint())) {
    case HTLEFT:
    case HTRIGHT: setCursor(Qt::SizeHorCursor); break;
    case HTTOP:
    case HTBOTTOM: setCursor(Qt::SizeVerCursor); break;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: setCursor(Qt::SizeFDiagCursor); break;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: setCursor(Qt::SizeBDiagCursor); break;
    default: unsetCursor(); break;
    }
}

void TCustomToolWindow::contextMenuEvent(QContextMenuEvent* e) { KVShowPopupMenu(popupMenu, e->globalPos()); }

// ---- geometry and children -----------------------------------------------------

void TCustomToolWindow::moveEvent(QMoveEvent* e)
{
    QWidget::moveEvent(e);
    if (dockedTo && dockedTo->HasBackground())
        QueueDockedFrameRepaint();  // the tiles under the frame and the client area moved
    if (Floating() && !loading && internalBoundsLock == 0)
        SetFloatPosition(x(), y());
    MoveNotify();
}

void TCustomToolWindow::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (!loading && OnResize)
        OnResize(this);
    // A resize asks for the children's alignment, which lays them out again.
    Rearrange();
}

bool TCustomToolWindow::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::ChildAdded:
        if (auto* c = static_cast<QChildEvent*>(e)->child(); c->isWidgetType()) {
            c->installEventFilter(this);
            // Laid out once the child is complete.
            QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
        }
        break;
    case QEvent::ChildRemoved:
        if (auto* c = static_cast<QChildEvent*>(e)->child(); c->isWidgetType()) {
            c->removeEventFilter(this);
            if (!destroying)
                Rearrange();
        }
        break;
    case QEvent::LayoutRequest: Rearrange(); return true;
    case QEvent::WindowActivate:
        if (Floating()) {
            // The form keeps the activation, unless the window took the
            // keyboard for a box.
            if (isHidden()) {
                if (QWidget* fallback = PickFallbackWindow(this))
                    fallback->activateWindow();
            } else if (QWidget* form = FrameFormOf(OwningForm()); form && !holdsKeyboard) {
                form->activateWindow();
            }
        }
        break;
    default: break;
    }
    return QWidget::event(e);
}

bool TCustomToolWindow::eventFilter(QObject* watched, QEvent* e)
{
    // A press in the floating window, before it reaches the child under it.
    if (watched == windowHandle() && Floating() && !isActiveWindow() && e->type() == QEvent::MouseButtonPress &&
        BoxAt(static_cast<QMouseEvent*>(e)->position().toPoint()))
        TakeKeyboard();
    // A child shown, hidden or resized by anything but the layout itself.
    if (arrangeLock == 0 && watched->parent() == this &&
        (e->type() == QEvent::Show || e->type() == QEvent::Hide || e->type() == QEvent::Resize))
        Rearrange();
    return QWidget::eventFilter(watched, e);
}

void TCustomToolWindow::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::EnabledChange)
        update();
}
