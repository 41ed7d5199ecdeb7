// The reverb: a mono-in, stereo-out Schroeder reverberator (four parallel
// combs, one allpass in series, two slightly different output allpasses for
// left and right) with an equal-power wet/dry mix.
#pragma once

#include "signal/comb.h"
#include "signal/dc_blocker.h"
#include "signal/gain_ramps.h"
#include "signal/noise_generator.h"
#include "signal/property_table.h"
#include "signal/signal_processor.h"

#include <memory>

// The comb and allpass network. Owns its delay elements and blocks; made
// and destroyed on the GUI thread.
class MGCmixReverb {
public:
    static constexpr int CombCount = 4;
    // The comb delays, seconds.
    static constexpr float CombDelays[CombCount] = {0.0297f, 0.0371f, 0.0411f, 0.0437f};
    static constexpr float SeriesDelay = 0.005f;   // series allpass delay, seconds
    static constexpr float OutputDelay = 0.0017f;  // left output allpass delay, seconds; the right's is 1.01 times it

    // Builds the network with a reverb time of 1 s.
    MGCmixReverb();
    MGCmixReverb(const MGCmixReverb&) = delete;
    MGCmixReverb& operator=(const MGCmixReverb&) = delete;

    // Comb feedback for a 60 dB decay in seconds (> 0): 0.001^(delay /
    // seconds); every change after the first ramps over one block.
    // Real-time safe.
    void SetReverbTime(double seconds);
    // One block: in is read first (DC-blocked), so outLeft may be in.
    // Real-time contract: no allocation.
    void Process(const MGSignal& in, MGSignal& outLeft, MGSignal& outRight);

    const MGComb& Comb(int k) const { return *combs[k]; }
    const MGAllpass& SeriesAllpass() const { return *seriesAllpass; }
    const MGAllpass& LeftAllpass() const { return *leftAllpass; }
    const MGAllpass& RightAllpass() const { return *rightAllpass; }

private:
    std::unique_ptr<MGComb> combs[CombCount];  // parallel feedback combs
    std::unique_ptr<MGAllpass> seriesAllpass;  // behind the combs
    std::unique_ptr<MGAllpass> leftAllpass;    // to the left outlet
    std::unique_ptr<MGAllpass> rightAllpass;   // to the right outlet
    MGDCBlocker dcBlocker;                     // on the input
    MGSignal input;                            // the DC-blocked input
    MGSignal work;                             // one element's output
    MGSignal sum;                              // the combs' sum
};

// "NastyReverb": 1 inlet, 2 outlets (0 left, 1 right). Properties
// "ReverbTime" (seconds, 0.1..10) and "WetDryMix" (fraction, 0..1), both
// stored.
class PLCmixReverb final : public MGSignalProcessor {
public:
    PLCmixReverb();

    MGPropertyTable* GetPropertyTable() override;
    // Real-time contract: audio thread, graph lock held; no allocation.
    void Process() override;

    // The wet and dry gains of a mix value: equal power, 0.5 giving 0.707
    // on both.
    static MGWetDryGains GainsFor(double mix);

    MGDoubleProperty ReverbTime{1.0};  // 60 dB decay time of the combs, seconds, 0.1..10
    MGDoubleProperty WetDryMix{0.5};   // 0 dry only, 1 wet only

    MGCmixReverb network;
    MGWetDryGains gains;      // wet on the network's output, dry on the inlet
    MGNoiseGenerator dither;  // uniform in [-2^-25, 2^-25), added to the network's input

private:
    MGStaticPropertyTable table;
};
