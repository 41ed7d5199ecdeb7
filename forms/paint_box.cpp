/*
 * Forwards the widget's paint and mouse-button events to whichever handlers its owner has set,
 * skipping any left empty; PLImagePaintBox sets only the paint handler, to draw a borrowed image.
 */
#include "forms/paint_box.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

// With tracking on, OnMouseMove also sees moves made with no button held.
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

PLPaintBox* PLImagePaintBox(QWidget* parent, const QImage* image)
{
    auto* box = new PLPaintBox(parent);
    box->setAttribute(Qt::WA_OpaquePaintEvent);
    box->OnPaint = [image](QPainter& painter) { painter.drawImage(0, 0, *image); };
    return box;
}
