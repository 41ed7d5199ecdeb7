#include "controls/tick_style.h"

#include <cmath>

std::vector<double> KVAutoTickValues(double min, double max, double frequency)
{
    std::vector<double> values;
    if (!(frequency > 0.0) || !std::isfinite(frequency))
        return values;
    for (int k = 1; k <= KVMaxAutoTicks; ++k) {
        const double v = min + k * frequency;
        if (!(v < max))
            break;
        values.push_back(v);
    }
    return values;
}

std::vector<KVTickMark> KVSliderTickMarks(int style, bool endTicks, int e, double min, double max, double frequency,
                                          const std::vector<double>& manual,
                                          const std::function<double(double)>& normalise)
{
    std::vector<KVTickMark> marks;
    if (style == tsNone)
        return marks;
    if (endTicks) {
        marks.push_back({0, true});
        marks.push_back({e, true});
    }
    int previous = -20;
    if (style == tsAuto) {
        for (double v : KVAutoTickValues(min, max, frequency)) {
            const int t = static_cast<int>(e * normalise(v));
            if (t != previous) {
                marks.push_back({t, false});
                previous = t;
            }
        }
    } else if (style == tsManual) {
        for (double v : manual) {
            const int t = static_cast<int>(e * normalise(v));
            if (t != previous + 2) {
                marks.push_back({t, false});
                previous = t;
            }
        }
    }
    return marks;
}
