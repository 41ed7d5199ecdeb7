#include "tests/engine/engine_test_support.h"
#include "tests/platform/file_size_limit.h"

#include "engine/io/export_render.h"
#include "engine/io/sound_in.h"
#include "soundfile/wave_format.h"
#include "soundfile/wave_out_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// A source of known samples: left gives values[f % size] at frame f since
// its last reset (a ramp (f % 1000) / 1000 when values is empty), right the
// negated value. Notes the clock position at every block.
class ExportSource final : public MGSignalProcessor {
public:
    ExportSource() : MGSignalProcessor(0, 2) {}
    void Reset() override
    {
        frame = 0;
        ++resets;
    }
    void Process() override
    {
        clock.push_back(GetContext()->ClockPosition.load());
        for (std::uint32_t i = 0; i < MGBlockSize; ++i, ++frame) {
            const float v = Value(frame);
            OutletSignal(0)[i] = v;
            OutletSignal(1)[i] = -v;
        }
    }
    float Value(std::uint64_t f) const
    {
        return values.empty() ? static_cast<float>(f % 1000) / 1000.0f : values[f % values.size()];
    }

    std::vector<float> values;  // left samples, repeated; empty: the ramp
    std::uint64_t frame = 0;    // frames made since the last reset
    int resets = 0;
    std::vector<double> clock;  // clock position at the start of each block, ticks
};

// Output slot 0 for the tests: keeps what arrived at its inlets.
class ExportSoundOut final : public PLSoundOutSlotProcessor {
public:
    ExportSoundOut() : left(0.0f), right(0.0f) {}
    void ResetProperties() override {}
    void Process() override
    {
        left.Copy(InletSignal(0));
        right.Copy(InletSignal(1));
    }
    void GetOutputBuffers(const MGSignal*& l, const MGSignal*& r) override
    {
        l = &left;
        r = &right;
    }
    MGSignal left, right;
};

// Input slot 0 for the tests, with the sound input's properties that the
// export reads and sets. Notes "Active" and "Location" at every block.
class ExportSoundIn final : public PLSoundInSlotProcessor {
public:
    MGStaticPropertyTable table;
    MGBoolProperty useADC{true};       // "UseADC"
    MGBoolProperty fileIsGood{false};  // "FileIsGood"
    MGBoolProperty active{false};      // "Active"
    MGDoubleProperty location{0.0};    // "Location", ms
    MGDoubleProperty duration{0.0};    // "Duration", ms
    std::vector<std::pair<bool, double>> seen;

    MGPropertyTable* GetPropertyTable() override
    {
        static MGStaticPropertyTable::ClassInfo info;
        if (!info.registered) {
            info.AddProperty(&table, &useADC, "UseADC", &mgAbstractUnits, 0.0, 0.0, true);
            info.AddProperty(&table, &fileIsGood, "FileIsGood", &mgAbstractUnits, 0.0, 0.0, true);
            info.AddProperty(&table, &active, "Active", &mgAbstractUnits, 0.0, 0.0, true);
            info.AddProperty(&table, &location, "Location", &mgAbstractUnits, 0.0, 0.0, true);
            info.AddProperty(&table, &duration, "Duration", &mgAbstractUnits, 0.0, 0.0, true);
            info.registered = true;
        }
        table.SetClassInfo(&info);
        return &table;
    }
    void ResetProperties() override {}
    void Process() override { seen.emplace_back(active.Get(), location.Get()); }
};

template <class Release>
class SlotContraption final : public PLContraption {
public:
    using PLContraption::PLContraption;
    ~SlotContraption() override { Release()(); }
};

struct ReleaseOut {
    void operator()() const { PLIOContraptionPool::Instance().ReleaseSoundOut(); }
};
struct ReleaseIn {
    void operator()() const { PLIOContraptionPool::Instance().ReleaseSoundIn(); }
};

