/*
 * Runs output slot 0's transport over a 44,100 Hz stereo WAVE file. Process keeps each block's
 * inlets and takes the "Action" command from the property's changed flag. It then either appends
 * the inlets to the sample buffer, which is written to the file a whole buffer at a time, or reads
 * that buffer back into the playback signals that GetOutputBuffers hands out. StartPlay,
 * StartRecord, FlushRecording and DropFile set the buffer counters that the block loop relies on.
 * OpenFile and ResetProperties close any file after writing what a take still holds. The maker
 * borrows the processor from the pool, and the contraption gives it back when it goes.
 */
#include "engine/io/sound_out.h"

#include "engine/io/sound_in.h"
#include "engine/io/stereo_samples.h"
#include "signal/property_units.h"

namespace {

constexpr const char* SoundOutTypeName = "SoundOut";
constexpr int OutputRate = 44100;

}  // namespace

// Clears any changed flag left by the start value, so the first Process does not take "Action" 0
// as a command.
PLSoundOut::PLSoundOut() { action.TestAndClearChanged(); }

PLSoundOut::~PLSoundOut()
{
    // The flush has to come before the reset: FlushRecording returns at once when there is no
    // file, so frames still held would be lost.
    LeaveRecording();
    file.reset();
}

std::unique_ptr<PLSoundOutSlotProcessor> PLSoundOut::MakeForPool() { return std::make_unique<PLSoundOut>(); }

MGPropertyTable* PLSoundOut::GetPropertyTable()
{
    static MGStaticPropertyTable::ClassInfo info;
    if (!info.registered) {
        info.AddProperty(&table, &outputFile, "OutputFile", &mgAbstractUnits, 0.0, 0.0, true);
        info.AddProperty(&table, &action, "Action", &mgAbstractUnits, 0.0, 0.0, true);
        info.AddProperty(&table, &fileMode, "FileMode", &mgAbstractUnits, 0.0, 0.0, true);
        info.AddProperty(&table, &punchMode, "PunchMode", &mgAbstractUnits, 0.0, 0.0, true);
        info.AddProperty(&table, &recordDuration, "RecordDuration", &mgAbstractUnits, 0.0, 0.0, true);
        info.registered = true;
    }
    table.SetClassInfo(&info);
    return &table;
}

void PLSoundOut::PropertiesChanged()
{
    OpenFile();
    outputFile.TestAndClearChanged();
}

void PLSoundOut::GetOutputBuffers(const MGSignal*& left, const MGSignal*& right)
{
    if (blockFromFile) {
        left = &playLeft;
        right = &playRight;
    } else {
        left = &inletLeft;
        right = &inletRight;
    }
}

