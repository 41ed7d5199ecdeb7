// The window that lives either docked in a TEdgeDock, as a child with a
// thin border and a drag handle, or floating as a small top-level window
// with its own caption and close button above the form it belongs to.
//
// It owns the docking state (dock, row, position, where it floats), the
// switch between docked and floating with its events, and the re-layout of
// its children through overridable operations. Its frame is painted by the
// window itself: the children sit in the client area, whose origin inside
// the window ClientOrigin gives. Moving it between docks, floating it and
// sizing it are done by dragging with the mouse (an outline on the desktop
// shows where it would land); a floating window hides while its form is
// hidden or minimised and, with HideWhenInactive, while the application is
// inactive.
//
// A floating window is a top-level widget (Qt::Tool, frameless) whose Qt
// parent is its form, so the form is its transient parent and it stays
// above the form. A press on it leaves the keyboard with the form, except a
// press on a box (a child that takes the focus when clicked): the window
// then takes the keyboard, so the keys typed next are the box's, until the
// form has the keyboard again (a click into it, or Escape). GUI thread
// only.
#pragma once

#include "controls/control_events.h"
#include "controls/scrolling_canvas.h"
#include "controls/toolbars/edge_dock.h"
#include "controls/toolbars/message_hooks.h"

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QMenu;
class TToolWindowTracker;

// A rectangle by its edges, right and bottom exclusive, as the drag and
// sizing arithmetic uses them.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    QRect ToQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
    static TRect From(const QRect& r) { return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }
    bool operator==(const TRect&) const = default;
};

// The grip drawn on a docked window's side facing the dock's edge.
enum TDragHandleStyle { dhDouble, dhNone, dhSingle };

// The parts of a window a point can be on, as hit testing names them.
enum THitTest {
    HTNOWHERE = 0,
    HTCLIENT = 1,
    HTLEFT = 10,
    HTRIGHT = 11,
    HTTOP = 12,
    HTTOPLEFT = 13,
    HTTOPRIGHT = 14,
    HTBOTTOM = 15,
    HTBOTTOMLEFT = 16,
    HTBOTTOMRIGHT = 17,
    HTCLOSE = 20,
};

// How a tool window is sized and aligned (see GetSizeOptions).
struct TToolWindowSizeOptions {
    bool InheritedAlign = true;         // the children's own alignment runs before each re-layout
    bool CornerSizing = true;           // a floating window's corners size both ways
    bool ClipCursorWhileSizing = true;  // asked for; the cursor is never confined on this platform
};

// Before and after a change of parent; dockingTo is none when floating.
using TDockChangingExEvent = std::function<void(QObject* sender, TEdgeDock* dockingTo)>;

// The callbacks through which positions are read and written: section is
// the tool window's name, name the value's name; extraData is passed
// through unchanged.
using TPositionReadIntProc = int (*)(const QString& section, const QString& name, int defaultValue, void* extraData);
using TPositionReadStringProc = QString (*)(const QString& section, const QString& name, const QString& defaultValue,
                                            void* extraData);
using TPositionWriteIntProc = void (*)(const QString& section, const QString& name, int value, void* extraData);
using TPositionWriteStringProc = void (*)(const QString& section, const QString& name, const QString& value,
                                          void* extraData);

// What stands for the invisible host form of one floating tool window: the
// form the window belongs to, and whether the window is to be shown. The
// floating window itself is the form's top-level child.
class TFloatingWindowParent {
public:
    QWidget* ParentForm() const { return parentForm; }
    bool ShouldShow() const { return shouldShow; }

private:
    friend class TCustomToolWindow;
    QPointer<QWidget> parentForm;
    bool shouldShow = false;
};

class TCustomToolWindow : public QWidget {
    Q_OBJECT
public:
    // Unparented: the class that completes the window docks or floats it
    // with SetParent once its own layout operations exist.
    TCustomToolWindow();
    ~TCustomToolWindow() override;

    // The only way the window docks (a TEdgeDock), floats (its form: a
    // top-level widget) or is detached (none). Anything else raises
    // EInvalidOperation "A tool window can only be placed on a TEdgeDock or
    // directly on the form". A change fires, in this order: OnDockChanging,
    // OnDockChangingEx, OnRecreating, then with the window hidden and the
    // target dock's arrangements held OnDockChangingHidden, then after the
    // move OnMove, OnRecreated and OnDockChanged.
    void SetParent(QWidget* parent);
    // Lays the children out for where the window is and sizes it to them.
    void Rearrange();
    void ArrangeFor(TDockKind previousKind, TEdgeDock* dockingTo, bool resize);
    void LockArrange() { ++arrangeLock; }
    void UnlockArrange();
    // The thickness of the window's row in its dock (measured first), or
    // its own thickness floating.
    int DockedRowThickness();
    // Repaints the docked frame (border, grip, the dock's tiles under them)
    // together with the client area at the next paint; repeated requests
    // before it coalesce into one.
    void QueueDockedFrameRepaint() { update(); }

