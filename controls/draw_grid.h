// The draw grid: a grid of equal cells that its owner paints, separated by
// one-pixel lines inside a sunken 3-D edge, with a current cell that the
// arrow keys and left presses move. No scroll bars and no fixed rows or
// columns: every cell is in view.
#pragma once

#include "controls/control_events.h"

#include <QColor>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <functional>
#include <vector>

// What a cell is when it is drawn.
enum TGridDrawStateFlag {
    gdSelected = 1,  // the current cell
    gdFocused = 2,   // the current cell while the grid has the focus
};

class TDrawGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int EdgeWidth = 2;           // the sunken edge around the cells, pixels
    static constexpr QRgb LineColour = 0xC0C0C0;  // the lines between cells (silver)

    // Paints one cell: its rectangle in client coordinates, with the cell's
    // default background already filled. state is a set of
    // TGridDrawStateFlag.
    using DrawCellEvent =
        std::function<void(QObject* sender, int col, int row, const QRect& rect, int state, QPainter& painter)>;
    // A key went down over the grid (before the grid's own keys act).
    using KeyEvent = std::function<void(QObject* sender, int key, Qt::KeyboardModifiers shift)>;

    explicit TDrawGrid(QWidget* parent = nullptr);

    int ColCount() const { return colCount; }
    void SetColCount(int n);
    int RowCount() const { return rowCount; }
    void SetRowCount(int n);
    int DefaultColWidth() const { return colWidth; }
    void SetDefaultColWidth(int w);
    int DefaultRowHeight() const { return rowHeight; }
    // Sets every row's height.
    void SetDefaultRowHeight(int h);
    // One row's height (rows added later get the default height).
    int RowHeight(int r) const;
    void SetRowHeight(int r, int h);
    int GridLineWidth() const { return lineWidth; }

    // The current cell; setting it keeps it inside the grid and repaints.
    int Col() const { return col; }
    int Row() const { return row; }
    void SetCurrent(int c, int r);

    // The cell under a point in client coordinates (inside the edge): a
    // point on the line after a cell belongs to that cell. -1 and -1 for a
    // point on no cell.
    void MouseToCell(int x, int y, int& c, int& r) const;
    // A cell's rectangle in client coordinates, without the line after it.
    QRect CellRect(int c, int r) const;
    // Client coordinates to the screen's.
    QPoint ClientToScreen(QPoint p) const;
    // Paints one cell now (its background, OnDrawCell, the focus frame).
    void RedrawCell(int c, int r);

    DrawCellEvent OnDrawCell;
    KeyEvent OnKeyDown;
    KVMouseEvent OnMouseDown;  // client coordinates; after a left press has made the cell current
    KVMouseEvent OnMouseUp;    // client coordinates

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void PaintCell(QPainter& p, int c, int r);
    // The top of row r in client coordinates (the lines of the rows above
    // counted).
    int RowTop(int r) const;

    int colCount = 5;
    int rowCount = 5;
    int colWidth = 64;                                      // pixels of a cell, without its line
    int rowHeight = 24;                                     // the default
    std::vector<int> rowHeights = std::vector<int>(5, 24);  // pixels of each row, without its line
    int lineWidth = 1;                                      // pixels of the line after each cell
    int col = 0;                                            // the current cell
    int row = 0;
};
