// The ring of voices behind the endless glissandi of the Risset filters and
// the Risset tones: up to 50 voices spaced by a constant frequency ratio,
// gliding together, weighted by a raised-cosine bell over the logarithm of
// their frequency inside a range and recycled at its ends.
#pragma once

#include "contraptions/property_values.h"
#include "signal/gain_ramps.h"
#include "signal/property.h"
#include "signal/property_table.h"
#include "signal/sample_block.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// The number of voices in a ring.
inline constexpr int PLRissetVoiceCount = 50;
// The registered ranges of the shared properties.
inline constexpr MGPropertyRange PLRissetRateRange{-5.0, 5.0};  // Rate, octaves per second
// Spacing, a frequency ratio from one cent (2^(1/1200)) to two octaves.
inline const MGPropertyRange PLRissetSpacingRange{std::pow(2.0, 1.0 / 1200.0), 4.0};
inline constexpr MGPropertyRange PLRissetFrequencyRange{20.0, 10000.0};  // Range, Hz
// MaxFilters and MaxOscillators: from one voice to the whole ring.
inline constexpr MGPropertyRange PLRissetVoicesRange{1.0, PLRissetVoiceCount};

// A spacing as the ring uses it: as stored while it is above 1 with a
// logarithm that is non-zero as a float; anything else (1, less, NaN, an
// infinity) would lay no ladder and divide by zero, and is kept to the
// registered range.
inline double PLRissetSpacing(double stored)
{
    if (stored > 1.0 && std::isfinite(stored) && static_cast<float>(std::log(stored)) != 0.0f)
        return stored;
    return PLClampToRange(stored, PLRissetSpacingRange);
}

// The low end of the range as used: as stored while finite and above 0 (the
// gain law divides by it); otherwise kept to the registered range.
inline float PLRissetLow(float stored)
{
    if (stored > 0.0f && std::isfinite(stored))
        return stored;
    return static_cast<float>(PLClampToRange(stored, PLRissetFrequencyRange));
}

// The high end as used before the range guard: as stored while finite.
inline float PLRissetHigh(float stored)
{
    if (std::isfinite(stored))
        return stored;
    return static_cast<float>(PLClampToRange(stored, PLRissetFrequencyRange));
}

// The number of voices a range needs at a spacing: ceil(log(high / low) /
// log(spacing)), from the values as the ring uses them (high at least one
// spacing above low), so it is a whole number from 1 up for any stored
// values.
inline int PLRissetRequiredCount(float low, float high, double spacing)
{
    const double s = PLRissetSpacing(spacing);
    const float lo = PLRissetLow(low);
    const float hi = std::max(PLRissetHigh(high), static_cast<float>(lo * s));
    const double n = std::ceil(std::log(static_cast<double>(hi) / lo) / std::log(s));
    return static_cast<int>(std::clamp(n, 1.0, 1e9));
}

// The gain of a voice at a place p of the range (0 at low, 2 at high, in
// logarithmic steps): exp((cos(p pi) + 1) x -4.8283), 1.0 in the middle and
// about 6.4e-5 (-84 dB) at both ends. A place that is not finite counts as
// an end.
inline float PLRissetBellGain(float p)
{
    if (!std::isfinite(p))
        p = 0.0f;
    return static_cast<float>(std::exp((std::cos(p * 3.141592653589793) + 1.0) * -4.8283));
}

// The ring. Voice needs `double frequency` (Hz) and `MGVInterp gain` (its
// gain ramp: count -1 until first set, gain, step per sample).
// Real-time safe.
template <class Voice>
struct PLRissetRing {
    Voice voices[PLRissetVoiceCount];  // the successor of the last is the first
    int first = 0;                     // the lowest sounding voice, 0..49

    // The voice k places after the first in ring order.
    Voice& At(int k) { return voices[(first + k) % PLRissetVoiceCount]; }

    // Once per block: places the voices for the stored rate (octaves per
    // second), spacing (frequency ratio), range (Hz; its high end is raised
    // to one spacing above the low end, and written back, when it is lower)
    // and the most voices that may sound; returns how many sound, counted
    // from the first. Values are used as stored except where they would
    // divide by zero or turn a frequency or gain non-finite; there they are
    // kept to their registered ranges (a count to 1..50).
    int Update(double storedRate, double storedSpacing, MGRangeProperty& range, std::int32_t maxVoices)
    {
        constexpr int count = PLRissetVoiceCount;
        const double s = PLRissetSpacing(storedSpacing);
        const int m = static_cast<int>(PLClampToRange(maxVoices, PLRissetVoicesRange));

        // The range spans at least one spacing step: a high end below that
        // is raised and written back.
        float storedLow, storedHigh;
        range.Get(storedLow, storedHigh);
        const float raised = static_cast<float>(storedLow * s);
        if (storedHigh < raised) {
            storedHigh = raised;
            range.Set(storedLow, storedHigh);
        }
        const float low = PLRissetLow(storedLow);
        const float high = std::max(PLRissetHigh(storedHigh), static_cast<float>(low * s));

        // The first voice: at low when it rose past high; when it fell below
        // low, the next voice up the ring that is still at or above low.
        const double f = voices[first].frequency;
        if (f >= low) {
            if (f > high)
                voices[first].frequency = low;
        } else {
            bool found = false;
            for (int k = 0; k < count && !found; ++k) {
                const int v = (first + k) % count;
                if (voices[v].frequency >= low) {
                    first = v;
                    found = true;
                }
            }
            if (!found)
                voices[first].frequency = low;
        }

        // The ladder upwards; the voices below high sound, at most m.
        int n = 1;
        for (int k = 1; k < count; ++k) {
            Voice& v = At(k);
            v.frequency = At(k - 1).frequency * s;
            if (v.frequency < high && n < m)
                ++n;
        }

        // Downwards while voices may still sound: the voice at the top of the
        // ring comes in one spacing below the first.
        while (n < m) {
            Voice& before = voices[(first + count - 1) % count];
            if (!(before.frequency > high))
                break;
            before.frequency = voices[first].frequency / s;
            if (!(before.frequency > low))
                break;
            first = (first + count - 1) % count;
            ++n;
        }

        // Glide and gains.
        double rate = storedRate;
        double g = GlideFactor(rate);
        if (!(g > 0.0) || !std::isfinite(g)) {
            rate = PLClampToRange(rate, PLRissetRateRange);
            g = GlideFactor(rate);
        }
        if (rate != 0.0) {
            const float h = static_cast<float>(std::log(s));
            const double span = std::log(static_cast<double>(high) / low);
            const float half = static_cast<float>(span / h * 0.5);
            for (int k = 0; k < n; ++k) {
                Voice& v = At(k);
                v.frequency = g * v.frequency;
                const float place = static_cast<float>(std::log(v.frequency / low) / h);
                v.gain.SetTarget(PLRissetBellGain(place / half));
            }
        }
        return n;
    }

