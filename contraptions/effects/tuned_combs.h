// The tuned combs: one mono input through five feedback combs in parallel,
// each tuned to a frequency (its delay is one period), decaying in its own
// reverb time and heard at its own gain.
#pragma once

#include "signal/comb.h"
#include "signal/dc_blocker.h"
#include "signal/noise_generator.h"
#include "signal/property_table.h"
#include "signal/sample_block.h"
#include "signal/signal_processor.h"

// "5Combs": 1 inlet, 1 outlet. Properties, all stored: "InputGain" (gain,
// 0..1), "Frequency_0" .. "Frequency_4" (Hz, 16..2000), "ReverbTime_0" ..
// "ReverbTime_4" (seconds, 0.02..10), "Gain_0" .. "Gain_4" (gain, 0..1.5).
class PL5Combs final : public MGSignalProcessor {
public:
    static constexpr int CombCount = 5;
    static constexpr double MaxDelay = 0.06;  // seconds each comb holds (2816 samples)

    PL5Combs();

    MGPropertyTable* GetPropertyTable() override;
    // Real-time contract: audio thread, graph lock held; no allocation.
    void Process() override;
    // A comb's Gain as it is applied after the input gain as applied.
    static float OutputGain(float inputGain, double gain);

    MGDoubleProperty InputGain{0.0};  // linear gain on the inlet; a new contraption is silent
    MGDoubleProperty Frequency[CombCount]{MGDoubleProperty{110.0}, MGDoubleProperty{220.0}, MGDoubleProperty{440.0},
                                          MGDoubleProperty{880.0}, MGDoubleProperty{1760.0}};  // tuning, Hz
    MGDoubleProperty ReverbTime[CombCount]{MGDoubleProperty{1.0}, MGDoubleProperty{2.0}, MGDoubleProperty{3.0},
                                           MGDoubleProperty{4.0}, MGDoubleProperty{5.0}};  // 60 dB decay, s
    MGDoubleProperty Gain[CombCount]{MGDoubleProperty{1.0}, MGDoubleProperty{0.5}, MGDoubleProperty{0.25},
                                     MGDoubleProperty{0.125}, MGDoubleProperty{0.0625}};  // linear output gain

    MGSignal input{0.0f};    // the scaled, DC-blocked input with the dither
    MGSignal combOut{0.0f};  // comb 0's delayed signal
    MGComb combs[CombCount]{MGComb{MaxDelay}, MGComb{MaxDelay}, MGComb{MaxDelay}, MGComb{MaxDelay},
                            MGComb{MaxDelay}};  // delays at most length - 1 samples
    MGDCBlocker dcBlocker;                      // on the input
    MGNoiseGenerator dither;                    // uniform in [-2^-25, 2^-25), under the input

private:
    MGStaticPropertyTable table;
};