class ExportOutMaker final : public PLContraptionMaker {
public:
    ExportOutMaker() : PLContraptionMaker("ExportTestOut", "Test", 0, true) {}
    std::unique_ptr<PLContraption> Create(std::string_view name) override
    {
        MGSignalProcessor* p = PLIOContraptionPool::Instance().AcquireSoundOut();
        return p ? std::make_unique<SlotContraption<ReleaseOut>>(this, name, *p) : nullptr;
    }
};

class ExportInMaker final : public PLContraptionMaker {
public:
    ExportInMaker() : PLContraptionMaker("ExportTestIn", "Test", 0, true) {}
    std::unique_ptr<PLContraption> Create(std::string_view name) override
    {
        MGSignalProcessor* p = PLIOContraptionPool::Instance().AcquireSoundIn();
        return p ? std::make_unique<SlotContraption<ReleaseIn>>(this, name, *p) : nullptr;
    }
};

// The samples of a WAVE file's data chunk (empty when it is not valid).
std::vector<short> WaveSamples(const std::string& path, std::uint32_t& frames)
{
    SoundfileFormatInfo info;
    ReadWaveFormat(path.c_str(), info);
    frames = info.valid ? info.frameCount : 0;
    if (!info.valid || info.channels != 2 || info.sampleRate != 44100.0 || info.format != 2)
        return {};
    std::ifstream f(path, std::ios::binary);
    f.seekg(info.dataOffset);
    std::vector<short> samples(static_cast<std::size_t>(info.frameCount) * 2);
    f.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
    return samples;
}

short Expected(float v)
{
    const float s = v * 32767.0f;
    return static_cast<short>(s > 32767.0f ? 32767.0f : (s < -32767.0f ? -32767.0f : s));
}

// A document with a source wired to output slot 0. The slot's processor is
// the sound output type's when the program has one, else a stand-in; input
// slot 0 gets a stand-in with the sound input's properties.
class ExportTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        target = PathOf("out.wav");
        static ExportOutMaker outMaker;
        static ExportInMaker inMaker;
        ownSoundOut = PLContraptionFactory::Instance().FindMaker("SoundOut") == nullptr;
        if (ownSoundOut)
            PLIOContraptionPool::SetSoundOutFactory(
                []() -> std::unique_ptr<PLSoundOutSlotProcessor> { return std::make_unique<ExportSoundOut>(); });
        PLIOContraptionPool::SetSoundInFactory(
            []() -> std::unique_ptr<PLSoundInSlotProcessor> { return std::make_unique<ExportSoundIn>(); });

        sourceContraption = Make("ExportSource");
        ASSERT_NE(sourceContraption, nullptr);
        source = static_cast<ExportSource*>(sourceContraption->GetProcessor());
        output = Make(ownSoundOut ? "ExportTestOut" : "SoundOut");
        ASSERT_NE(output, nullptr);
        document->Connect(sourceContraption, 0, output, 0);
        document->Connect(sourceContraption, 1, output, 1);
    }
    void TearDown() override
    {
        DocumentFixture::TearDown();
        // Back to what the test types installed.
        if (ownSoundOut)
            PLIOContraptionPool::SetSoundOutFactory(nullptr);
        PLIOContraptionPool::SetSoundInFactory(&MakeTestSoundIn);
    }

    PLContraption* Make(const char* type)
    {
        static PLFormlessContraptionMakerTemplate<ExportSource> sourceMaker("ExportSource", "Test", 0);
        return document->CreateContraption(type, "");
    }

    PLExportResult Export(std::uint64_t preRoll, std::uint64_t record, PLExportMode mode = PLExportMode::TimedSegment)
    {
        PLExportCallbacks callbacks;
        callbacks.stage = [this](PLExportStage s) { stages.push_back(s); };
        callbacks.progress = [this](float f) {
            progress.push_back(f);
            if (cancelAfterProgress && static_cast<int>(progress.size()) >= cancelAfterProgress)
                cancelRequested = true;
        };
        callbacks.cancelled = [this] { return cancelRequested; };
        return PLExportAsWave(*document, {target, mode, preRoll, record}, callbacks);
    }

    std::vector<std::string> FolderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        return names;
    }

    bool ownSoundOut = false;
    PLContraption* sourceContraption = nullptr;
    ExportSource* source = nullptr;
    PLContraption* output = nullptr;
    std::string target;  // the file exported to

    std::vector<PLExportStage> stages;
    std::vector<float> progress;
    int cancelAfterProgress = 0;  // cancel once this many progress calls were made; 0 = never
    bool cancelRequested = false;
};

}  // namespace

