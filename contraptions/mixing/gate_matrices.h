// The gate matrices: N inputs routed to N outputs through an N x N grid of
// on/off gates. Every output is the sum of the inputs whose gate to it is
// on; each (input, output) pair has a gain of its own that glides to 1 or 0
// on a one-pole curve, so switching a gate never clicks.
#pragma once

#include "signal/property_table.h"
#include "signal/sample_block.h"
#include "signal/signal_processor.h"

// The one-pole fade of a gate: per sample g := a x g + b towards 1 (gate
// on), g := a x g towards 0 (gate off).
struct PLGateFade {
    double a = 0.0;  // pole, 0..1; 0 switches at once
    double b = 1.0;  // step towards 1, 1 - a

    // The fade for a fade time in milliseconds: a one-pole smoother whose
    // corner is 1/t Hz (t in seconds), d = 2 - cos(w), a = d - sqrt(d^2 - 1).
    // A time of 0, NaN, or one whose corner lies at or above half the sample
    // rate does not fade: a = 0, b = 1, so a gate switches at the next block.
    static PLGateFade ForFadeTime(double milliseconds);
};

// N inlets, N outlets (inlet i, outlet j counted from 0; "Gate%d_%d" counts
// both from 1). Properties, all stored: "FadeTime" (milliseconds,
// 0..100000), then "Gate1_1" .. "GateN_N" (bool), input-major.
template <int N>
class PLGateMatrix final : public MGSignalProcessor {
public:
    static constexpr int Size = N;  // inputs = outputs

    PLGateMatrix();

    MGPropertyTable* GetPropertyTable() override;
    // Reads every gate each block (their changed bits are not used); only
    // FadeTime's changed bit recomputes the fade.
    // Real-time contract: audio thread, graph lock held; no allocation.
    void Process() override;

    MGDoubleProperty FadeTime{50.0};  // fade of a switched gate, ms, 0..100000
    MGBoolProperty Gate[N * N];       // the gate from input i to output j at i x N + j; all off

    double gains[N * N] = {};  // the pair gains, at i x N + j; exactly 1.0 or 0.0 once a fade has ended
    PLGateFade fade;           // set by the first block

private:
    MGStaticPropertyTable table;
};

using PL4x4Matrix = PLGateMatrix<4>;
using PL8x8Matrix = PLGateMatrix<8>;

extern template class PLGateMatrix<4>;
extern template class PLGateMatrix<8>;
