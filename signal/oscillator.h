// Wavetable oscillator.
#pragma once

#include "platform/mgopt.h"
#include "signal/function_table.h"
#include "signal/sample_block.h"

#include <cmath>

// Reads a periodic table (guard entry equal to entry 0) by interpolated
// lookup at a phase that advances by a fixed increment per tick.
// Real-time safe: no allocation; the phase stays in [0, N] whatever the
// increment, so a lookup never leaves the table.
struct MGOscillator {
    double phase = 0.0;                // position in table entries, 0..N
    double increment = 0.0;            // table entries per tick: frequency * N / MGSampleRate; >= 0
    MGFunctionTable* table = nullptr;  // not owned; N is its count; must be set before Tick

    // The value at the phase, then the phase advances, wrapped by N (a phase
    // of exactly N stays and reads the guard, entry 0's value).
    float Tick()
    {
        const float value = MGInterpLookup(table->Entries(), static_cast<float>(phase));
        const double n = table->Count();
        phase += increment;
        if (phase > n) {
            phase -= n;
            if (phase > n)  // an increment of more than a whole table per tick
                phase = Wrap(phase, n);
        } else if (!(phase >= 0.0)) {  // a negative or NaN increment
            phase = Wrap(phase, n);
        }
        return value;
    }

    // out[i] = Tick() for every sample of the block, with the phase in a
    // local until the block ends.
    void Generate(MGSignal& out)
    {
        const float* entries = table->Entries();
        const double n = table->Count();
        const double inc = increment;
        double p = phase;
        float* o = out.Data();
        for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
            o[i] = MGInterpLookup(entries, static_cast<float>(p));
            p += inc;
            if (p > n) {
                p -= n;
                if (p > n)
                    p = Wrap(p, n);
            } else if (!(p >= 0.0)) {
                p = Wrap(p, n);
            }
        }
        phase = p;
    }

    // Sets the phase from p in cycles: whole cycles above 1 are taken off (so a
    // value in (0, 1] stays and 1 is the table's end), a negative p counts
    // back from the end, and 0 stays.
    void SetPhase(double p)
    {
        if (p > 1.0) {
            p -= std::ceil(p) - 1.0;
        } else if (p < 0.0) {
            p -= std::floor(p);
        } else if (!(p >= 0.0)) {  // NaN
            p = 0.0;
        }
        if (!(p >= 0.0 && p <= 1.0))  // an infinite p
            p = 0.0;
        phase = p * table->Count();
    }

private:
    // p brought into [0, n]; what cannot be (an infinity, NaN) becomes 0.
    static double Wrap(double p, double n)
    {
        double r = std::fmod(p, n);
        if (r < 0.0)
            r += n;
        return (r >= 0.0 && r <= n) ? r : 0.0;
    }
};
