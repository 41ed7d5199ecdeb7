#include "clock_rig.h"

#include "contraptions/generators/drums.h"

#include <sstream>
#include <string>
#include <vector>

namespace {

using DrumsRig = ClockRig<PLDrums>;

// The 8-bit fixture's constant sample, 64 / 127.
constexpr float Dc = 64.0f / 127.0f;

// Volume and every voice's volume at 1: a hit's gain is 0.75.
DrumsRig& Loud(DrumsRig& r)
{
    r.processor->Volume.Set(1.0);
    for (auto& v : r.processor->Volumes)
        v.Set(1.0);
    return r;
}

// The outlet of every block run from now on, one after the other.
class Recording {
public:
    explicit Recording(DrumsRig& r_) : r(r_) {}
    void ThroughTick(double t)
    {
        while (r.blocks <= DrumsRig::BlockOfTick(t)) {
            r.Block();
            const MGSignal& out = r.processor->OutletSignal(0);
            samples.insert(samples.end(), out.Data(), out.Data() + MGBlockSize);
        }
    }
    // Sample n of the whole run (the recording started at position 0).
    float At(double n) const { return samples.at(static_cast<std::size_t>(n)); }

    std::vector<float> samples;

private:
    DrumsRig& r;
};

}  // namespace

TEST(DrumsTest, PropertiesAndANewMachineIsSilent)
{
    DrumsRig r;
    PLDrums* d = r.processor;
    ASSERT_NO_FATAL_FAILURE(ExpectProperties(
        d->GetPropertyTable(), {{"Volume", &mgGainUnits, 0.0, 1.0},        {"Mute", &mgAbstractUnits, 0.0, 1.0},
                                {"Gate0And1", &mgAbstractUnits, 0.0, 0.0}, {"File_0", &mgAbstractUnits, 0.0, 0.0},
                                {"File_1", &mgAbstractUnits, 0.0, 0.0},    {"File_2", &mgAbstractUnits, 0.0, 0.0},
                                {"File_3", &mgAbstractUnits, 0.0, 0.0},    {"File_4", &mgAbstractUnits, 0.0, 0.0},
                                {"Volume_0", &mgGainUnits, 0.0, 1.0},      {"Volume_1", &mgGainUnits, 0.0, 1.0},
                                {"Volume_2", &mgGainUnits, 0.0, 1.0},      {"Volume_3", &mgGainUnits, 0.0, 1.0},
                                {"Volume_4", &mgGainUnits, 0.0, 1.0},      {"Gates_0", &mgAbstractUnits, 0.0, 0.0},
                                {"Gates_1", &mgAbstractUnits, 0.0, 0.0},   {"Gates_2", &mgAbstractUnits, 0.0, 0.0},
                                {"Gates_3", &mgAbstractUnits, 0.0, 0.0},   {"Gates_4", &mgAbstractUnits, 0.0, 0.0},
                                {"Mutes_0", &mgAbstractUnits, 0.0, 1.0},   {"Mutes_1", &mgAbstractUnits, 0.0, 1.0},
                                {"Mutes_2", &mgAbstractUnits, 0.0, 1.0},   {"Mutes_3", &mgAbstractUnits, 0.0, 1.0},
                                {"Mutes_4", &mgAbstractUnits, 0.0, 1.0}}));
    std::ostringstream os;
    d->WriteState(os);
    EXPECT_EQ(os.str(), R"({ 0, 0, 0, "", "", "", "", "", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 })");
    for (const PLDrumVoice& v : d->voices)
        EXPECT_FALSE(v.Sounding());

    // Every voice with a sample and every step set: still silent, every
    // level being 0.
    for (int i = 0; i < PLDrums::VoiceCount; ++i) {
        d->File[i].Set(FixturePath("dc8_44100.wav").c_str());
        d->Gates[i].Set(-1);
    }
    r.Blocks(30);
    EXPECT_TRUE(BlockIs(d->OutletSignal(0), [](auto) { return 0.0f; }));
    EXPECT_TRUE(d->voices[2].Sounding());
}

