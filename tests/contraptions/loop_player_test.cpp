#include "clock_rig.h"

#include "contraptions/generators/loop_player.h"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

using LoopRig = ClockRig<PLLoopPlayer>;

// The fixtures' frames (see fixtures/make_fixtures.py).
constexpr int StereoFrames = 882;  // ramp16_stereo_44100.wav
float StereoLeft(int i) { return static_cast<float>(1000 + 30 * (i % StereoFrames)); }
float StereoRight(int i) { return static_cast<float>(-1000 - 20 * (i % StereoFrames)); }
constexpr int MonoFrames = 400;  // ramp16_22050.wav
float Mono(int i) { return static_cast<float>(100 * (i % MonoFrames) - 20000); }

// A channel of a file at frame position f, interpolated toward the next
// frame (the last frame toward frame 0), scaled to full scale 1.
float At(float (*frame)(int), double f)
{
    const int u = static_cast<int>(f);
    const double frac = f - u;
    return static_cast<float>((frame(u) + (frame(u + 1) - frame(u)) * frac) / 32768.0);
}

// Both outlets of every block run.
struct Recording {
    std::vector<float> left, right;

    void Blocks(LoopRig& r, int n)
    {
        for (int b = 0; b < n; ++b) {
            r.Block();
            const float* l = r.processor->OutletSignal(0).Data();
            const float* rr = r.processor->OutletSignal(1).Data();
            left.insert(left.end(), l, l + MGBlockSize);
            right.insert(right.end(), rr, rr + MGBlockSize);
        }
    }
    // Through output sample n (counted from position 0).
    void Through(LoopRig& r, double n) { Blocks(r, static_cast<int>(n / MGBlockSize) + 1 - r.blocks); }
};

}  // namespace

TEST(LoopPlayerTest, PropertiesAndWhatPlaysWithoutAFile)
{
    LoopRig r;
    PLLoopPlayer* p = r.processor;
    ASSERT_NO_FATAL_FAILURE(ExpectProperties(p->GetPropertyTable(),
                                             {{"File", &mgAbstractUnits, 0.0, 0.0},
                                              {"BarCount", &mgAbstractUnits, 0.0, 0.0},
                                              {"Stretch", &mgAbstractUnits, 0.0, 1.0},
                                              {"Phase", &mgAbstractUnits, 0.0, 0.0},
                                              {"Mute", &mgAbstractUnits, 0.0, 1.0}}));
    std::ostringstream os;
    p->WriteState(os);
    EXPECT_EQ(os.str(), R"({ "", 1, 1, 0, 0 })");
    EXPECT_EQ(p->InletCount(), 0);
    EXPECT_EQ(p->OutletCount(), 2);

    r.Blocks(3);
    EXPECT_EQ(p->load, PLSampleLoad::Failed);  // no name
    EXPECT_TRUE(p->FileMarked());
    for (int o = 0; o < 2; ++o)
        EXPECT_TRUE(BlockIs(p->OutletSignal(o), [](auto) { return 0.0f; }));

    // A missing file, or one in a format the player does not read, stays
    // silent and is marked.
    for (const std::string& file :
         {FixturePath("missing.wav"), std::string(ULMATRA_TEST_DATA) + "/../soundfile/fixtures/refused_float32.wav"}) {
        p->File.Set(file.c_str());
        r.Block();
        EXPECT_EQ(p->load, PLSampleLoad::Failed) << file;
        EXPECT_TRUE(p->FileMarked()) << file;
        EXPECT_EQ(p->buffer, nullptr);
        EXPECT_TRUE(BlockIs(p->OutletSignal(0), [](auto) { return 0.0f; }));
    }
    p->File.Set(FixturePath("ramp16_stereo_44100.wav").c_str());
    r.Block();
    EXPECT_EQ(p->load, PLSampleLoad::Loaded);
    EXPECT_FALSE(p->FileMarked());
    EXPECT_EQ(p->frameCount, 882u);
    EXPECT_TRUE(p->stereo);
    EXPECT_EQ(p->buffer[2 * 882], 1000);  // the guard frame repeats frame 0
    EXPECT_EQ(p->buffer[2 * 882 + 1], -1000);
}

// A header that claims more frames than the file holds loads the frames
// that are there, with frame 0 again after them.
TEST(LoopPlayerTest, TheBufferHoldsTheFramesTheFileHas)
{
    LoopRig r;
    PLLoopPlayer* p = r.processor;
    p->File.Set(WriteOverclaimingWave("ulmatra_loop_overclaiming.wav", 2, 100).c_str());
    r.Block();
    EXPECT_EQ(p->load, PLSampleLoad::Loaded);
    EXPECT_EQ(p->frameCount, 100u);
    EXPECT_TRUE(p->stereo);
    EXPECT_EQ(p->buffer[2 * 99], 1990);
    EXPECT_EQ(p->buffer[2 * 99 + 1], 1991);
    EXPECT_EQ(p->buffer[2 * 100], 1000);
    EXPECT_EQ(p->buffer[2 * 100 + 1], 1001);
}

