// What the granular types share: the quantise choices of their editors, the
// pan table of their grains, the spread generators that draw every grain
// parameter from a range property, the pull of grain onsets towards the
// tempo clock's grid, and the conversions of sample counts.
#pragma once

#include "contraptions/generators/clock_synced.h"
#include "contraptions/property_values.h"
#include "signal/function_table.h"
#include "signal/mapped_table.h"
#include "signal/noise_generator.h"
#include "signal/property.h"
#include "signal/sample_block.h"
#include "signal/signal_graph.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

// One item of the granular editors' quantise combo box: its text and the
// QuantizeClocks value it stands for, in clock ticks (24 per beat).
struct QuantizeClockChoice {
    const char* text;
    std::int32_t clocks;
};

// The twelve items of the quantise combo box, in item order.
inline constexpr QuantizeClockChoice QuantizeClockChoices[] = {
    {"[none]", 0}, {"1", 96},   {"1/2", 48}, {"1/2t", 32}, {"1/4", 24}, {"1/4t", 16},
    {"1/8", 12},   {"1/8t", 8}, {"1/16", 6}, {"1/16t", 4}, {"1/32", 3}, {"1/32t", 2},
};
inline constexpr int QuantizeClockChoiceCount = static_cast<int>(std::size(QuantizeClockChoices));

// The item whose value is clocks, or -1 (a value no item has leaves the
// combo box's selection as it is).
constexpr int QuantizeClockChoiceIndex(std::int32_t clocks)
{
    for (int i = 0; i < QuantizeClockChoiceCount; ++i)
        if (QuantizeClockChoices[i].clocks == clocks)
            return i;
    return -1;
}

// The pan law of the grains: 1024 points and the guard, the mixers' law
// (1.0 at 0 and 0.5, 1.2071 at 0.25, about 0 at 1). Each granular type has
// one of its own, made by the first grain of the type.
class GrainPanTable {
public:
    static constexpr std::uint32_t Points = 1024;

    GrainPanTable() : table(Points)
    {
        table.FillPanLaw();
        map.minimum = 0.0;
        map.maximum = 1.0;
        map.step = 1.0 / Points;
        map.table = &table;
    }
    GrainPanTable(const GrainPanTable&) = delete;
    GrainPanTable& operator=(const GrainPanTable&) = delete;

    // The gain at position q (0 .. 1, steps of 1/1024): point 0 below 0 (and
    // for NaN), the guard point at 1 and above, interpolated between.
    float operator()(double q) const { return map.Lookup(q); }

private:
    MGFunctionTable table;
    MGMappedTable map;
};

// A range end as a granular type uses it: as stored while it is finite;
// otherwise (NaN, infinities) kept to the property's registered range.
inline double PLGrainRangeEnd(float v, double minimum, double maximum)
{
    return std::isfinite(v) ? static_cast<double>(v) : PLClampToRange(v, minimum, maximum);
}

// Binds a spread generator to a range: offset the low end, scale the span,
// so that its draws lie in [low, high) (always low when low = high).
inline void PLSpreadOver(MGNoiseGenerator& g, const MGRangeProperty& range, double minimum, double maximum)
{
    float lo = 0.0f, hi = 0.0f;
    range.Get(lo, hi);
    const double low = PLGrainRangeEnd(lo, minimum, maximum);
    g.offset = low;
    g.scale = PLGrainRangeEnd(hi, minimum, maximum) - low;
}

// Binds a spread generator to a range of grain amplitudes as PLSpreadOver
// does, with an end past the loudest gain (and a non-finite one) kept to
// the registered range: grains of such amplitudes add up past the floats.
inline void PLSpreadOverGains(MGNoiseGenerator& g, const MGRangeProperty& range, double minimum, double maximum)
{
    float lo = 0.0f, hi = 0.0f;
    range.Get(lo, hi);
    const double low = PLBoundedGain(lo, minimum, maximum);
    g.offset = low;
    g.scale = PLBoundedGain(hi, minimum, maximum) - low;
}