TEST(ExportLengthTest, FramesInSixtyFourBits)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        PLExportMode mode;
        PLExportEdits edits;
        double samplesPerTick;
        std::uint64_t preRoll, record;
    } cases[] = {
        {PLExportMode::Pattern, {0, 4}, 918.75, 0, 352800},  // 120 bpm: 8 s
        {PLExportMode::Pattern, {1, 4}, 918.75, 88200, 352800},
        {PLExportMode::Pattern, {0, 0.1}, 1000.0, 0, 9600},
        {PLExportMode::Pattern, {1000, 10000}, 110250.0, 10584000000, 105840000000},  // 1 bpm: past 32 bits
        {PLExportMode::TimedSegment, {2, 8}, 918.75, 88200, 352800},
        {PLExportMode::SoundInFile, {0, 0.1}, 918.75, 0, 4410},
        {PLExportMode::TimedSegment, {-1, nan}, 918.75, 0, 0},
    };
    for (const Case& c : cases) {
        const PLExportLength length = PLExportFrames(c.mode, c.edits, c.samplesPerTick);
        EXPECT_EQ(length.preRollFrames, c.preRoll) << c.edits.preRoll;
        EXPECT_EQ(length.recordFrames, c.record) << c.edits.record;
    }

    // A WAVE file's two 32-bit size fields set the limit.
    EXPECT_EQ(PLExportMaxFrames, 1073741814u);
    EXPECT_TRUE(PLExportFitsWaveFile(PLExportMaxFrames));
    EXPECT_FALSE(PLExportFitsWaveFile(PLExportMaxFrames + 1));
    EXPECT_FALSE(PLExportFitsWaveFile(105840000000));
}

TEST(ExportLengthTest, EditsSwitchBetweenBarsAndSeconds)
{
    // 4 bars at 120 bpm show as 8.001 seconds and come back as 4 bars.
    const PLExportEdits seconds = PLExportEditsToSeconds({1, 4}, 918.75);
    EXPECT_DOUBLE_EQ(seconds.preRoll, 2.0);
    EXPECT_DOUBLE_EQ(seconds.record, 8.001);
    const PLExportEdits bars = PLExportEditsToBars(seconds, 918.75);
    EXPECT_DOUBLE_EQ(bars.preRoll, 1.0);
    EXPECT_DOUBLE_EQ(bars.record, 4.0);

    // Values are cut, not rounded: a bar at samples per tick 1000 is 2.17687 s.
    const PLExportEdits cut = PLExportEditsToSeconds({1, 1}, 1000.0);
    EXPECT_DOUBLE_EQ(cut.preRoll, 2.176);
    EXPECT_DOUBLE_EQ(cut.record, 2.177);
    EXPECT_DOUBLE_EQ(PLExportEditsToBars({1, 1}, 1000.0).record, 0.459);
}