    // The top-level form the window belongs to (floating: the host's
    // form); none without one. RequireOwningForm raises EInvalidOperation
    // "Control '<name>' has no parent window" instead.
    QWidget* OwningForm() const;
    QWidget* RequireOwningForm() const;
    static QWidget* FrameFormOf(QWidget* form) { return form; }

    // Visibility of a floating window: the Visible property, the form shown
    // and not minimised and, with HideWhenInactive, the application active.
    bool WantsToShow() const;
    void SyncVisibility();
    // Pulls a floating window into the work area of the nearest screen;
    // with onlyIfFullyOff only when it does not meet that area at all.
    void KeepOnScreen(bool onlyIfFullyOff);
    // r moved (not sized) wholly onto the work area of the nearest screen,
    // its top-left corner winning when it is larger than that area.
    static QRect OnWorkArea(const QRect& r);
    static QRect WorkAreaOfRect(const QRect& r);
    static QRect WorkAreaOfPoint(QPoint p);
    static QRect PrimaryWorkArea();
    // A visible, enabled top-level window other than excluded, preferring
    // one that does not stay on top; none when there is none.
    static QWidget* PickFallbackWindow(const QWidget* excluded);
    // The tool windows that float, in the order they started floating.
    static const std::vector<TCustomToolWindow*>& FloatingToolWindows();

    // Frame geometry.
    int FrameWidth() const { return resizable ? floatingFrameResizable : floatingFrameFixed; }  // fx = fy
    static int CaptionHeight() { return smallCaptionHeight; }
    // The frame around the client area where the window would be: floating
    // (dock none) or in a dock of that kind (the grip by DragHandleStyle).
    QSize NonClientSize(TDockKind kind) const;
    // The client area's corner inside the window for a place (dock none:
    // floating); the grip counts only in a dock that allows dragging.
    QPoint ClientOriginFor(const TEdgeDock* dock) const;
    QPoint ClientOrigin() const { return ClientOriginFor(dockedTo); }
    int ClientWidth() const;
    int ClientHeight() const;
    // The floating caption band, in client coordinates or, adjusted, in
    // window coordinates; without the close button's square when asked.
    QRect CaptionRect(bool adjustForFrame, bool withoutCloseButton) const;
    QRect CloseButtonRect(bool adjustForFrame) const;
    // What lies at a point of the window (window coordinates).
    THitTest HitTest(QPoint p) const;
    // The caption text as it fits a width: cut and ended with "...", down
    // to one character before the dots.
    static QString FitCaption(const QString& text, const QFontMetrics& metrics, int width);

    // The position in the parent's client coordinates: the dock's client
    // area when docked, the screen when floating.
    int Left() const;
    int Top() const;
    void SetBounds(int left, int top, int width, int height);

    // Properties.
    bool ActivateParent() const { return activateParent; }
    void SetActivateParent(bool b) { activateParent = b; }
    TFormBorderStyle BorderStyle() const { return borderStyle; }
    void SetBorderStyle(TFormBorderStyle s);
    QString Caption() const { return caption; }
    void SetCaption(const QString& c);
    QColor Color() const;
    void SetColor(const QColor& c);
    bool CloseButton() const { return closeButton; }
    void SetCloseButton(bool b);
    TEdgeDock* DefaultDock() const { return defaultDock; }
    void SetDefaultDock(TEdgeDock* dock);
    TDockableTo DockableTo() const { return dockableTo; }
    void SetDockableTo(TDockableTo set) { dockableTo = set; }
    TEdgeDock* DockedTo() const { return dockedTo; }
    // Docks in dock, or floats in the owning form when dock is none.
    void SetDockedTo(TEdgeDock* dock);
    bool Docked() const { return dockedTo != nullptr; }
    // Floating: the window sits in its host.
    bool Floating() const { return host != nullptr; }
    int DockPos() const { return dockPos; }
    void SetDockPos(int pos);
    // Row 0 or below; a negative row becomes 0.
    int DockRow() const { return dockRow; }
    void SetDockRow(int row);
    TDragHandleStyle DragHandleStyle() const { return dragHandleStyle; }
    void SetDragHandleStyle(TDragHandleStyle s);
    bool FullSize() const { return fullSize; }
    void SetFullSize(bool b);
    bool HideWhenInactive() const { return hideWhenInactive; }
    void SetHideWhenInactive(bool b) { hideWhenInactive = b; }
    // Selects the sizing frame when floating.
    bool Resizable() const { return resizable; }
    void SetResizable(bool b);
    QMenu* PopupMenu() const { return popupMenu; }
    void SetPopupMenu(QMenu* menu) { popupMenu = menu; }
    // The Visible property: whether the window is meant to show. A floating
    // window may still be hidden (inactive application, hidden form).
    bool Visible() const { return visibleProperty; }
    void setVisible(bool visible) override;