// The amplitude normaliser's shape factor: 2 less the middle flat share
// (2 for triangular grains, towards 1 for flat ones). A middle past the
// loudest gain is kept to the registered flat-share range, as the factor
// scales every grain.
inline double PLShapeFactor(double meanFlatShare, double minimum, double maximum)
{
    return 2.0 - PLBoundedGain(meanFlatShare, minimum, maximum);
}

// The middle of a spread generator's draws: offset + 0.5 x scale.
inline double PLSpreadMiddle(const MGNoiseGenerator& g) { return g.offset + 0.5 * g.scale; }

// A sample count truncated toward zero into an unsigned 32-bit count: 0 for
// negative values and NaN, the largest count for values past it.
inline std::uint32_t PLUnsignedSamples(double v)
{
    if (!(v > 0.0))
        return 0;
    if (v >= 4294967295.0)
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

// The same into a signed 32-bit count: 0 for negative values and NaN.
inline std::int32_t PLSignedSamples(double v)
{
    if (!(v > 0.0))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

// The pull of grain onsets towards a grid of the tempo clock, set up once
// per block. While the clock runs, QuantizeAmount is not 0 and
// QuantizeClocks is not 0, the grid ticks are the multiples of
// QuantizeClocks ticks after the first whole tick of the block; an onset w
// samples into the block moves towards the first grid tick at or after it by
// QuantizeAmount of the way (1 onto the tick, 0.5 half-way).
struct PLOnsetGrid {
    bool on = false;       // onsets are pulled
    double first = 0.0;    // the first grid tick, samples from the block's start
    double spacing = 0.0;  // samples between grid ticks, finite and > 0
    double amount = 0.0;   // how far onsets move, 0 .. 1 (finite)

    // The grid of this block. A grid that would not advance (QuantizeClocks
    // 0 or negative, a tempo that gives no finite positive spacing) or a
    // clock position out of the tick range leaves the onsets where they are;
    // a non-finite QuantizeAmount is kept to 0 .. 1.
    static PLOnsetGrid For(const MGDynSigContext* clock, double quantizeAmount, std::int32_t quantizeClocks)
    {
        PLOnsetGrid g;
        if (!clock || !clock->ClockRunning.load(std::memory_order_relaxed) || quantizeAmount == 0.0 ||
            quantizeClocks == 0)
            return g;
        const double p = clock->ClockPosition.load(std::memory_order_relaxed);
        const double s = clock->SamplesPerTick.load(std::memory_order_relaxed);
        const double o = quantizeClocks * s;
        if (!PLIsUsableSamplesPerTick(s) || !(o > 0.0 && std::isfinite(o)) || !PLIsUsableClockPosition(p))
            return g;
        const std::int32_t u = quantizeClocks;
        const auto t = static_cast<std::int32_t>(std::ceil(p));
        std::int32_t v = t % u;
        if (v < 0)
            v += u;
        g.on = true;
        g.first = (u - v) * s + (t - p) * s;
        g.spacing = o;
        g.amount = std::isfinite(quantizeAmount) ? quantizeAmount : PLClampToRange(quantizeAmount, 0.0, 1.0);
        return g;
    }

    // The onset w (samples from the block's start) as it is played: pulled
    // towards the first grid tick not before it; beyond this block the grain
    // waits. An onset the amount would move before the block's start starts
    // at once; one it would move past the count range waits the longest.
    std::uint32_t Place(std::uint32_t w) const
    {
        if (!on)
            return w;
        const double x = w;
        double c = first;
        // The grid ticks one after the other, as long as they advance by a
        // sample or so; a grid finer than that is stepped over at once.
        for (int k = 0; x > c; ++k) {
            if (k == MaxSteps) {
                c += std::ceil((x - c) / spacing) * spacing;
                if (x > c)
                    c = x;
                break;
            }
            c += spacing;
        }
        const double placed = x + (c - x) * amount;
        return placed != placed ? w : PLUnsignedSamples(placed);
    }

    static constexpr int MaxSteps = 4096;  // grid ticks stepped one by one within a block
};
