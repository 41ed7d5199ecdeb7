/*
 * Drives a PLSoundOut fed by a two-outlet Feed inside an MGDynSigContext, one block at a time, and
 * checks what it writes to wave files and what it plays back. Each test sets properties through
 * the output's property table and calls PropertiesChanged when the file path changes. It then runs
 * blocks and reads the file back with ReadWaveSamples. Recorded frames are compared with
 * Feed::Value, using the frame counter that the feed keeps across a whole test. The pool's sound
 * input is acquired only when a test needs sync punch-in, and TearDown releases it before the pool
 * is deleted.
 */
#include "tests/engine/realtime_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>

namespace {

// A source of two outlets whose frame f (counted over the whole run) is
// Value(f) on the left and -Value(f) on the right, unless fixed is set.
class Feed final : public MGSignalProcessor {
public:
    Feed() : MGSignalProcessor(0, 2) {}
    // Stays between -30000/32768 and 29999/32768, so it never reaches full scale. For example,
    // frame 1000 gives (37000 % 60000 - 30000) / 32768 = 7000/32768.
    static float Value(long f) { return static_cast<float>((f * 37) % 60000 - 30000) / 32768.0f; }
    void Process() override
    {
        // frame advances together with i, so a test can note feed->frame before running blocks and
        // know which frame the next block will carry.
        for (std::uint32_t i = 0; i < MGBlockSize; ++i, ++frame) {
            const float v = useFixed ? fixed : Value(frame);
            OutletSignal(0)[i] = v;
            OutletSignal(1)[i] = -v;
        }
    }
    long frame = 0;  // frames produced so far
    bool useFixed = false;
    float fixed = 0.0f;
};

// The 16-bit sample a file is expected to hold for an in-range value: the value is scaled by 32767
// and truncated toward zero, so 0.5 becomes 16383.
std::int16_t Recorded(float x) { return static_cast<std::int16_t>(x * 32767.0f); }

class SoundOutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseSoundSlotTypes();
        // One folder per test name, emptied first, so files left by an earlier run or another test
        // cannot change the sizes read back.
        folder = std::filesystem::temp_directory_path() /
            ("ulmatra_soundout_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        context = std::make_unique<MGDynSigContext>();
        // The context lock is held while the pipes are adopted, connected and put in order.
        platform::LockGuard guard(context->lock);
        feed = context->Adopt(std::make_unique<Feed>());
        out = context->Adopt(std::make_unique<PLSoundOut>());
        out->SetPool(&PLIOContraptionPool::Instance());  // whose sound input it watches
        // Outlet 0 of the feed goes to inlet 0, which is written as the left channel, and outlet 1
        // goes to inlet 1, the right channel.
        for (int i = 0; i < 2; ++i)
            context->Connect(feed, i, out, i);
        context->RebuildOrder();
        table = out->GetPropertyTable();
    }
    void TearDown() override
    {
        context.reset();  // deletes the pipes; the output closes its file
        if (soundIn)
            PLIOContraptionPool::Instance().ReleaseSoundIn();
        // The pool is deleted only after the sound input taken from it has been released.
        PLIOContraptionPool::DeleteInstance();
        RestoreTestSoundIn();
        std::filesystem::remove_all(folder);
    }

    MGIntProperty& Int(const char* name) { return *static_cast<MGIntProperty*>(table->FindProperty(name)); }
    std::string Path(const char* name) const { return (folder / name).string(); }
    // Setting the path does nothing until PropertiesChanged runs; for a usable file that call
    // moves the transport from NoFile to Idle.
    void Open(const std::string& path)
    {
        static_cast<MGCStringProperty*>(table->FindProperty("OutputFile"))->Set(path.c_str());
        out->PropertiesChanged();
    }
    void Run(int blocks)
    {
        for (int i = 0; i < blocks; ++i)
            context->ProcessBlock();
    }
    // The sound input of the pool, for "SoundIn Sync".
    PLSoundIn& SoundIn()
    {
        // Acquired at most once per test; TearDown releases it only when this pointer is set.
        if (!soundIn)
            soundIn = static_cast<PLSoundIn*>(PLIOContraptionPool::Instance().AcquireSoundIn());
        return *soundIn;
    }
    void SetSoundInPlaying(bool on)
    {
        static_cast<MGBoolProperty*>(SoundIn().GetPropertyTable()->FindProperty("Active"))->Set(on);
    }
    std::vector<float> OutputLeft()
    {
        const MGSignal* left = nullptr;
        const MGSignal* right = nullptr;
        out->GetOutputBuffers(left, right);
        // Copies one block of the left buffer the output presents: the file while playing, and the
        // patch input once idle.
        return std::vector<float>(left->Data(), left->Data() + MGBlockSize);
    }

