// Second-order band-pass filter with constant peak gain.
#pragma once

#include "signal/sample_block.h"

#include <cmath>
#include <cstdint>

// A biquad band-pass: coefficients in double, state in float. Each output is
// y = nb0 x + nb2 x2 - na1 y1 - na2 y2, summed in double and rounded to float.
// The filter is stable for a centre frequency strictly between 0 and half
// the sample rate and a Q above 0; owners keep their values there.
// Real-time safe.
struct BandPassBiquad {
    double a0 = 1.0;   // 1 + alpha
    double a1 = 0.0;   // -2 cos w
    double a2 = 1.0;   // 1 - alpha
    double b0 = 0.0;   // alpha
    double b2 = 0.0;   // -alpha (b1 is 0)
    double nb0 = 0.0;  // b0 / a0
    double nb2 = 0.0;  // b2 / a0
    double na1 = 0.0;  // a1 / a0
    double na2 = 1.0;  // a2 / a0
    float x1 = 0.0f;   // last input
    float x2 = 0.0f;   // input before that
    float y1 = 0.0f;   // last output
    float y2 = 0.0f;   // output before that

    void ClearState()
    {
        x1 = 0.0f;
        x2 = 0.0f;
        y1 = 0.0f;
        y2 = 0.0f;
    }

    // Centre frequency in Hz and Q; the state is left as it is.
    void SetBandPass(double frequency, double q)
    {
        const double w = 6.283185307179586 * frequency / MGSampleRate;
        const double alpha = std::sinh(1.0 / (2.0 * q)) * std::sin(w);
        a0 = 1.0 + alpha;
        a1 = -2.0 * std::cos(w);
        a2 = 1.0 - alpha;
        b0 = alpha;
        b2 = -alpha;
        nb0 = b0 / a0;
        nb2 = b2 / a0;
        na1 = a1 / a0;
        na2 = a2 / a0;
    }

    // One sample.
    float Tick(float x)
    {
        const float y = static_cast<float>(nb0 * x + nb2 * x2 - na1 * y1 - na2 * y2);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    // out[i] = Tick(in[i]); may run in place.
    void ProcessBlock(const MGSignal& in, MGSignal& out)
    {
        BandPassBiquad f = *this;  // the state in registers for the block
        const float* x = in.Data();
        float* y = out.Data();
        for (std::uint32_t i = 0; i < MGBlockSize; ++i)
            y[i] = f.Tick(x[i]);
        x1 = f.x1;
        x2 = f.x2;
        y1 = f.y1;
        y2 = f.y2;
    }
};
