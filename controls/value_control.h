// What the knob and the two sliders share: a value range from Min to Max on
// a linear, logarithmic or octave scale, and tick marks drawn every
// Frequency from Min or at values added one by one. Each control keeps its
// own positions, drawing and mouse handling, and its own names for the
// scales it offers.
#pragma once

#include "controls/tick_style.h"

#include <QWidget>

#include <vector>

// The scales by number; the controls' scale names stand for these.
enum KVValueScale { kvLinearScale, kvLogarithmicScale, kvOctaveScale };

class KVValueControl : public QWidget {
    Q_OBJECT
public:
    // The value at position p (0..1) on a scale; the log scales need min > 0.
    static double PositionToValue(double p, double min, double max, int scale);
    // The position of v: 1 above max, 0 when not at least min (NaN too).
    static double ValueToPosition(double v, double min, double max, int scale);

    double Min() const { return minimum; }
    double Max() const { return maximum; }
    // A new bound keeps the values shown: they are read before the bound
    // changes and set again after it, through the control's own setters.
    void SetMin(double v);
    void SetMax(double v);
    int Scale() const { return scale; }
    int TickStyle() const { return tickStyle; }
    void SetTickStyle(TTickStyle s);
    double Frequency() const { return frequency; }
    void SetFrequency(double f);
    void AddTick(double v);
    void ClearTicks();
    const std::vector<double>& Ticks() const { return ticks; }

protected:
    explicit KVValueControl(QWidget* parent);

    double ValueAt(double p) const { return PositionToValue(p, minimum, maximum, scale); }
    double PositionOf(double v) const { return ValueToPosition(v, minimum, maximum, scale); }
    // Stores a new scale and shows the positions anew: they stay, so the
    // values follow the scale.
    void ChangeScale(int s);
    // The values of automatic ticks, or the manual ones, by the tick style.
    std::vector<double> TickValues() const;
    // A slider track's ticks, by pixel along its travel, placed by the scale.
    std::vector<KVTickMark> TrackTickMarks(int travel) const;
    // Whether a slider track marks both ends of its travel.
    bool EndTicks() const { return endTicks; }
    void SetEndTicks(bool b);

    // The values the control shows, in order, read before a bound changes.
    virtual std::vector<double> Values() const = 0;
    // Sets them again after the bound changed.
    virtual void SetValues(const std::vector<double>& values) = 0;
    // Draws the thumbs or the pointer where the positions now lie.
    virtual void ShowPositions() = 0;

private:
    double minimum = 0.0;  // value at position 0
    double maximum = 1.0;  // value at position 1
    int scale = kvLinearScale;
    int tickStyle = tsNone;
    double frequency = 1.0;     // value step between automatic ticks
    std::vector<double> ticks;  // manual tick values, newest first
    bool endTicks = true;       // a track marks both ends of its travel
};