    std::filesystem::path folder;
    std::unique_ptr<MGDynSigContext> context;
    Feed* feed = nullptr;
    PLSoundOut* out = nullptr;
    PLSoundIn* soundIn = nullptr;
    MGPropertyTable* table = nullptr;
};

}  // namespace

TEST_F(SoundOutTest, RegistersFiveStoredPropertiesAndStartsWithoutAFile)
{
    ASSERT_EQ(table->GetPropertyCount(), 5);
    const char* names[] = {"OutputFile", "Action", "FileMode", "PunchMode", "RecordDuration"};
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(table->GetPropertyInfo(i)->Name(), names[i]);
    std::ostringstream text;
    table->WriteValues(text);
    EXPECT_EQ(text.str(), "{ \"\", 0, 0, 0, 300 }");
    EXPECT_FALSE(Int("Action").IsChanged());
    EXPECT_EQ(out->TransportState(), PLSoundOut::NoFile);
}

TEST_F(SoundOutTest, RecordsAndPlaysBackInEveryModeLosingNoFrame)
{
    enum Punch { Manual = 0, Sync = 1, Timed = 2 };
    const struct {
        int fileMode;
        Punch punch;
        int wantBlocks;  // blocks recorded
    } cases[] = {
        {0, Manual, 100}, {1, Manual, 100}, {0, Timed, 173}, {1, Timed, 173}, {0, Sync, 81}, {1, Sync, 81},
    };
    // Expected block counts: Manual records the 100 blocks run before Action 0, but not the block
    // in which it stops. Timed stops after the block that passes 44,100 frames (44,100 / 256 =
    // 172.3, so 173 blocks, 44,288 frames). Sync records nothing during the 10 waiting blocks,
    // then 80 blocks plus the block in which the input stopped, 81 in all.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "file mode " << c.fileMode << ", punch mode " << c.punch);
        const std::string path = Path("take.wav");
        WriteWaveFile(path, 44100, 2, std::vector<std::int16_t>(2 * 500, 111));  // 500 frames already there
        Open(path);
        ASSERT_EQ(out->TransportState(), PLSoundOut::Idle);
        // FileMode 0 keeps the 500 frames already in the file and appends after them; FileMode 1
        // replaces the file, as the kept count below shows.
        Int("FileMode").Set(c.fileMode);
        Int("PunchMode").Set(c.punch);
        Int("RecordDuration").Set(1);  // 44,100 frames: 173 blocks
        SetSoundInPlaying(false);
        // Action 2 records, 1 plays and 0 stops; each take ends with Action back at 0.
        Int("Action").Set(2);

        long firstFrame = 0;
        if (c.punch == Sync) {
            Run(10);  // waits for the sound input
            EXPECT_EQ(out->TransportState(), PLSoundOut::WaitingForSoundIn);
            SetSoundInPlaying(true);
            // Taken after the waiting blocks, since none of their frames reach the file.
            firstFrame = feed->frame;
            Run(80);
            SetSoundInPlaying(false);
            Run(1);  // the block in which the sound input stopped
        } else if (c.punch == Timed) {
            firstFrame = feed->frame;
            Run(200);
        } else {
            firstFrame = feed->frame;
            Run(100);
            Int("Action").Set(0);
            Run(1);
        }
        EXPECT_EQ(out->TransportState(), PLSoundOut::Idle);
        EXPECT_EQ(Int("Action").Get(), 0);

        const int kept = c.fileMode == 0 ? 500 : 0;
        const std::vector<std::int16_t> file = ReadWaveSamples(path);
        // For example, mode 0 with Timed gives 500 + 173 * 256 = 44,788 frames, and twice that
        // many interleaved samples.
        const std::size_t frames = static_cast<std::size_t>(kept + c.wantBlocks * 256);
        ASSERT_EQ(file.size(), 2 * frames);
        for (int i = 0; i < kept; ++i)
            ASSERT_EQ(file[static_cast<std::size_t>(2 * i)], 111) << i;
        for (std::size_t i = static_cast<std::size_t>(kept); i < frames; ++i) {
            // Frame i of the take is feed frame firstFrame + (i - kept).
            const float v = Feed::Value(firstFrame + static_cast<long>(i) - kept);
            ASSERT_EQ(file[2 * i], Recorded(v)) << "frame " << i;
            ASSERT_EQ(file[2 * i + 1], Recorded(-v)) << "frame " << i;
        }

        // Played back through the slot, frame for frame, then idle at the end.
        Int("Action").Set(1);
        std::vector<float> played;
        do {
            Run(1);
            const std::vector<float> left = OutputLeft();
            played.insert(played.end(), left.begin(), left.end());
        } while (out->TransportState() == PLSoundOut::Playing && played.size() < 400 * 256);
        EXPECT_EQ(out->TransportState(), PLSoundOut::Idle);
        ASSERT_GE(played.size(), frames);
        for (std::size_t i = 0; i < frames; ++i)
            ASSERT_FLOAT_EQ(played[i], file[2 * i] / 32768.0f) << "frame " << i;
        // Location and Duration are in milliseconds, at 44,100 frames per second.
        EXPECT_NEAR(out->Location(), static_cast<double>(frames) * 1000.0 / 44100, 1e-9);
        EXPECT_NEAR(out->Duration(), static_cast<double>(frames) * 1000.0 / 44100, 1e-9);
    }
}

