/*
 * Lays out, paints and drives a grid of owner-drawn cells. Cells live in client coordinates inside
 * a 2-pixel sunken edge, so each change to widget coordinates adds or subtracts EdgeWidth. Columns
 * come from one width and rows from per-row heights summed by RowTop; CellRect, MouseToCell and
 * painting all rest on these. SetCurrent is the one path that moves the current cell, and mouse,
 * key and count changes all go through it.
 */
#include "controls/draw_grid.h"

#include "controls/canvas.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

TDrawGrid::TDrawGrid(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TDrawGrid::SetColCount(int n)
{
    colCount = std::max(1, n);
    // Re-clamps the current cell: shrinking to 3 columns moves a current column 4 to column 2.
    SetCurrent(col, row);
    update();
}

void TDrawGrid::SetRowCount(int n)
{
    rowCount = std::max(1, n);
    // resize keeps the heights of surviving rows and gives any new rows the default.
    rowHeights.resize(static_cast<std::size_t>(rowCount), rowHeight);
    SetCurrent(col, row);
    update();
}

void TDrawGrid::SetDefaultColWidth(int w)
{
    colWidth = std::max(0, w);
    update();
}

void TDrawGrid::SetDefaultRowHeight(int h)
{
    rowHeight = std::max(0, h);
    rowHeights.assign(static_cast<std::size_t>(rowCount), rowHeight);
    update();
}

int TDrawGrid::RowHeight(int r) const
{
    return r >= 0 && r < rowCount ? rowHeights[static_cast<std::size_t>(r)] : rowHeight;
}

void TDrawGrid::SetRowHeight(int r, int h)
{
    if (r < 0 || r >= rowCount)
        return;
    rowHeights[static_cast<std::size_t>(r)] = std::max(0, h);
    update();
}

int TDrawGrid::RowTop(int r) const
{
    // Adds each earlier row's height plus its line. With heights of 24 and a line of 1, RowTop(2)
    // is 50. The loop stops at rowCount, so RowTop(rowCount) is the full height of the rows and
    // lines.
    int top = 0;
    for (int i = 0; i < r && i < rowCount; ++i)
        top += rowHeights[static_cast<std::size_t>(i)] + lineWidth;
    return top;
}

void TDrawGrid::SetCurrent(int c, int r)
{
    c = std::clamp(c, 0, colCount - 1);
    r = std::clamp(r, 0, rowCount - 1);
    if (c == col && r == row)
        return;
    // The old rectangle is taken before col and row change. CellRect is in client coordinates,
    // hence the shift by the edge.
    const QRect old = CellRect(col, row).translated(EdgeWidth, EdgeWidth);
    col = c;
    row = r;
    update(old);
    update(CellRect(col, row).translated(EdgeWidth, EdgeWidth));
}

void TDrawGrid::MouseToCell(int x, int y, int& c, int& r) const
{
    c = -1;
    r = -1;
    const int clientWidth = width() - 2 * EdgeWidth;
    const int clientHeight = height() - 2 * EdgeWidth;
    if (x < 0 || y < 0 || x >= clientWidth || y >= clientHeight)
        return;
    const int cc = x / (colWidth + lineWidth);
    int rr = 0;
    // Walks down until y lies above the next row's top. Past the last row, rr reaches rowCount and
    // the point maps to no cell.
    while (rr < rowCount && y >= RowTop(rr + 1))
        ++rr;
    if (cc >= colCount || rr >= rowCount)
        return;
    c = cc;
    r = rr;
}

QRect TDrawGrid::CellRect(int c, int r) const
{
    return QRect(c * (colWidth + lineWidth), RowTop(r), colWidth, RowHeight(r));
}

QPoint TDrawGrid::ClientToScreen(QPoint p) const { return mapToGlobal(p + QPoint(EdgeWidth, EdgeWidth)); }

void TDrawGrid::RedrawCell(int c, int r)
{
    if (c < 0 || r < 0 || c >= colCount || r >= rowCount)
        return;
    // repaint paints at once, unlike the update calls elsewhere, which wait for the event loop.
    repaint(CellRect(c, r).translated(EdgeWidth, EdgeWidth));
}

void TDrawGrid::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int w = width();
    const int h = height();
    const QPalette& pal = palette();
    const QRect client(EdgeWidth, EdgeWidth, w - 2 * EdgeWidth, h - 2 * EdgeWidth);

    p.save();
    // Clipping to the client area and translating to it lets cells use client coordinates. restore
    // below undoes both before the edge is drawn in widget coordinates.
    p.setClipRect(client);
    p.translate(EdgeWidth, EdgeWidth);
    p.fillRect(QRect(QPoint(0, 0), client.size()), KVSystemColor(pal, KVSysColor::Window));
    // The line after each column and each row, across the cells.
    const int extentX = colCount * (colWidth + lineWidth);
    const int extentY = RowTop(rowCount);
    const QColor line = QColor::fromRgb(LineColour);
    for (int c = 0; c < colCount; ++c)
        p.fillRect(QRect(c * (colWidth + lineWidth) + colWidth, 0, lineWidth, extentY), line);
    for (int r = 0; r < rowCount; ++r)
        p.fillRect(QRect(0, RowTop(r) + RowHeight(r), extentX, lineWidth), line);
    for (int r = 0; r < rowCount; ++r)
        for (int c = 0; c < colCount; ++c)
            PaintCell(p, c, r);
    p.restore();

    // Two rings, shadow outside and dark shadow inside, make the edge look sunken.
    KVEdgeRing(p, 0, 0, w, h, KVSystemColor(pal, KVSysColor::BtnShadow), KVSystemColor(pal, KVSysColor::BtnHighlight));
    KVEdgeRing(p, 1, 1, w - 1, h - 1, KVSystemColor(pal, KVSysColor::DkShadow3D),
               KVSystemColor(pal, KVSysColor::Light3D));
}

