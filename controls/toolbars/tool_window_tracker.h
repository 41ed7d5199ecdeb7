// The mouse drags of a tool window: moving it (between docks and the
// floating state), sizing a floating one, and holding its close button.
// Each is a state that lives from the press to the release: the window
// grabs the mouse and the keyboard, the events of the drag come to the
// tracker through an application-wide event filter, and nothing polls.
#pragma once

#include "controls/toolbars/desktop_outline.h"
#include "controls/toolbars/tool_window.h"

#include <QObject>
#include <QPoint>
#include <QSize>

#include <vector>

class TToolWindowTracker : public QObject {
public:
    enum class Mode { Move, Size, CloseButton };

    TToolWindowTracker(TCustomToolWindow* window, Mode mode);
    ~TToolWindowTracker() override;
    TToolWindowTracker(const TToolWindowTracker&) = delete;
    TToolWindowTracker& operator=(const TToolWindowTracker&) = delete;

    bool Active() const { return active; }
    Mode TrackingMode() const { return mode; }
    const KVDesktopOutline& Outline() const { return outline; }

    // Move: the press at window point press (the grabbed point) with Ctrl
    // held or not; the docks it may land in.
    void BeginMove(QPoint press, bool ctrlHeld);
    // Size: the press at globalPress on the frame part hitTest.
    void BeginSize(int hitTest, QPoint globalPress);
    void BeginCloseButton();

    // The target dock of a move (none: floating) and the outline shown.
    TEdgeDock* DockingTo() const { return dockingTo; }
    const TRect& MoveRect() const { return moveRect; }
    const TRect& SizingRect() const { return sizingRect; }
    const std::vector<TEdgeDock*>& CandidateDocks() const { return candidateDocks; }
    // The last cursor position the drag took in, screen.
    QPoint Cursor() const { return cursor; }

    // Ends the drag; accepted applies its result.
    void End(bool accepted);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    struct OutlineSize {
        TEdgeDock* dock;  // none: floating
        QSize size;       // outer size of the window there
    };

    void Grab();
    void Release();
    void CollectDocks(QWidget* c);
    QSize OutlineSizeFor(const TEdgeDock* dock) const;
    TRect OutlineAt(QSize size, QPoint p) const;
    bool PointInDock(TEdgeDock* dock, QPoint p) const;
    void MoveStep(QPoint p);
    void SizeStep(QPoint p);
    void CloseButtonStep(QPoint p);
    void Drop();
    bool OnWindow(const QObject* watched) const;
    // Shows the outline at newRect in place of the one shown before: one
    // pixel thick over a dock, the floating frame's width otherwise.
    void DrawOutline(const TRect& newRect, bool newDocked);

    TCustomToolWindow* window;  // the window dragged; owns the tracker
    Mode mode;
    bool active = false;
    QPoint cursor;  // the last cursor position, screen

    // Move.
    QPoint dragOffset;  // the grabbed point in the window
    QSize origSize;     // the window's size less one in each direction at the press
    bool preventDocking = false;
    std::vector<TEdgeDock*> candidateDocks;
    std::vector<OutlineSize> outlineSizes;  // floating first, then per candidate dock
    TEdgeDock* dockingTo = nullptr;
    TRect moveRect;

    // Size.
    int hitTest = HTNOWHERE;
    bool sizeX = false;
    bool leftEdge = false;
    bool sizeY = false;
    bool topEdge = false;
    QSize minimumSize;
    TRect origRect;
    TRect sizingRect;
    QPoint start;
    QPoint last;

    KVDesktopOutline outline;
};
