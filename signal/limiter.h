// Block limiter with attack, hold and release ramps.
#pragma once

#include "signal/sample_block.h"

#include <cmath>
#include <cstdint>

// Brings peaks above the threshold back toward full scale over an attack
// ramp, holds, then releases back to unity gain; hard-clips what the ramp has
// not caught yet. Real-time safe: no allocation, one division per trigger.
struct MGLimiter {
    enum State : std::uint8_t { Idle = 0, Attacking = 1, Holding = 2, Releasing = 3 };

    float threshold;  // level above which a peak starts an attack (linear)
    float clip;       // hard limit of the output (linear)
    int attack;       // attack ramp length, samples
    int hold;         // hold length, samples
    int release;      // release ramp length, samples
    std::uint8_t state = Idle;
    float gain = 1.0f;      // current gain (linear)
    float gainStep = 0.0f;  // added to gain after every sample
    int countdown = 0;      // samples left in the current state; rests at -1

    // Times in seconds, converted to samples by truncation.
    MGLimiter(float threshold_, float clip_, double attackSeconds, double holdSeconds, double releaseSeconds)
        : threshold(threshold_), clip(clip_), attack(static_cast<int>(attackSeconds * MGSampleRate)),
          hold(static_cast<int>(holdSeconds * MGSampleRate)), release(static_cast<int>(releaseSeconds * MGSampleRate))
    {
    }

    // Limits one block; in and out may be the same signal. The state lives
    // in locals for the block.
    void Process(const MGSignal& in, MGSignal& out)
    {
        const float* x = in.Data();
        float* y = out.Data();
        std::uint8_t st = state;
        float g = gain;
        float gs = gainStep;
        int cd = countdown;
        const float thr = threshold;
        const float lim = clip;
        for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
            const float s = x[i];
            const float a = std::fabs(s);
            if (cd > -1)
                --cd;
            if (a * (static_cast<float>(cd) * gs + g) > thr) {
                // The gain reached at the end of the current ramp would still
                // let this sample through: ramp toward bringing it to 1.0.
                gs = (1.0f / a - g) / static_cast<float>(attack);
                cd = attack;
                st = Attacking;
            } else if (cd <= 0) {
                switch (st) {
                case Attacking:
                    st = Holding;
                    gs = 0.0f;
                    cd = hold;
                    break;
                case Holding:
                    st = Releasing;
                    gs = (1.0f - g) / static_cast<float>(release);
                    cd = release;
                    break;
                case Releasing:
                    st = Idle;
                    gs = 0.0f;
                    cd = release;
                    break;
                default: break;
                }
            }
            const float v = s * g;
            y[i] = v > lim ? lim : (v < -lim ? -lim : v);
            g = g + gs;
        }
        state = st;
        gain = g;
        gainStep = gs;
        countdown = cd;
    }
};
