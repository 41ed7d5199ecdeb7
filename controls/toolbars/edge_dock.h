// A bar aligned to one edge of its parent window that holds tool windows
// (toolbars) in rows. It decides the row and the position of every docked
// bar, sizes itself to the sum of its rows, tiles an optional background
// under itself and its bars, and draws thin bound lines on chosen sides.
//
// The row model lives in the bars: each docked bar carries DockRow (row
// index, 0 nearest the dock's edge) and DockPos (offset along the dock in
// the dock's client coordinates); the dock rewrites both whenever it
// arranges. GUI thread only.
#pragma once

#include "controls/control_align.h"
#include "controls/control_events.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

class QMenu;
class TCustomToolWindow;

// The edge a dock lies against.
enum TDockPosition { dpTop, dpBottom, dpLeft, dpRight };

// Where a bar is: floating (no dock), in a horizontal dock (top, bottom) or
// in a vertical one (left, right).
enum TDockKind { dkFloating = 0, dkHorizontal = 1, dkVertical = 2 };

// A set of dock positions: bit p for position p.
using TDockableTo = std::uint8_t;
constexpr TDockableTo DockPositions(std::initializer_list<TDockPosition> positions)
{
    TDockableTo set = 0;
    for (TDockPosition p : positions)
        set = static_cast<TDockableTo>(set | (1u << p));
    return set;
}
inline constexpr TDockableTo dockableToAll = DockPositions({dpTop, dpBottom, dpLeft, dpRight});

// The sides of a dock that carry a one-pixel bound line.
enum TDockBoundLinesValues { blTop, blBottom, blLeft, blRight };
using TDockBoundLines = std::uint8_t;
constexpr TDockBoundLines DockBoundLines(std::initializer_list<TDockBoundLinesValues> sides)
{
    TDockBoundLines set = 0;
    for (TDockBoundLinesValues s : sides)
        set = static_cast<TDockBoundLines>(set | (1u << s));
    return set;
}

// A bar joined (inserting true) or left the dock's arranged bars.
using TInsertRemoveEvent = std::function<void(QObject* sender, bool inserting, TCustomToolWindow* bar)>;
// Asked while a bar is dragged over the dock; accept arrives true.
using TRequestDockEvent = std::function<void(QObject* sender, TCustomToolWindow* bar, bool& accept)>;

class TEdgeDock : public QWidget {
    Q_OBJECT
public:
    // The dock aligns itself in its parent's KVAlignLayout when the parent
    // has one. A parent that is a tool window or another dock raises
    // EInvalidOperation.
    explicit TEdgeDock(QWidget* parent, TDockPosition position = dpTop);
    ~TEdgeDock() override;

    // A window built in code may bracket its settings with these:
    // arrangements asked for in between wait for Loaded.
    void BeginLoading() { loading = true; }
    void Loaded();
    bool Loading() const { return loading; }

    // Bars docked here show a drag handle and may be dragged; only docks
    // that allow it accept drops and have their name saved as a bar's dock.
    bool AllowDrag() const { return allowDrag; }
    void SetAllowDrag(bool b);
    // The tile image (copied); empty for none.
    const QImage& Background() const { return background; }
    void SetBackground(const QImage& image);
    // The tiles also run under the borders and client areas of the bars.
    bool BackgroundOnToolbars() const { return backgroundOnToolbars; }
    void SetBackgroundOnToolbars(bool b);
    // The colour of the image's bottom-left pixel shows as Color.
    bool BackgroundTransparent() const { return backgroundTransparent; }
    void SetBackgroundTransparent(bool b);
    TDockBoundLines BoundLines() const { return boundLines; }
    void SetBoundLines(TDockBoundLines lines);
    // The background; the palette's button face until set.
    QColor Color() const;
    void SetColor(const QColor& c);
    // An empty dock keeps a thickness of 1 instead of 0.
    bool FixAlign() const { return fixAlign; }
    void SetFixAlign(bool b);
    // Every bar goes to row 0 at the next arrangement.
    bool LimitToOneRow() const { return limitToOneRow; }
    void SetLimitToOneRow(bool b) { limitToOneRow = b; }
    QMenu* PopupMenu() const { return popupMenu; }
    void SetPopupMenu(QMenu* menu) { popupMenu = menu; }
    // The edge; also the dock's alignment (alTop, alBottom, alLeft,
    // alRight). Changing it while the dock holds any child control raises
    // EInvalidOperation.
    TDockPosition Position() const { return position; }
    void SetPosition(TDockPosition p);
    TAlign Align() const { return align; }
    TDockKind Kind() const { return position == dpLeft || position == dpRight ? dkVertical : dkHorizontal; }

