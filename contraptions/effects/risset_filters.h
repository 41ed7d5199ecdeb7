// The Risset filters: a ladder of band-pass filters whose centres glide
// together up or down without end.
#pragma once

#include "contraptions/effects/risset_ring.h"
#include "signal/band_pass_biquad.h"
#include "signal/dc_blocker.h"
#include "signal/gain_ramps.h"
#include "signal/noise_generator.h"
#include "signal/property_table.h"
#include "signal/signal_processor.h"

// One voice: a band-pass filter and its gain ramp. Real-time safe.
struct PLRissetFilter {
    double frequency = 440.0;  // centre, Hz
    BandPassBiquad filter;     // 440 Hz, Q 1 until its first block
    MGVInterp gain;            // linear; count -1 until first set

    PLRissetFilter()
    {
        filter.ClearState();
        filter.SetBandPass(440.0, 1.0);
    }

    // Per sample: filter, step the gain ramp, out[n] = gain x y.
    void ProcessReplace(const MGSignal& in, MGSignal& out) { Run<false>(in, out); }
    // The same, adding: out[n] += gain x y.
    void ProcessAdd(const MGSignal& in, MGSignal& out) { Run<true>(in, out); }

private:
    template <bool Add>
    void Run(const MGSignal& in, MGSignal& out);
};

// "RissetFilters": 1 inlet, 1 outlet. Properties "Rate" (octaves per
// second, -5..5), "Spacing" (frequency ratio of neighbouring filters,
// 2^(1/1200)..4), "Range" (Hz, 20..10000), "MaxFilters" (1..50) and
// "FilterQ" (0..1), all stored. Every value is read every block.
class PLRissetFilters final : public MGSignalProcessor {
public:
    PLRissetFilters();

    MGPropertyTable* GetPropertyTable() override;
    // Real-time contract: audio thread, graph lock held; no allocation.
    void Process() override;

    // The Q of the first sounding filter and of the others.
    static double FirstQ(double filterQ) { return filterQ * 49.0 + 1.0; }
    static double OtherQ(double filterQ) { return filterQ * 100.0 + 1.0; }
    // A FilterQ as the filters use it: as stored while both Qs are finite
    // and above 0.01 (below that the band is wider than the spectrum and
    // the coefficients overflow); otherwise kept to 0..1.
    static double UsableFilterQ(double stored);
    // A centre frequency as a filter takes it: a filter is stable only above
    // 0 Hz and below half the sample rate, so the centre is kept to 1 Hz ..
    // 0.49 x the sample rate (NaN gives 1 Hz).
    static double UsableCentre(double f);

    MGDoubleProperty Rate{0.1};             // octaves per second, -5..5
    MGDoubleProperty Spacing{1.5};          // frequency ratio of neighbouring filters
    MGRangeProperty Range{80.0f, 4000.0f};  // Hz, 20..10000
    MGIntProperty MaxFilters{10};           // filters that may sound, 1..50
    MGDoubleProperty FilterQ{0.2};          // 0..1; Q = FilterQ x 100 + 1 (the first: x 49 + 1)

    MGSignal scratch;                   // the dithered, DC-blocked input
    PLRissetRing<PLRissetFilter> ring;  // voice i starts at 100 x (i + 1) Hz
    int sounding = 0;                   // voices that sounded in the last block, from the first
    MGNoiseGenerator dither;            // uniform in [-2^-25, 2^-25), time-seeded
    MGDCBlocker dcBlocker;              // on the dithered input

private:
    MGStaticPropertyTable table;
    double contributions[MGBlockSize][PLRissetLanes];  // gain x output of each voice of one group
};