void TDrawGrid::PaintCell(QPainter& p, int c, int r)
{
    const QRect rect = CellRect(c, r);
    int state = 0;
    if (c == col && r == row) {
        state |= gdSelected;
        if (hasFocus())
            state |= gdFocused;
    }
    // The current cell is highlighted while the grid does not have the
    // focus, and framed by dots while it has.
    const bool highlighted = (state & gdSelected) && !(state & gdFocused);
    p.fillRect(rect, KVSystemColor(palette(), highlighted ? KVSysColor::ActiveCaption : KVSysColor::Window));
    if (OnDrawCell) {
        // save and restore stop pen, brush, clip or transform changes made by the handler from
        // reaching the next cell or the focus frame.
        p.save();
        OnDrawCell(this, c, r, rect, state, p);
        p.restore();
    }
    if (state & gdFocused) {
        // Every other pixel of the cell's outline, as a focus frame.
        const QColor ink = KVSystemColor(palette(), KVSysColor::WindowText);
        const int l = rect.left();
        const int t = rect.top();
        const int rr = rect.right();
        const int b = rect.bottom();
        // QRect's right and bottom are the last pixels inside, so the dots run from corner to
        // corner in even steps from the top left.
        for (int x = l; x <= rr; x += 2) {
            p.fillRect(QRect(x, t, 1, 1), ink);
            p.fillRect(QRect(x, b, 1, 1), ink);
        }
        for (int y = t; y <= b; y += 2) {
            p.fillRect(QRect(l, y, 1, 1), ink);
            p.fillRect(QRect(rr, y, 1, 1), ink);
        }
    }
}

void TDrawGrid::mousePressEvent(QMouseEvent* e)
{
    // Widget coordinates become client coordinates here, so presses on the edge come out negative
    // and hit no cell.
    const QPoint at = e->position().toPoint() - QPoint(EdgeWidth, EdgeWidth);
    if (e->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
        int c = -1;
        int r = -1;
        MouseToCell(at.x(), at.y(), c, r);
        if (c >= 0)
            SetCurrent(c, r);
    }
    if (OnMouseDown)
        OnMouseDown(this, e->button(), e->modifiers(), at.x(), at.y());
    e->accept();
}

void TDrawGrid::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint at = e->position().toPoint() - QPoint(EdgeWidth, EdgeWidth);
    if (OnMouseUp)
        OnMouseUp(this, e->button(), e->modifiers(), at.x(), at.y());
    e->accept();
}

void TDrawGrid::keyPressEvent(QKeyEvent* e)
{
    if (OnKeyDown)
        OnKeyDown(this, e->key(), e->modifiers());
    switch (e->key()) {
    case Qt::Key_Left: SetCurrent(col - 1, row); break;
    case Qt::Key_Right: SetCurrent(col + 1, row); break;
    case Qt::Key_Up: SetCurrent(col, row - 1); break;
    case Qt::Key_Down: SetCurrent(col, row + 1); break;
    // Home goes to the first column of this row and Ctrl+Home to the top left cell; End mirrors
    // this. Moves past the edge are clamped by SetCurrent, with no wrapping.
    case Qt::Key_Home: SetCurrent(0, e->modifiers().testFlag(Qt::ControlModifier) ? 0 : row); break;
    case Qt::Key_End:
        SetCurrent(colCount - 1, e->modifiers().testFlag(Qt::ControlModifier) ? rowCount - 1 : row);
        break;
    case Qt::Key_PageUp: SetCurrent(col, 0); break;
    case Qt::Key_PageDown: SetCurrent(col, rowCount - 1); break;
    // Space is accepted without any action, so it does not reach the parent.
    case Qt::Key_Space: break;
    default: QWidget::keyPressEvent(e); return;
    }
    e->accept();
}

void TDrawGrid::focusInEvent(QFocusEvent* e)
{
    // The current cell switches between a highlight and a dotted frame as the focus comes and
    // goes, so the whole grid is repainted.
    update();
    QWidget::focusInEvent(e);
}

void TDrawGrid::focusOutEvent(QFocusEvent* e)
{
    update();
    QWidget::focusOutEvent(e);
}
