// The level at which a processor passes a steady sine.
#pragma once

#include "signal/signal_processor.h"

#include <cmath>
#include <cstdint>
#include <vector>

// Feeds a sine of f Hz (amplitude amp) block by block into the given blocks
// (the sources of the processor's inlets) and returns the level of f in
// outlet 0 relative to amp, in dB: settle blocks first, then a
// least-squares fit of a sine and a cosine of f over the next measure
// blocks (exact whatever the number of periods).
inline double SineLevel(MGSignalProcessor* p, const std::vector<MGSignal*>& inlets, double f, double amp = 0.01,
                        int settle = 172, int measure = 172)
{
    const double w = 2.0 * M_PI * f / MGSampleRate;
    long t = 0;
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (int b = 0; b < settle + measure; ++b) {
        for (MGSignal* in : inlets)
            for (std::uint32_t n = 0; n < MGBlockSize; ++n)
                (*in)[n] = static_cast<float>(amp * std::sin(w * static_cast<double>(t + n)));
        p->Process();
        if (b >= settle) {
            for (std::uint32_t n = 0; n < MGBlockSize; ++n) {
                const double s = std::sin(w * static_cast<double>(t + n));
                const double c = std::cos(w * static_cast<double>(t + n));
                const double y = p->OutletSignal(0)[n];
                ss += s * s;
                cc += c * c;
                sc += s * c;
                ys += y * s;
                yc += y * c;
            }
        }
        t += MGBlockSize;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    return 20.0 * std::log10(std::hypot(a, b) / amp);
}
