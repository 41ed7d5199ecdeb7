// A plain drawing surface of the program's windows: what it shows and how it
// answers the mouse are given by its owner's handlers.
#pragma once

#include <QWidget>

#include <functional>

class QImage;
class QMouseEvent;
class QPainter;

class PLPaintBox : public QWidget {
    Q_OBJECT
public:
    using PaintHandler = std::function<void(QPainter& painter)>;
    using MouseHandler = std::function<void(QMouseEvent* e)>;

    explicit PLPaintBox(QWidget* parent = nullptr);

    PaintHandler OnPaint;
    MouseHandler OnMouseDown;
    MouseHandler OnMouseMove;
    MouseHandler OnMouseUp;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
};

// A paint box that shows image (its owner's, not owned) at its top left
// corner, covering the whole box.
PLPaintBox* PLImagePaintBox(QWidget* parent, const QImage* image);
