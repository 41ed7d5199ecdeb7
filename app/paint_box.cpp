/*
 * A plain widget that forwards painting and mouse press, move and release to optional callbacks
 * and does nothing for any callback left empty. Mouse tracking is on, so moves are reported even
 * with no button held.
 */
#include "app/paint_box.h"

#include <QMouseEvent>
#include <QPainter>

PLPaintBox::PLPaintBox(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

void PLPaintBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (OnPaint)
        OnPaint(painter);
}

void PLPaintBox::mousePressEvent(QMouseEvent* e)
{
    if (OnMouseDown)
        OnMouseDown(e);
}

void PLPaintBox::mouseMoveEvent(QMouseEvent* e)
{
    if (OnMouseMove)
        OnMouseMove(e);
}

void PLPaintBox::mouseReleaseEvent(QMouseEvent* e)
{
    if (OnMouseUp)
        OnMouseUp(e);
}
