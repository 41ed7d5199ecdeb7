// The test generator: a sine of a chosen frequency or white noise, times a
// smoothed amplitude.
#pragma once

#include "signal/gain_ramps.h"
#include "signal/noise_generator.h"
#include "signal/property_table.h"
#include "signal/quadrature_oscillator.h"
#include "signal/signal_processor.h"

// "TestGen": no inlets, 1 outlet. Properties "Amplitude" (gain units,
// 0..1), "Frequency" (Hz, 10..20000) and "Waveform" (1 sine, anything else
// noise), all stored.
class PLTestSignalGenerator final : public MGSignalProcessor {
public:
    PLTestSignalGenerator();

    MGPropertyTable* GetPropertyTable() override;
    // Real-time contract: audio thread, graph lock held; no allocation.
    void Process() override;
    // Test generators ready at one point of the block run together: their
    // sines advance side by side in vector lanes (the same recurrence, so
    // the same samples as Process gives each).
    const MGBatchKind* BatchKind() const override;
    void ProcessBatch(MGDynSigPipe* const* pipes, int count) override;

    MGDoubleProperty Amplitude{0.0};    // linear output gain, 0..1 (documents may hold more; applied as is)
    MGDoubleProperty Frequency{440.0};  // sine frequency, Hz, 10..20000 (documents may hold any value; applied as is)
    MGIntProperty Waveform{1};          // 1 sine, any other value noise

    MGQuadratureOscillator sine;  // the sine's rotating phasor; starts at (1, 0)
    MGNoiseGenerator noise;       // uniform in [-1, 1 - 2^-14], time-seeded
    MGSmoothedGain outputGain;    // Amplitude through a 20 Hz one-pole

private:
    // Process in two parts around the sine's block: the polling of the
    // properties, and the noise when it is chosen (false when the sine is);
    // then the output gain, unless the caller applied its settled value
    // (gainApplied).
    bool PrepareBlock();
    void FinishBlock(bool isSine, bool gainApplied);

    MGStaticPropertyTable table;
};