TEST(ExportLengthTest, FreeSpaceCheck)
{
    EXPECT_FALSE(PLExportFitsFreeSpace(1000000, 300000));  // needs 1,208,192 bytes
    EXPECT_TRUE(PLExportFitsFreeSpace(1000000, 200000));
    EXPECT_TRUE(PLExportFitsFreeSpace(1208192, 300000));
    EXPECT_FALSE(PLExportFitsFreeSpace(1208191, 300000));
    // Unknown space is taken as enough; a length past any WAVE file is not.
    EXPECT_TRUE(PLExportFitsFreeSpace(std::numeric_limits<std::uint64_t>::max(), 300000));
    EXPECT_FALSE(PLExportFitsFreeSpace(std::numeric_limits<std::uint64_t>::max() - 1, std::uint64_t{1} << 62));

    const std::uint64_t here = QueryFreeDiskSpace((std::filesystem::temp_directory_path() / "x.wav").string());
    EXPECT_GT(here, 0u);
    EXPECT_NE(here, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(QueryFreeDiskSpace("/no/such/folder/x.wav"), std::numeric_limits<std::uint64_t>::max());
}

TEST(ExportLengthTest, SoundInDurationText)
{
    EXPECT_EQ(PLExportSoundInDurationText(2500.0), "SoundIn file duration is 2.50 seconds");
    EXPECT_EQ(PLExportSoundInDurationText(123456.0), "SoundIn file duration is 123.46 seconds");
    EXPECT_EQ(PLExportSoundInDurationText(0.0), "SoundIn file duration is 0.00 seconds");
}

TEST_F(ExportTest, RenderChunkConvertsOutputSlotZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    source->values = {1.0f, -1.5f, 0.5f, -0.5f, nan, 0.99999f, 2.0f, -0.0f};
    std::vector<short> buffer(2 * 600, 1234);
    EXPECT_EQ(RenderExportChunk(*document, buffer.data(), 600), 2);  // whole blocks only
    const short left[] = {32767, -32767, 16383, -16383, 0, 32766, 32767, 0};
    for (std::uint32_t f = 0; f < 512; ++f) {
        ASSERT_EQ(buffer[2 * f], left[f % 8]) << f;
        // NaN gives 0 whatever its sign; the rest are mirrored.
        ASSERT_EQ(buffer[2 * f + 1], f % 8 == 4 ? 0 : static_cast<short>(-left[f % 8])) << f;
    }
    EXPECT_EQ(buffer[2 * 512], 1234);  // past the last whole block: untouched

    // Without an output slot 0 the chunk is silent.
    document->DeleteContraption(output);
    std::vector<short> silent(2 * 256, 1234);
    EXPECT_EQ(RenderExportChunk(*document, silent.data(), 256), 1);
    EXPECT_EQ(std::count(silent.begin(), silent.end(), short{0}), 512);
}

TEST_F(ExportTest, PatternOfFourBarsHoldsExactlyItsFrames)
{
    // 4 bars at 120 bpm: two full chunks and 90,656 frames.
    const PLExportLength length = PLExportFrames(PLExportMode::Pattern, {0, 4}, document->GetSamplesPerTick());
    ASSERT_EQ(length.recordFrames, 352800u);
    for (int i = 0; i < 10; ++i)
        document->ProcessBlock();  // the source is reset before the export
    document->SetClockPosition(55.5);

    const PLExportResult r = Export(length.preRollFrames, length.recordFrames, PLExportMode::Pattern);
    ASSERT_EQ(r.status, PLExportStatus::Finished) << r.message << r.detail;
    EXPECT_EQ(r.framesWritten, 352800u);
    EXPECT_TRUE(r.message.empty());
    EXPECT_EQ(source->resets, 1);
    EXPECT_EQ(stages, (std::vector<PLExportStage>{PLExportStage::PreRolling, PLExportStage::Writing}));
    // total = 352800 / 131072 + 1 = 3 steps; the last, partial chunk shows none.
    EXPECT_EQ(progress, (std::vector<float>{1.0f / 3, 2.0f / 3}));

    std::uint32_t frames = 0;
    const std::vector<short> samples = WaveSamples(target, frames);
    ASSERT_EQ(frames, 352800u);
    ASSERT_EQ(samples.size(), 2u * 352800);
    for (std::uint32_t f = 0; f < frames; ++f) {
        ASSERT_EQ(samples[2 * f], Expected(source->Value(f))) << f;
        ASSERT_EQ(samples[2 * f + 1], Expected(-source->Value(f))) << f;
    }
    // The recording ran the clock from 0; a stopped clock is left at 0.
    EXPECT_EQ(source->clock[10], 0.0);
    EXPECT_FALSE(document->IsClockRunning());
    EXPECT_EQ(document->GetClockPosition(), 0.0);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"out.wav"});
}

