/*
 * Tests the PLSoundIn source both as a device reader and as a player of 16-bit WAV files. The
 * fixture gives each test its own temporary folder, holds the component's property table, and
 * drives playback by setting properties and then pulling blocks through FillBlock. In file mode
 * FillBlock gets no device buffer, and the left outlet signal is read back after each call.
 * Changing InputFile needs PropertiesChanged before the file counts as open; flags such as Active
 * or Location take effect at the next block.
 */
#include "tests/engine/realtime_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

class SoundInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is named after the running test, so tests do not share files; remove_all
        // first clears anything left by an earlier run.
        folder = std::filesystem::temp_directory_path() /
            ("ulmatra_soundin_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        table = soundIn.GetPropertyTable();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    template <class P>
    P& Property(const char* name)
    {
        // The cast is unchecked, so P must be the real type of the named property.
        return *static_cast<P*>(table->FindProperty(name));
    }
    MGBoolProperty& Bool(const char* name) { return Property<MGBoolProperty>(name); }
    MGDoubleProperty& Double(const char* name) { return Property<MGDoubleProperty>(name); }

    std::string Path(const char* name) const { return (folder / name).string(); }
    void Open(const std::string& path)
    {
        // Setting InputFile alone is not enough; PropertiesChanged is what loads the file and
        // updates FileIsGood and Duration.
        Property<MGCStringProperty>("InputFile").Set(path.c_str());
        soundIn.PropertiesChanged();
    }
    // A stereo file whose frame i holds (left(i), -left(i)).
    std::string StereoFile(const char* name, int frames, std::uint32_t rate = 44100, int base = 1)
    {
        // With base 1, frame 0 holds (1, -1) and frame 999 holds (1000, -1000), so no left sample
        // in the file is zero.
        std::vector<std::int16_t> samples;
        for (int i = 0; i < frames; ++i) {
            samples.push_back(static_cast<std::int16_t>(base + i));
            samples.push_back(static_cast<std::int16_t>(-(base + i)));
        }
        const std::string path = Path(name);
        WriteWaveFile(path, rate, 2, samples);
        return path;
    }
    // One block in file mode; answers the left signal.
    std::vector<float> Block()
    {
        // A null buffer with zero channels gives no device input, so the output is whatever the
        // file playback produces.
        soundIn.FillBlock(nullptr, 0, 0, peakLeft, peakRight);
        MGSignal* left = nullptr;
        MGSignal* right = nullptr;
        soundIn.GetOutletSignals(left, right);
        return std::vector<float>(left->Data(), left->Data() + MGBlockSize);
    }
    // The left output of blocks until frames frames have come.
    std::vector<float> Frames(int frames)
    {
        std::vector<float> all;
        // Output comes in whole blocks. With 256-frame blocks, 1000 frames takes 4 blocks (1024
        // frames), and resize trims the extra 24.
        while (static_cast<int>(all.size()) < frames) {
            const std::vector<float> b = Block();
            all.insert(all.end(), b.begin(), b.end());
        }
        all.resize(static_cast<std::size_t>(frames));
        return all;
    }

    std::filesystem::path folder;
    PLSoundIn soundIn;
    MGPropertyTable* table = nullptr;
    // They start at -1 so a test can tell that FillBlock wrote them.
    float peakLeft = -1.0f;
    float peakRight = -1.0f;
};

constexpr float Scale = 1.0f / 32767.0f;  // 16-bit file samples as floats

}  // namespace

TEST_F(SoundInTest, RegistersItsNinePropertiesInOrder)
{
    const char* names[] = {"UseADC", "FileIsGood", "Active", "Loop", "LoopDelay", "AutoRewind", "Location", "Duration"};
    // InputFile sits at index 1, between UseADC and FileIsGood, which is why the loop below skips
    // index 1. By default only UseADC is 1.
    ASSERT_EQ(table->GetPropertyCount(), 9);
    EXPECT_STREQ(table->GetPropertyInfo(1)->Name(), "InputFile");
    int n = 0;
    for (int i : {0, 2, 3, 4, 5, 6, 7, 8})
        EXPECT_STREQ(table->GetPropertyInfo(i)->Name(), names[n++]);
    std::ostringstream text;
    table->WriteValues(text);
    EXPECT_EQ(text.str(), "{ 1, \"\", 0, 0, 0, 0, 0, 0, 0 }");
}

