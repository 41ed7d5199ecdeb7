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

    static constexpr std::uint32_t Multiplier = 1103515245u;
    static constexpr std::uint32_t Increment = 12345u;

    float Next()
    {
        const double r = static_cast<double>((seed >> 16) & 0x7FFFu) * (1.0 / 32768.0);
        seed = seed * Multiplier + Increment;
        return static_cast<float>(r * scale + offset);
    }

    // out[i] = next value
    void Generate(MGSignal& out) { Run<false>(out.Data()); }

    // signal[i] += next value
    void AddTo(MGSignal& signal) { Run<true>(signal.Data()); }

private:
    // Values are made Lanes at a time: lane k steps the seed of sample i + k
    // to that of sample i + k + Lanes in one step, x := x * A + C with A and
    // C the composition of Lanes single steps (exact in 32-bit wrap-around
    // arithmetic), so the values are those of Next, in the same order.
    static constexpr int Lanes = 8;
    struct Jump {
        std::uint32_t a = 1;  // multiplier of Lanes steps
        std::uint32_t c = 0;  // increment of Lanes steps
    };
    static constexpr Jump LanesJump()
    {
        Jump j;
        for (int k = 0; k < Lanes; ++k) {
            j.a = j.a * Multiplier;
            j.c = j.c * Multiplier + Increment;
        }
        return j;
    }

    template <bool Add>
    void Run(float* y)
    {
        static_assert(MGBlockSize % Lanes == 0);
        constexpr Jump jump = LanesJump();
        std::uint32_t s[Lanes];
        s[0] = seed;
        for (int k = 1; k < Lanes; ++k)
            s[k] = s[k - 1] * Multiplier + Increment;
        const double sc = scale;
        const double off = offset;
        for (std::uint32_t i = 0; i < MGBlockSize; i += Lanes) {
            for (int k = 0; k < Lanes; ++k) {
                const double r =
                    static_cast<double>(static_cast<std::int32_t>((s[k] >> 16) & 0x7FFFu)) * (1.0 / 32768.0);
                const float v = static_cast<float>(r * sc + off);
                y[i + static_cast<std::uint32_t>(k)] = Add ? y[i + static_cast<std::uint32_t>(k)] + v : v;
                s[k] = s[k] * jump.a + jump.c;
            }
        }
        seed = s[0];
    }
};