TEST_F(ExportTest, PreRollStartsTheRecordingAtBarEighty)
{
    document->StartClock();
    document->SetClockPosition(123.75);
    // 1 bar of pre-roll (88,200 frames) renders one whole chunk.
    const PLExportResult r = Export(88200, 1000, PLExportMode::Pattern);
    ASSERT_EQ(r.status, PLExportStatus::Finished) << r.message << r.detail;

    ASSERT_EQ(source->clock.size(), 1024u);  // the pre-roll chunk and one chunk for 1000 frames
    EXPECT_DOUBLE_EQ(source->clock[0], 7680.0 - 131072.0 / 918.75);
    EXPECT_NEAR(source->clock[512], 7680.0, 1e-6);
    EXPECT_EQ(progress, std::vector<float>{1.0f});  // total = 89200 / 131072 + 1 = 1

    std::uint32_t frames = 0;
    const std::vector<short> samples = WaveSamples(target, frames);
    ASSERT_EQ(frames, 1000u);
    EXPECT_EQ(samples[0], Expected(source->Value(131072)));
    EXPECT_EQ(samples[2 * 999], Expected(source->Value(131072 + 999)));
    // A running clock goes back to its whole tick and keeps running.
    EXPECT_TRUE(document->IsClockRunning());
    EXPECT_EQ(document->GetClockPosition(), 123.0);
}

TEST_F(ExportTest, CancelDuringPreRollMakesNoFile)
{
    cancelAfterProgress = 1;
    const PLExportResult r = Export(3 * 131072, 1000);
    EXPECT_EQ(r.status, PLExportStatus::Cancelled);
    EXPECT_TRUE(r.message.empty());
    EXPECT_EQ(source->clock.size(), 512u);  // one chunk, then the cancel was seen
    EXPECT_EQ(stages, std::vector<PLExportStage>{PLExportStage::PreRolling});
    EXPECT_TRUE(FolderEntries().empty());
    EXPECT_FALSE(document->IsClockRunning());
    EXPECT_EQ(document->GetClockPosition(), 0.0);
}

TEST_F(ExportTest, CancelDuringRecordingKeepsAnEarlierFile)
{
    WriteFile(target, "an earlier file");
    cancelAfterProgress = 1;
    const PLExportResult r = Export(0, 3 * 131072);
    EXPECT_EQ(r.status, PLExportStatus::Cancelled);
    EXPECT_EQ(source->clock.size(), 512u);
    EXPECT_EQ(
        stages,
        (std::vector<PLExportStage>{PLExportStage::PreRolling, PLExportStage::Writing, PLExportStage::Cancelling}));
    EXPECT_EQ(progress.back(), 1.0f);
    EXPECT_EQ(ReadFile(target), "an earlier file");
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"out.wav"});
}

TEST_F(ExportTest, WriteErrorStopsTheExportAndKeepsAnEarlierFile)
{
    WriteFile(target, "an earlier file");
    // A file-size limit stands in for a full disk: writes past 200,000 bytes fail.
    ScopedFileSizeLimit limit(200000);
    ASSERT_TRUE(limit.IsSet());
    const PLExportResult r = Export(0, 4 * 131072);
    limit.Lift();

    EXPECT_EQ(r.status, PLExportStatus::WriteFailed);
    EXPECT_EQ(r.message,
              "An error occurred while saving the file.\n" + target + ": " + platform::SystemErrorText(EFBIG));
    EXPECT_EQ(r.caption, "Ulmatra");
    EXPECT_FALSE(r.detail.empty());
    EXPECT_EQ(r.framesWritten, 0u);
    EXPECT_EQ(source->clock.size(), 512u);  // stopped after the failed chunk
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(ReadFile(target), "an earlier file");
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"out.wav"});
    EXPECT_FALSE(document->IsClockRunning());
}

