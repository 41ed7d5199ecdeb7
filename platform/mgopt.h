// The two numeric routines every table reader and delay line relies on.
// Small inline functions: the compiler can vectorise loops that call them.
#pragma once

#include <cstdint>

// Linear interpolation in a float table that carries a guard entry.
// table: N points plus the guard entry at index N.
// position: in [0, N]; callers clamp it themselves. At an integral position
// the result is that entry exactly.
inline float MGInterpLookup(const float* table, float position)
{
    const auto i = static_cast<std::int32_t>(position);
    const float frac = position - static_cast<float>(i);
    const float a = table[i];
    if (frac == 0.0f)
        return a;
    return a + (table[i + 1] - a) * frac;
}

// Float to integer, truncating toward zero. Callers pass non-negative values
// and use the result as the floor.
inline std::int32_t MGTruncate(float x) { return static_cast<std::int32_t>(x); }
