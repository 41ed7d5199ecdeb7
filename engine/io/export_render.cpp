#include "engine/io/export_render.h"

#include "engine/io/io_contraption_pool.h"
#include "engine/io/sound_in.h"
#include "engine/io/stereo_samples.h"
#include "engine/model/patch_document.h"
#include "platform/files/file.h"
#include "signal/property.h"
#include "signal/property_table.h"
#include "signal/sample_block.h"
#include "soundfile/wave_out_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t kUnknownSpace = std::numeric_limits<std::uint64_t>::max();

// v cut (not rounded) to thousandths.
double CutToThousandths(double v) { return std::trunc(v * 1000.0) / 1000.0; }

// A non-negative frame count from a computed length; NaN and negatives give
// 0, anything past 64 bits the largest count.
std::uint64_t Frames(double v)
{
    if (!(v > 0.0))
        return 0;
    if (v >= 18446744073709551615.0)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

MGProperty* FindSoundInProperty(PLSoundInSlotProcessor* soundIn, const char* name, MGPropertyKind kind)
{
    MGPropertyTable* table = soundIn ? soundIn->GetPropertyTable() : nullptr;
    MGProperty* p = table ? table->FindProperty(name) : nullptr;
    return p && p->Kind() == kind ? p : nullptr;
}

MGBoolProperty* SoundInBool(PLSoundInSlotProcessor* soundIn, const char* name)
{
    return static_cast<MGBoolProperty*>(FindSoundInProperty(soundIn, name, MGBoolKind));
}

MGDoubleProperty* SoundInDouble(PLSoundInSlotProcessor* soundIn, const char* name)
{
    return static_cast<MGDoubleProperty*>(FindSoundInProperty(soundIn, name, MGDoubleKind));
}

// The sound input's "Location" and "Active" while a sound-input file export
// runs: remembered at the start, restored at the end.
class SoundInPlayback {
public:
    explicit SoundInPlayback(PLSoundInSlotProcessor* soundIn)
        : location(SoundInDouble(soundIn, "Location")), active(SoundInBool(soundIn, "Active"))
    {
        if (location) {
            savedLocation = location->Get();
            location->Set(0.0);
        }
        if (active) {
            savedActive = active->Get();
            active->Set(false);
        }
    }
    ~SoundInPlayback()
    {
        if (location)
            location->Set(savedLocation);
        if (active)
            active->Set(savedActive);
    }
    SoundInPlayback(const SoundInPlayback&) = delete;
    SoundInPlayback& operator=(const SoundInPlayback&) = delete;

    void Start()
    {
        if (active)
            active->Set(true);
    }

private:
    MGDoubleProperty* location;  // "Location", ms; null when the processor has none
    MGBoolProperty* active;      // "Active"
    double savedLocation = 0.0;
    bool savedActive = false;
};

// The clock as it was before the export: restored when the export ends.
class ClockKeeper {
public:
    explicit ClockKeeper(PLDocument& document_)
        : document(document_), wasRunning(document_.IsClockRunning()),
          position(std::trunc(document_.GetClockPosition()))
    {
    }
    ~ClockKeeper()
    {
        if (wasRunning) {
            document.SetClockPosition(position);
        } else {
            document.StopClock();
            document.SetClockPosition(0.0);
        }
    }
    ClockKeeper(const ClockKeeper&) = delete;
    ClockKeeper& operator=(const ClockKeeper&) = delete;

private:
    PLDocument& document;
    bool wasRunning;  // the clock ran when the export started
    double position;  // its position then, whole ticks
};

PLExportResult Refusal(PLExportStatus status, const char* message, const char* caption)
{
    PLExportResult r;
    r.status = status;
    r.message = message;
    r.caption = caption;
    return r;
}

// One export under way: the chunk buffer it renders into, the progress it
// reports and whether the user cancelled.
class ExportRun {
public:
    ExportRun(PLDocument& document_, const PLExportRequest& request_, const PLExportCallbacks& callbacks_)
        : document(document_), request(request_), callbacks(callbacks_),
          chunk(static_cast<std::size_t>(PLExportChunkFrames) * 2)
    {
        constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
        const std::uint64_t record = request.recordFrames;
        const std::uint64_t all = request.preRollFrames > most - record ? most : request.preRollFrames + record;
        step = static_cast<float>(1.0 / static_cast<double>(all / PLExportChunkFrames + 1));
    }
    ExportRun(const ExportRun&) = delete;
    ExportRun& operator=(const ExportRun&) = delete;

    void Enter(PLExportStage stage)
    {
        if (callbacks.stage)
            callbacks.stage(stage);
    }
    // Asks the window whether the user cancelled (until it says yes once).
    bool PollCancel()
    {
        if (!cancelled && callbacks.cancelled && callbacks.cancelled())
            cancelled = true;
        return cancelled;
    }
    bool Cancelled() const { return cancelled; }

    // Renders the pre-roll in whole chunks, always more than it asked for,
    // from the clock position that brings the recording to its start tick;
    // without a pre-roll the clock starts at 0.
    void PreRoll()
    {
        if (request.preRollFrames == 0) {
            document.SetClockPosition(0.0);
            return;
        }
        const std::uint64_t chunks = request.preRollFrames / PLExportChunkFrames + 1;
        document.SetClockPosition(PLExportRecordStartTicks -
                                  static_cast<double>(chunks) * PLExportChunkFrames / document.GetSamplesPerTick());
        for (std::uint64_t c = 0; c < chunks && !PollCancel(); ++c) {
            RenderExportChunk(document, chunk.data(), PLExportChunkFrames);
            Advance();
        }
    }

    // Makes the file and writes the recording into it; playback, when
    // given, starts with it.
    PLExportResult Record(SoundInPlayback* playback)
    {
        PLWaveOutFile file(request.path.c_str(), static_cast<int>(MGSampleRate), 2, true);
        if (!file.IsOpen())
            return SaveError(PLExportStatus::NotCreated, file);
        if (playback)
            playback->Start();
        std::uint64_t written = 0;
        const bool failed = !WriteRecording(file, written);
        return Finish(file, failed, written);
    }

private:
    // The file could not be made or written: the message names it and the
    // system's reason.
    PLExportResult SaveError(PLExportStatus status, const PLWaveOutFile& file) const
    {
        PLExportResult result = Refusal(status, PLExportSaveErrorMessage, PLExportSaveErrorCaption);
        result.detail = file.ErrorText();
        const int error = file.ErrorNumber();
        result.message += request.path + ": " + (error ? platform::SystemErrorText(error) : result.detail);
        return result;
    }

    void Advance()
    {
        fraction += step;
        if (callbacks.progress)
            callbacks.progress(fraction);
    }

    // Renders a chunk and writes its first frames to file; false when the
    // write failed.
    bool WriteChunk(PLWaveOutFile& file, std::uint32_t frames, std::uint64_t& written)
    {
        RenderExportChunk(document, chunk.data(), PLExportChunkFrames);
        const std::uint32_t n = file.Write(chunk.data(), frames);
        written += n;
        return n >= frames && !file.Failed();
    }

    // Whole chunks, then what is still missing of one more, until a cancel;
    // false when a write failed.
    bool WriteRecording(PLWaveOutFile& file, std::uint64_t& written)
    {
        const std::uint64_t record = request.recordFrames;
        for (std::uint64_t c = 0; c < record / PLExportChunkFrames && !PollCancel(); ++c) {
            if (!WriteChunk(file, PLExportChunkFrames, written))
                return false;
            Advance();
        }
        if (!cancelled && written < record)
            return WriteChunk(file, static_cast<std::uint32_t>(record - written), written);
        return true;
    }

    // Keeps the file when the recording is complete; removes it after a
    // cancel or a failed write, flush or close.
    PLExportResult Finish(PLWaveOutFile& file, bool failed, std::uint64_t written)
    {
        PLExportResult result;
        if (!failed && PollCancel()) {
            Enter(PLExportStage::Cancelling);
            if (callbacks.progress)
                callbacks.progress(1.0f);
            file.Discard();
            result.status = PLExportStatus::Cancelled;
        } else if (failed || !file.Close()) {
            result = SaveError(PLExportStatus::WriteFailed, file);
            file.Discard();
        } else {
            result.framesWritten = written;
        }
        return result;
    }

    PLDocument& document;
    const PLExportRequest& request;
    const PLExportCallbacks& callbacks;
    std::vector<short> chunk;  // one chunk of interleaved stereo frames, reused
    float fraction = 0.0f;     // progress reported last, 0 .. 1
    float step = 0.0f;         // progress of one chunk
    bool cancelled = false;    // the user cancelled
};

}  // namespace