TEST_F(ExportTest, RefusalsAndUncreatableFiles)
{
    document->StartClock();
    document->SetClockPosition(50.5);
    PLExportResult r = Export(0, PLExportMaxFrames + 1);
    EXPECT_EQ(r.status, PLExportStatus::TooLong);
    EXPECT_EQ(r.message, PLExportTooLongMessage);
    // Nothing rendered and the clock untouched.
    EXPECT_TRUE(source->clock.empty());
    EXPECT_EQ(source->resets, 0);
    EXPECT_TRUE(document->IsClockRunning());
    EXPECT_EQ(document->GetClockPosition(), 50.5);
    EXPECT_TRUE(stages.empty());

    // A folder that is gone, or a file in the folder's place, is said
    // before anything is rendered, with the file and the reason the system
    // gives for making it, the clock again untouched.
    WriteFile(PathOf("afile"), "a file");
    const std::pair<const char*, int> folders[] = {{"missing/out.wav", ENOENT}, {"afile/out.wav", ENOTDIR}};
    for (const auto& [path, reason] : folders) {
        SCOPED_TRACE(path);
        target = PathOf(path);
        r = Export(0, 1000);
        EXPECT_EQ(r.status, PLExportStatus::NotCreated);
        EXPECT_EQ(r.message,
                  "An error occurred while saving the file.\n" + target + ": " + platform::SystemErrorText(reason));
        EXPECT_EQ(r.caption, "Ulmatra");
        EXPECT_TRUE(source->clock.empty());
        EXPECT_TRUE(document->IsClockRunning());
        EXPECT_EQ(document->GetClockPosition(), 50.5);
        EXPECT_TRUE(stages.empty());
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{"afile"});
    }
    std::filesystem::remove(PathOf("afile"));

    // Too little space names the file and says what is needed and free;
    // unknown space is enough.
    target = PathOf("out.wav");
    r = PLExportCheckTarget(target, 300000, 1000000);
    EXPECT_EQ(r.status, PLExportStatus::NoSpace);
    EXPECT_EQ(r.caption, "Not enough disk space");
    EXPECT_EQ(r.message,
              std::string(PLExportNoSpaceMessage) + "\n" + target + ": " + platform::SystemErrorText(ENOSPC) +
                  " (1208192 bytes needed, 1000000 available)");
    EXPECT_EQ(PLExportCheckTarget(target, 300000, std::numeric_limits<std::uint64_t>::max()).status,
              PLExportStatus::Finished);
    EXPECT_EQ(PLExportCheckTarget(target, PLExportMaxFrames + 1, 1000).status, PLExportStatus::TooLong);
    EXPECT_TRUE(FolderEntries().empty());
}

TEST_F(ExportTest, SoundInFilePlaysOnlyWhileRecording)
{
    PLContraption* in = Make("ExportTestIn");
    ASSERT_NE(in, nullptr);
    auto* soundIn = static_cast<ExportSoundIn*>(in->GetProcessor());
    double duration = 0.0;
    EXPECT_FALSE(PLExportSoundInFile(duration));  // not in the processing order
    document->Connect(in, 0, output, 0);
    EXPECT_FALSE(PLExportSoundInFile(duration));  // takes the device
    soundIn->useADC.Set(false);
    EXPECT_FALSE(PLExportSoundInFile(duration));  // no good file
    soundIn->fileIsGood.Set(true);
    soundIn->duration.Set(5000.0);
    soundIn->location.Set(1234.5);
    soundIn->active.Set(true);
    ASSERT_TRUE(PLExportSoundInFile(duration));
    EXPECT_EQ(duration, 5000.0);

    const PLExportResult r = Export(1, 1000, PLExportMode::SoundInFile);
    ASSERT_EQ(r.status, PLExportStatus::Finished);
    ASSERT_EQ(soundIn->seen.size(), 1024u);
    EXPECT_EQ(soundIn->seen[0], std::make_pair(false, 0.0));  // pre-roll: stopped at the start
    EXPECT_EQ(soundIn->seen[511], std::make_pair(false, 0.0));
    EXPECT_EQ(soundIn->seen[512].first, true);  // recording: playing
    EXPECT_TRUE(soundIn->active.Get());
    EXPECT_EQ(soundIn->location.Get(), 1234.5);

    // Taking the device: the export runs as a timed segment and leaves the
    // sound input alone, whose blocks are silent.
    soundIn->useADC.Set(true);
    soundIn->seen.clear();
    MGSignal *l = nullptr, *rr = nullptr;
    ASSERT_TRUE(PLIOContraptionPool::Instance().GetInputBuffers(0, l, rr));
    l->Fill(0.5f);
    rr->Fill(0.5f);
    document->Disconnect(sourceContraption, 0, output, 0);
    ASSERT_EQ(Export(0, 256, PLExportMode::SoundInFile).status, PLExportStatus::Finished);
    EXPECT_EQ(soundIn->seen.front(), std::make_pair(true, 1234.5));
    std::uint32_t frames = 0;
    const std::vector<short> samples = WaveSamples(target, frames);
    ASSERT_EQ(frames, 256u);
    EXPECT_EQ(samples[2 * 5], 0);  // left: the silent sound input alone
    EXPECT_EQ(samples[2 * 5 + 1], Expected(-source->Value(5)));
}

