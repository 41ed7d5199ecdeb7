#include "engine/io/export_render.h"

#include "engine/io/io_contraption_pool.h"
#include "engine/io/sound_in.h"
#include "engine/io/stereo_samples.h"
#include "engine/model/patch_document.h"
#include "signal/property.h"
#include "signal/property_table.h"
#include "signal/sample_block.h"
#include "soundfile/wave_out_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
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

PLExportResult PLExportAsWave(PLDocument& document, const PLExportRequest& request, const PLExportCallbacks& callbacks)
{
    const std::uint64_t record = request.recordFrames;
    if (!PLExportFitsWaveFile(record))
        return Refusal(PLExportStatus::TooLong, PLExportTooLongMessage, PLExportTooLongCaption);
    if (!PLExportFitsFreeSpace(QueryFreeDiskSpace(request.path), record))
        return Refusal(PLExportStatus::NoSpace, PLExportNoSpaceMessage, PLExportNoSpaceCaption);

    auto stage = [&](PLExportStage s) {
        if (callbacks.stage)
            callbacks.stage(s);
    };
    bool cancelled = false;
    auto pollCancel = [&] {
        if (!cancelled && callbacks.cancelled && callbacks.cancelled())
            cancelled = true;
        return cancelled;
    };
    float fraction = 0.0f;
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t all = request.preRollFrames > most - record ? most : request.preRollFrames + record;
    const std::uint64_t total = all / PLExportChunkFrames + 1;
    const float step = static_cast<float>(1.0 / static_cast<double>(total));
    auto advance = [&] {
        fraction += step;
        if (callbacks.progress)
            callbacks.progress(fraction);
    };

    stage(PLExportStage::PreRolling);
    std::vector<short> chunk(static_cast<std::size_t>(PLExportChunkFrames) * 2);

    double soundInDuration = 0.0;
    const bool fromSoundIn = request.mode == PLExportMode::SoundInFile && PLExportSoundInFile(soundInDuration);
    std::optional<SoundInPlayback> playback;
    if (fromSoundIn)
        playback.emplace(PLIOContraptionPool::Instance().GetSoundIn());

    PLExportResult result;
    {
        ClockKeeper clock(document);
        document.ResetAll();
        document.StartClock();

        if (request.preRollFrames > 0) {
            // Whole chunks, always more than the pre-roll asked for.
            const std::uint64_t chunks = request.preRollFrames / PLExportChunkFrames + 1;
            document.SetClockPosition(PLExportRecordStartTicks -
                                      static_cast<double>(chunks) * PLExportChunkFrames / document.GetSamplesPerTick());
            for (std::uint64_t c = 0; c < chunks && !pollCancel(); ++c) {
                RenderExportChunk(document, chunk.data(), PLExportChunkFrames);
                advance();
            }
        } else {
            document.SetClockPosition(0.0);
        }

        if (!cancelled) {
            stage(PLExportStage::Writing);
            PLWaveOutFile file(request.path.c_str(), static_cast<int>(MGSampleRate), 2, true);
            if (!file.IsOpen()) {
                result = Refusal(PLExportStatus::NotCreated, PLExportSaveErrorMessage, PLExportSaveErrorCaption);
                result.detail = file.ErrorText();
            } else {
                if (playback)
                    playback->Start();
                std::uint64_t written = 0;
                bool failed = false;
                for (std::uint64_t c = 0; c < record / PLExportChunkFrames && !failed && !pollCancel(); ++c) {
                    RenderExportChunk(document, chunk.data(), PLExportChunkFrames);
                    const std::uint32_t n = file.Write(chunk.data(), PLExportChunkFrames);
                    written += n;
                    failed = n < PLExportChunkFrames || file.Failed();
                    if (!failed)
                        advance();
                }
                if (!failed && !cancelled && written < record) {
                    RenderExportChunk(document, chunk.data(), PLExportChunkFrames);
                    const auto missing = static_cast<std::uint32_t>(record - written);
                    const std::uint32_t n = file.Write(chunk.data(), missing);
                    written += n;
                    failed = n < missing || file.Failed();
                }
                if (!failed && pollCancel()) {
                    stage(PLExportStage::Cancelling);
                    if (callbacks.progress)
                        callbacks.progress(1.0f);
                    file.Discard();
                    result.status = PLExportStatus::Cancelled;
                } else if (failed || !file.Close()) {
                    result = Refusal(PLExportStatus::WriteFailed, PLExportSaveErrorMessage, PLExportSaveErrorCaption);
                    result.detail = file.ErrorText();
                    file.Discard();
                } else {
                    result.framesWritten = written;
                }
            }
        } else {
            result.status = PLExportStatus::Cancelled;
        }
    }
    return result;
}