TEST_F(SoundInTest, DeviceModeReadsItsChannelPair)
{
    // Four frames of a 4-channel device: channel c of frame i is 10 i + c.
    std::vector<std::int16_t> four(MGBlockSize * 4);
    for (std::uint32_t i = 0; i < MGBlockSize; ++i)
        for (int c = 0; c < 4; ++c)
            four[i * 4 + c] = static_cast<std::int16_t>(10 * (i % 100) + c);
    // Index 8 is frame 2, channel 0, which is the most negative 16-bit value.
    four[8] = -32768;  // frame 2, channel 1
    MGSignal* left = nullptr;
    MGSignal* right = nullptr;
    soundIn.GetOutletSignals(left, right);

    soundIn.FillBlock(four.data(), 2, 4, peakLeft, peakRight);  // channels 3 and 4
    EXPECT_FLOAT_EQ((*left)[1], 12.0f / 32768.0f);
    EXPECT_FLOAT_EQ((*right)[1], 13.0f / 32768.0f);
    // Device samples are divided by 32768, but this peak is divided by 32766. The largest left
    // value is 10 × 99 + 2 = 992.
    EXPECT_FLOAT_EQ(peakLeft, 992.0f / 32766.0f);

    soundIn.FillBlock(four.data(), 0, 4, peakLeft, peakRight);  // channels 1 and 2
    EXPECT_FLOAT_EQ((*left)[2], -1.0f);
    // The peak is the magnitude of -32768, so it can exceed 1.
    EXPECT_FLOAT_EQ(peakLeft, 32768.0f / 32766.0f);
    EXPECT_FLOAT_EQ((*right)[2], 21.0f / 32768.0f);

    std::vector<std::int16_t> stereo(MGBlockSize * 2, 300);
    // An offset of 2 with only 2 channels falls back to the first pair, so left reads 300.
    soundIn.FillBlock(stereo.data(), 2, 2, peakLeft, peakRight);  // a stereo source has one pair
    EXPECT_FLOAT_EQ((*left)[0], 300.0f / 32768.0f);

    // With no device buffer, the outputs and both peaks are cleared to zero.
    soundIn.FillBlock(nullptr, 0, 0, peakLeft, peakRight);
    EXPECT_EQ((*left)[0], 0.0f);
    EXPECT_EQ(peakLeft, 0.0f);
    EXPECT_EQ(peakRight, 0.0f);
}

TEST_F(SoundInTest, FilePlaysToItsEndAndParksAtTheEndOrTheStart)
{
    const std::string path = StereoFile("ramp.wav", 1000);
    Bool("UseADC").Set(false);
    Open(path);
    ASSERT_TRUE(soundIn.FileIsGood());
    // Duration is in milliseconds: 1000 frames at 44.1 kHz is about 22.68 ms.
    EXPECT_NEAR(soundIn.Duration(), 1000.0 / 44100 * 1000, 1e-9);
    EXPECT_EQ(Block()[0], 0.0f);  // not playing yet

    Bool("Active").Set(true);
    // Frame 1000 is past the end, so it is silent, and play stops with Location held at Duration.
    std::vector<float> got = Frames(1024);
    EXPECT_FLOAT_EQ(got[0], 1 * Scale);
    EXPECT_FLOAT_EQ(got[999], 1000 * Scale);
    EXPECT_EQ(got[1000], 0.0f);
    EXPECT_FALSE(soundIn.IsActive());
    EXPECT_DOUBLE_EQ(soundIn.Location(), soundIn.Duration());
    EXPECT_FLOAT_EQ(peakLeft, 1000 * Scale);

    // Without "AutoRewind" pressing play again gives silence and stops.
    Bool("Active").Set(true);
    // Without AutoRewind, Location stays at the end, so play has nothing left and Active clears at
    // once.
    EXPECT_EQ(Block()[0], 0.0f);
    EXPECT_FALSE(soundIn.IsActive());
    EXPECT_DOUBLE_EQ(soundIn.Location(), soundIn.Duration());

    // With it, the end parks at the start and play starts from there.
    Bool("AutoRewind").Set(true);
    Bool("Active").Set(true);
    // This pass plays from the end back to the start: reaching the end resets Location to 0 and
    // clears Active, so the next play begins at frame 0.
    got = Frames(1024);
    EXPECT_FLOAT_EQ(got[0], 1 * Scale);
    EXPECT_FALSE(soundIn.IsActive());
    EXPECT_EQ(soundIn.Location(), 0.0);
    Bool("Active").Set(true);
    EXPECT_FLOAT_EQ(Block()[0], 1 * Scale);
}