TEST_F(ExportTest, SoundInFileIsPlayedFromItsStartIntoTheRecording)
{
    // The input file: 3000 frames, left 10 k, right -10 k.
    const std::string input = PathOf("in.wav");
    {
        PLWaveOutFile f(input.c_str(), 44100, 2, true);
        std::vector<short> frames(6000);
        for (int k = 0; k < 3000; ++k) {
            frames[2 * k] = static_cast<short>(10 * k);
            frames[2 * k + 1] = static_cast<short>(-10 * k);
        }
        ASSERT_EQ(f.Write(frames.data(), 3000), 3000u);
        ASSERT_TRUE(f.Close());
    }
    PLIOContraptionPool::SetSoundInFactory(&PLSoundIn::MakeForPool);
    PLContraption* in = Make("SoundIn");
    ASSERT_NE(in, nullptr);
    auto* soundIn = static_cast<PLSoundIn*>(in->GetProcessor());
    document->Disconnect(sourceContraption, 0, output, 0);
    document->Disconnect(sourceContraption, 1, output, 1);
    document->Connect(in, 0, output, 0);
    document->Connect(in, 1, output, 1);
    MGPropertyTable* properties = soundIn->GetPropertyTable();
    {
        platform::LockGuard guard(document->GetSignalContext()->lock);
        properties->FindProperty("InputFile")->SetValue(input.c_str());
        const bool useDevice = false;
        properties->FindProperty("UseADC")->SetValue(&useDevice);
        soundIn->PropertiesChanged();
    }
    double duration = 0.0;
    ASSERT_TRUE(PLExportSoundInFile(duration));
    EXPECT_DOUBLE_EQ(duration, 3000 / 44100.0 * 1000);
    const double parked = 20.0;  // ms
    properties->FindProperty("Location")->SetValue(&parked);

    // Silent through the pre-roll, then the file from its start.
    const PLExportResult r = Export(1000, 4000, PLExportMode::SoundInFile);
    ASSERT_EQ(r.status, PLExportStatus::Finished) << r.message << r.detail;
    std::uint32_t frames = 0;
    const std::vector<short> samples = WaveSamples(target, frames);
    ASSERT_EQ(frames, 4000u);
    for (std::uint32_t k = 0; k < 4000; ++k) {
        const int expected = k < 3000 ? static_cast<int>(10 * k) : 0;
        ASSERT_NEAR(samples[2 * k], expected, 1) << k;  // through float and back
        ASSERT_NEAR(samples[2 * k + 1], -expected, 1) << k;
    }
    // Stopped and parked as before.
    EXPECT_EQ(soundIn->Location(), 20.0);
    EXPECT_FALSE(soundIn->IsActive());
}
