// The ring and amplitude modulator.
#pragma once

#include "signal/dc_blocker.h"
#include "signal/function_table.h"
#include "signal/noise_generator.h"
#include "signal/oscillator.h"
#include "signal/property_table.h"
#include "signal/signal_processor.h"

// "RingAM": 2 inlets (0 the carrier, 1 an optional modulator), 1 outlet.
// Without a modulator the carrier is multiplied by a sine oscillator (ring
// modulation) or by the oscillator moved into 0..1 (amplitude modulation);
// with one, by the modulator, and the oscillator holds its phase.
// Properties "Frequency" (Hz, 20..1500) and "AM" (false ring, true
// amplitude modulation), both stored.
class PLRingAM final : public MGSignalProcessor {
public:
    static constexpr std::uint32_t SineLength = 1024;  // entries of the sine table

    PLRingAM();

    MGPropertyTable* GetPropertyTable() override;
    // Real-time contract: audio thread, graph lock held; no allocation.
    void Process() override;

    // The oscillator's table entries per sample for a frequency in Hz:
    // 1024 / (MGSampleRate / f). A frequency that would make it non-finite
    // is kept to the registered range.
    static double IncrementFor(double frequency);

    MGDoubleProperty Frequency{440.0};  // oscillator, Hz, 20..1500
    MGBoolProperty AM{false};           // false ring modulation, true amplitude modulation

    MGSignal modulator;            // the prepared second input
    MGDCBlocker carrierBlocker;    // on the dithered carrier
    MGDCBlocker modulatorBlocker;  // on the dithered modulator
    MGFunctionTable sine;          // one period of a sine, guard = entry 0
    MGOscillator oscillator;       // over the sine table; advances only without a modulator
    MGNoiseGenerator dither;       // uniform in [-2^-25, 2^-25), time-seeded

private:
    MGStaticPropertyTable table;
};
