// The waveshaper: the input through a transfer function built from 28
// weighted polynomials, normalised so that a full-scale input times the
// input gain peaks near the output gain.
#pragma once

#include "signal/function_table.h"
#include "signal/gain_ramps.h"
#include "signal/mapped_table.h"
#include "signal/property_table.h"
#include "signal/signal_processor.h"

// "Shaper": 1 inlet, 1 outlet. Properties "InputGain" and "OutputGain"
// (gain, 0..1) and "Weight_0" .. "Weight_27" (0..1), all stored.
//
// A weight change rebuilds the transfer function on the audio thread into
// the idle one of two table sets and crossfades to it across one block.
class PLShaper final : public MGSignalProcessor {
public:
    static constexpr int WeightCount = 28;
    static constexpr std::uint32_t ShapingLength = 2048;        // entries over inputs -1..1
    static constexpr std::uint32_t NormalisationLength = 1024;  // entries over input levels 0..1

    PLShaper();

    MGPropertyTable* GetPropertyTable() override;
    // Real-time contract: audio thread, graph lock held; no allocation.
    void Process() override;

    // The transfer function at x: the sum of weights[i] x P_(i+1)(x) with
    // P_0 = 0, P_1 = x, P_(n+1) = 2x P_n - P_(n-1), each term added in
    // double and rounded into a float sum. The editor draws the same curve.
    static float Transfer(const double (&weights)[WeightCount], float x);
    // Fills a shaping table (f at -1..1) and its normalisation table (the
    // reciprocal of the curve's peak up to each input level) from the
    // weights; false when the curve is not finite everywhere.
    static bool Build(const double (&weights)[WeightCount], MGFunctionTable& shaping, MGFunctionTable& normalisation);

    MGDoubleProperty InputGain{0.0};       // linear, 0..1
    MGDoubleProperty OutputGain{0.0};      // linear, 0..1
    MGDoubleProperty Weight[WeightCount];  // of P_1 .. P_28, 0..1

    // Two sets, A with C and B with D; the current maps point into one.
    MGFunctionTable shapingA{ShapingLength}, shapingB{ShapingLength};  // f over -1..1
    MGMappedTable shapingMapA, shapingMapB;                            // -1..1, step 2 / 2048
    MGFunctionTable normalisationC{NormalisationLength}, normalisationD{NormalisationLength};
    MGMappedTable normalisationMapC, normalisationMapD;  // 0..1, step 1 / 1024
    const MGMappedTable* currentShaping;                 // map A or B
    const MGMappedTable* currentNormalisation;           // map C or D, of the same set

    MGSmoothedGain inputGain;   // InputGain, one-pole at the block rate
    MGSmoothedGain outputGain;  // OutputGain x normalisation, the same

private:
    MGStaticPropertyTable table;
    float gains[2][MGBlockSize];  // the smoothed gains of one block, input then output
};
