// Sine source by rotating a two-dimensional vector.
#pragma once

#include "signal/sample_block.h"

#include <cmath>
#include <cstdint>

// Each sample rotates (x, y) by w and outputs y. Start with x = 1, y = 0 so
// the first sample is sin(w). Rounding slowly changes the vector's length:
// owners call Renormalize once per block. Real-time safe.
struct MGQuadratureOscillator {
    float sinW = 0.0f;  // sin of the angle per sample
    float cosW = 1.0f;  // cos of the angle per sample
    float x = 1.0f;     // cosine component of the state
    float y = 0.0f;     // sine component of the state (the output)

    // Angle per sample for f Hz: 2 pi f / MGSampleRate.
    void SetFrequency(double f)
    {
        const double w = 2.0 * M_PI * f / MGSampleRate;
        sinW = static_cast<float>(std::sin(w));
        cosW = static_cast<float>(std::cos(w));
    }
    // The same from an angle per sample already rounded to float, whose sine
    // and cosine are taken in float.
    void SetAngle(float w)
    {
        sinW = std::sin(w);
        cosW = std::cos(w);
    }

    // One block of the sine; the state stays in locals until the block ends.
    void Generate(MGSignal& out)
    {
        float* o = out.Data();
        const float s = sinW;
        const float c = cosW;
        float px = x;
        float py = y;
        for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
            const float nx = c * px - s * py;
            const float ny = s * px + c * py;
            px = nx;
            py = ny;
            o[i] = ny;
        }
        x = px;
        y = py;
    }

    // The most oscillators one GenerateBatch call takes.
    static constexpr int MaxBatch = 16;

    // Advances count oscillators (1..MaxBatch) by one block side by side, one
    // per vector lane, each lane running Generate's recurrence unchanged:
    // outs[k] gets, bit for bit, what oscs[k]->Generate(*outs[k]) would
    // write, each sample then multiplied by gains[k] when gains is given (a
    // gain that holds still all block, applied as it is stored). No two outs
    // may be the same signal. Real-time safe.
    static void GenerateBatch(MGQuadratureOscillator* const* oscs, MGSignal* const* outs, int count,
                              const float* gains = nullptr);

    // Brings the state back to unit length. A state of unit length is left
    // exactly as it is; a zero state restarts at (1, 0).
    void Renormalize()
    {
        const double r2 = static_cast<double>(x) * x + static_cast<double>(y) * y;
        if (r2 == 1.0)
            return;
        if (!(r2 > 0.0) || !std::isfinite(r2)) {
            x = 1.0f;
            y = 0.0f;
            return;
        }
        const double k = 1.0 / std::sqrt(r2);
        x = static_cast<float>(x * k);
        y = static_cast<float>(y * k);
    }
};
