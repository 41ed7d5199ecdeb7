// The sound-file granulator: one WAVE file held in memory (at most 15.5
// seconds of it) played as a stream of grains, each from a random place in
// the file, at a random speed, amplitude, stereo position, length and
// raised-cosine envelope, with exponentially distributed onsets of a given
// mean density.
#pragma once

#include "contraptions/generators/grain_engine.h"
#include "signal/noise_generator.h"
#include "signal/property_table.h"
#include "signal/signal_processor.h"
#include "signal/voice_allocator.h"

#include <atomic>
#include <cstdint>
#include <memory>

// One grain of the sound-file granulator: reads the sample buffer from its
// position at its own step through an envelope that rises as 1 - cos over
// the attack, holds 2 and falls as 1 + cos over the decay (a rotating
// phasor, no cosine per sample); the pan gains carry half the amplitude.
// Real-time safe.
struct PLBubbleGrain {
    enum State : std::uint8_t { Attack = 0, Sustain = 1, Decay = 2, Idle = 3 };

    const std::int16_t* samples = nullptr;  // the processor's buffer, interleaved when stereo; not owned
    std::uint32_t frames = 0;               // frames in the buffer, the guard frame not counted
    bool stereo = false;                    // two interleaved channels
    double step = 0.0;                      // file frames per output sample
    double position = 0.0;                  // read position, file frames
    std::uint32_t wait = 0;                 // samples of this block before the grain starts
    std::uint32_t attack = 0;               // samples left in the attack
    std::uint32_t sustain = 0;              // samples left at full gain
    std::uint32_t decay = 0;                // samples left in the decay
    float leftGain = 0.0f;                  // gain of outlet 0, half the amplitude included
    float rightGain = 0.0f;                 // gain of outlet 1
    std::uint8_t state = Idle;
    float sinTheta = 0.0f, cosTheta = 0.0f;  // rotation of the envelope phasor per sample
    float s = 1.0f, c = 0.0f;                // the phasor; the envelope is c + 1

    // Adds the grain's share of this block into left and right, reading its
    // source samples into the two scratch blocks. False once the grain has
    // ended. Only positions inside the buffer are read: before its start
    // (a negative start or speed) the grain plays silence and moves on,
    // past its end it plays silence to the end of its envelope.
    bool Render(MGSignal& leftScratch, MGSignal& rightScratch, MGSignal& left, MGSignal& right);
};

// What became of the last load of the sound file, for the editor to show.
enum class PLSoundfileLoad : std::uint8_t {
    None,        // no file named
    Loaded,      // the file is in memory
    Missing,     // the name does not resolve to an existing file
    Unreadable,  // the file is no WAVE file this program reads
    NoMemory,    // the samples did not fit into memory
};

// "BubbleBlower" (Signal Generators, help 1021): no inlets; outlets 0
// (left) and 1 (right). Properties, registered in this order, all stored:
// "File" (text; the name as stored, relative to a sound-file folder where
// possible), "Amplitude" (volume 0..1), "Panning" (pan 0..1), "Inskip" (ms
// from the file's start, 0..15000), "PitchScaler" (speed ratio 0.25..4),
// "Density" (mean onsets per second, 0.1..2000), "QuantizeAmount" (fraction
// 0..1), "QuantizeClocks" (ticks; no range), "GrainDuration" (ms 5..500),
// "AttDecRatio" (flat share, 0..0.9), "GrainSkew" (attack share of the
// rest, 0.05..0.95), "MaxGrains" (1..20).
//
// The file is read inside Process, in the block after File changed (the
// design puts sample loads on the audio thread): that block allocates and
// reads the file; every other block allocates nothing.
//
// Values are used as stored, except: a range end that is NaN or infinite
// is kept to its registered range; a Density outside 0.1..2000 (none,
// negative, or so high that onsets could no longer advance) is taken at the
// nearer end; a normaliser that gives no number scales by 1.
class PLBubbleBlower final : public MGSignalProcessor {
public:
    static constexpr int GrainCount = 20;           // grains that may sound at once
    static constexpr double LongestSeconds = 15.5;  // of the file loaded, at its own rate
    static constexpr double MinDensity = 0.1, MaxDensity = 2000.0;