TEST_F(SoundOutTest, TimedModeStopsAfterTheBlockThatReachesItsLength)
{
    Open(Path("five.wav"));
    Int("PunchMode").Set(2);
    // 5 seconds is 220,500 frames; 220,500 / 256 = 861.3, so the 862nd block crosses the length
    // and all 862 * 256 = 220,672 frames are written.
    Int("RecordDuration").Set(5);
    Int("Action").Set(2);
    int blocks = 0;
    do {
        Run(1);
        ++blocks;
    } while (out->TransportState() == PLSoundOut::Recording && blocks < 2000);
    EXPECT_EQ(blocks, 862);
    SoundfileFormatInfo info;
    ReadWaveSamples(Path("five.wav"), &info);
    EXPECT_EQ(info.frameCount, 220672u);
}

TEST_F(SoundOutTest, PlayingAShortFileEndsWithSilenceInItsLastBlock)
{
    const std::string path = Path("short.wav");
    // 2,000 interleaved samples make 1,000 frames, which end 24 frames short of the fourth
    // 256-frame block's end.
    std::vector<std::int16_t> samples(2000, 5000);
    WriteWaveFile(path, 44100, 2, samples);
    Open(path);
    // A fixed 0.25 on the feed shows whether the slot passes the patch through once playback ends.
    feed->useFixed = true;
    feed->fixed = 0.25f;
    Int("Action").Set(1);
    std::vector<float> played;
    for (int b = 0; b < 4; ++b) {
        Run(1);
        const std::vector<float> left = OutputLeft();
        played.insert(played.end(), left.begin(), left.end());
    }
    EXPECT_EQ(played[999], 5000 / 32768.0f);
    EXPECT_EQ(played[1000], 0.0f);
    EXPECT_EQ(played[1023], 0.0f);
    EXPECT_EQ(out->TransportState(), PLSoundOut::Idle);
    // Location stops at the file's end, 1,000 frames, not at the 1,024 frames that were run.
    EXPECT_NEAR(out->Location(), 1000 * 1000.0 / 44100, 1e-9);
    // Idle again: the slot hears the patch.
    Run(1);
    EXPECT_EQ(OutputLeft()[0], 0.25f);
}

