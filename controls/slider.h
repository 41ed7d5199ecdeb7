// The single-thumb slider of the editors: a sunken track with a bevelled
// thumb, dragged relative to the press point, optional ticks on both sides.
#pragma once

#include "controls/control_events.h"
#include "controls/tick_style.h"

#include <QImage>
#include <QWidget>

#include <vector>

enum KVDWSliderOrientation { soHorizontal, soVertical };
enum KVDWSliderScale { scLinear, scLogarithmic, scOctave };

class KVCanvas;

class KVDWSlider : public QWidget {
    Q_OBJECT
public:
    explicit KVDWSlider(QWidget* parent = nullptr);

    // The value at position p (0..1) on a scale; the log scales need min > 0.
    static double PositionToValue(double p, double min, double max, int scale);
    // The position of v: 1 above max, 0 when not at least min (NaN too).
    static double ValueToPosition(double v, double min, double max, int scale);
    // Where the visible window lies in the strip: vertical sliders use
    // trunc(p * (length - 11) + 1), horizontal ones trunc((length - 11) * (1 - p) + 1).
    static int ThumbOffset(double p, int length, bool vertical);

    double GetValue() const { return PositionToValue(position, minimum, maximum, scale); }
    void SetValue(double v);
    double Min() const { return minimum; }
    double Max() const { return maximum; }
    void SetMin(double v);
    void SetMax(double v);
    double Position() const { return position; }
    int Scale() const { return scale; }
    void SetScale(KVDWSliderScale s);
    int TickStyle() const { return tickStyle; }
    void SetTickStyle(TTickStyle s);
    double Frequency() const { return frequency; }
    void SetFrequency(double f);
    bool EndTicks() const { return endTicks; }
    void SetEndTicks(bool b);
    int Orientation() const { return orientation; }
    void SetOrientation(KVDWSliderOrientation o);
    void AddTick(double v);
    void ClearTicks();
    const std::vector<double>& Ticks() const { return ticks; }
    // The ticks a paint draws, by pixel along the travel.
    std::vector<KVTickMark> TickMarks() const;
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
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    bool Vertical() const { return orientation == soVertical; }
    int TS() const { return tickStyle != tsNone ? 1 : 0; }
    int Length() const { return Vertical() ? height() : width(); }
    QSize StripSize() const;
    void BuildStrips();
    void UpdateThumb(bool pressed, bool forced);
    void DrawTrack(KVCanvas& c);

    double minimum = 0.0;   // value at the bottom (left)
    double maximum = 1.0;   // value at the top (right)
    double position = 0.0;  // thumb place, 0 bottom (left) .. 1 top (right)
    int tickStyle = tsNone;
    std::vector<double> ticks;  // manual tick values, newest first
    double frequency = 1.0;     // value step between automatic ticks
    bool endTicks = true;       // mark both ends of the travel
    int orientation = soVertical;
    int scale = scLinear;
    QPoint lastPoint;           // pointer at the last press or drag step
    int vOffset = 0;            // strip row shown at the top of a vertical track, pixels
    int hOffset = 0;            // strip column shown at the left of a horizontal track, pixels
    QImage strip;               // groove and normal thumb, twice the track long less 9
    QImage pressedStrip;        // the same with the pressed thumb face
    bool thumbPressed = false;  // the thumb is drawn pressed
    KVMouseCapture mouse;
};
