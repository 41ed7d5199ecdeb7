// The delay-line granulators: the inlet is written into an 11-second delay
// line; a cloud of up to 20 grains reads it back at random delays and
// speeds, each grain with its own amplitude, stereo position, length and
// trapezoid envelope; the grain sum leaves through two outlets, cross-faded
// with the dry input, and is fed back into the line. Freeze stops the
// writing, so the grains keep reading the frozen last seconds.
//
// PLGrainDelay holds what "DLGranulator" (PLDLGranulator) and "Nebuliser"
// (PLNebuliser, nebuliser.h, whose grains are band-pass filtered) share.
#pragma once

#include "contraptions/generators/grain_engine.h"
#include "signal/band_pass_biquad.h"
#include "signal/dc_blocker.h"
#include "signal/delay_line.h"
#include "signal/gain_ramps.h"
#include "signal/limiter.h"
#include "signal/noise_generator.h"
#include "signal/one_pole.h"
#include "signal/property_table.h"
#include "signal/signal_processor.h"
#include "signal/voice_allocator.h"

#include <cstdint>

// One grain of a delay-line granulator: reads the line at its own speed
// through a linear trapezoid envelope (attack from 0, sustain, decay to
// about 0) into both outlets. Real-time safe.
struct PLDLGrain {
    enum State : std::uint8_t { Waiting = 0, Attack = 1, Sustain = 2, Decay = 3, Idle = 4 };

    MGDelayLine* delayLine = nullptr;  // the processor's line; not owned
    double delay = 0.0;                // seconds behind the line's next write at which the next block is read
    float pitch = 1.0f;                // playback speed ratio, 1 = unchanged
    std::uint32_t wait = 0;            // samples still to wait before the grain starts
    std::uint32_t attack = 0;          // samples left in the attack
    std::uint32_t sustain = 0;         // samples left at constant gain
    std::uint32_t decay = 0;           // samples left in the decay
    float step = 0.0f;                 // gain change per sample in the attack and the decay
    float gain = 0.0f;                 // current gain, the left pan gain included
    float leftGain = 0.0f;             // pan gain of outlet 0
    float rightRatio = 0.0f;           // pan gain of outlet 1 over that of outlet 0
    std::uint8_t state = Idle;

    // Adds the grain's share of this block into left and right; scratch
    // takes the samples it reads. False once the grain has ended. A grain
    // that waits past this block reads nothing and keeps its delay.
    bool Render(MGSignal& scratch, MGSignal& left, MGSignal& right);

protected:
    // Whether the grain waits past this block (then it has counted the
    // block off).
    bool WaitsPastBlock();
    // The envelope over this block's source samples in scratch.
    bool Envelope(const MGSignal& scratch, MGSignal& left, MGSignal& right);
};

// A grain whose source samples pass a band-pass filter of its own, from
// sample 0 of every block it reads (the samples before its onset included).
struct PLNebuliserGrain : PLDLGrain {
    BandPassBiquad filter;  // set anew, from silence, at every grain start

    PLNebuliserGrain()
    {
        filter.ClearState();
        filter.SetBandPass(440.0, 1.0);
    }
    bool Render(MGSignal& scratch, MGSignal& left, MGSignal& right);
};

// The processor of a delay-line granulator over its grain type. Inlet 0;
// outlets 0 (left) and 1 (right). Properties, registered in this order, all
// stored but Freeze: "InputGain" (gain 0..1.5), "Amplitude" (volume 0..1),
// "Panning" (pan 0..1), "DelayTime" (ms 0..9500), "Freeze" (switch),
// "Feedback" (fraction 0..0.9), "WetDryMix" (fraction 0..1), "PitchScaler"
// (speed ratio 0.25..4), "InteronsetTime" (ms 0.5..2000), "QuantizeAmount"
// (fraction 0..1), "QuantizeClocks" (ticks; no range), "GrainDuration" (ms
// 5..500), "AttDecRatio" (flat share of a grain, 0..0.9), "GrainSkew"
// (attack share of the rest, 0.05..0.95), "MaxGrains" (1..20). The ranges
// are those each grain draws its value from.
//
// Values are used as stored. Where one would make a number non-finite
// (a range end or a gain that is NaN or infinite, a feedback gain or a
// normaliser that gives no number, a filter cut-off from a grain of no
// length), that value is kept to its registered range at that point; an
// onset interval below one sample advances one sample, so that every
// block's onset loop ends.
template <class Grain>
class PLGrainDelay : public MGSignalProcessor {
public:
    static constexpr int GrainCount = 20;        // grains that may sound at once
    static constexpr double LineSeconds = 11.0;  // the delay line's length
    static constexpr float LimiterThreshold = 0.95f;
    static constexpr float LimiterClip = 1.5f;
    static constexpr double LimiterSeconds = 0.05;               // attack and release, 2205 samples
    static constexpr double LowPassAngularCutoff = 100530.9632;  // 2 pi x 16 kHz
    static constexpr float FlushThreshold = 1e-6f;

