#include "controls/value_control.h"

#include <cmath>

double KVValueControl::PositionToValue(double p, double min, double max, int scale)
{
    switch (scale) {
    case kvLogarithmicScale: return std::pow(10.0, std::log10(min) + (std::log10(max) - std::log10(min)) * p);
    case kvOctaveScale: {
        const double l2 = std::log10(2.0);
        return std::pow(2.0, (std::log10(max) / l2 - std::log10(min) / l2) * p + std::log10(min) / l2);
    }
    default: return min + (max - min) * p;
    }
}

double KVValueControl::ValueToPosition(double v, double min, double max, int scale)
{
    if (v > max)
        return 1.0;
    if (!(v >= min))
        return 0.0;
    switch (scale) {
    case kvLogarithmicScale: return (std::log10(v) - std::log10(min)) / (std::log10(max) - std::log10(min));
    case kvOctaveScale: {
        const double l2 = std::log10(2.0);
        return (std::log10(v) / l2 - std::log10(min) / l2) / (std::log10(max) / l2 - std::log10(min) / l2);
    }
    default: return (v - min) / (max - min);
    }
}

KVValueControl::KVValueControl(QWidget* parent) : QWidget(parent) {}

void KVValueControl::SetMin(double v)
{
    const std::vector<double> shown = Values();
    minimum = v;
    SetValues(shown);
}

void KVValueControl::SetMax(double v)
{
    const std::vector<double> shown = Values();
    maximum = v;
    SetValues(shown);
}

void KVValueControl::ChangeScale(int s)
{
    if (s == scale)
        return;
    scale = s;
    ShowPositions();
}

void KVValueControl::SetTickStyle(TTickStyle s)
{
    tickStyle = s;
    update();
}

void KVValueControl::SetFrequency(double f)
{
    frequency = f;
    if (tickStyle == tsAuto)
        update();
}

void KVValueControl::SetEndTicks(bool b)
{
    if (b == endTicks)
        return;
    endTicks = b;
    update();
}

void KVValueControl::AddTick(double v) { ticks.insert(ticks.begin(), v); }

void KVValueControl::ClearTicks() { ticks.clear(); }

std::vector<double> KVValueControl::TickValues() const
{
    if (tickStyle == tsAuto)
        return KVAutoTickValues(minimum, maximum, frequency);
    if (tickStyle == tsManual)
        return ticks;
    return {};
}

std::vector<KVTickMark> KVValueControl::TrackTickMarks(int travel) const
{
    const double lo = minimum, hi = maximum;
    const int sc = scale;
    return KVSliderTickMarks(tickStyle, endTicks, travel, minimum, maximum, frequency, ticks,
                             [lo, hi, sc](double v) { return ValueToPosition(v, lo, hi, sc); });
}