void PLSoundOut::Process()
{
    // The inlets are copied on every block, before any early return, so GetOutputBuffers has this
    // block's input even when there is no file.
    inletLeft.Copy(InletSignal(0));
    inletRight.Copy(InletSignal(1));

    const auto* soundIn = Pool() ? dynamic_cast<const PLSoundIn*>(Pool()->GetSoundIn()) : nullptr;
    const bool soundInPlaying = soundIn && soundIn->IsActive();

    // Cleared on every block: output comes from the file only in a block that the Playing branch
    // below fills.
    blockFromFile = false;
    int state = transportState.Get();
    if (state == NoFile || !file)
        return;

    bool stop = false;
    if (action.TestAndClearChanged()) {
        switch (action.Get()) {
        // A stop counts only when something is running; stopping an idle transport changes
        // nothing.
        case 0: stop = state != Idle; break;
        case 1:
            // A take still in progress is written out before the buffer is reused for playback.
            LeaveRecording();
            state = Playing;
            transportState.Set(state);
            StartPlay();
            break;
        case 2:
            LeaveRecording();
            StartRecord();
            if (!file->IsOpen()) {
                // The file could not be made anew for overwriting.
                DropFile();
                return;
            }
            // In punch mode 1 the take waits until the sound input plays; if the input is already
            // playing, recording starts in this same block.
            state = punchMode.Get() == 1 && !soundInPlaying ? WaitingForSoundIn : Recording;
            transportState.Set(state);
            break;
        default: break;
        }
    }

    // The transport advances only while the command is nonzero; a stop that has been taken sets it
    // back to 0 below.
    if (action.Get() != 0) {
        if (state == WaitingForSoundIn && soundInPlaying) {
            state = Recording;
            transportState.Set(state);
        }
        if (state == Recording) {
            // Each block appends 2 × MGBlockSize samples. With 256-frame blocks, for example, the
            // 32768-sample buffer fills after 64 blocks and is then written whole.
            PLInterleaveStereoBlock(InletSignal(0).Data(), InletSignal(1).Data(), samples + sampleCount);
            sampleCount += 2 * static_cast<int>(MGBlockSize);
            holdsRecording = true;
            frameCounter += MGBlockSize;
            if (sampleCount >= BufferSamples) {
                file->Write(samples, BufferFrames);
                sampleCount = 0;
                holdsRecording = false;
                if (file->Failed())
                    stop = true;  // the disk is full or the file is gone: end the take
            }
            // Mode 1 ends the take as soon as the sound input stops playing. Mode 2 compares
            // seconds recorded: with recordDuration 300, the take ends once frameCounter reaches
            // 300 × 44100 = 13,230,000 frames.
            const int punch = punchMode.Get();
            if (punch == 1 && !soundInPlaying)
                stop = true;
            else if (punch == 2 && static_cast<double>(frameCounter) / OutputRate >= recordDuration.Get())
                stop = true;
        } else if (state == Playing) {
            // Reads one block of interleaved frames from where the last block left off, scaling
            // each sample by 2^-15.
            const std::int16_t* in = samples + sampleCount;
            for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
                playLeft[i] = static_cast<float>(*in++) * (1.0f / 32768.0f);
                playRight[i] = static_cast<float>(*in++) * (1.0f / 32768.0f);
            }
            sampleCount += 2 * static_cast<int>(MGBlockSize);
            blockFromFile = true;
            // frameCounter holds the frames of the last read, so 2 × frameCounter samples are
            // valid. For example, after a last read of 1000 frames at the file's end, playback
            // stops once sampleCount reaches 2000. Otherwise a used-up buffer is refilled with the
            // next read.
            if (sampleCount >= 2 * static_cast<int>(frameCounter) && file->Position() == file->FrameCount()) {
                stop = true;
            } else if (sampleCount >= BufferSamples) {
                frameCounter = static_cast<std::uint32_t>(file->Read(samples, BufferFrames));
                sampleCount = 0;
            }
        }
    }

    // Updated on every block while a file is open, in ms: 44100 frames give 1000 ms.
    location.Set(static_cast<double>(file->Position()) * 1000.0 / OutputRate);
    duration.Set(static_cast<double>(file->FrameCount()) * 1000.0 / OutputRate);

    if (stop) {
        // Recording and waiting may both hold samples; playback holds none to write.
        if (state != Playing)
            FlushRecording();
        // The command goes back to 0 with its flag cleared, so this stop is not taken as a new
        // command on the next block.
        action.Set(0);
        action.TestAndClearChanged();
        transportState.Set(Idle);
    }
}

void PLSoundOut::StartPlay()
{
    if (!file)
        return;
    file->Seek(0);
    // The buffer starts with the file's first frames, and frameCounter records how many; the end
    // test in Process depends on that count.
    frameCounter = static_cast<std::uint32_t>(file->Read(samples, BufferFrames));
    sampleCount = 0;
    holdsRecording = false;
}

void PLSoundOut::StartRecord()
{
    if (!file)
        return;
    // fileMode 0 appends after the file's last frame; any other value empties the file first.
    if (fileMode.Get() == 0)
        file->Seek(file->FrameCount());
    else
        file->Clear();
    sampleCount = 0;
    frameCounter = 0;
    holdsRecording = false;
}

void PLSoundOut::FlushRecording()
{
    if (!file)
        return;
    // sampleCount / 2 turns samples into stereo frames. The header is updated even when nothing
    // was held, so the file's sizes match what has been written.
    if (holdsRecording)
        file->Write(samples, static_cast<std::uint32_t>(sampleCount / 2));
    sampleCount = 0;
    holdsRecording = false;
    file->UpdateHeader();
}