    TInsertRemoveEvent OnInsertRemoveBar;
    TRequestDockEvent OnRequestDock;
    KVNotifyEvent OnResize;  // after every resize, except while loading

    // Defers arrangements; the EndUpdate that lowers the count to 0 runs
    // one if any was asked for meanwhile.
    void BeginUpdate() { ++arrangeLock; }
    void EndUpdate();
    // Lays out the rows and the bars and fits the dock's thickness to them.
    void ArrangeBars();
    // A bar joins (inserting, when barVisible) or leaves the arranged bars.
    void AddRemoveBar(bool inserting, TCustomToolWindow* bar, bool barVisible);

    // Row queries of the bars and of the drag loop.
    void MeasureRows();
    // The thickness of row; a row not measured yet has bar's thickness
    // (none: 0).
    int RowThickness(int row, const TCustomToolWindow* bar) const;
    int LastRow() const;  // -1 when empty
    // Where a bar dropped with its outline's centre at across (dock client
    // coordinates, across the dock) goes: the row, and whether a new row
    // opens before it.
    int DropRow(int across, bool& newRowBefore) const;
    // Every bar in row or below moves down one row.
    void OpenRow(int row);
    int CountOthersInRow(int row, const TCustomToolWindow* bar) const;

    bool HasBackground() const { return background.width() > 0 && background.height() > 0; }
    // Tiles the background over clipRect (painter coordinates) with a tile
    // corner at tileOrigin, leaving excludeRect (when not empty) alone.
    void PaintBackground(QPainter& painter, const QRect& clipRect, QPoint tileOrigin,
                         const QRect& excludeRect = QRect()) const;
    // The corner of a tile in the coordinates of widget w: the tiles are
    // anchored at the dock's parent's origin, so the pattern runs on across
    // docks, bars and borders.
    QPoint TileOriginIn(const QWidget* w) const;
    // The dock and every bar repaint.
    void RepaintBars();
    // The tile image changed: the transparent copy is dropped; RepaintBars.
    void BackgroundChanged();

    // The bars taking part in the layout, sorted by row and position after
    // an arrangement.
    const std::vector<TCustomToolWindow*>& Bars() const { return bars; }
    // One thickness per row 0..LastRow, as last measured.
    const std::vector<int>& RowThicknesses() const { return rowThicknesses; }
    int ArrangeLock() const { return arrangeLock; }

    // The client area inside the bound lines, in dock coordinates.
    QRect ClientRect() const;
    int ClientWidth() const { return ClientRect().width(); }
    int ClientHeight() const { return ClientRect().height(); }
    // The extent along the dock of the client area.
    int ClientLength() const { return Kind() == dkHorizontal ? ClientWidth() : ClientHeight(); }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void changeEvent(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void CompactRows();
    // Sizes the dock to w x h (the client size with clientSizes), growing
    // away from its edge.
    void FitToRows(bool clientSizes, int w, int h);
    int Length(const TCustomToolWindow* bar) const;
    const QImage& Tile() const;

    bool allowDrag = true;
    QImage background;
    bool backgroundOnToolbars = true;
    bool backgroundTransparent = false;
    TDockBoundLines boundLines = 0;
    QColor color;  // invalid = the palette's button face
    bool fixAlign = false;
    bool limitToOneRow = false;
    QMenu* popupMenu = nullptr;  // not owned
    TDockPosition position = dpTop;
    TAlign align = alTop;

    std::vector<TCustomToolWindow*> bars;  // not owned
    std::vector<int> rowThicknesses;       // pixels, one per row
    int arrangeLock = 0;
    bool arrangePending = false;
    mutable QImage transparentCache;  // the tile with its transparent colour replaced; null until built
    bool loading = false;
    bool destroying = false;
};