TEST_F(SoundInTest, LoopInsertsItsDelayBetweenPasses)
{
    // 500 ms of silence between passes: 22,050 frames at 44.1 kHz, and
    // 11,025 file frames (22,050 output frames) of a 22.05 kHz file.
    for (std::uint32_t rate : {44100u, 22050u}) {
        SCOPED_TRACE(rate);
        const int fileFrames = 1000;
        // Output runs at 44.1 kHz, so a 22.05 kHz file lasts twice as many output frames: 1000
        // file frames become 2000.
        const int passFrames = static_cast<int>(fileFrames * 44100u / rate);
        Bool("UseADC").Set(false);
        // Base 100 keeps every file sample nonzero, so the first zero sample marks the start of
        // the loop delay.
        Open(StereoFile("loop.wav", fileFrames, rate, 100));
        Bool("Loop").Set(true);
        Double("LoopDelay").Set(500.0);
        Bool("Active").Set(true);
        const std::vector<float> got = Frames(2 * passFrames + 22050 + 512);
        // The scan finds the first silent frame, then the first frame of sound after it. The
        // tolerance of 2 allows for rate conversion at the edges.
        int firstSilent = -1;
        int nextSound = -1;
        for (int i = 0; i < static_cast<int>(got.size()); ++i) {
            if (firstSilent < 0 && got[static_cast<std::size_t>(i)] == 0.0f)
                firstSilent = i;
            if (firstSilent >= 0 && got[static_cast<std::size_t>(i)] != 0.0f) {
                nextSound = i;
                break;
            }
        }
        EXPECT_NEAR(firstSilent, passFrames, 2);
        EXPECT_NEAR(nextSound - firstSilent, 22050, 2);
        EXPECT_GT(got[static_cast<std::size_t>(nextSound)], 0.0f);  // the file again, from its start
        EXPECT_TRUE(soundIn.IsActive());
        EXPECT_LE(soundIn.Location(), soundIn.Duration());
    }
}

TEST_F(SoundInTest, ANewLocationSeeksAtTheNextBlock)
{
    Bool("UseADC").Set(false);
    Open(StereoFile("ramp.wav", 44100));
    Bool("Active").Set(true);
    Block();
    // One block advances 256 frames, and Location reports that in milliseconds.
    EXPECT_NEAR(soundIn.Location(), 256.0 / 44100 * 1000, 1e-9);
    Double("Location").Set(500.0);  // the track bar: frame 22,050
    // 500 ms is frame 22050, which holds 22051 with base 1. The seek happens before the block is
    // filled, and Location then moves on by one more block.
    EXPECT_FLOAT_EQ(Block()[0], (22050 + 1) * Scale);
    EXPECT_NEAR(soundIn.Location(), (22050.0 + 256) / 44100 * 1000, 1e-9);
}

TEST_F(SoundInTest, AReadStateStopsAtTheStartAndBadFilesStaySilent)
{
    // A document saved while the file played.
    const std::string path = StereoFile("saved.wav", 2000);
    // The values follow the property order: UseADC 0, the path, FileIsGood 1, Active 1, the three
    // zeros, Location 1234, Duration 5.
    std::istringstream text("{ 0, \"" + path + "\", 1, 1, 0, 0, 0, 1234, 5 }");
    table->ReadValues(text);
    soundIn.PropertiesChanged();
    EXPECT_TRUE(soundIn.FileIsGood());
    // Reading stored values does not resume play. Location goes back to 0 and Duration is taken
    // from the file, not from the stored 5.
    EXPECT_FALSE(soundIn.IsActive());
    EXPECT_EQ(soundIn.Location(), 0.0);
    EXPECT_NEAR(soundIn.Duration(), 2000.0 / 44100 * 1000, 1e-9);
    EXPECT_EQ(Block()[0], 0.0f);

    const std::string bad = Path("bad.wav");
    std::ofstream(bad) << "RIFF nonsense";
    // The three cases are a malformed header, a missing path and an empty path. Each must leave
    // the file unusable and the output silent even while Active.
    for (const std::string& name : {bad, Path("missing.wav"), std::string()}) {
        Open(name);
        EXPECT_FALSE(soundIn.FileIsGood()) << name;
        Bool("Active").Set(true);
        EXPECT_EQ(Block()[0], 0.0f);
        EXPECT_EQ(peakLeft, 0.0f);
    }

    Open(path);
    Bool("Loop").Set(true);
    // ResetProperties returns every value, including InputFile, to what a new component writes.
    soundIn.ResetProperties();
    std::ostringstream reset;
    table->WriteValues(reset);
    EXPECT_EQ(reset.str(), "{ 1, \"\", 0, 0, 0, 0, 0, 0, 0 }");
}
