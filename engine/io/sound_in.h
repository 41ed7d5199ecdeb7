// The sound input type "SoundIn": stereo sound into the patch from the input
// device of input slot 0, or from a WAVE file played from disk.
#pragma once

#include "engine/io/io_contraption_pool.h"
#include "engine/model/contraption.h"
#include "engine/model/contraption_maker.h"
#include "signal/property_table.h"
#include "soundfile/sample_conversion.h"
#include "soundfile/sound_file_stream.h"
#include "soundfile/wave_format.h"

#include <cstdint>
#include <memory>

// Input slot 0's processor: 0 inlets, 2 outlets (left, right). It computes
// nothing in its own turn; before each block the engine (or the export)
// calls FillBlock, which writes both outlets. The pool owns it and lends it
// to one contraption at a time.
class PLSoundIn final : public PLSoundInSlotProcessor {
public:
    PLSoundIn();
    ~PLSoundIn() override;

    // What the pool calls to make input slot 0's processor.
    static std::unique_ptr<PLSoundInSlotProcessor> MakeForPool();

    // Registers the nine properties once and returns the table.
    MGPropertyTable* GetPropertyTable() override;
    // OpenFile, then "InputFile" counts as seen. Graph lock held.
    void PropertiesChanged() override;
    void Reset() override {}
    void Process() override {}

    // Fills the two outlets for one block. Device mode: from source (null =
    // silence), the pair at offset of frames of channels samples; peaks are
    // the largest |sample| / 32766. File mode: the next block of the file
    // while "Active"; peaks are the largest |value|.
    //
    // Real-time contract: output thread with the graph lock held (or the
    // export on the GUI thread). No allocation; reads the file through the
    // stream, as the design allows.
    void FillBlock(const std::int16_t* source, int offset, int channels, float& peakLeft, float& peakRight);
    // (Re)opens the file "InputFile" names: stopped at location 0, with
    // "FileIsGood" telling whether it is a readable WAVE. Graph lock held.
    void OpenFile();
    // Back to the start values with the file closed. Graph lock held.
    void ResetProperties() override;
    void GetOutletSignals(MGSignal*& left, MGSignal*& right);

    // Properties, by name in the table.
    bool UseADC() const { return useADC.Get(); }
    bool FileIsGood() const { return fileIsGood.Get(); }
    bool IsActive() const { return active.Get(); }
    double Location() const { return location.Get(); }
    double Duration() const { return duration.Get(); }

private:
    using Stream = PLSoundfileStream<PLIndexedBufferIterator<MGSignal>>;

    MGBoolProperty useADC{true};       // take the input device; false = play the file
    MGCStringProperty inputFile;       // path of the WAVE file; none at start
    MGBoolProperty fileIsGood{false};  // the file was opened and reads as WAVE
    MGBoolProperty active{false};      // the file is playing
    MGBoolProperty loop{false};        // play the file in a loop
    MGDoubleProperty loopDelay{0.0};   // silence between loop passes, ms, >= 0
    MGBoolProperty autoRewind{false};  // back to the start when playback starts and ends
    MGDoubleProperty location{0.0};    // play position, ms from the file's start
    MGDoubleProperty duration{0.0};    // length of the file, ms

    MGStaticPropertyTable table;
    SoundfileFormatInfo format;      // of the open file; not valid at start
    std::unique_ptr<Stream> stream;  // null when no file is open
};

class PLSoundInMaker final : public PLContraptionMaker {
public:
    PLSoundInMaker();
    // Slot 0 is free.
    bool CanCreate() override;
    // Borrows the pool's processor; null when the slot is taken.
    std::unique_ptr<PLContraption> Create(std::string_view requestedName) override;
    std::unique_ptr<PLContraptionEditor> CreateForm(PLContraption* contraption) override;
    bool HasEditor() const override;
};

// Gives input slot 0 back to the pool (which resets the processor) before
// the base destructor runs.
class PLSoundInContraption final : public PLContraption {
public:
    PLSoundInContraption(PLContraptionMaker* maker, std::string_view requestedName, PLIOContraptionPool& lender,
                         MGSignalProcessor& lent);
    ~PLSoundInContraption() override;

private:
    PLIOContraptionPool* pool;  // the lender; not owned
};

// Registers "SoundIn" (Input / Output, help 1000) and makes PLSoundIn input
// slot 0's processor; once.
void PLRegisterSoundInType();