TEST_F(SoundOutTest, RecordedSamplesAreClampedToTheFileRange)
{
    Open(Path("loud.wav"));
    Int("FileMode").Set(1);  // each take alone
    feed->useFixed = true;
    const struct {
        float x;
        std::int16_t want;
    } cases[] = {
        {1.5f, 32767}, {-1.5f, -32767}, {-1.0f, -32767}, {0.5f, 16383}, {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        feed->fixed = c.x;
        // Each pass records one block and then stops. With FileMode 1 each take replaces the last,
        // so every take holds 256 frames, or 512 samples.
        Int("Action").Set(2);
        Run(1);
        Int("Action").Set(0);
        Run(1);
        const std::vector<std::int16_t> take = ReadWaveSamples(Path("loud.wav"));
        ASSERT_EQ(take.size(), 512u) << c.x;
        EXPECT_EQ(take[0], c.want) << c.x;
        // The right channel carries -x, so it must hold the negated sample.
        EXPECT_EQ(take[1], static_cast<std::int16_t>(-c.want)) << c.x;
    }
}

TEST_F(SoundOutTest, ADocumentSavedWhileRecordingOpensIdleAndKeepsItsFile)
{
    const std::string path = Path("kept.wav");
    WriteWaveFile(path, 44100, 2, std::vector<std::int16_t>(2 * 500, 7));
    // "OutputFile", "Action" 2 (record), "FileMode" 1 (overwrite), ...
    std::istringstream text("{ \"" + path + "\", 2, 1, 0, 300 }");
    table->ReadValues(text);
    out->PropertiesChanged();
    // Action 2 was read from the text, yet recording does not start: the file keeps its 500 frames
    // (1,000 samples) and Action reads 0.
    Run(3);
    EXPECT_EQ(out->TransportState(), PLSoundOut::Idle);
    EXPECT_EQ(Int("Action").Get(), 0);
    EXPECT_EQ(ReadWaveSamples(path).size(), 1000u);

    // A file of another format is refused and left alone.
    const std::string mono = Path("mono.wav");
    WriteWaveFile(mono, 44100, 1, std::vector<std::int16_t>(300, 9));
    Open(mono);
    EXPECT_EQ(out->TransportState(), PLSoundOut::NoFile);
    // Asking to record while no file is usable writes nothing.
    Int("Action").Set(2);
    Run(2);
    EXPECT_EQ(ReadWaveSamples(mono).size(), 300u);
}

TEST_F(SoundOutTest, LeavingRecordingWritesWhatIsStillInMemory)
{
    // Ten blocks (2,560 frames) are still in memory when recording is left.
    const struct {
        const char* how;
        int wantFrames;
    } cases[] = {
        {"stop", 2560}, {"play", 2560}, {"record again", 2 * 2560}, {"reopen", 2560}, {"reset", 2560},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const std::string path = Path("memory.wav");
        // Removed so that each case starts a new file instead of appending to the last one.
        std::filesystem::remove(path);
        Open(path);
        Int("FileMode").Set(0);
        Int("Action").Set(2);
        Run(10);
        const std::string how = c.how;
        if (how == "stop") {
            Int("Action").Set(0);
            Run(1);
        } else if (how == "play") {
            Int("Action").Set(1);
            Run(1);
        } else if (how == "record again") {
            Int("Action").Set(2);
            Run(10);
            Int("Action").Set(0);
            Run(1);
        } else if (how == "reopen") {
            // Changing the path closes the old file, with its buffered blocks written.
            Open(Path("other.wav"));
        } else {
            out->ResetProperties();
        }
        SoundfileFormatInfo info;
        ReadWaveSamples(path, &info);
        EXPECT_EQ(info.frameCount, static_cast<std::uint32_t>(c.wantFrames));
    }

    // And when the processor goes.
    const std::string path = Path("last.wav");
    {
        // Outside any context and with no pool set, Process is called directly; leaving the scope
        // destroys the output, and the file must still hold all ten blocks.
        PLSoundOut alone;
        alone.GetPropertyTable();
        static_cast<MGCStringProperty*>(alone.GetPropertyTable()->FindProperty("OutputFile"))->Set(path.c_str());
        alone.PropertiesChanged();
        static_cast<MGIntProperty*>(alone.GetPropertyTable()->FindProperty("Action"))->Set(2);
        for (int i = 0; i < 10; ++i)
            alone.Process();
    }
    SoundfileFormatInfo info;
    ReadWaveSamples(path, &info);
    EXPECT_EQ(info.frameCount, 2560u);
}