    // Screen position of a floating window's top-left corner.
    int FloatLeft() const { return floatLeft; }
    int FloatTop() const { return floatTop; }
    TFloatingWindowParent* FloatParent() const { return floatParent.get(); }
    TDockKind LastDockKind() const { return lastDockKind; }
    bool HasLastDockKind() const { return hasLastDockKind; }
    TToolWindowSizeOptions SizeOptions() const { return sizeOptions; }
    bool InactiveCaption() const { return inactiveCaption; }
    // A floating window that a press on one of its boxes gave the keyboard,
    // until its form has it again.
    bool HoldsKeyboard() const { return holdsKeyboard; }
    bool CloseButtonDown() const { return closeButtonDown; }
    int HideLock() const { return hideLock; }
    int InternalBoundsLock() const { return internalBoundsLock; }

    // A mouse drag (move, size or the close button) in progress, and the
    // drag itself (the current or the last one; none before the first).
    bool Tracking() const;
    const TToolWindowTracker* Tracker() const { return tracker.get(); }

    // A window built in code may bracket its settings with these: layouts
    // asked for in between wait for Loaded, which orders the children and
    // lays them out.
    void BeginLoading() { loading = true; }
    void Loaded();
    bool Loading() const { return loading; }

    KVNotifyEvent OnClose;  // the close button hid the window
    KVNotifyEvent OnDockChanging;
    TDockChangingExEvent OnDockChangingEx;
    TDockChangingExEvent OnDockChangingHidden;
    KVNotifyEvent OnRecreating;
    KVNotifyEvent OnRecreated;
    KVNotifyEvent OnDockChanged;
    KVNotifyEvent OnMove;
    KVNotifyEvent OnResize;
    KVNotifyEvent OnVisibleChanged;

    // The layout operations of a class of tool windows.
    virtual bool IsSeparatorChild(const QWidget* child) const;
    // The thickness across a dock of that kind (floating: dkFloating).
    virtual int GetBarThickness(TDockKind kind) const = 0;
    // The smallest client size while sizing.
    virtual QSize GetMinimumSize() const = 0;
    virtual TToolWindowSizeOptions GetSizeOptions() const;
    virtual void OrderChildren();
    // Lays the children out for dockingTo (none: floating) and answers the
    // client size; with canMove false it only measures.
    virtual QSize ArrangeControls(bool canMove, TDockKind previousKind, TEdgeDock* dockingTo) = 0;
    virtual void StartResizeDrag(int hitTest);
    virtual void FinishResizeDrag(bool accepted);
    // May replace newRect, the outline of a floating window being sized
    // from origRect with the cursor at cursor (screen).
    virtual void TrackResizeDrag(TRect& newRect, const TRect& origRect, QPoint cursor);
    virtual void SizeChanging(int newWidth, int newHeight);
    virtual void LoadExtraPosition(TPositionReadIntProc readInt, TPositionReadStringProc readString, void* extraData);
    virtual void AfterPositionLoaded(TPositionReadIntProc readInt, TPositionReadStringProc readString, void* extraData);
    virtual void SaveExtraPosition(TPositionWriteIntProc writeInt, TPositionWriteStringProc writeString,
                                   void* extraData);

    // The press of the left button at a client point (negative on the
    // border and grip): a drag starts, or a double click docks or floats.
    void ClientMousePress(QPoint clientPoint, bool doubleClick, Qt::KeyboardModifiers modifiers);
    // The drag loop: from a press at a client point, until the release
    // drops the window (or Escape, a second press or a double click
    // cancels).
    void TrackMove(QPoint clientPoint, Qt::KeyboardModifiers modifiers);
    // The sizing loop of a floating window from a press on its frame.
    void TrackSize(int hitTest, QPoint globalPress);
    // The close button held down until the release.
    void TrackCloseButton();

    // The order the window was made in among all tool windows (the order
    // positions are loaded and saved in).
    unsigned long CreationOrder() const { return creationOrder; }

protected:
    // Pixels of the floating frame: sizable, fixed; the small caption band.
    static constexpr int floatingFrameResizable = 4;
    static constexpr int floatingFrameFixed = 3;
    static constexpr int smallCaptionHeight = 15;

    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void changeEvent(QEvent* e) override;

