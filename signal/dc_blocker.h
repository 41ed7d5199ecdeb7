// One-pole DC-blocking high-pass filter.
#pragma once

#include "signal/noise_generator.h"
#include "signal/sample_block.h"

// Pole 0.999655, gain (1 + 0.999655) / 2. Real-time safe.
struct MGDCBlocker {
    float x1 = 0.0f;  // previous input
    float y1 = 0.0f;  // previous output

    static constexpr float b = 0.999827f;  // input coefficient
    static constexpr float a = 0.999655f;  // pole

    float Tick(float x)
    {
        const float y = b * x - b * x1 + a * y1;
        x1 = x;
        y1 = y;
        return y;
    }

    // out[i] = Tick(in[i]); may run in place. The feed-forward half runs
    // over the block first (it has no recurrence), then the pole, with the
    // state in locals.
    void Process(const MGSignal& in, MGSignal& out)
    {
        const float* x = in.Data();
        float* y = out.Data();
        float u[MGBlockSize];  // b x[i] - b x[i - 1]
        u[0] = b * x[0] - b * x1;
        for (std::uint32_t i = 1; i < MGBlockSize; ++i)
            u[i] = b * x[i] - b * x[i - 1];
        x1 = x[MGBlockSize - 1];
        float py = y1;
        for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
            py = u[i] + a * py;
            y[i] = py;
        }
        y1 = py;
    }

    // out[i] = Tick(the dither's next value + in[i]); may run in place. One
    // pass, with both states in locals.
    void ProcessDithered(MGNoiseGenerator& dither, const MGSignal& in, MGSignal& out)
    {
        MGNoiseGenerator noise = dither;
        MGDCBlocker dc = *this;
        const float* x = in.Data();
        float* y = out.Data();
        for (std::uint32_t i = 0; i < MGBlockSize; ++i)
            y[i] = dc.Tick(noise.Next() + x[i]);
        dither.seed = noise.seed;
        *this = dc;
    }
};