    // All grains back to the free stack; the next onset is the next block's
    // first sample. The line, the filters and the generators keep their state.
    void Reset() override;
    // Real-time contract: audio thread, graph lock held; no allocation.
    void Process() override;

    // The high-pass coefficient a for grains of at least shortestMs: cut-off
    // (1000 / shortestMs) x 2 + 50 Hz (450 Hz for 5 ms). A grain of no length
    // (or one that gives no number) takes the registered shortest, 5 ms.
    static float HighPassFeedback(double shortestMs);
    // The gain of the grain sum fed back into the line, from the PitchScaler
    // and Amplitude ranges (low end and span) and Feedback: 0.9288 x Feedback
    // with the default ranges. A result that is no number, or past the
    // loudest gain, is taken from the values kept to their registered ranges.
    static float FeedbackGain(double pitchLow, double pitchSpan, double ampLow, double ampSpan, double feedback);
    // Binds the onset generator to InteronsetTime: its ends in samples,
    // each at least one sample (shorter, zero and negative times included),
    // so that the schedule and the normaliser read the same intervals and
    // every onset advances.
    void SpreadOnsets();
    // The gain every grain's amplitude is scaled by: the inverse square root
    // of how deep the grains overlap (the mean duration over the mean
    // inter-onset time, when above 1), times 2 less the middle flat share.
    // 1.2027 with the defaults.
    static double Normaliser(double meanOnsetSamples, double meanDurationSamples, double meanFlatShare);

    MGDoubleProperty InputGain{1.0};               // gain of the inlet into the line
    MGRangeProperty Amplitude{1.0f, 1.0f};         // grain amplitudes
    MGRangeProperty Panning{0.0f, 1.0f};           // grain positions, 0 left .. 1 right
    MGRangeProperty DelayTime{0.0f, 0.0f};         // ms behind the input
    MGDoubleProperty Feedback{0.0};                // share of the grain sum fed back
    MGDoubleProperty WetDryMix{1.0};               // 0 dry .. 1 grains
    MGRangeProperty PitchScaler{1.0f, 1.0f};       // grain speed ratios
    MGRangeProperty InteronsetTime{20.0f, 25.0f};  // ms between onsets
    MGDoubleProperty QuantizeAmount{0.0};          // pull of onsets towards the clock grid, 0..1
    MGIntProperty QuantizeClocks{24};              // the grid, ticks; 0 none
    MGRangeProperty GrainDuration{30.0f, 40.0f};   // ms
    MGRangeProperty AttDecRatio{0.5f, 0.5f};       // flat share of a grain ("Shape")
    MGRangeProperty GrainSkew{0.5f, 0.5f};         // attack share of the rest
    MGBoolProperty Freeze{false};                  // stop writing into the line
    MGIntProperty MaxGrains{20};                   // grains sounding at once (at most 20)

    // The spread generators, all time-seeded alike, so one grain's draws
    // share their r. Onsets in samples, durations and delays in ms.
    MGNoiseGenerator amplitudeSpread, panSpread, pitchSpread, delaySpread, onsetSpread, durationSpread, flatSpread,
        skewSpread;
    MGSignal bus{0.0f};             // what is written into the line
    MGDelayLine line{LineSeconds};  // 485,376 samples
    std::uint32_t nextOnset = 0;    // samples from this block's start to the next onset
    Grain grains[GrainCount];
    MGVoiceAllocator<Grain> pool{grains, GrainCount};
    MGWetDryGains wetDry;  // {1, 0} until the first block
    MGDCBlocker dcBlocker;
    MGOnePole highPass{0.0f, 1.0f, 0.0f};  // follows the shortest grain
    MGOnePole lowPass;                     // 16 kHz
    MGNoiseGenerator dither;               // uniform in [-2^-25, 2^-25)
    MGFlushToZero flush{FlushThreshold};
    MGLimiter limiter{LimiterThreshold, LimiterClip, LimiterSeconds, 0.0, LimiterSeconds};
    MGSignal scratch{0.0f};  // the samples one grain reads in one block

protected:
    PLGrainDelay();
    // Registers the 15 properties above, in their order.
    void AddGrainDelayProperties(MGStaticPropertyTable::ClassInfo& info);
    // The pan table of the grain type, made on first use.
    static const GrainPanTable& PanTable();

    // Hooks of a type whose grains carry a filter: polled after GrainSkew;
    // run at a grain's start, right after it was acquired.
    virtual void PollGrainFilters() {}
    virtual void StartGrainFilter(Grain&) {}

    MGStaticPropertyTable table;

private:
    void StartGrain(std::uint32_t w, double e, bool frozen);
    void WriteLine(const MGSignal& in, const MGSignal& left, const MGSignal& right);
};

// "DLGranulator" (Effects, help 1011).
class PLDLGranulator final : public PLGrainDelay<PLDLGrain> {
public:
    MGPropertyTable* GetPropertyTable() override;
};

extern template class PLGrainDelay<PLDLGrain>;
extern template class PLGrainDelay<PLNebuliserGrain>;