    // The frame of a docked window (border, grip, the dock's background),
    // and of a floating one (raised frame, caption, close button).
    void PaintDockedFrame(QPainter& p);
    void PaintFloatingFrame(QPainter& p, bool drawFrame, bool drawCaption, bool drawCloseButton);
    bool Destroying() const { return destroying; }
    // Takes the size options from GetSizeOptions again (for the class that
    // completes the window, once its override exists).
    void RefreshSizeOptions() { sizeOptions = GetSizeOptions(); }
    // The first step of destroying a window, run by the destructor of the
    // class that completes it while the whole object still stands: no more
    // layouts, and the window leaves its dock or the floating windows.
    void LeaveParentOnDestruction();

private:
    friend class TToolWindowTracker;
    friend class TEdgeDock;
    friend void ToolWindowHookProc(THookKind, QObject*, std::intptr_t, std::intptr_t);

    void UpdateFloatingMembership();
    void MoveNotify();
    // Shows or hides the window itself as WantsToShow says.
    void ShowingChanged();
    // The steps of SetParent: the host that floats the window for a form
    // (a new one unless the current host is that form's; a host the window
    // still sits in moves to replacedHost, to go once the window has left
    // it), whether the window is there already, the events before the
    // move, the move with the window hidden and the target dock held, the
    // change of Qt parent with layouts held, and the events after it.
    TFloatingWindowParent* HostFor(QWidget* form, std::unique_ptr<TFloatingWindowParent>& replacedHost);
    bool IsPlacedIn(const TEdgeDock* dock, const TFloatingWindowParent* newHost) const;
    void NotifyDockChanging(TEdgeDock* dock);
    void MoveWhileHidden(QWidget* parent, TEdgeDock* dock, TFloatingWindowParent* newHost,
                         std::unique_ptr<TFloatingWindowParent>& replacedHost);
    void Reparent(QWidget* parent, TFloatingWindowParent* newHost,
                  std::unique_ptr<TFloatingWindowParent>& replacedHost);
    void NotifyDockChanged();
    void AttachTo(QWidget* parent, TFloatingWindowParent* newHost);
    void SetFloatPosition(int left, int top);
    void EndTracking();
    // Whether the keys are with frame (a form) or with one of its floating
    // windows, which holds them for a box.
    static bool KeysWithForm(const QWidget* frame);
    void ActivateForm();
    // Whether a press at a point of the floating window gives a box the
    // focus: the child there, or the first of its parents, that takes the
    // focus when clicked (as the press will give it).
    bool BoxAt(QPoint windowPoint) const;
    // The floating window takes the keyboard for the box the press gave
    // the focus; it lets it go once the form's window has it again.
    void TakeKeyboard();
    void ReleaseKeyboard();
    // Whether the window manager may give the floating window the keyboard.
    void AcceptKeyboard(bool accept);

    int dockPos = -1;
    int dockRow = 0;
    TEdgeDock* dockedTo = nullptr;            // the dock holding the window (its Qt parent), or none
    QPointer<TEdgeDock> defaultDock;          // where a double click on the floating window docks it
    bool activateParent = true;               // a click on the floating window activates its form
    bool hideWhenInactive = true;             // floating: hidden while the application is inactive
    bool closeButton = true;                  // the floating caption has a close button
    bool fullSize = false;                    // docked: a row alone, the dock's whole length
    bool resizable = true;                    // floating: the sizing frame
    TFormBorderStyle borderStyle = bsSingle;  // docked border: raised edge, or flat in Color
    TDragHandleStyle dragHandleStyle = dhDouble;
    TDockableTo dockableTo = dockableToAll;
    TDockKind lastDockKind = dkFloating;  // where the window was last (valid with hasLastDockKind)
    bool hasLastDockKind = false;
    TToolWindowSizeOptions sizeOptions;
    int internalBoundsLock = 0;  // raised while the window is placed by its own code
    int arrangeLock = 0;
    int moveEventLock = 0;
    int hideLock = 0;  // raised while the window changes parent: it stays hidden
    bool arrangePending = false;
    bool inactiveCaption = false;
    bool holdsKeyboard = false;             // floating: a press on a box gave the window the keyboard
    QMetaObject::Connection keyboardWatch;  // while holdsKeyboard: which window has the keyboard
    int floatLeft = 0;                      // screen position of the floating window
    int floatTop = 0;
    std::unique_ptr<TFloatingWindowParent> floatParent;  // the host for the current form
    TFloatingWindowParent* host = nullptr;               // the host the window floats in, or none
    bool closeButtonDown = false;
    bool visibleProperty = true;
    QString caption;
    QColor color;                // invalid = the palette's button face
    QMenu* popupMenu = nullptr;  // not owned
    bool loading = false;
    bool destroying = false;
    unsigned long creationOrder;
    std::unique_ptr<TToolWindowTracker> tracker;  // the current or last mouse drag
    QMetaObject::Connection parentFormGone;
};
