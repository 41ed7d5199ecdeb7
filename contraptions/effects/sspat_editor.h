// The spatialiser's editor: the path's shape in a spline editor, the path
// as the source travels it (dragged to move it, with Ctrl to rotate it,
// with Shift to scale it), and sliders for the motion and the hearing.
#pragma once

#include "controls/slider.h"
#include "controls/spline_edit.h"
#include "forms/contraption_form.h"
#include "forms/paint_box.h"
#include "signal/spline_path.h"

#include <QFrame>
#include <QImage>
#include <QLabel>

class PLSSpat;

class TSSpatForm : public TContraptionForm {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 552;
    static constexpr int ClientHeight = 193;
    static constexpr unsigned PathPen = 0x808000;     // teal, as 0xBBGGRR
    static constexpr unsigned StartMark = 0x0000FF;   // red
    static constexpr unsigned OriginMark = 0xFF0000;  // blue

    // What a drag in the trajectory does.
    enum DragMode {
        dmNone = 0,
        dmMove = 1,    // no key: the path's origin, within the square
        dmRotate = 2,  // Ctrl: the path's rotation, a full turn per 2/6.283 of the height
        dmScale = 3,   // Shift: the path's scale, 0.1 .. 5
    };

    TSSpatForm(QWidget* owner, PLContraption* contraption);

    // The path's shape and placement from the processor's properties (when
    // the window is shown, and when a path property changed elsewhere). A
    // "PathSegments" that is no path leaves the spline editor's points as
    // they were.
    void UpdateDisplay() override;
    // The path as the source travels it, into the trajectory's bitmap.
    void DrawTrajectory();

    // The spline editor changed the shape: "PathSegments" := its points.
    void KVTrigSplineEdit1Change();
    void PaintBox1MouseDown(Qt::KeyboardModifiers keys, QPoint p);
    void PaintBox1MouseMove(Qt::KeyboardModifiers keys, QPoint p);
    void PaintBox1MouseUp();

    int Mode() const { return dragMode; }
    const MGTrigSplinePath& DrawingPath() const { return drawingPath; }
    float OffsetX() const { return offsetX; }
    float OffsetY() const { return offsetY; }
    double Rotation() const { return rotation; }
    double PathScale() const { return scale; }
    const QImage& Trajectory() const { return trajectory; }
    // The pixel of the trajectory a path point is drawn at.
    QPoint ScreenPoint(float x, float y) const;

    QLabel* Label1;
    QFrame* Panel1;
    KVTrigSplineEdit* KVTrigSplineEdit1;
    QLabel* Label2;
    QFrame* Panel2;
    PLPaintBox* PaintBox1;
    QLabel* Label9;
    KVDWSlider* RateSlider;
    QLabel* Label3;
    KVDWSlider* ScaleSlider;
    QLabel* Label5;
    KVDWSlider* DopplerSlider;
    QLabel* Label6;
    KVDWSlider* AmpSlider;
    QLabel* Label7;
    KVDWSlider* SeparationSlider;
    QLabel* Label8;
    KVDWSlider* ReverbSlider;

private:
    // The drawing path's placement, as the processor uses it.
    void PlacePath();
    // Takes the editor's points into the drawing path when they make a path.
    void TakeEditorPoints();

    MGTrigSplinePath drawingPath{2048};  // a copy of the processor's path, for drawing
    float offsetX = 0.0f;                // the drawing path's offset
    float offsetY = 0.0f;
    double rotation = 0.0;  // the drawing path's rotation, radians
    double scale = 1.0;     // the drawing path's scale
    QImage trajectory;      // what PaintBox1 shows
    int lastX = 0;          // the pointer at the press or the last drag step
    int lastY = 0;
    int dragMode = dmNone;
    PLSSpat* Processor;
};