    PLBubbleBlower();

    // All grains back to the free stack, the next onset at the next block's
    // first sample; the sample buffer stays.
    void Reset() override;
    // Real-time contract: audio thread, graph lock held; no allocation,
    // except that the block after File changed loads the file.
    void Process() override;
    MGPropertyTable* GetPropertyTable() override;

    // What the last load gave (any thread).
    PLSoundfileLoad LoadState() const { return loadState.load(std::memory_order_acquire); }
    // Frames of the buffer (the guard frame not counted); 0 without one.
    std::uint32_t FrameCount() const { return frameCount; }
    // Whether the buffer holds two channels.
    bool IsStereo() const { return stereo; }
    // The file's sample rate over MGSampleRate.
    double RateRatio() const { return rateRatio; }
    // The buffer: FrameCount() + 1 frames (the last a copy of the first),
    // interleaved when stereo; null without one.
    const std::int16_t* Samples() const { return samples.get(); }

    // The frames loaded of a file of fileFrames frames at fileRate Hz: at
    // most 15.5 seconds of them.
    static std::uint32_t FramesToLoad(std::uint32_t fileFrames, double fileRate);
    // The gain every grain's amplitude is scaled by: the inverse square root
    // of how deep the grains overlap (density x mean duration over the
    // sample rate, when at least 1), times 2 less the middle flat share.
    // 1.5 with the defaults.
    static double Normaliser(double density, double meanDurationSamples, double meanFlatShare);
    // Density as the onsets use it.
    static double UsableDensity(double density);

    MGCStringProperty File;                       // the sound file's name as stored
    MGRangeProperty Amplitude{1.0f, 1.0f};        // grain amplitudes
    MGRangeProperty Panning{0.0f, 1.0f};          // grain positions, 0 left .. 1 right
    MGRangeProperty Inskip{0.0f, 0.0f};           // start positions, ms from the file's start
    MGRangeProperty PitchScaler{1.0f, 1.0f};      // grain speed ratios
    MGDoubleProperty Density{10.0};               // mean onsets per second
    MGDoubleProperty QuantizeAmount{0.0};         // pull of onsets towards the clock grid, 0..1
    MGIntProperty QuantizeClocks{24};             // the grid, ticks; 0 none
    MGRangeProperty GrainDuration{30.0f, 40.0f};  // ms
    MGRangeProperty AttDecRatio{0.5f, 0.5f};      // flat share of a grain ("Shape")
    MGRangeProperty GrainSkew{0.5f, 0.5f};        // attack share of the rest
    MGIntProperty MaxGrains{20};                  // grains sounding at once (at most 20)

    // The spread generators, all time-seeded alike. The onset generator
    // draws in [0.00001, 1): an onset interval is -ln of a draw over the
    // density.
    MGNoiseGenerator amplitudeSpread, panSpread, pitchSpread, inskipSpread, onsetSpread, durationSpread, flatSpread,
        skewSpread;
    std::int32_t nextOnset = 0;  // samples from this block's start to the next onset
    PLBubbleGrain grains[GrainCount];
    MGVoiceAllocator<PLBubbleGrain> pool{grains, GrainCount};

private:
    // Frees the buffer and loads File anew; every grain stops and the onset
    // schedule starts again.
    void LoadSoundfile();
    void StartGrain(std::uint32_t w, double e);
    static const GrainPanTable& PanTable();

    MGStaticPropertyTable table;
    std::unique_ptr<std::int16_t[]> samples;  // the loaded file, FrameCount() + 1 frames
    double rateRatio = 1.0;                   // file sample rate / MGSampleRate
    std::uint32_t frameCount = 0;             // frames loaded
    bool stereo = false;                      // the file has two channels
    std::atomic<PLSoundfileLoad> loadState{PLSoundfileLoad::None};
    MGSignal leftScratch{0.0f}, rightScratch{0.0f};  // one grain's source samples of one block
};
