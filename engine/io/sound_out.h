// The sound output type "SoundOut": the patch's main stereo output to the
// output device of output slot 0, with recording into a 44,100 Hz 16-bit
// stereo WAVE file and playback of that file through the slot.
#pragma once

#include "engine/io/io_contraption_pool.h"
#include "engine/model/contraption.h"
#include "engine/model/contraption_maker.h"
#include "signal/property_table.h"
#include "soundfile/wave_out_file.h"

#include <cstdint>
#include <memory>

// Output slot 0's processor: 2 inlets (left, right), 0 outlets. The pool
// owns it and lends it to one contraption at a time.
//
// "Action" is a command (0 stop, 1 play, 2 record) that Process takes from
// the property's changed flag. Recording keeps up to 16384 frames in memory
// and writes them in whole buffers; whatever is held is written, and the
// header updated, whenever recording ends, the file is closed or replaced,
// or the processor goes.
class PLSoundOut final : public PLSoundOutSlotProcessor {
public:
    // Transport states.
    static constexpr int NoFile = -1;
    static constexpr int Idle = 0;
    static constexpr int Recording = 1;
    static constexpr int WaitingForSoundIn = 2;
    static constexpr int Playing = 3;
    // Frames of the sample buffer (16384 interleaved stereo frames).
    static constexpr std::uint32_t BufferFrames = 16384;
    static constexpr int BufferSamples = 2 * BufferFrames;

    PLSoundOut();
    // Writes what recording still holds and closes the file.
    ~PLSoundOut() override;

    // What the pool calls to make output slot 0's processor.
    static std::unique_ptr<PLSoundOutSlotProcessor> MakeForPool();

    // Registers "OutputFile", "Action", "FileMode", "PunchMode",
    // "RecordDuration" once and returns the table.
    MGPropertyTable* GetPropertyTable() override;
    // OpenFile, then "OutputFile" counts as seen. Graph lock held.
    void PropertiesChanged() override;
    void Reset() override {}
    // Keeps the inlets, runs the transport: recording appends the inlets to
    // the file, playing reads the file into the playback signals.
    //
    // Real-time contract: where the patch runs (output thread, or the export
    // on the GUI thread), graph lock held. No allocation; reads and writes
    // the file once per 64 blocks and at the transport's changes, as the
    // design allows.
    void Process() override;

    // The playback signals for a block played from the file (including the
    // block in which playback reached the end), otherwise the inlets of the
    // last block. Output thread, graph lock held.
    void GetOutputBuffers(const MGSignal*& left, const MGSignal*& right) override;
    // (Re)opens "OutputFile" for update (created when missing) and leaves the
    // transport idle with "Action" 0; a file of another format, or none,
    // leaves no file. Graph lock held.
    void OpenFile();
    // Back to the start values with the file closed. Graph lock held.
    void ResetProperties() override;

    // Transport state (NoFile .. Playing); any thread.
    int TransportState() const { return transportState.Get(); }
    // File position and length, ms; any thread.
    double Location() const { return location.Get(); }
    double Duration() const { return duration.Get(); }

private:
    void StartPlay();
    void StartRecord();
    void FlushRecording();
    // Writes what recording holds when the transport is recording or
    // waiting.
    void LeaveRecording();
    void DropFile();

    MGCStringProperty outputFile;          // path of the WAVE file; none at start
    MGIntProperty action{0};               // command: 0 stop, 1 play, 2 record
    MGIntProperty fileMode{0};             // record mode: 0 append, 1 overwrite
    MGIntProperty transportState{NoFile};  // NoFile, Idle, Recording, WaitingForSoundIn, Playing; not stored
    MGIntProperty punchMode{0};            // 0 manual, 1 follow the sound input, 2 timed
    MGIntProperty recordDuration{300};     // seconds recorded in timed mode
    MGDoubleProperty location{0.0};        // file position, ms; not stored
    MGDoubleProperty duration{0.0};        // file length, ms; not stored

    MGStaticPropertyTable table;
    MGSignal inletLeft{0.0f};             // inlet 0 of the last block
    MGSignal inletRight{0.0f};            // inlet 1 of the last block
    MGSignal playLeft{0.0f};              // playback, left
    MGSignal playRight{0.0f};             // playback, right
    std::unique_ptr<PLWaveOutFile> file;  // null when there is no file
    std::uint32_t frameCounter = 0;       // frames recorded since the start; while playing, frames of the last read
    bool holdsRecording = false;          // the sample buffer holds recorded frames not yet written
    bool blockFromFile = false;           // the last block's output came from the file (also the block that ended it)
    std::int16_t samples[BufferSamples] = {};  // interleaved stereo samples
    int sampleCount = 0;                       // samples of the buffer used, 0..BufferSamples
};

class PLSoundOutMaker final : public PLContraptionMaker {
public:
    PLSoundOutMaker();
    // Slot 0 is free.
    bool CanCreate() override;
    // Borrows the pool's processor; null when the slot is taken.
    std::unique_ptr<PLContraption> Create(std::string_view requestedName) override;
    std::unique_ptr<PLContraptionEditor> CreateForm(PLContraption* contraption) override;
    bool HasEditor() const override;
};

// Gives output slot 0 back to the pool (which resets the processor and so
// closes the file) before the base destructor runs.
class PLSoundOutContraption final : public PLContraption {
public:
    PLSoundOutContraption(PLContraptionMaker* maker, std::string_view requestedName, PLIOContraptionPool& lender,
                          MGSignalProcessor& lent);
    ~PLSoundOutContraption() override;

private:
    PLIOContraptionPool* pool;  // the lender; not owned
};

// Registers "SoundOut" (Input / Output, help 1001) and makes PLSoundOut
// output slot 0's processor; once.
void PLRegisterSoundOutType();
