// The arpeggiator: a set of semitone positions (the pitch set) walked up,
// down, up and down, or at random over one or more transpositions, one note
// per triggered semiquaver, played by a drone of two wavetable oscillators
// that modulate each other's frequency. A note only moves the pitch (tied
// notes glide); there is no amplitude envelope.
#pragma once

#include "signal/function_table.h"
#include "signal/gain_ramps.h"
#include "signal/noise_generator.h"
#include "signal/oscillator.h"
#include "signal/property_table.h"
#include "signal/signal_processor.h"

#include <cstdint>

// The arpeggiator's oscillators: a table oscillator whose increment may be
// negative (the phase then runs backwards) and is brought back into the
// table after every tick, exactly as MGOscillator does.
using MGFMOscillator = MGOscillator;

// "Arpeggiator" (Beta, help context 0): no inlets, 1 outlet. Properties, all
// stored, in this order: "Volume", "Mute", "Osc1Waveform", "Osc2Waveform"
// (0 sine, 1 saw, 2 or more square), "Osc2Transpose" (semitones, 0..24),
// "DetuneAmount", "OscBalance", "OscFeedback", "Glide" (0.0001..1),
// "Direction" (0 up, 1 down, 2 up and down, 3 random), "BaseOctave" (1..8),
// "CycleTranspose" (1..12), "Range" (1..8), "RandomSkip", "RandomRepeat"
// (fractions), "CycleLength" (0..1024), "Notes" (bit p: the pitch set),
// "Triggers" (bit s: a note at step s), "Ties" (bit s: the note after step
// s glides).
//
// Runs on the tick loop of the document's clock (clock_synced.h) with a
// pattern of two bars, whether or not the clock runs: at sub-tick 0 of a
// triggered step a new note is taken while the clock runs; Mute is taken at
// steps 0 and 16; every CycleLength steps the walk restarts.
class PLArpeggiator final : public MGSignalProcessor {
public:
    static constexpr int PatternTicks = 192;  // two bars of 16 steps

    PLArpeggiator();

    MGPropertyTable* GetPropertyTable() override;
    // Real-time contract: audio thread, graph lock held; no allocation.
    void Process() override;

    // The events of tick t (see the class comment).
    void HandleTick(int t);
    // Renders samples index .. end - 1 of the outlet (silence while the
    // mute latch is set, the voice standing still); index := end.
    void RenderUntil(int& index, int end);
    // Moves the walk (p, q) as Direction, RandomSkip and RandomRepeat say
    // and returns its note, 12 x BaseOctave + q x CycleTranspose + p (not
    // yet folded into 0..127).
    std::int64_t NextNote();

    MGDoubleProperty Volume{0.0};         // output level, 0..1
    MGBoolProperty Mute{false};           // silence from the next half-pattern start on
    MGIntProperty Osc1Waveform{1};        // 0 sine, 1 saw, 2 or more square
    MGIntProperty Osc2Waveform{1};        // the same for oscillator 2
    MGDoubleProperty Osc2Transpose{0.0};  // oscillator 2's interval, semitones, 0..24
    MGDoubleProperty DetuneAmount{0.05};  // extra detune of oscillator 2, 1 = one semitone
    MGDoubleProperty OscBalance{0.5};     // 0 oscillator 1 only, 1 oscillator 2 only
    MGDoubleProperty OscFeedback{0.0};    // cross frequency modulation depth, 0..1
    MGDoubleProperty Glide{0.2};          // glide time of tied notes, 0.0001..1
    MGIntProperty Direction{0};           // 0 up, 1 down, 2 up and down, 3 random
    MGIntProperty BaseOctave{4};          // note of position 0 = 12 x BaseOctave
    MGIntProperty CycleTranspose{12};     // semitones between successive passes
    MGIntProperty Range{1};               // number of passes
    MGDoubleProperty RandomSkip{0.0};     // chance that a step advances twice
    MGDoubleProperty RandomRepeat{0.0};   // chance that a step repeats the last note
    MGIntProperty CycleLength{0};         // restart the walk every CycleLength steps; 0 never
    MGIntProperty Notes{145};             // pitch set: bit p, semitone p above the base (0, 4, 7)
    MGIntProperty Triggers{-1};           // bit s: take a new note at step s
    MGIntProperty Ties{0};                // bit s: the note after step s glides

    MGFunctionTable sineTable{1024};
    MGFunctionTable sawTable{1024};
    MGFunctionTable squareTable{1024};
    MGFMOscillator oscillator1;  // on the saw table at the start
    MGFMOscillator oscillator2;  // on the square table at the start
    float o1 = 0.0f;             // last output of oscillator 1
    float o2 = 0.0f;             // last output of oscillator 2
    float g1 = 0.0f;             // oscillator 1's gain, sqrt(1 - OscBalance)
    float g2 = 0.0f;             // oscillator 2's gain, sqrt(OscBalance)
    float ratio = 1.0f;          // oscillator 2's frequency over oscillator 1's
    MGSmoothedGain glide;        // the frequency in Hz, gliding to its target
    MGSmoothedGain volume;       // Volume through a 1 Hz one-pole
    int p = 0;                   // the walk's position in the pitch set, 0..32
    std::int64_t q = 0;          // the walk's pass (wide: Range may be any int)
    int sign = 1;                // the up-and-down walk's direction, +1 or -1
    MGNoiseGenerator random;     // uniform in [0, 1)
    bool muteLatch = false;      // Mute as taken at the last half-pattern start

private:
    MGStaticPropertyTable table;
    // Whether the pitch set holds position n (0..31).
    bool InSet(int n) const { return (static_cast<std::uint32_t>(Notes.Get()) >> n) & 1u; }
    // The last pass, Range - 1.
    std::int64_t LastPass() const { return static_cast<std::int64_t>(Range.Get()) - 1; }
    void MoveUp();
    void MoveDown();
    void MoveUpAndDown();
    void MoveAtRandom();
};
