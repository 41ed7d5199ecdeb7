/*
 * Implements the sound input slot processor and the contraption type that borrows it from the
 * pool. The processor either copies device samples ("UseADC") or streams a WAVE file opened
 * whenever its properties change. Each block fills both outlets, reports the block's peaks and, in
 * file mode, writes Location and Active back so the editor follows playback. The maker creates a
 * contraption only while input slot 0 is free, and the contraption returns the slot when
 * destroyed. PLRegisterSoundInType makes the single maker and installs the factory the pool uses
 * to build the processor.
 */
#include "engine/io/sound_in.h"

#include "engine/io/stereo_samples.h"
#include "signal/property_units.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* SoundInTypeName = "SoundIn";

// ms at rate frames per second as a whole frame count: truncated, with
// negative and non-finite values as 0 and the count held within 32 bits.
std::uint32_t MillisecondsToFrames(double ms, double rate)
{
    // Example: 1500 ms at 44100 Hz gives 66150 frames. The negated test also sends NaN to 0.
    const double frames = 0.001 * ms * rate;
    if (!(frames > 0.0))
        return 0;
    // Clamped before the cast, since converting a double beyond the 32-bit range is undefined.
    if (frames >= 4294967295.0)
        return 4294967295u;
    return static_cast<std::uint32_t>(frames);
}

}  // namespace

PLSoundIn::PLSoundIn() = default;

PLSoundIn::~PLSoundIn() = default;

std::unique_ptr<PLSoundInSlotProcessor> PLSoundIn::MakeForPool() { return std::make_unique<PLSoundIn>(); }

MGPropertyTable* PLSoundIn::GetPropertyTable()
{
    // One class info is shared by every instance and filled once; each instance then points its
    // own table at it.
    static MGStaticPropertyTable::ClassInfo info;
    if (!info.registered) {
        info.AddProperty(&table, &useADC, "UseADC", &mgAbstractUnits, 0.0, 0.0, true);
        info.AddProperty(&table, &inputFile, "InputFile", &mgAbstractUnits, 0.0, 0.0, true);
        info.AddProperty(&table, &fileIsGood, "FileIsGood", &mgAbstractUnits, 0.0, 0.0, true);
        info.AddProperty(&table, &active, "Active", &mgAbstractUnits, 0.0, 0.0, true);
        info.AddProperty(&table, &loop, "Loop", &mgAbstractUnits, 0.0, 0.0, true);
        info.AddProperty(&table, &loopDelay, "LoopDelay", &mgAbstractUnits, 0.0, 0.0, true);
        info.AddProperty(&table, &autoRewind, "AutoRewind", &mgAbstractUnits, 0.0, 0.0, true);
        info.AddProperty(&table, &location, "Location", &mgAbstractUnits, 0.0, 0.0, true);
        info.AddProperty(&table, &duration, "Duration", &mgAbstractUnits, 0.0, 0.0, true);
        info.registered = true;
    }
    table.SetClassInfo(&info);
    return &table;
}

void PLSoundIn::PropertiesChanged()
{
    // Any reported property change reopens the file, which clears Active and, for a valid file,
    // sets Location back to 0. InputFile's changed flag is then cleared.
    OpenFile();
    inputFile.TestAndClearChanged();
}

void PLSoundIn::GetOutletSignals(MGSignal*& left, MGSignal*& right)
{
    left = &OutletSignal(0);
    right = &OutletSignal(1);
}

