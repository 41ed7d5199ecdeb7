// The gains: one, two, four or eight channels scaled by one shared gain
// that glides to each new value over one block.
#pragma once

#include "signal/gain_ramps.h"
#include "signal/property_table.h"
#include "signal/signal_processor.h"

// C inlets and C outlets; inlet c feeds outlet c. Property "Gain" (gain
// units, 0..4, stored).
class PLGain : public MGSignalProcessor {
public:
    MGDoubleProperty Gain{0.0};  // linear gain, 0..4 (about +12 dB); documents may hold more, applied as is

protected:
    explicit PLGain(int channels) : MGSignalProcessor(channels, channels) {}

    // Retargets the ramp when Gain changed, then scales every channel by the
    // ramp, advanced once per sample and rounded to float.
    void ProcessChannels(int channels);

private:
    MGVInterp ramp;            // the gain applied; jumps to its first target, then ramps over one block
    float gains[MGBlockSize];  // scratch: this block's gain per sample (linear)
};

// One gain type per channel count.
template <int C>
class PLGainOf final : public PLGain {
public:
    PLGainOf() : PLGain(C) {}

    MGPropertyTable* GetPropertyTable() override;
    // Real-time contract: audio thread, graph lock held; no allocation.
    void Process() override { ProcessChannels(C); }

private:
    MGStaticPropertyTable table;
};

using PLMGain = PLGainOf<1>;
using PLSGain = PLGainOf<2>;
using PLQGain = PLGainOf<4>;
using PLOGain = PLGainOf<8>;

extern template class PLGainOf<1>;
extern template class PLGainOf<2>;
extern template class PLGainOf<4>;
extern template class PLGainOf<8>;