void PLSoundOut::LeaveRecording()
{
    const int state = transportState.Get();
    if (state == Recording || state == WaitingForSoundIn)
        FlushRecording();
}

void PLSoundOut::DropFile()
{
    // Leaves the transport in NoFile, so Process returns at once until a file is opened again.
    file.reset();
    sampleCount = 0;
    holdsRecording = false;
    blockFromFile = false;
    action.Set(0);
    action.TestAndClearChanged();
    transportState.Set(NoFile);
}

void PLSoundOut::OpenFile()
{
    // Frames still held go to the old file before it is closed.
    LeaveRecording();
    file.reset();  // writes its header sizes
    transportState.Set(NoFile);
    // A document saved while recording must not start recording (and, in
    // overwrite mode, empty the file) when it is opened.
    action.Set(0);
    action.TestAndClearChanged();
    sampleCount = 0;
    holdsRecording = false;
    blockFromFile = false;
    const char* path = outputFile.Get();
    // An empty or missing path leaves no file and the transport in NoFile.
    if (!path || !*path)
        return;
    auto opened = std::make_unique<PLWaveOutFile>(path, OutputRate, 2, false);
    // A file that does not open leaves no file, and the state stays NoFile.
    if (!opened->IsOpen())
        return;
    file = std::move(opened);
    duration.Set(static_cast<double>(file->FrameCount()) * 1000.0 / OutputRate);
    location.Set(0.0);
    transportState.Set(Idle);
}

void PLSoundOut::ResetProperties()
{
    LeaveRecording();
    outputFile.Set(nullptr);
    action.Set(0);
    fileMode.Set(0);
    transportState.Set(NoFile);
    punchMode.Set(0);
    // The start values match the member initialisers; the zeroed inlets make GetOutputBuffers give
    // silence.
    recordDuration.Set(300);
    location.Set(0.0);
    duration.Set(0.0);
    file.reset();
    sampleCount = 0;
    holdsRecording = false;
    blockFromFile = false;
    inletLeft.Fill(0.0f);
    inletRight.Fill(0.0f);
}

// ---------------------------------------------------------------------------

PLSoundOutMaker::PLSoundOutMaker() : PLContraptionMaker(SoundOutTypeName, "Input / Output", 1001, true) {}

// Refused while the pool's output slot 0 is in use.
bool PLSoundOutMaker::CanCreate() { return !PLIOContraptionPool::Instance().IsOutputSlotUsed(0); }

std::unique_ptr<PLContraption> PLSoundOutMaker::Create(std::string_view requestedName)
{
    PLIOContraptionPool& pool = PLIOContraptionPool::Instance();
    MGSignalProcessor* processor = pool.AcquireSoundOut();
    if (!processor)
        return nullptr;
    // If building the contraption throws, the slot is released before rethrowing, so it is not
    // left marked as used.
    try {
        return std::make_unique<PLSoundOutContraption>(this, requestedName, pool, *processor);
    } catch (...) {
        pool.ReleaseSoundOut();
        throw;
    }
}

std::unique_ptr<PLContraptionEditor> PLSoundOutMaker::CreateForm(PLContraption* contraption)
{
    const PLEditorCreator creator = PLFindEditorCreator(SoundOutTypeName);
    // The editor is looked up by type name; a type with none registered gets no form.
    return creator ? creator(contraption) : nullptr;
}

bool PLSoundOutMaker::HasEditor() const { return PLFindEditorCreator(SoundOutTypeName) != nullptr; }

PLSoundOutContraption::PLSoundOutContraption(PLContraptionMaker* maker_, std::string_view requestedName,
                                             PLIOContraptionPool& lender, MGSignalProcessor& lent)
    : PLContraption(maker_, requestedName, lent), pool(&lender)
{
}

PLSoundOutContraption::~PLSoundOutContraption() { pool->ReleaseSoundOut(); }

void PLRegisterSoundOutType()
{
    // The static local makes registration run only once. The maker is static, so it outlives every
    // contraption that points to it.
    static const bool registered = [] {
        static PLSoundOutMaker maker;
        PLIOContraptionPool::SetSoundOutFactory(&PLSoundOut::MakeForPool);
        return true;
    }();
    (void)registered;
}