PLExportEdits PLExportEditsToSeconds(PLExportEdits bars, double samplesPerTick)
{
    return {CutToThousandths(samplesPerTick * bars.preRoll * PLExportTicksPerBar / MGSampleRate),
            CutToThousandths(samplesPerTick * bars.record * PLExportTicksPerBar / MGSampleRate) + 0.001};
}

PLExportEdits PLExportEditsToBars(PLExportEdits seconds, double samplesPerTick)
{
    const double barFrames = samplesPerTick * PLExportTicksPerBar;
    return {CutToThousandths(seconds.preRoll * MGSampleRate / barFrames),
            CutToThousandths(seconds.record * MGSampleRate / barFrames)};
}

PLExportLength PLExportFrames(PLExportMode mode, PLExportEdits edits, double samplesPerTick)
{
    if (mode == PLExportMode::Pattern)
        return {Frames(samplesPerTick * edits.preRoll * PLExportTicksPerBar),
                Frames(samplesPerTick * edits.record * PLExportTicksPerBar)};
    return {Frames(edits.preRoll * MGSampleRate), Frames(edits.record * MGSampleRate)};
}

bool PLExportFitsWaveFile(std::uint64_t recordFrames) { return recordFrames <= PLExportMaxFrames; }

bool PLExportFitsFreeSpace(std::uint64_t freeBytes, std::uint64_t recordFrames)
{
    if (freeBytes == kUnknownSpace)
        return true;
    // Past a WAVE file's length the need is certainly more than any disk.
    if (recordFrames > PLExportMaxFrames)
        return false;
    return freeBytes >= (recordFrames + PLExportSpareFrames) * 4;
}

