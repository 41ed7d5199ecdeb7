// A control whose content is larger than its client area and scrolls by
// moving the content's objects rather than a viewport.
#pragma once

#include "controls/control_events.h"

#include <QAbstractScrollArea>
#include <QColor>

class KVScrollingCanvas;
class QScrollBar;

enum TFormBorderStyle { bsNone, bsSingle };

// The commands a scroll bar sends to the canvas.
enum class KVScrollCode {
    LineUp,         // one Increment left (up)
    LineDown,       // one Increment right (down)
    PageUp,         // one client width (height) left (up)
    PageDown,       // one client width (height) right (down)
    ThumbPosition,  // the thumb was released at a position
    ThumbTrack,     // the thumb is being dragged to a position
    Top,            // to the left (top) edge
    Bottom,         // to the right (bottom) edge
    EndScroll,      // the scroll gesture is over
};

// The settings of one scroll bar of a KVScrollingCanvas.
class KVScrollingCanvasScrollBar {
public:
    explicit KVScrollingCanvasScrollBar(int barKind) : kind(barKind) {}

    // Copies Increment only.
    void Assign(const KVScrollingCanvasScrollBar& source) { increment = source.increment; }

    int Increment() const { return increment; }
    void SetIncrement(int v) { increment = v; }
    int Kind() const { return kind; }
    int Margin() const { return margin; }
    void SetMargin(int v) { margin = v; }
    bool Tracking() const { return tracking; }
    void SetTracking(bool v) { tracking = v; }

private:
    int increment = 8;      // pixels per line command
    int kind;               // 0 horizontal, 1 vertical
    int margin = 0;         // stored only
    bool tracking = false;  // content follows the thumb while it is dragged
};

// What SetExtent settles on: the extent grown to cover the client area and
// which bars are shown.
struct KVExtentPlan {
    int left, top, right, bottom;  // client coordinates; left, top <= 0
    bool showH, showV;             // the horizontal and vertical bar are shown
};

// The windowed scrolling canvas. Derived classes paint, move and measure
// the content through PaintContents, ScrollContents and ScrollFinished.
// The scroll bars are Qt's, always shown and disabled while there is
// nothing to scroll, over the full pixel range (position = -left or -top).
class KVScrollingCanvas : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit KVScrollingCanvas(QWidget* parent = nullptr);
    ~KVScrollingCanvas() override;

    // The client size along a bar's axis once the other bar is shown or
    // not: client - size + border when the other bar will be shown but is
    // not present, client + size - border when it will be hidden but is
    // present, else client. size is the other bar's thickness, border 1
    // when the window has a border that the bars sit outside of.
    static int ClientExtentOf(int client, bool otherShown, bool otherPresent, int border, int size);
    // The extent and bar visibility SetExtent settles on. clientW/clientH
    // are the current client size, hPresent/vPresent whether each bar is
    // shown now, hSize the horizontal bar's height, vSize the vertical
    // bar's width.
    static KVExtentPlan PlanExtent(int left, int top, int right, int bottom, int clientW, int clientH, bool hPresent,
                                   bool vPresent, int border, int hSize, int vSize);
    // The new left (top) edge a command gives: a is the current edge,
    // client the client size along the axis, size the extent's, thumb the
    // thumb position of ThumbPosition and ThumbTrack. Clamped to
    // client - size..0.
    static int ScrollTarget(KVScrollCode code, int a, int increment, int client, int size, int thumb, bool tracking);
    // The edge ClampToClient moves to: left (top), right (bottom), the
    // extent's width (height) and the client size along the axis.
    static int ClampedEdge(int a, int far, int size, int client);

    void SetExtent(int left, int top, int right, int bottom);
    void SetExtentTop(int v) { SetExtent(extentLeft, v, extentRight, extentBottom); }
    void SetExtentLeft(int v) { SetExtent(v, extentTop, extentRight, extentBottom); }
    void SetExtentRight(int v) { SetExtent(extentLeft, extentTop, v, extentBottom); }
    void SetExtentBottom(int v) { SetExtent(extentLeft, extentTop, extentRight, v); }
    int ExtentLeft() const { return extentLeft; }
    int ExtentTop() const { return extentTop; }
    int ExtentRight() const { return extentRight; }
    int ExtentBottom() const { return extentBottom; }
    int ExtentWidth() const { return extentWidth; }
    int ExtentHeight() const { return extentHeight; }

    int ClientWidth() const;
    int ClientHeight() const;

    virtual void ClampToClient();
    // Handle one scroll-bar command.
    virtual void HorzScroll(KVScrollCode code, int thumb = 0);
    virtual void VertScroll(KVScrollCode code, int thumb = 0);

    TFormBorderStyle BorderStyle() const { return borderStyle; }
    void SetBorderStyle(TFormBorderStyle s);
    KVScrollingCanvasScrollBar& HorzScrollBar() { return *horzBar; }
    KVScrollingCanvasScrollBar& VertScrollBar() { return *vertBar; }
    QColor Color() const { return color; }
    void SetColor(const QColor& c);

    QMenu* PopupMenu = nullptr;  // shown on a right click (not owned)

protected:
    virtual void PaintContents(QPainter& painter);
    virtual void ScrollContents(int dx, int dy);
    virtual void ScrollFinished();

    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BarAction(int kind, int action);
    void UpdateBars();
    void SyncBarPositions();

    TFormBorderStyle borderStyle = bsNone;
    KVScrollingCanvasScrollBar* horzBar;
    KVScrollingCanvasScrollBar* vertBar;
    QColor color{Qt::white};
    // The extent in client coordinates; width = right - left, height = bottom - top.
    int extentTop = 0;
    int extentLeft = 0;
    int extentBottom = 0;
    int extentRight = 0;
    int extentWidth = 0;
    int extentHeight = 0;
};
