// The bassline synthesiser: a one-bar, sixteen-step sequencer driving a
// monophonic voice (saw or square wavetable, resonant state-variable
// low-pass swept by a decaying envelope and a slow LFO, a fast gate ramp, a
// soft clipper and a smoothed output level). Tied steps glide into the next
// note without a new attack. With its inlet connected, the input replaces
// the oscillator and the voice becomes a gated, swept filter.
#pragma once

#include "signal/function_table.h"
#include "signal/gain_ramps.h"
#include "signal/noise_generator.h"
#include "signal/oscillator.h"
#include "signal/property_table.h"
#include "signal/signal_processor.h"

#include <cmath>
#include <cstdint>

// The gate: a linear ramp up over the attack, held, then down over the
// release. It counts as on while its step is positive (attacking or held).
struct BasslineGateRamp {
    int attackLength = 30;    // samples
    int releaseLength = 700;  // samples
    int stepsLeft = 0;        // samples of the ramp still to run
    double gain = 0.0;        // current gain, 0..1
    double step = -1.0;       // added to gain per sample while stepsLeft > 0

    bool IsOn() const { return step > 0.0; }
    // From gain 0 up to 1 over the attack.
    void Attack()
    {
        stepsLeft = attackLength;
        step = 1.0 / attackLength;
        gain = 0.0;
    }
    // From gain 1 down to 0 over the release (also when the attack had not
    // finished).
    void Release()
    {
        stepsLeft = releaseLength;
        step = -1.0 / releaseLength;
        gain = 1.0;
    }
    // Silent: off, gain 0.
    void Silence()
    {
        stepsLeft = 0;
        gain = 0.0;
        step = -1.0;
    }
};

// An exponential envelope evaluated once per block: from start at count 0
// to end at count length, then held at end.
struct BasslineExpEnvelope {
    float start = 0.0f;
    float end = 0.0f;
    float multiplier = 1.0f;   // current's factor per evaluation: endRatio^(1 / length)
    float scale = 0.0f;        // (end - start) / (1 - endRatio)
    float endRatio = 0.0f;     // what current has reached at count length
    float current = 1.0f;      // 1 at the start, falling by multiplier
    std::uint32_t length = 0;  // evaluations from start to end
    std::uint32_t count = 0;   // evaluations since the start (held at length)

    // The value of this block, then one step on.
    float Evaluate()
    {
        if (count >= length)
            return end;
        ++count;
        const float value = start + (1.0f - current) * scale;
        current *= multiplier;
        return value;
    }
    void Restart()
    {
        current = 1.0f;
        count = 0;
    }
    // multiplier and scale for a new end ratio.
    void SetEndRatio(float ratio)
    {
        endRatio = ratio;
        multiplier = std::pow(ratio, 1.0f / static_cast<float>(length));
        SetScale();
    }
    void SetScale() { scale = (end - start) / (1.0f - endRatio); }
};

// "Bassline" (Signal Generators, help 1006): 1 inlet, 1 outlet. Properties,
// all stored, in this order: "Volume", "Mute", "Waveform", "CutoffFreq",
// "Resonance", "EnvMod", "Decay", "Accent", "Overdrive", "LFORate",
// "LFODepth" (numbers 0..1, "LFORate" 0.1..1), the step masks "Gates",
// "Accents", "Ties" (bit i: step i; no range) and the note rows "Notes_0"
// (steps 0..7) and "Notes_1" (steps 8..15), signed bytes, 0 meaning no note.
//
// Runs on the tick loop of the document's clock (clock_synced.h) with a
// pattern of one bar: at sub-tick 0 of a step a gated note starts (or, over
// a tie, glides), at sub-tick 3 an untied note is released; a stopped clock
// releases the note at once. Mute is taken at step 0 only.
//
// The sound-shaping knobs (all but Volume) are used within their ranges: a
// value beyond one end, as a document may hold, sounds as that end; LFORate
// reaches down to 0, its default. Volume is a level and plays as stored.
class PLBassline final : public MGSignalProcessor {
public:
    static constexpr int PatternTicks = 96;               // one bar of 16 steps
    static constexpr std::uint32_t EnvelopeLength = 723;  // blocks in 4.2 s: trunc(44100 / 256 x 4.2)

