// The Risset tones: sine voices spaced by a constant ratio that glide
// together up or down without end.
#pragma once

#include "contraptions/effects/risset_ring.h"
#include "signal/gain_ramps.h"
#include "signal/property_table.h"
#include "signal/quadrature_oscillator.h"
#include "signal/signal_processor.h"

// One voice: a sine source and its gain ramp. Real-time safe.
struct PLRissetTone {
    double frequency = 0.0;                               // Hz
    MGQuadratureOscillator sine{0.0f, 0.0f, 1.0f, 0.0f};  // tuned every block it sounds; starts at (1, 0)
    MGVInterp gain;                                       // linear; count -1 until first set
};

// "RissetTones": no inlets, 1 outlet. Properties "Rate" (octaves per
// second, -5..5), "Spacing" (frequency ratio of neighbouring voices,
// 2^(1/1200)..4), "Range" (Hz, 20..10000) and "MaxOscillators" (1..50),
// all stored. Every value is read every block.
class PLRissetTones final : public MGSignalProcessor {
public:
    PLRissetTones();

    MGPropertyTable* GetPropertyTable() override;
    // Real-time contract: audio thread, graph lock held; no allocation.
    void Process() override;

    // Tunes a voice's phasor to its frequency: w = (float)((float)f x
    // 6.283185 / MGSampleRate). A frequency that would make the angle
    // non-finite is kept to the registered range.
    static void Tune(PLRissetTone& voice);

    MGDoubleProperty Rate{0.1};             // octaves per second, -5..5
    MGDoubleProperty Spacing{1.5};          // frequency ratio of neighbouring voices
    MGRangeProperty Range{80.0f, 4000.0f};  // Hz, 20..10000
    MGIntProperty MaxOscillators{10};       // voices that may sound, 1..50

    PLRissetRing<PLRissetTone> ring;  // voice i starts at 100 x (i + 1) Hz
    int sounding = 0;                 // voices that sounded in the last block, from the first

private:
    MGStaticPropertyTable table;
    double contributions[MGBlockSize][PLRissetLanes];  // gain x output of each voice of one group
};
