// Linear congruential noise source and the seed source of time-seeded noise.
#pragma once

#include "signal/sample_block.h"

#include <cstdint>

// The seed every time-seeded noise or dither source starts from:
// (seconds since 1970 & 0x7FFF) << 16, or the fixed value set below.
std::uint32_t MGTimeSeed();
// Fixes what MGTimeSeed returns (tests and reproducible renders: the value
// is used as the seconds count); MGClearFixedTimeSeed returns to the clock.
void MGSetFixedTimeSeed(std::uint32_t seconds);
void MGClearFixedTimeSeed();

// x := x * 1103515245 + 12345 (wrapping at 32 bits), value from bits 16..30.
// Real-time safe.
struct MGNoiseGenerator {
    std::uint32_t seed = 0x5FF70000u;  // generator state
    double offset = 0.0;               // added to every value
    double scale = 1.0;                // values lie in [offset, offset + scale * 32767/32768]

    MGNoiseGenerator() : seed(MGTimeSeed()) {}

    // Values uniform in [-half, half): offset -half, scale 2 x half.
    void SetSymmetricRange(double half)
    {
        offset = -half;
        scale = 2.0 * half;
    }

    static constexpr std::uint32_t Multiplier = 1103515245u;
    static constexpr std::uint32_t Increment = 12345u;

    float Next()
    {
        const double r = static_cast<double>((seed >> 16) & 0x7FFFu) * (1.0 / 32768.0);
        seed = seed * Multiplier + Increment;
        return static_cast<float>(r * scale + offset);
    }

    // out[i] = next value. Built with MG_VECTOR_CLONES.
    void Generate(MGSignal& out);

    // signal[i] += next value. Built with MG_VECTOR_CLONES.
    void AddTo(MGSignal& signal);

    // The values are made Lanes at a time: lane k steps the seed of sample
    // i + k to that of sample i + k + Lanes in one step, x := x * A + C with
    // A and C the composition of Lanes single steps (exact in 32-bit
    // wrap-around arithmetic), so they are those of Next, in the same order.
    static constexpr int Lanes = 8;
};
