// The rotary knob of the editors: a round face whose pointer sweeps 270
// degrees clockwise, turned by dragging up and down.
#pragma once

#include "controls/control_events.h"
#include "controls/value_control.h"

#include <QPoint>
#include <QPointF>
#include <QRect>

#include <array>
#include <vector>

enum KVDWKnobScale { ksLinear = kvLinearScale, ksLogarithmic = kvLogarithmicScale };

class KVDWKnob : public KVValueControl {
    Q_OBJECT
public:
    explicit KVDWKnob(QWidget* parent = nullptr);

    // The pointer angle of position q, radians: q = 0 lower left, 0.5 top, 1 lower right.
    static double Angle(double q);
    // The point at angle theta on the ellipse in the box (l, t, w, h).
    static QPointF PointAt(double theta, double l, double t, double w, double h);
    // The square, centred part of a client area of w by h pixels.
    static QRect FaceSquare(int w, int h);
    // The face the rings leave for the pointer: the square, less the tick
    // band (7 pixels) when there are ticks, less 2 for the rings.
    static QRect FaceRect(int w, int h, bool ticks);
    // The pointer's corners P0..P3 in a face at position p.
    static std::array<QPoint, 4> PointerPolygon(const QRect& face, double p);

    double GetValue() const { return ValueAt(position); }
    // Moves the pointer and, when it moved, raises OnChange with v itself.
    void SetValue(double v);
    double Position() const { return position; }
    void SetScale(KVDWKnobScale s) { ChangeScale(s); }
    // The positions (0..1 along the sweep, linear in the value) of the ticks
    // a paint draws after the two end ticks.
    std::vector<double> TickPositions() const;
    // The face of the last paint (left, top, width, height).
    QRect Face() const { return face; }

    KVChangeEvent OnChange;  // dragged by the user, or Value set by code
    KVNotifyEvent OnClick;
    KVMouseEvent OnMouseDown;
    KVMouseMoveEvent OnMouseMove;
    KVMouseEvent OnMouseUp;
    QMenu* PopupMenu = nullptr;  // shown on a right click (not owned)

protected:
    std::vector<double> Values() const override { return {GetValue()}; }
    void SetValues(const std::vector<double>& values) override { SetValue(values[0]); }
    void ShowPositions() override { update(); }
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    QPoint lastPoint;       // pointer at the last press or drag step
    QRect face;             // face of the last paint
    int tickLength = 4;     // pixels; end ticks are one longer
    double position = 0.0;  // 0..1 along the sweep, Min at the lower left, Max at the lower right
    KVMouseCapture mouse;
};