    // The per-block frequency factor of a rate: 2^(rate x 256 / 44100).
    static double GlideFactor(double rate) { return std::pow(std::pow(2.0, rate), 1.0 / (MGSampleRate / MGBlockSize)); }
};

// The voices of a ring that sound side by side, one in each lane.
inline constexpr int PLRissetLanes = 8;

// Sounds the first n voices of a ring into out, PLRissetLanes at a time. Each
// voice computes exactly what its own per-sample loop would: its next output,
// one step of its gain ramp, gain x output; the voices of a group run side by
// side, each in its lane, and their outputs are then added in ring order (the
// first voice replaces out, the others add to it). Lanes is the voices'
// source, one array of PLRissetLanes per value: Load(k, voice) and Idle(k)
// fill lane k from a voice or with silence, Store(k, voice) writes it back
// and Tick(k, i) steps lane k to sample i and returns its output. The copy of
// lanes the groups run in is a local, so the compiler keeps it apart from
// contributions (scratch for one group) and out. Real-time safe.
template <class Lanes, class Voice>
void PLRissetSound(PLRissetRing<Voice>& ring, int n, const Lanes& source,
                   double (&contributions)[MGBlockSize][PLRissetLanes], float* out)
{
    Lanes lanes = source;
    for (int base = 0; base < n; base += PLRissetLanes) {
        const int used = std::min(PLRissetLanes, n - base);
        alignas(64) double g[PLRissetLanes], step[PLRissetLanes];
        alignas(64) double ramp[PLRissetLanes];  // samples at whose start the gain steps
        for (int k = 0; k < PLRissetLanes; ++k) {
            if (k < used) {
                const Voice& v = ring.At(base + k);
                lanes.Load(k, v);
                g[k] = v.gain.value;
                step[k] = v.gain.step;
                ramp[k] = std::clamp(v.gain.stepsLeft, 0, static_cast<int>(MGBlockSize));
            } else {
                lanes.Idle(k);
                g[k] = step[k] = 0.0;
                ramp[k] = 0.0;
            }
        }
        // A ramp runs the whole block or not at all (the ring sets 256 or
        // 0); then each lane adds its step or -0.0 (which changes no value)
        // on every sample, and the lanes become vector operations. Other
        // counts take the per-sample test.
        bool whole = true;
        alignas(64) double add[PLRissetLanes];
        for (int k = 0; k < PLRissetLanes; ++k) {
            whole = whole && (ramp[k] == 0.0 || ramp[k] == MGBlockSize);
            add[k] = ramp[k] > 0.0 ? step[k] : -0.0;
        }
        if (whole) {
            for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
                double* c = contributions[i];
#pragma GCC unroll 1
                for (int k = 0; k < PLRissetLanes; ++k) {
                    const float y = lanes.Tick(k, i);
                    g[k] = g[k] + add[k];
                    c[k] = g[k] * y;
                }
            }
        } else {
            for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
                double* c = contributions[i];
                for (int k = 0; k < PLRissetLanes; ++k) {
                    const float y = lanes.Tick(k, i);
                    if (i < ramp[k])
                        g[k] = g[k] + step[k];
                    c[k] = g[k] * y;
                }
            }
        }
        for (int k = 0; k < used; ++k) {
            Voice& v = ring.At(base + k);
            lanes.Store(k, v);
            v.gain.value = g[k];
            if (v.gain.stepsLeft > 0)
                v.gain.stepsLeft -= static_cast<int>(ramp[k]);
        }
        for (int k = 0; k < used; ++k) {
            if (base + k == 0) {
                for (std::uint32_t i = 0; i < MGBlockSize; ++i)
                    out[i] = static_cast<float>(contributions[i][k]);
            } else {
                for (std::uint32_t i = 0; i < MGBlockSize; ++i)
                    out[i] = static_cast<float>(out[i] + contributions[i][k]);
            }
        }
    }
}
