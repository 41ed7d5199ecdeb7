// The bit-depth and sample-rate reducer.
#pragma once

#include "signal/property_table.h"
#include "signal/signal_processor.h"

// "DigiGrunge": 1 inlet, 1 outlet. Quantises the input to a number of bits
// and holds each quantised sample for a number of samples. Properties
// "InputGain" (gain, 0..2), "BitDepth" (1..24) and "Decimation" (samples
// per held value, 1..100; neither need be whole), all stored.
class PLDigiGrunge final : public MGSignalProcessor {
public:
    // The quantiser's integer range: one step more on the positive side.
    static constexpr double Lowest = -8388607.0;  // -(2^23 - 1)
    static constexpr double Highest = 8388608.0;  // 2^23

    PLDigiGrunge();

    MGPropertyTable* GetPropertyTable() override;
    // Real-time contract: audio thread, graph lock held; no allocation.
    void Process() override;

    // One input sample quantised: x x input scale, clamped to
    // Lowest..Highest (NaN gives 0) and truncated toward zero, times the
    // output scale, as a float.
    static float Quantise(float x, double inputScale, double outputScale);

    MGDoubleProperty InputGain{1.0};   // linear, 0..2: sets the step and the clipping point
    MGDoubleProperty BitDepth{24.0};   // bits, 1..24
    MGDoubleProperty Decimation{1.0};  // samples per held value, 1..100

    float holdPhase = 0.0f;    // a new value is taken each time it reaches 1
    float holdStep = 0.0f;     // 1 / Decimation
    float heldSample = 0.0f;   // the value on the outlet until the next is taken
    double inputScale = 0.0;   // 2^(BitDepth - 1) x InputGain
    double outputScale = 0.0;  // 1 / inputScale, or 0 where that is not finite

private:
    void SetScales();

    MGStaticPropertyTable table;
};
