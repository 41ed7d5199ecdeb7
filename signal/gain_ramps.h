// Per-block linear ramps, one-pole smoothed gains and wet/dry mixing.
#pragma once

#include "signal/gain_kernels.h"
#include "signal/sample_block.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace mg_detail {

// y[i] = g * x[i] for i from begin to the block's end; x may be y.
inline void ScaleTail(const float* x, float* y, float g, std::uint32_t begin)
{
    if (x == y) {
        for (std::uint32_t i = begin; i < MGBlockSize; ++i)
            y[i] = g * y[i];
        return;
    }
    const float* __restrict xr = x;
    float* __restrict yr = y;
    for (std::uint32_t i = begin; i < MGBlockSize; ++i)
        yr[i] = g * xr[i];
}

// y[i] += g * x[i] for i from begin to the block's end; x may be y.
inline void ScaleAddTail(const float* x, float* y, float g, std::uint32_t begin)
{
    if (x == y) {
        for (std::uint32_t i = begin; i < MGBlockSize; ++i)
            y[i] += g * y[i];
        return;
    }
    const float* __restrict xr = x;
    float* __restrict yr = y;
    for (std::uint32_t i = begin; i < MGBlockSize; ++i)
        yr[i] += g * xr[i];
}

}  // namespace mg_detail

// A value that ramps linearly to each new target over one block.
// Real-time safe.
struct MGVInterp {
    int stepsLeft = -1;  // samples left on the ramp; -1 until the first target
    double value = 0.0;  // current value
    double step = 0.0;   // added per sample while stepsLeft > 0

    // The first target is taken at once; later ones ramp over MGBlockSize
    // samples, reaching the target exactly at the end of the ramp.
    void SetTarget(double target)
    {
        if (stepsLeft < 0) {
            stepsLeft = 0;
            value = target;
        } else {
            stepsLeft = static_cast<int>(MGBlockSize);
            step = (target - value) / MGBlockSize;
        }
    }

    // One sample of the ramp.
    void Advance()
    {
        if (stepsLeft > 0) {
            value += step;
            --stepsLeft;
        }
    }

    // A whole block of the ramp at once (delays fixed per block).
    void AdvanceBlock()
    {
        if (stepsLeft > 0) {
            const int n = std::min(stepsLeft, static_cast<int>(MGBlockSize));
            value += n * step;
            stepsLeft -= n;
        }
    }

    // Advances the ramp by one block, one step before each sample as Scale
    // does, with its state in locals. False when it holds still all block
    // (every sample takes value); else true with gains[i] the value of
    // sample i.
    bool StepBlock(double* gains)
    {
        if (stepsLeft <= 0)
            return false;
        const std::uint32_t moving = std::min(static_cast<std::uint32_t>(stepsLeft), MGBlockSize);
        const double s = step;
        double v = value;
        std::uint32_t i = 0;
        for (; i < moving; ++i) {
            v += s;
            gains[i] = v;
        }
        for (; i < MGBlockSize; ++i)
            gains[i] = v;
        value = v;
        stepsLeft -= static_cast<int>(moving);
        return true;
    }

    // Per sample: advance, then out[i] = in[i] * value (in double, rounded
    // to float). in and out may be the same signal.
    void Scale(const MGSignal& in, MGSignal& out)
    {
        double gains[MGBlockSize];
        if (StepBlock(gains))
            MGApplyGains(in.Data(), out.Data(), gains);
        else
            MGApplyGain(in.Data(), out.Data(), value);
    }

    // Per sample: advance, then out[i] += in[i] * value. in and out may be
    // the same signal.
    void ScaleAdd(const MGSignal& in, MGSignal& out)
    {
        double gains[MGBlockSize];
        if (StepBlock(gains))
            MGAccumulateGains(in.Data(), out.Data(), gains);
        else
            MGAccumulateGain(in.Data(), out.Data(), value);
    }
};

// The feedback coefficient of a one-pole smoother, in double, for the angle
// w per sample (2 pi fc / rate): d = 2 - cos(w), a = d - sqrt(d^2 - 1).
inline double MGOnePoleFeedback(double w)
{
    const double d = 2.0 - std::cos(w);
    return d - std::sqrt(d * d - 1.0);
}

// The one-pole smoothing coefficients for a cutoff frequency fc in Hz:
// d = 2 - cos(2 pi fc / rate), a = d - sqrt(d^2 - 1), b = 1 - a.
struct MGOnePoleCoefficients {
    float a;  // feedback coefficient
    float b;  // input coefficient, 1 - a
    static MGOnePoleCoefficients ForCutoff(double fc) { return ForAngularCutoff(2.0 * M_PI * fc); }
    // The same from 2 pi fc (rad/s), for owners that keep that constant.
    static MGOnePoleCoefficients ForAngularCutoff(double twoPiFc)
    {
        const float a = static_cast<float>(MGOnePoleFeedback(twoPiFc / MGSampleRate));
        return {a, 1.0f - a};
    }
};