    PLBassline();

    MGPropertyTable* GetPropertyTable() override;
    // Silences the gate; pitch, envelopes and mute latch stay.
    void Reset() override;
    // Real-time contract: audio thread, graph lock held; no allocation.
    void Process() override;

    // The events of tick t (see the class comment).
    void HandleTick(int t);
    // Renders samples index .. end - 1 of the outlet at the block's
    // amplitude amp and clipper drive; index := end. The pitch glides once
    // per call.
    void RenderUntil(int& index, int end, double amp, float drive);

    // The soft clipper: y x drive, past 1 bent by 2 - (2 - y)^3 toward 2,
    // then divided by drive; the sign is kept. The bend tops out at 2: past
    // it the cubic would rise again, ever faster, so drive x y is limited to 2
    // and the clipper's output to 2 / drive.
    static float SoftClip(float y, float drive);
    // The largest magnitude an output sample can reach in a block: the
    // largest smoothed level (its value now or the one it glides to) x amp
    // x the most the clipper gives out (2 / drive), whatever the filter
    // gives it.
    static double LevelBound(double smoothed, double amp, float drive);
    // The filter envelope's end ratio for a Decay: e^-((7.5 x Decay - 10)^2).
    static float DecayEndRatio(double decay);
    // 1 + Overdrive as the clipper applies it, Overdrive kept to 0..1.
    static float DriveOf(double overdrive);
    // The note of step 0..15 as stored.
    int NoteOf(int step) const;

    MGDoubleProperty Volume{0.0};      // output level, 0..1 (enters twice: the level follows its square)
    MGBoolProperty Mute{false};        // no new notes from the next bar start on
    MGIntProperty Waveform{0};         // 0 saw, any other value square
    MGDoubleProperty CutoffFreq{0.5};  // base cutoff, 0..1
    MGDoubleProperty Resonance{0.0};   // 0..1
    MGDoubleProperty EnvMod{0.5};      // depth of the filter envelope, 0..1
    MGDoubleProperty Decay{0.5};       // decay of the filter envelope, 0..1
    MGDoubleProperty Accent{0.0};      // strength of accented steps, 0..1
    MGDoubleProperty Overdrive{0.0};   // drive of the soft clipper, 0..1
    MGDoubleProperty LFORate{0.0};     // LFO speed, 0.1..1 (the default lies below)
    MGDoubleProperty LFODepth{0.0};    // LFO depth on the envelope depth, 0..1
    MGIntProperty Gates{65535};        // bit i: step i plays
    MGIntProperty Accents{0};          // bit i: step i is accented
    MGIntProperty Ties{0};             // bit i: step i is not released at its sub-tick 3
    MG8CharsProperty Notes_0;          // notes of steps 0..7; 36 each at the start
    MG8CharsProperty Notes_1;          // notes of steps 8..15; 36 each at the start

    MGFunctionTable sawTable{1024};
    MGFunctionTable squareTable{1024};
    MGFunctionTable lfoTable{1024};  // 0..1
    MGOscillator oscillator;         // on the saw or square table
    MGOscillator lfo;                // ticked once per block
    double frequency = 100.0;        // Hz, gliding toward targetFrequency
    double targetFrequency = 100.0;  // Hz
    double glide = 0.0;              // the distance to the target shrinks by this per RenderUntil: 0.997^256
    BasslineGateRamp gate;
    BasslineExpEnvelope filterEnvelope;
    BasslineExpEnvelope amplitudeEnvelope;
    double f1 = 0.0;          // filter frequency coefficient, 2 sin(pi cutoff / rate)
    double q = 1.0;           // filter damping
    double band = 0.0;        // filter state
    double low = 0.0;         // filter state
    double accent = 0.0;      // accent of the sounding note
    bool muteLatch = false;   // Mute as taken at the last step 0
    MGSmoothedGain volume;    // Volume through a 20 Hz one-pole
    MGNoiseGenerator dither;  // uniform in [-2^-25, 2^-25), added to the source

private:
    MGStaticPropertyTable table;
    bool ClockRunning() const;
};
