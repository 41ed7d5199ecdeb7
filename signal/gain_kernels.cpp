#include "signal/gain_kernels.h"

#include "signal/sample_block.h"
#include "signal/vector_clones.h"

#include <algorithm>

namespace {

// The loop of all four, for in and out that are not the same block.
template <bool Accumulate, bool PerSample>
[[gnu::always_inline]] inline void Loop(const float* __restrict x, float* __restrict y, double g,
                                        const double* __restrict gains)
{
    for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
        const double gi = PerSample ? gains[i] : g;
        y[i] = Accumulate ? static_cast<float>(y[i] + x[i] * gi) : static_cast<float>(x[i] * gi);
    }
}

// A block scaled into itself reads a copy of itself: each sample is still
// read before it is written, as one sample at a time would.
template <bool Accumulate, bool PerSample>
[[gnu::always_inline]] inline void Run(const float* x, float* y, double g, const double* gains)
{
    if (x == y) {
        float copy[MGBlockSize];
        std::copy_n(x, MGBlockSize, copy);
        Loop<Accumulate, PerSample>(copy, y, g, gains);
    } else {
        Loop<Accumulate, PerSample>(x, y, g, gains);
    }
}

}  // namespace

MG_VECTOR_CLONES void MGApplyGain(const float* in, float* out, double gain)
{
    Run<false, false>(in, out, gain, nullptr);
}

MG_VECTOR_CLONES void MGAccumulateGain(const float* in, float* out, double gain)
{
    Run<true, false>(in, out, gain, nullptr);
}

MG_VECTOR_CLONES void MGApplyGains(const float* in, float* out, const double* gains)
{
    Run<false, true>(in, out, 0.0, gains);
}

MG_VECTOR_CLONES void MGAccumulateGains(const float* in, float* out, const double* gains)
{
    Run<true, true>(in, out, 0.0, gains);
}

MG_VECTOR_CLONES void MGMixWetDry(const float* in, float* out, float wet, float dry)
{
    if (in == out) {
        for (std::uint32_t i = 0; i < MGBlockSize; ++i)
            out[i] = out[i] * wet + out[i] * dry;
        return;
    }
    const float* __restrict x = in;
    float* __restrict y = out;
    for (std::uint32_t i = 0; i < MGBlockSize; ++i)
        y[i] = y[i] * wet + x[i] * dry;
}
