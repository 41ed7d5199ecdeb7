// Tick marks shared by the sliders and the knob.
#pragma once

#include <functional>
#include <vector>

enum TTickStyle {
    tsNone,    // no ticks
    tsAuto,    // ticks every Frequency from Min
    tsManual,  // ticks at the values added with AddTick
};

// The values of automatic ticks: min + k * frequency for k = 1, 2, ...
// while below max. None unless the frequency is positive and finite; at
// most KVMaxAutoTicks of them (more than any control has pixels).
std::vector<double> KVAutoTickValues(double min, double max, double frequency);
inline constexpr int KVMaxAutoTicks = 100000;

// One tick of a slider track, t pixels along its travel; end ticks are
// one pixel longer at each side.
struct KVTickMark {
    int t;     // pixels from the start of the travel
    bool end;  // an end tick
};

// The ticks of a slider track with travel e pixels: the end ticks at 0 and
// e when endTicks, then the automatic or manual ones at trunc(e * position)
// with position = normalise(value), 0..1. An automatic tick on the pixel of
// the previous one drawn is left out, a manual tick two pixels past the
// previous one drawn likewise.
std::vector<KVTickMark> KVSliderTickMarks(int style, bool endTicks, int e, double min, double max, double frequency,
                                          const std::vector<double>& manual,
                                          const std::function<double(double)>& normalise);
