// Property values as processors use them. Documents are read without
// clamping, so a stored value may lie anywhere a double can (infinities and
// NaN included); a processor keeps a value to its property's registered
// range where the value would otherwise divide by zero, produce a
// non-finite number or index past a table. Each range is one
// MGPropertyRange constant of the processor, the one it registers the
// property with.
#pragma once

#include "signal/property_table.h"

#include <cmath>

// v kept to [minimum, maximum]; NaN gives the minimum.
inline double PLClampToRange(double v, double minimum, double maximum)
{
    if (!(v >= minimum))
        return minimum;
    if (v > maximum)
        return maximum;
    return v;
}
inline double PLClampToRange(double v, MGPropertyRange range)
{
    return PLClampToRange(v, range.minimum, range.maximum);
}

// A gain as it is applied: a finite value as it stands (documents may raise
// a gain past its range on purpose); +infinity gives the maximum,
// -infinity and NaN the minimum.
inline double PLFiniteGain(double v, double minimum, double maximum)
{
    if (std::isfinite(v))
        return v;
    return v > 0.0 ? maximum : minimum;
}
inline double PLFiniteGain(double v, MGPropertyRange range) { return PLFiniteGain(v, range.minimum, range.maximum); }

// The most a gain amplifies as applied where the signal it scales is scaled
// again or rung in a feedback loop (200 dB): past every level a patch uses,
// and far enough inside the float range that such a signal, scaled by two
// or three such gains, stays finite.
inline constexpr double PLLoudestGain = 1e10;

// Such a gain as it is applied: as stored while it is finite and its
// magnitude is at most PLLoudestGain; otherwise kept to [minimum, maximum].
inline double PLBoundedGain(double v, double minimum, double maximum)
{
    return std::fabs(v) <= PLLoudestGain ? v : PLClampToRange(v, minimum, maximum);
}
inline double PLBoundedGain(double v, MGPropertyRange range) { return PLBoundedGain(v, range.minimum, range.maximum); }
