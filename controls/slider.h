// The single-thumb slider of the editors: a sunken track with a bevelled
// thumb, dragged relative to the press point, optional ticks on both sides.
#pragma once

#include "controls/control_events.h"
#include "controls/value_control.h"

#include <QImage>

#include <vector>

enum KVDWSliderOrientation { soHorizontal, soVertical };
enum KVDWSliderScale { scLinear = kvLinearScale, scLogarithmic = kvLogarithmicScale, scOctave = kvOctaveScale };

class KVCanvas;

class KVDWSlider : public KVValueControl {
    Q_OBJECT
public:
    explicit KVDWSlider(QWidget* parent = nullptr);

    // Where the visible window lies in the strip: vertical sliders use
    // trunc(p * (length - 11) + 1), horizontal ones trunc((length - 11) * (1 - p) + 1).
    static int ThumbOffset(double p, int length, bool vertical);

    double GetValue() const { return ValueAt(position); }
    void SetValue(double v);
    double Position() const { return position; }
    void SetScale(KVDWSliderScale s) { ChangeScale(s); }
    using KVValueControl::EndTicks;
    using KVValueControl::SetEndTicks;
    int Orientation() const { return orientation; }
    void SetOrientation(KVDWSliderOrientation o);
    // The ticks a paint draws, by pixel along the travel.
    std::vector<KVTickMark> TickMarks() const { return TrackTickMarks(Length() - 11); }
    // The strip window offsets of the last drawn thumb.
    int VerticalOffset() const { return vOffset; }
    int HorizontalOffset() const { return hOffset; }
    bool ThumbPressed() const { return thumbPressed; }

    KVChangeEvent OnChange;  // the user dragged: the new value
    KVNotifyEvent OnClick;
    KVMouseEvent OnMouseDown;
    KVMouseMoveEvent OnMouseMove;
    KVMouseEvent OnMouseUp;
    QMenu* PopupMenu = nullptr;  // shown on a right click (not owned)

protected:
    std::vector<double> Values() const override { return {GetValue()}; }
    void SetValues(const std::vector<double>& values) override { SetValue(values[0]); }
    void ShowPositions() override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    bool Vertical() const { return orientation == soVertical; }
    int TS() const { return TickStyle() != tsNone ? 1 : 0; }
    int Length() const { return Vertical() ? height() : width(); }
    QSize StripSize() const;
    void BuildStrips();
    void UpdateThumb(bool pressed, bool forced);
    void DrawTrack(KVCanvas& c);

    double position = 0.0;  // thumb place, 0 bottom (left) .. 1 top (right)
    int orientation = soVertical;
    QPoint lastPoint;           // pointer at the last press or drag step
    int vOffset = 0;            // strip row shown at the top of a vertical track, pixels
    int hOffset = 0;            // strip column shown at the left of a horizontal track, pixels
    QImage strip;               // groove and normal thumb, twice the track long less 9
    QImage pressedStrip;        // the same with the pressed thumb face
    bool thumbPressed = false;  // the thumb is drawn pressed
    KVMouseCapture mouse;
};