// Where the loop is at chosen output samples, counted from position 0 with
// the clock running from there: a stretched file spans BarCount bars of 96
// ticks (88,200 samples a bar at 120 beats per minute, 176,400 at 60), moved
// by Phase steps of 6 ticks; unstretched, it plays at its own rate from each
// loop start and is silent after its end.
TEST(LoopPlayerTest, TheLoopFollowsTheClock)
{
    const struct {
        const char* name;
        const char* file;
        double samplesPerTick;
        std::int32_t bars, phase;
        bool stretch;
        std::vector<std::pair<double, double>> frames;  // output sample, file frame (-1: silence)
    } cases[] = {
        {"one bar at 120",
         "ramp16_stereo_44100.wav",
         Spt120,
         1,
         0,
         true,
         {{0, 0}, {22050, 220.5}, {44100, 441}, {88199, 881.99}, {88200, 0}, {132300, 441}, {176400, 0}}},
        {"one bar at 60",
         "ramp16_stereo_44100.wav",
         Spt60,
         1,
         0,
         true,
         {{0, 0}, {88200, 441}, {176399, 881.995}, {176400, 0}, {264600, 441}}},
        {"phase 4: a quarter in at the bar start, the beginning at tick 72",
         "ramp16_stereo_44100.wav",
         Spt120,
         1,
         4,
         true,
         {{0, 220.5}, {66150, 0}, {88200, 220.5}}},
        {"phase -4: the beginning at tick 24",
         "ramp16_stereo_44100.wav",
         Spt120,
         1,
         -4,
         true,
         {{0, 661.5}, {22050, 0}}},
        {"two bars: tick 150 is 150/192 of the file",
         "ramp16_stereo_44100.wav",
         Spt120,
         2,
         0,
         true,
         {{150 * Spt120, 689.0625}, {88200, 441}, {176400, 0}}},
        {"a bar count below 1 plays one bar",
         "ramp16_stereo_44100.wav",
         Spt120,
         0,
         0,
         true,
         {{44100, 441}, {88200, 0}}},
        {"unstretched: the file, then silence up to the loop's end; the next loop starts at its first sample "
         "(which the clock's rounding puts a hair before the loop's end)",
         "ramp16_stereo_44100.wav",
         Spt120,
         1,
         0,
         false,
         {{0, 0}, {500, 500}, {881, 881}, {882, -1}, {50000, -1}, {88199, -1}, {88200, 0}, {88300, 100}}},
        {"a mono file at 22,050 Hz, unstretched: half speed",
         "ramp16_22050.wav",
         Spt120,
         1,
         0,
         false,
         {{0, 0}, {301, 150.5}, {799, 399.5}, {800, -1}, {88200, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopRig r;
        PLLoopPlayer* p = r.processor;
        r.Clock(0.0, c.samplesPerTick, true);
        p->File.Set(FixturePath(c.file).c_str());
        p->BarCount.Set(c.bars);
        p->Phase.Set(c.phase);
        p->Stretch.Set(c.stretch);
        Recording rec;
        rec.Through(r, c.frames.back().first);
        const bool mono = !p->stereo;
        for (const auto& [n, f] : c.frames) {
            const auto i = static_cast<std::size_t>(n);
            const float left = f < 0 ? 0.0f : mono ? At(Mono, f) : At(StereoLeft, f);
            const float right = f < 0 ? 0.0f : mono ? At(Mono, f) : At(StereoRight, f);
            EXPECT_NEAR(rec.left[i], left, 2e-5) << "sample " << n;
            EXPECT_NEAR(rec.right[i], right, 2e-5) << "sample " << n;
            if (mono) {
                EXPECT_EQ(rec.left[i], rec.right[i]);
            }
        }
    }
}

// Mute ticked in the middle of a bar silences the loop from the block that
// holds the next bar start; unticked, the loop comes back with the block
// that holds the bar start after, in time.
TEST(LoopPlayerTest, MuteWaitsForABarStart)
{
    LoopRig r;
    PLLoopPlayer* p = r.processor;
    p->File.Set(FixturePath("ramp16_stereo_44100.wav").c_str());
    Recording rec;
    rec.Through(r, 40000);
    p->Mute.Set(true);
    rec.Through(r, 150000);
    EXPECT_FALSE(p->active);
    const std::size_t silentFrom = MGBlockSize * LoopRig::BlockOfTick(96);
    const std::size_t soundFrom = MGBlockSize * LoopRig::BlockOfTick(192);
    EXPECT_NEAR(rec.left[silentFrom - 1], At(StereoLeft, static_cast<double>(silentFrom - 1) * 0.01), 2e-5);
    for (std::size_t n = silentFrom; n < 150000; ++n)
        ASSERT_EQ(rec.left[n], 0.0f) << n;
    p->Mute.Set(false);
    rec.Through(r, 3 * 88200 + 1000);
    EXPECT_TRUE(p->active);
    for (std::size_t n = 150000; n < soundFrom; ++n)
        ASSERT_EQ(rec.left[n], 0.0f) << n;
    EXPECT_NEAR(rec.left[soundFrom], At(StereoLeft, static_cast<double>(soundFrom - 88200) * 0.01), 2e-5);
    EXPECT_NEAR(rec.left[2 * 88200], At(StereoLeft, 0), 2e-5);
    EXPECT_NEAR(rec.left[2 * 88200 + 44100], At(StereoLeft, 441), 2e-5);
}

// The clock position jumps back to 0: the next block plays the loop from
// its beginning. A stopped clock is silent.
TEST(LoopPlayerTest, APositionJumpPlacesTheLoopAtOnce)
{
    LoopRig r;
    PLLoopPlayer* p = r.processor;
    p->File.Set(FixturePath("ramp16_stereo_44100.wav").c_str());
    r.Blocks(200);
    r.Clock(0.0, Spt120, true);
    r.Block();
    EXPECT_NEAR(p->OutletSignal(0)[0], At(StereoLeft, 0), 2e-5);
    EXPECT_NEAR(p->OutletSignal(0)[100], At(StereoLeft, 1.0), 2e-5);

    r.Run(false);
    r.Block();
    for (int o = 0; o < 2; ++o)
        EXPECT_TRUE(BlockIs(p->OutletSignal(o), [](auto) { return 0.0f; }));
}