std::uint64_t QueryFreeDiskSpace(const std::string& path)
{
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty())
        folder = ".";
    std::error_code ec;
    const std::filesystem::space_info space = std::filesystem::space(folder, ec);
    if (ec || space.available == static_cast<std::uintmax_t>(-1))
        return kUnknownSpace;
    return space.available;
}

bool PLExportSoundInFile(double& durationMs)
{
    PLIOContraptionPool& pool = PLIOContraptionPool::Instance();
    PLSoundInSlotProcessor* soundIn = pool.GetSoundIn();
    if (!soundIn || !pool.IsInputSlotActive(0))
        return false;
    const MGBoolProperty* useDevice = SoundInBool(soundIn, "UseADC");
    const MGBoolProperty* good = SoundInBool(soundIn, "FileIsGood");
    const MGDoubleProperty* duration = SoundInDouble(soundIn, "Duration");
    if (!useDevice || useDevice->Get() || !good || !good->Get() || !duration)
        return false;
    durationMs = duration->Get();
    return true;
}

std::string PLExportSoundInDurationText(double durationMs)
{
    char number[64];
    const auto r = std::to_chars(number, number + sizeof number, durationMs / 1000.0, std::chars_format::fixed, 2);
    return "SoundIn file duration is " + std::string(number, r.ec == std::errc() ? r.ptr : number) + " seconds";
}