// A gain that follows its target through a one-pole low-pass.
// Real-time safe.
struct MGSmoothedGain {
    float sampleRate = static_cast<float>(MGSampleRate);  // Hz
    float current = 0.0f;                                 // gain now (linear)
    float b = 0.0f;                                       // input coefficient
    float a = 0.0f;                                       // feedback coefficient
    float target = 0.0f;                                  // gain aimed at (linear)

    // Sets b and a for the cutoff fc in Hz (see MGOnePoleCoefficients).
    void SetCutoff(double fc) { SetAngularCutoff(2.0 * M_PI * fc); }
    // The same from 2 pi fc in rad/s.
    void SetAngularCutoff(double twoPiFc)
    {
        sampleRate = static_cast<float>(MGSampleRate);
        const auto c = MGOnePoleCoefficients::ForAngularCutoff(twoPiFc);
        a = c.a;
        b = c.b;
    }

    // Sets a and b for the angle w per sample at the smoother's own rate,
    // both computed in double (b = 1 - a) and then stored as floats.
    void SetAnglePerSample(double w)
    {
        const double c = MGOnePoleFeedback(w);
        a = static_cast<float>(c);
        b = static_cast<float>(1.0 - c);
    }

    void SetTarget(double g) { target = static_cast<float>(g); }

    // One step toward the target.
    float Step()
    {
        current = b * target + a * current;
        return current;
    }

    // After every block: a gain that has decayed to next to nothing is 0.
    void Flush()
    {
        if (current > -1e-8f && current < 1e-7f)
            current = 0.0f;
    }

    // Whether one more step leaves current unchanged, bit for bit: then every
    // sample of the next block takes current.
    bool Settled() const
    {
        const float next = b * target + a * current;
        return std::bit_cast<std::uint32_t>(next) == std::bit_cast<std::uint32_t>(current);
    }

    // Steps through one block with the state in locals: gains[i] is the gain
    // of sample i for i < the returned count; from there on one more step
    // leaves the gain unchanged bit for bit, so every later sample of the
    // block takes current. Leaves current at the block's last gain (not yet
    // flushed).
    std::uint32_t StepBlock(float* gains)
    {
        const float bt = b * target;  // the same product every step
        const float fa = a;
        float c = current;
        std::uint32_t i = 0;
        for (; i < MGBlockSize; ++i) {
            const float next = bt + fa * c;
            if (std::bit_cast<std::uint32_t>(next) == std::bit_cast<std::uint32_t>(c))
                break;
            c = next;
            gains[i] = c;
        }
        current = c;
        return i;
    }

    // out[i] = current * in[i]; in and out may be the same signal.
    void Scale(const MGSignal& in, MGSignal& out)
    {
        float gains[MGBlockSize];
        const std::uint32_t n = StepBlock(gains);
        if (n == 0) {
            out.SetScaled(current, in);
        } else {
            const float* x = in.Data();
            float* y = out.Data();
            for (std::uint32_t i = 0; i < n; ++i)
                y[i] = gains[i] * x[i];
            mg_detail::ScaleTail(x, y, current, n);
        }
        Flush();
    }

    // out[i] += current * in[i]; in and out may be the same signal.
    void ScaleAdd(const MGSignal& in, MGSignal& out)
    {
        float gains[MGBlockSize];
        const std::uint32_t n = StepBlock(gains);
        if (n == 0) {
            out.AddScaled(in, current);
        } else {
            const float* x = in.Data();
            float* y = out.Data();
            for (std::uint32_t i = 0; i < n; ++i)
                y[i] += gains[i] * x[i];
            mg_detail::ScaleAddTail(x, y, current, n);
        }
        Flush();
    }

    // signal[i] *= current
    void ScaleInPlace(MGSignal& signal)
    {
        float gains[MGBlockSize];
        const std::uint32_t n = StepBlock(gains);
        if (n == 0) {
            signal.Scale(current);
        } else {
            float* y = signal.Data();
            for (std::uint32_t i = 0; i < n; ++i)
                y[i] *= gains[i];
            const float c = current;
            for (std::uint32_t i = n; i < MGBlockSize; ++i)
                y[i] *= c;
        }
        Flush();
    }
};

// A wet gain on what is in out and a dry gain on the input.
struct MGWetDryGains {
    float wet = 1.0f;  // gain on the processed signal (linear)
    float dry = 0.0f;  // gain on the unprocessed input (linear)

    // out[i] = out[i] * wet + in[i] * dry; in may be out.
    void Mix(const MGSignal& in, MGSignal& out) const { MGMixWetDry(in.Data(), out.Data(), wet, dry); }
};