void PLSoundIn::FillBlock(const std::int16_t* source, int offset, int channels, float& peakLeft, float& peakRight)
{
    MGSignal& left = OutletSignal(0);
    MGSignal& right = OutletSignal(1);

    if (useADC.Get()) {
        // Device mode without a source, or with fewer than two channels, gives a silent block and
        // zero peaks.
        if (!source || channels < 2) {
            left.Fill(0.0f);
            right.Fill(0.0f);
            peakLeft = peakRight = 0.0f;
            return;
        }
        int largestLeft = 0;
        int largestRight = 0;
        // With more than two channels, the pair starts offset samples into the buffer. The peaks
        // are scaled by 32766, e.g. 16383 becomes 0.5.
        PLReadDevicePair(channels == 2 ? source : source + offset, channels, left, right, largestLeft, largestRight);
        peakLeft = static_cast<float>(largestLeft) / 32766.0f;
        peakRight = static_cast<float>(largestRight) / 32766.0f;
        return;
    }

    // TestAndClearChanged runs first, so Active's flag is cleared on every block. When playback is
    // switched on with AutoRewind, play starts from 0.
    if (active.TestAndClearChanged() && active.Get() && stream && autoRewind.Get())
        location.Set(0.0);
    if (!active.Get() || !stream) {
        left.Fill(0.0f);
        right.Fill(0.0f);
        peakLeft = peakRight = 0.0f;
        return;
    }

    const double rate = format.sampleRate;
    // Both flags are read and cleared up front, so neither lingers into a later block.
    const bool loopChanged = loop.TestAndClearChanged();
    const bool delayChanged = loopDelay.TestAndClearChanged();
    stream->SetLoop(loop.Get());
    stream->SetLoopGap(MillisecondsToFrames(loopDelay.Get(), rate));
    // A Location set from outside wins over a loop change; it is converted to frames at the file's
    // rate.
    if (location.TestAndClearChanged()) {
        stream->Seek(MillisecondsToFrames(location.Get(), rate));
    } else if (loopChanged || delayChanged) {
        // The stream reads ahead past the end of the file: refill from here
        // so that the new loop setting shapes the next end already.
        stream->Seek(stream->Position());
    }

    PLIndexedBufferIterator<MGSignal> cursors[2] = {{&left, 0}, {&right, 0}};
    // Reads one block of MGBlockSize frames for the engine rate MGSampleRate into the two signals.
    stream->Read(cursors, 2, MGBlockSize, MGSampleRate);

    // Without looping, the end stops playback. With AutoRewind, Location becomes 0 and stays
    // flagged, so the next played block seeks to the start. Otherwise Location is pinned to
    // Duration and unflagged.
    if (stream->AtEnd() && !loop.Get()) {
        active.Set(false);
        if (autoRewind.Get()) {
            location.Set(0.0);
        } else {
            location.Set(duration.Get());
            location.TestAndClearChanged();
        }
    } else {
        // Location follows the stream in ms, capped at Duration; e.g. position 22050 at 44100 Hz
        // gives 500 ms. The flag is cleared so this update is not taken for a seek.
        double ms = static_cast<double>(stream->Position()) / rate * 1000.0;
        if (duration.Get() < ms)
            ms = duration.Get();
        location.Set(ms);
        location.TestAndClearChanged();
    }

    float largestLeft = 0.0f;
    float largestRight = 0.0f;
    // File peaks are the largest absolute sample on each side, in signal units, with no 32766
    // scaling.
    for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
        largestLeft = std::max(largestLeft, std::fabs(left[i]));
        largestRight = std::max(largestRight, std::fabs(right[i]));
    }
    peakLeft = largestLeft;
    peakRight = largestRight;
}

void PLSoundIn::OpenFile()
{
    // Starts from a closed state, so an empty path or an invalid file leaves no stream, FileIsGood
    // false and Active false.
    stream.reset();
    fileIsGood.Set(false);
    active.Set(false);
    const char* path = inputFile.Get();
    if (!path || !*path)
        return;
    format = SoundfileFormatInfo();
    ReadWaveFormat(path, format);
    if (!format.valid)
        return;
    // Example: 88200 frames at 44100 Hz gives a Duration of 2000 ms.
    duration.Set(static_cast<double>(format.frameCount) / format.sampleRate * 1000.0);
    location.Set(0.0);
    location.TestAndClearChanged();
    stream = std::make_unique<Stream>(path, format);
    fileIsGood.Set(true);
}

void PLSoundIn::ResetProperties()
{
    // Back to device mode with no file; the pool calls this when slot 0 is released.
    useADC.Set(true);
    inputFile.Set(nullptr);
    fileIsGood.Set(false);
    active.Set(false);
    loop.Set(false);
    loopDelay.Set(0.0);
    autoRewind.Set(false);
    location.Set(0.0);
    duration.Set(0.0);
    stream.reset();
    format = SoundfileFormatInfo();
}

// ---------------------------------------------------------------------------

PLSoundInMaker::PLSoundInMaker() : PLContraptionMaker(SoundInTypeName, "Input / Output", 1000, true) {}

// Only one sound input processor exists, so a second contraption cannot be created while slot 0 is
// lent.
bool PLSoundInMaker::CanCreate() { return !PLIOContraptionPool::Instance().IsInputSlotUsed(0); }

std::unique_ptr<PLContraption> PLSoundInMaker::Create(std::string_view requestedName)
{
    PLIOContraptionPool& pool = PLIOContraptionPool::Instance();
    MGSignalProcessor* processor = pool.AcquireSoundIn();
    if (!processor)
        return nullptr;
    // If building the contraption throws, slot 0 is handed back before rethrowing, so it does not
    // stay marked used.
    try {
        return std::make_unique<PLSoundInContraption>(this, requestedName, pool, *processor);
    } catch (...) {
        pool.ReleaseSoundIn();
        throw;
    }
}

std::unique_ptr<PLContraptionEditor> PLSoundInMaker::CreateForm(PLContraption* contraption)
{
    const PLEditorCreator creator = PLFindEditorCreator(SoundInTypeName);
    return creator ? creator(contraption) : nullptr;
}

bool PLSoundInMaker::HasEditor() const { return PLFindEditorCreator(SoundInTypeName) != nullptr; }

PLSoundInContraption::PLSoundInContraption(PLContraptionMaker* maker_, std::string_view requestedName,
                                           PLIOContraptionPool& lender, MGSignalProcessor& lent)
    : PLContraption(maker_, requestedName, lent), pool(&lender)
{
}

// Returning slot 0 here detaches and resets the processor for the next contraption.
PLSoundInContraption::~PLSoundInContraption() { pool->ReleaseSoundIn(); }

void PLRegisterSoundInType()
{
    // The lambda runs once per program, so the maker is built once and the pool gets its factory
    // once.
    static const bool registered = [] {
        static PLSoundInMaker maker;
        PLIOContraptionPool::SetSoundInFactory(&PLSoundIn::MakeForPool);
        return true;
    }();
    (void)registered;
}