int RenderExportChunk(PLDocument& document, short* buffer, std::uint32_t frames)
{
    PLIOContraptionPool& pool = PLIOContraptionPool::Instance();
    const std::uint32_t blocks = frames / MGBlockSize;
    // The sound input gets no device samples during an export: it plays its
    // file or is silent. Any other processor in its slot is silent.
    PLSoundIn* soundIn = dynamic_cast<PLSoundIn*>(pool.GetSoundIn());
    short* out = buffer;
    for (std::uint32_t b = 0; b < blocks; ++b) {
        MGSignal* inLeft = nullptr;
        MGSignal* inRight = nullptr;
        if (soundIn) {
            float peakLeft = 0.0f, peakRight = 0.0f;
            soundIn->FillBlock(nullptr, 0, 2, peakLeft, peakRight);
        } else if (pool.IsInputSlotUsed(0) && pool.GetInputBuffers(0, inLeft, inRight)) {
            inLeft->Fill(0.0f);
            inRight->Fill(0.0f);
        }
        document.ProcessBlock();
        const MGSignal* left = nullptr;
        const MGSignal* right = nullptr;
        if (pool.GetOutputBuffers(0, left, right) && left && right) {
            PLInterleaveStereoBlock(left->Data(), right->Data(), out);
            out += 2 * MGBlockSize;
        } else {
            std::fill(out, out + 2 * MGBlockSize, short{0});
            out += 2 * MGBlockSize;
        }
    }
    return static_cast<int>(blocks);
}

PLExportResult PLExportCheckTarget(const std::string& path, std::uint64_t recordFrames, std::uint64_t freeBytes)
{
    if (!PLExportFitsWaveFile(recordFrames))
        return Refusal(PLExportStatus::TooLong, PLExportTooLongMessage, PLExportTooLongCaption);
    // A folder that takes no new file (a read-only file system, one without
    // permission, one gone) is said with the system's reason before any
    // talk of space, which would not help there.
    if (const int error = platform::FolderWriteError(path)) {
        PLExportResult result = Refusal(PLExportStatus::NotCreated, PLExportSaveErrorMessage, PLExportSaveErrorCaption);
        const std::string reason = platform::SystemErrorText(error);
        // The folder where the file is made: that of the file a link at
        // path leads to, which the export replaces keeping the link.
        const std::string file = platform::LinkedFile(path);
        const auto cut = file.rfind('/');
        result.detail = "cannot create a file in " +
            (cut == std::string::npos ? std::string(".") : file.substr(0, cut == 0 ? 1 : cut)) + ": " + reason;
        result.message += path + ": " + reason;
        return result;
    }
    if (!PLExportFitsFreeSpace(freeBytes, recordFrames)) {
        PLExportResult result = Refusal(PLExportStatus::NoSpace, PLExportNoSpaceMessage, PLExportNoSpaceCaption);
        result.message += "\n" + path + ": " + platform::SystemErrorText(ENOSPC) + " (" +
            std::to_string((recordFrames + PLExportSpareFrames) * 4) + " bytes needed, " + std::to_string(freeBytes) +
            " available)";
        return result;
    }
    return {};
}

PLExportResult PLExportAsWave(PLDocument& document, const PLExportRequest& request, const PLExportCallbacks& callbacks)
{
    PLExportResult refused = PLExportCheckTarget(request.path, request.recordFrames, QueryFreeDiskSpace(request.path));
    if (refused.status != PLExportStatus::Finished)
        return refused;

    ExportRun run(document, request, callbacks);
    run.Enter(PLExportStage::PreRolling);
    double soundInDuration = 0.0;
    std::optional<SoundInPlayback> playback;  // restored last
    if (request.mode == PLExportMode::SoundInFile && PLExportSoundInFile(soundInDuration))
        playback.emplace(PLIOContraptionPool::Instance().GetSoundIn());
    ClockKeeper clock(document);  // restored when the export ends
    document.ResetAll();
    document.StartClock();

    run.PreRoll();
    if (run.Cancelled()) {
        PLExportResult cancelled;
        cancelled.status = PLExportStatus::Cancelled;
        return cancelled;
    }
    run.Enter(PLExportStage::Writing);
    return run.Record(playback ? &*playback : nullptr);
}
