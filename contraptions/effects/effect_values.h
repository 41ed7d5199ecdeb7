// Property values as the effects apply them. Values are used as stored
// (see property_values.h); these keep a value to its registered range only
// where it would make a feedback loop grow, overflow a float, or put a delay
// outside its line.
#pragma once

#include "contraptions/property_values.h"
#include "signal/sample_block.h"

#include <cmath>

// A feedback gain as it is applied: as stored while its magnitude is at
// most 1, so the loop cannot grow; beyond that (and NaN) kept to
// [minimum, maximum].
inline double PLBoundedFeedback(double v, double minimum, double maximum)
{
    return std::fabs(v) <= 1.0 ? v : PLClampToRange(v, minimum, maximum);
}
inline double PLBoundedFeedback(double v, MGPropertyRange range)
{
    return PLBoundedFeedback(v, range.minimum, range.maximum);
}

// A value applied as a float (a gain, a mix): as stored while it is finite
// as a float; otherwise (NaN, infinities, magnitudes past the float range)
// kept to [minimum, maximum].
inline float PLFiniteFloat(double v, double minimum, double maximum)
{
    const float f = static_cast<float>(v);
    return std::isfinite(f) ? f : static_cast<float>(PLClampToRange(v, minimum, maximum));
}
inline float PLFiniteFloat(double v, MGPropertyRange range) { return PLFiniteFloat(v, range.minimum, range.maximum); }

// How a comb is tuned to a frequency in Hz: the delay MGSampleRate /
// frequency samples, kept inside [1, longest]. A frequency above the sample
// rate reads 1 sample back; one too low for the line (0, negative and NaN
// included) reads the longest delay. Where the delay is held, the frequency
// is the one of the delay used.
struct PLCombTuning {
    double frequency;  // Hz
    double delay;      // samples, 1..longest

    static PLCombTuning For(double frequency, double longest)
    {
        if (frequency > MGSampleRate)
            return {MGSampleRate, 1.0};
        if (!(frequency * longest >= MGSampleRate))
            return {MGSampleRate / longest, longest};
        return {frequency, MGSampleRate / frequency};
    }
};