// A file is read whole as one channel at its own rate: a 22,050 Hz file
// plays at rate 0.5 and keeps its pitch, a stereo file plays the mean of
// its channels.
TEST(DrumsTest, SamplesPlayAtTheirOwnRate)
{
    const struct {
        const char* file;
        double rate;
        std::uint32_t length;
        float (*frame)(int);  // the file's frame i as the table holds it
    } cases[] = {
        {"ramp16_22050.wav", 0.5, 400, [](int i) { return static_cast<float>(100 * i - 20000) / 32767.0f; }},
        {"ramp16_stereo_44100.wav", 1.0, 882,
         [](int i) {
             return (static_cast<float>(1000 + 30 * i) / 32767.0f + static_cast<float>(-1000 - 20 * i) / 32767.0f) *
                 0.5f;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        DrumsRig r;
        PLDrums* d = Loud(r).processor;
        d->File[3].Set(FixturePath(c.file).c_str());
        d->Gates[3].Set(1);
        r.Block();  // tick 0 at sample 0
        const PLDrumVoice& v = d->voices[3];
        EXPECT_EQ(v.load, PLSampleLoad::Loaded);
        EXPECT_EQ(v.rate, c.rate);
        EXPECT_EQ(v.length, c.length);
        ASSERT_NE(v.table, nullptr);
        EXPECT_EQ((*v.table)[c.length], 0.0f);  // the guard
        const MGSignal& out = d->OutletSignal(0);
        for (int k = 0; k < static_cast<int>(MGBlockSize); ++k) {
            const double position = k * c.rate;
            const int i = static_cast<int>(position);
            const float a = c.frame(i);
            const float value = position == i ? a : a + (c.frame(i + 1) - a) * static_cast<float>(position - i);
            ASSERT_EQ(out[static_cast<std::uint32_t>(k)], value * 0.75f) << k;
        }
    }
}

// Voices 0 and 1 on the same step: both sound, unless they cut each other
// off; then voice 1 starts first and voice 0's hit stops it.
TEST(DrumsTest, CoupledVoicesOnOneStepLeaveVoiceZero)
{
    for (bool coupled : {false, true}) {
        SCOPED_TRACE(coupled);
        DrumsRig r;
        PLDrums* d = Loud(r).processor;
        d->Gate0And1.Set(coupled);
        for (int i = 0; i < 2; ++i) {
            d->File[i].Set(FixturePath("dc8_44100.wav").c_str());
            d->Gates[i].Set(1 << 2);
        }
        r.ThroughTick(12);
        EXPECT_TRUE(d->voices[0].Sounding());
        EXPECT_EQ(d->voices[1].Sounding(), !coupled);
        EXPECT_FLOAT_EQ(d->OutletSignal(0)[MGBlockSize - 1], (coupled ? 1.0f : 2.0f) * Dc * 0.75f);
    }
}

// Voice 2 hit at steps 3 and 4: from sub-tick 5 of step 3 its gain falls by
// gain / SamplesPerTick per sample, reaching 0 at step 4, where the hit
// starts again at full gain.
TEST(DrumsTest, AVoiceFadesOverTheTickBeforeItsNextHit)
{
    DrumsRig r;
    PLDrums* d = Loud(r).processor;
    d->File[2].Set(FixturePath("dc8_44100.wav").c_str());
    d->Gates[2].Set((1 << 3) | (1 << 4));
    Recording rec(r);
    rec.ThroughTick(25);
    const double fadeFrom = static_cast<int>(23 * Spt120);  // sample 21131
    const double hit = 24 * Spt120;                         // sample 22050
    EXPECT_EQ(rec.At(18 * Spt120 - 1), 0.0f);
    EXPECT_EQ(rec.At(18 * Spt120), Dc * 0.75f);
    EXPECT_EQ(rec.At(fadeFrom), Dc * 0.75f);  // the gain falls after this sample
    const float step = 0.75f / static_cast<float>(Spt120);
    EXPECT_FLOAT_EQ(rec.At(fadeFrom + 1), Dc * (0.75f - step));
    for (double n = fadeFrom + 1; n < hit; ++n)
        ASSERT_LT(rec.At(n), rec.At(n - 1)) << n;
    EXPECT_LT(rec.At(hit - 1), Dc * 0.001f);
    EXPECT_EQ(rec.At(hit), Dc * 0.75f);
    EXPECT_EQ(d->voices[2].fadeStep, 0.0f);
}

// Unticking a voice at step 10 silences its next hit from step 16 on;
// Mute at step 20 stops every hit from step 0 of the next pattern and lets
// the sounding voices play to their end.
TEST(DrumsTest, MutesWaitForTheNextHalfPattern)
{
    DrumsRig r;
    PLDrums* d = Loud(r).processor;
    for (int i : {0, 4}) {
        d->File[i].Set(FixturePath("dc8_44100.wav").c_str());
        d->Gates[i].Set(static_cast<std::int32_t>(0x80018001u));  // steps 0, 15, 16, 31
    }
    r.ThroughTick(60);
    d->Mutes[4].Set(true);
    r.ThroughTick(90);
    EXPECT_TRUE(d->voices[4].Sounding());  // step 15 played
    r.ThroughTick(96);
    EXPECT_TRUE(d->voices[4].muteLatch);
    EXPECT_FALSE(d->voices[4].Sounding());  // its hit at step 16 stopped it
    EXPECT_TRUE(d->voices[0].Sounding());

    r.ThroughTick(120);
    d->Mute.Set(true);
    r.ThroughTick(186);
    EXPECT_TRUE(d->voices[0].Sounding());  // step 31 played
    EXPECT_FALSE(d->muteLatch);
    r.ThroughTick(192);
    EXPECT_TRUE(d->muteLatch);
    EXPECT_TRUE(d->voices[0].Sounding());  // plays on to its end
    const double position = d->voices[0].position;
    r.Block();
    EXPECT_GT(d->voices[0].position, position);
}

// A stopped clock silences the machine at once and freezes its voices; a
// new start continues them where they stood.
TEST(DrumsTest, AStoppedClockFreezesTheVoices)
{
    DrumsRig r;
    PLDrums* d = Loud(r).processor;
    d->File[1].Set(FixturePath("dc8_44100.wav").c_str());
    d->Gates[1].Set(1);
    r.Blocks(3);
    const double position = d->voices[1].position;
    EXPECT_EQ(position, 3.0 * MGBlockSize);
    r.Run(false);
    r.Blocks(5);
    EXPECT_TRUE(BlockIs(d->OutletSignal(0), [](auto) { return 0.0f; }));
    EXPECT_EQ(d->voices[1].position, position);
    r.Run(true);
    r.Block();
    EXPECT_EQ(d->voices[1].position, position + MGBlockSize);
    EXPECT_EQ(d->OutletSignal(0)[0], Dc * 0.75f);

    d->Reset();
    EXPECT_FALSE(d->voices[1].Sounding());
}

// A file that cannot be played leaves its voice silent and is marked; a
// refused format is marked although the file exists. A changed name is
// judged by whether it exists until the next block loads it.
TEST(DrumsTest, FilesThatDoNotLoadAreMarked)
{
    const std::string refused = std::string(ULMATRA_TEST_DATA) + "/../soundfile/fixtures/refused_float32.wav";
    const struct {
        std::string file;
        PLSampleLoad load;
        bool marked;
    } cases[] = {
        {FixturePath("dc8_44100.wav"), PLSampleLoad::Loaded, false},
        {FixturePath("missing.wav"), PLSampleLoad::Failed, true},
        {refused, PLSampleLoad::Failed, true},
        {"", PLSampleLoad::Failed, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        DrumsRig r;
        PLDrums* d = Loud(r).processor;
        EXPECT_EQ(d->voices[0].load, PLSampleLoad::None);
        d->File[0].Set(c.file.c_str());
        d->Gates[0].Set(-1);
        r.Blocks(30);
        EXPECT_EQ(d->voices[0].load, c.load);
        EXPECT_EQ(d->FileMarked(0), c.marked);
        EXPECT_EQ(d->voices[0].table != nullptr, c.load == PLSampleLoad::Loaded);
        if (c.load == PLSampleLoad::Failed) {
            EXPECT_EQ(d->voices[0].length, 0u);
            EXPECT_TRUE(BlockIs(d->OutletSignal(0), [](auto) { return 0.0f; }));
        }
    }

    DrumsRig r;
    PLDrums* d = r.processor;
    d->File[0].Set(refused.c_str());
    r.Block();
    EXPECT_TRUE(d->FileMarked(0));
    d->File[0].Set(FixturePath("dc8_44100.wav").c_str());
    EXPECT_FALSE(d->FileMarked(0));  // not loaded yet: the file exists
    r.Block();
    EXPECT_FALSE(d->FileMarked(0));
}

// A header that claims more frames than the file holds loads the frames
// that are there.
TEST(DrumsTest, AVoiceHoldsTheFramesTheFileHas)
{
    DrumsRig r;
    PLDrums* d = r.processor;
    d->File[4].Set(WriteOverclaimingWave("ulmatra_drums_overclaiming.wav", 1, 100).c_str());
    r.Block();
    const PLDrumVoice& v = d->voices[4];
    EXPECT_EQ(v.load, PLSampleLoad::Loaded);
    EXPECT_EQ(v.length, 100u);
    ASSERT_NE(v.table, nullptr);
    EXPECT_EQ(v.table->Count(), 100u);
    EXPECT_EQ((*v.table)[99], 1990.0f / 32767.0f);
    EXPECT_EQ((*v.table)[100], 0.0f);
}

TEST(DrumsTest, FileButtonCaptions)
{
    const struct {
        const char* name;
        bool marked;
        const char* caption;
    } cases[] = {
        {"", true, "[ empty ] !"},
        {"kick.wav", false, "kick"},
        {"drums\\hihats\\closed_hat_01.wav", false, "...ts\\closed_hat_01"},
        {"drums\\hihats\\closed_hat_01.wav", true, "...ts\\closed_hat_01 !"},
        {"abcdefghijklmnop.wav", false, "abcdefghijklmnop"},
        {"abcdefghijklmnopq.wav", false, "...bcdefghijklmnopq"},
        {"a.wv", false, "a"},
        {"ab", true, "a !"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PLDrumsFileCaption(c.name, c.marked), c.caption) << c.name;
}
