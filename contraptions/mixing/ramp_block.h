// One block of a linear gain ramp, taken once and applied to one or more
// signals with loops the compiler can vectorise.
#pragma once

#include "signal/gain_kernels.h"
#include "signal/gain_ramps.h"
#include "signal/sample_block.h"

// The values an MGVInterp takes over one block, advanced exactly as
// MGVInterp::Scale advances it (one step before each sample), so applying
// them gives the same samples as Scale and ScaleAdd, to one signal or
// several. Real-time safe.
struct PLRampBlock {
    bool steady = true;         // the ramp holds still all block: every sample uses value
    double value = 0.0;         // the ramp's value while steady (linear gain)
    double gains[MGBlockSize];  // per-sample values while moving (linear gain)

    // Advances ramp by one block and keeps its values.
    void Take(MGVInterp& ramp)
    {
        steady = !ramp.StepBlock(gains);
        value = ramp.value;
    }

    // out[i] := in[i] x gain (Add: out[i] += in[i] x gain), in double, each
    // result rounded to float. in and out may be the same signal.
    template <bool Add>
    void Apply(const MGSignal& in, MGSignal& out) const
    {
        if (steady)
            (Add ? MGAccumulateGain : MGApplyGain)(in.Data(), out.Data(), value);
        else
            (Add ? MGAccumulateGains : MGApplyGains)(in.Data(), out.Data(), gains);
    }
};

// Whether an inlet has a source: an unconnected inlet reads MGSilentSignal.
inline bool PLIsConnected(const MGSignal& inletSignal) { return &inletSignal != &MGSilentSignal(); }
