// The flanger and the phaser: mono effects swept by a slow sine LFO that
// advances once per block.
#pragma once

#include "signal/comb.h"
#include "signal/dc_blocker.h"
#include "signal/function_table.h"
#include "signal/gain_ramps.h"
#include "signal/noise_generator.h"
#include "signal/oscillator.h"
#include "signal/property_table.h"
#include "signal/signal_processor.h"

#include <cstdint>

// The LFO both effects share the shape of: 1024 entries of
// 0.5 + 0.5 sin(2 pi i / 1024), guard = entry 0, so it runs between 0 and 1.
inline constexpr std::uint32_t PLSweepTableCount = 1024;
void PLFillSweepTable(MGFunctionTable& table);

// The LFO's advance per block, in table entries, for a rate in Hz:
// tableCount / ((MGSampleRate / MGBlockSize) / rate), so the LFO completes
// rate cycles per second (594.43 entries per block at 100 Hz). A rate of 0
// stands still; a rate that gives no finite advance is kept to 0.001..100.
double PLSweepIncrement(double rate);

// "Flanger": 1 inlet, 1 outlet. A feedback comb whose delay follows the LFO
// between 1/high and 1/low of "FrequencyRange", mixed with the input by an
// equal-power wet/dry crossfade. Properties, all stored: "FrequencyRange"
// (Hz, 20..4000), "Rate" (Hz, 0.001..100), "Feedback" (fraction, 0..0.95),
// "WetDryMix" (fraction, 0..1).
class PLFlanger final : public MGSignalProcessor {
public:
    PLFlanger();

    MGPropertyTable* GetPropertyTable() override;
    // Real-time contract: audio thread, graph lock held; no allocation.
    void Process() override;

    MGRangeProperty FrequencyRange{440.0f, 1600.0f};  // sweep, Hz; low above high sweeps downward
    MGDoubleProperty Rate{1.0};                       // LFO cycles per second
    MGDoubleProperty Feedback{0.9};                   // comb feedback gain
    MGDoubleProperty WetDryMix{0.7};                  // 0 dry only, 1 wet only

    MGComb comb{0.1};       // delay retuned every block; at most length - 1 samples
    MGDCBlocker dcBlocker;  // on the input
    MGWetDryGains gains;    // wet on the comb's output, dry on the inlet
    MGFunctionTable lfoTable{PLSweepTableCount};
    MGOscillator lfo;         // over lfoTable, ticked once per block
    MGNoiseGenerator dither;  // uniform in [-2^-25, 2^-25), added to the input

private:
    MGStaticPropertyTable table;
};

// Two first-order allpass stages in series: per stage y = -a x + s,
// s := a y + x. All floats.
struct PLAllpassPair {
    float s0 = 0.0f;      // state of the first stage
    float s1 = 0.0f;      // state of the second stage
    float a = 0.0f;       // coefficient, (1 - w) / (1 + w)
    float minusA = 0.0f;  // -a
};

// "Phaser": 1 inlet, 1 outlet. Six allpass stages in three pairs whose break
// frequencies follow the LFO (w, 1.1 w, 1.2 w), with a DC-blocked feedback
// path from the chain's output to its input; out = in + Depth x chain.
// Properties, all stored: "FrequencyRange" (Hz, 20..4000), "Rate" (Hz,
// 0.001..100), "Feedback" (fraction, 0..0.95), "Depth" (fraction, 0..1).
class PLPhaser final : public MGSignalProcessor {
public:
    PLPhaser();

    MGPropertyTable* GetPropertyTable() override;
    // Real-time contract: audio thread, graph lock held; no allocation.
    void Process() override;

    MGRangeProperty FrequencyRange{440.0f, 1600.0f};  // sweep of the first pair's break frequency, Hz
    MGDoubleProperty Rate{0.55};                      // LFO cycles per second
    MGDoubleProperty Feedback{0.7};                   // gain from the chain's output back to its input
    MGDoubleProperty Depth{1.0};                      // level of the chain added to the input

    MGDCBlocker inputBlocker;     // on the input
    MGDCBlocker feedbackBlocker;  // on the feedback path
    MGFunctionTable lfoTable{PLSweepTableCount};
    MGOscillator lfo;             // over lfoTable, ticked once per block
    PLAllpassPair pairA;          // coefficient from w
    PLAllpassPair pairB;          // from 1.1 w
    PLAllpassPair pairC;          // from 1.2 w
    float feedbackSample = 0.0f;  // the DC-blocked last chain output
    MGNoiseGenerator dither;      // uniform in [-2^-25, 2^-25), added to the input

private:
    MGStaticPropertyTable table;
};
