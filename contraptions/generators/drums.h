// The drum machine: five sample voices with a two-bar pattern of 32 steps
// each. A voice plays its WAVE file, held whole in memory, from the start at
// every set step bit, fading out over the tick before each hit; voices 0
// and 1 can cut each other off (an open and a closed hi-hat).
#pragma once

#include "contraptions/generators/sample_file.h"
#include "signal/function_table.h"
#include "signal/property_table.h"
#include "signal/signal_processor.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// One sample voice of the drum machine.
struct PLDrumVoice {
    std::unique_ptr<MGFunctionTable> table;  // the file's frames as one channel (guard 0), or none
    double position = 0.0;                   // frames into the table; the voice sounds while position < length
    double rate = 1.0;                       // file frames per output sample: file rate / 44,100
    std::uint32_t start = 0;                 // where a hit starts (always 0)
    std::uint32_t length = 0;                // frames of the table; 0 without one
    float gain = 0.0f;                       // level of the sounding hit
    float fadeStep = 0.0f;                   // taken off gain per sample while the voice fades (0: none)
    bool muteLatch = false;                  // Mutes_i as taken at the last half-pattern start
    std::atomic<PLSampleLoad> load{PLSampleLoad::None};  // how the last load of its file went

    bool Sounding() const { return position < length; }
    void Stop() { position = length; }
};

// "Drums" (Signal Generators, help 1004): no inlets, 1 outlet. Properties,
// all stored, in this order: "Volume" (gain units, 0..1), "Mute",
// "Gate0And1", "File_0" .. "File_4" (file names, relative to the sound-file
// folders where possible), "Volume_0" .. "Volume_4" (gain units, 0..1),
// "Gates_0" .. "Gates_4" (bit s: the voice hits at step s), "Mutes_0" ..
// "Mutes_4".
//
// Runs on the tick loop of the document's clock (clock_synced.h) with a
// pattern of two bars, and only while the clock runs: hits at sub-tick 0,
// fades at sub-tick 5 before a hit, mutes taken at steps 0 and 16. A
// changed file is read inside Process, in the block after the change.
class PLDrums final : public MGSignalProcessor {
public:
    static constexpr int VoiceCount = 5;
    static constexpr int PatternTicks = 192;  // two bars of 16 steps

    PLDrums();

    MGPropertyTable* GetPropertyTable() override;
    // Stops every voice.
    void Reset() override;
    // Real-time contract: audio thread, graph lock held. Allocates and
    // reads a file only in the block after a File_i changed (LoadVoice);
    // nothing else allocates.
    void Process() override;

    // The events of tick t (see the class comment).
    void HandleTick(int t);
    // Adds samples index .. end - 1 of every sounding voice into the outlet;
    // index := end.
    void RenderUntil(int& index, int end);
    // Reads File_i into voice i's table: the whole file as one channel at
    // its own rate (a stereo file averaged), silent until its next hit. A
    // file that cannot be read, or held, leaves the voice without a table.
    void LoadVoice(int i);

    // Whether the editor marks voice i's file name (" !"): see
    // PLSampleFileMarked. GUI thread.
    bool FileMarked(int i) const { return PLSampleFileMarked(File[i], voices[i].load); }

    MGDoubleProperty Volume{0.0};     // master level, 0..1
    MGBoolProperty Mute{false};       // no hits from the next half-pattern start on
    MGBoolProperty Gate0And1{false};  // voices 0 and 1 cut each other off
    std::array<MGCStringProperty, VoiceCount> File;
    std::array<MGDoubleProperty, VoiceCount> Volumes;  // "Volume_i", 0..1
    std::array<MGIntProperty, VoiceCount> Gates;       // "Gates_i": bit s, hit at step s
    std::array<MGBoolProperty, VoiceCount> Mutes;      // "Mutes_i": silenced from the next half-pattern start on

    std::array<PLDrumVoice, VoiceCount> voices;
    bool muteLatch = false;  // Mute as taken at the last half-pattern start

private:
    MGStaticPropertyTable table;
};

// The caption of a drum voice's file button: "[ empty ]" for an empty name;
// otherwise the name without its last four characters (the extension), cut
// to "..." and its last 16 characters when longer than 16 (a name of four
// characters or fewer gives its first character); then " !" when marked
// (see PLDrums::FileMarked).
std::string PLDrumsFileCaption(std::string_view name, bool marked);
