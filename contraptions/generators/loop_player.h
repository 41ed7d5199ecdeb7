// The loop player: one WAVE file played as a loop of a whole number of bars
// locked to the tempo clock. The file is held in memory as 16-bit samples;
// every clock tick places the play position anew from the tick number, so
// the loop follows tempo changes, position jumps and transport starts at
// once. Stretched, the file spans the loop exactly; unstretched, it plays at
// its own rate from each loop start.
#pragma once

#include "contraptions/generators/sample_file.h"
#include "signal/property_table.h"
#include "signal/signal_processor.h"

#include <atomic>
#include <cstdint>
#include <memory>

// "LoopPlayer" (Signal Generators, help 1003): no inlets, 2 outlets (left,
// right). Properties, all stored, in this order: "File" (file name,
// relative to the sound-file folders where possible), "BarCount" (loop
// length in bars of 96 ticks), "Stretch", "Phase" (offset of the loop in
// steps of 6 ticks), "Mute".
//
// Renders its block in segments between the clock ticks (as the tick loop
// of clock_synced.h), only while the clock runs; Mute is taken when the
// block's first tick is a bar start. A changed file is read inside Process,
// in the block after the change.
class PLLoopPlayer final : public MGSignalProcessor {
public:
    PLLoopPlayer();

    MGPropertyTable* GetPropertyTable() override;
    // Real-time contract: audio thread, graph lock held. Allocates and
    // reads a file only in the block after File changed (LoadSoundfile);
    // nothing else allocates.
    void Process() override;

    // Reads File into the buffer: every frame at the file's own rate, as
    // 16-bit samples of one channel or two (stereo) interleaved, and a copy
    // of frame 0 after the last. A file that cannot be read, or held, leaves
    // the player without a buffer (silent).
    void LoadSoundfile();
    // The loop length in bars as the player uses it: BarCount, or 1 for a
    // count below 1.
    std::int64_t Bars() const;

    // Whether the editor marks the file with the exclamation icon: see
    // PLSampleFileMarked. GUI thread.
    bool FileMarked() const { return PLSampleFileMarked(File, load); }

    MGCStringProperty File;        // the WAVE file
    MGIntProperty BarCount{1};     // loop length in bars
    MGBoolProperty Stretch{true};  // fit the file to the loop length
    MGIntProperty Phase{0};        // offset of the loop in steps of 6 ticks
    MGBoolProperty Mute{false};    // silence from the next bar start on

    bool active = true;                                  // not Mute, as taken at the last bar start
    std::unique_ptr<std::int16_t[]> buffer;              // (frameCount + 1) frames of 1 or 2 channels, or none
    double rateRatio = 1.0;                              // file sample rate / 44,100
    std::uint32_t frameCount = 0;                        // frames of the file (the guard frame not counted)
    bool stereo = false;                                 // two interleaved channels
    std::atomic<PLSampleLoad> load{PLSampleLoad::None};  // how the last load of File went

private:
    MGStaticPropertyTable table;
    // Renders the block in segments, the first ending at tick d, offset
    // samples from the block's first sample, the next ones samplesPerTick
    // apart.
    void Render(int d, double offset, double samplesPerTick);
};
