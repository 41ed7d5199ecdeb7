// The additive oscillator: the first ten harmonics of one fundamental, each
// a rotating phasor with its own amplitude; the fundamental glides through
// a block-rate one-pole smoother.
#pragma once

#include "signal/gain_ramps.h"
#include "signal/property_table.h"
#include "signal/quadrature_oscillator.h"
#include "signal/signal_processor.h"

#include <array>

// "10Harmonics": no inlets, 1 outlet. Properties "Frequency" (Hz, 20..2000),
// "Gain" (gain units, 0..1) and "Amp_0" .. "Amp_9" (0..1), all stored. The
// outlet is 0.5 x Gain x the sum of Amp_i x sin((i + 1) x phase).
class PLAdditive10 final : public MGSignalProcessor {
public:
    static constexpr int HarmonicCount = 10;

    PLAdditive10();

    MGPropertyTable* GetPropertyTable() override;
    // Real-time contract: audio thread, graph lock held; no allocation.
    void Process() override;

    MGDoubleProperty Frequency{100.0};  // fundamental, Hz, 20..2000
    MGDoubleProperty Gain{0.0};         // linear output gain, 0..1 (documents may hold more; applied as is)
    std::array<MGDoubleProperty, HarmonicCount> Amp;  // linear amplitude of harmonic i + 1, 0..1 (applied as is)

    std::array<MGQuadratureOscillator, HarmonicCount> harmonics;  // phasor of harmonic i + 1; all start at (1, 0)
    // The fundamental in Hz through a 5 Hz one-pole stepped once per block
    // (sampleRate holds the block rate, 172.265625 Hz).
    MGSmoothedGain frequencySmoother;

private:
    MGStaticPropertyTable table;
    std::array<MGSignal, HarmonicCount> harmonicBlocks;  // this block of each harmonic, before its amplitude
};
