#include "tests/contraptions/contraption_test_support.h"

#include "contraptions/effects/cmix_reverb.h"
#include "contraptions/effects/stereo_delay.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Samples per tick at a tempo in beats per minute.
double TickSamples(double bpm) { return 44100.0 / (bpm / 60.0 * 24.0); }

// A delay with sources on its inlets (the right one only when stereo),
// recording its outlets sample by sample.
struct DelayRig {
    Rig rig;
    PLSDelay* d = rig.Add<PLSDelay>();
    MGSignal& left = rig.Feed(d, 0);
    MGSignal* right = nullptr;
    std::vector<float> out[2];

    explicit DelayRig(bool stereo)
    {
        if (stereo)
            right = &rig.Feed(d, 1);
    }
    // Runs blocks; an impulse of 1.0 at sample 0 of the first block on the
    // left inlet when impulse is set.
    void Run(int blocks, bool impulse)
    {
        for (int b = 0; b < blocks; ++b) {
            left.Fill(0.0f);
            if (impulse && b == 0)
                left[0] = 1.0f;
            d->Process();
            for (int o = 0; o < 2; ++o)
                for (std::uint32_t n = 0; n < MGBlockSize; ++n)
                    out[o].push_back(d->OutletSignal(o)[n]);
        }
    }
};

}  // namespace

TEST(StereoDelayTest, PropertiesWithTheUnitsFirst)
{
    Rig rig;
    auto* d = rig.Add<PLSDelay>();
    MGPropertyTable* t = d->GetPropertyTable();
    EXPECT_EQ(d->InletCount(), 2);
    EXPECT_EQ(d->OutletCount(), 2);
    ASSERT_NO_FATAL_FAILURE(ExpectProperties(t,
                                             {{"DelayUnits", &mgAbstractUnits, 0.0, 0.0},
                                              {"LeftDelay", &mgTimeMillisecondsUnits, 1.0, 2000.0},
                                              {"RightDelay", &mgTimeMillisecondsUnits, 1.0, 2000.0},
                                              {"Feedback", &mgFractionUnits, 0.0, 1.0},
                                              {"WetDryMix", &mgFractionUnits, 0.0, 1.0}}));
    EXPECT_FALSE(t->GetPropertyInfo(0)->HasRange());
    EXPECT_EQ(t->GetProperty(0)->Kind(), MGIntKind);
    std::ostringstream os;
    d->WriteState(os);
    EXPECT_EQ(os.str(), "{ 0, 200, 200, 0.3, 1 }");
    EXPECT_EQ(d->leftLine.length, 92928);  // 2.1 s in whole blocks, plus two
    EXPECT_EQ(d->rightLine.length, 92928);
}

TEST(StereoDelayTest, TimeForSemiquaversAtATempoAndItsLimits)
{
    EXPECT_EQ(PLSDelay::MsPerSemiquaver(TickSamples(120.0)), 125.0);
    EXPECT_NEAR(PLSDelay::MsPerSemiquaver(TickSamples(90.0)), 166.6667, 1e-4);
    struct Case {
        std::int32_t value, units;
        double bpm;
        int milliseconds;
    };
    const Case cases[] = {
        {4, 1, 120.0, 500},    {16, 1, 120.0, 2000},   {17, 1, 120.0, 2000},  // 2125 ms, limited
        {1, 1, 120.0, 125},    {0, 1, 120.0, 20},      {4, 1, 90.0, 666},     // 666.67 truncated
        {1, 1, 300.0, 50},     {-3, 1, 120.0, 20},     {2147483647, 1, 120.0, 2000},
        {5, 0, 120.0, 20},     {2500, 0, 120.0, 2000}, {200, 0, 120.0, 200},  // milliseconds
        {-7, 0, 120.0, 20},    {1999, 0, 120.0, 1999}, {300, 2, 120.0, 300},  // other units: milliseconds
        {300, -1, 120.0, 300},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PLSDelay::DelayMilliseconds(c.value, c.units, PLSDelay::MsPerSemiquaver(TickSamples(c.bpm))),
                  c.milliseconds)
            << c.value << " " << c.units << " at " << c.bpm;
    // A tempo that gives no number.
    EXPECT_EQ(PLSDelay::DelayMilliseconds(4, 1, kNaN), 20);
    EXPECT_EQ(PLSDelay::DelayMilliseconds(4, 1, kInf), 2000);
    EXPECT_EQ(PLSDelay::DelayMilliseconds(0, 1, kInf), 20);
    EXPECT_EQ(PLSDelay::DelayMilliseconds(4, 1, -kInf), 20);
}

TEST(StereoDelayTest, MonoUseEchoesThroughTheRightOutputOnly)
{
    // 100 ms left (4410 samples), 150 ms right (6615 samples).
    DelayRig r(false);
    r.d->LeftDelay.Set(100);
    r.d->RightDelay.Set(150);
    r.d->Feedback.Set(0.5);
    r.Run(90, true);
    const float wet = PLCmixReverb::GainsFor(1.0).wet;
    const float dry = PLCmixReverb::GainsFor(1.0).dry;
    struct Echo {
        int outlet;
        std::size_t at;
        float level;
    };
    const Echo echoes[] = {
        {0, 0, dry},
        {1, 0, dry},  // the dry input on both
        {0, 4410, wet},
        {1, 6615, wet},  // the first pass of each line
        {1, 13230, wet * 0.5f},
        {0, 6615 + 4410, wet * 0.5f},  // the right echo, and the left repeating it
        {1, 19845, wet * 0.25f},
        {0, 13230 + 4410, wet * 0.25f},
    };
    for (const Echo& e : echoes)
        EXPECT_NEAR(r.out[e.outlet][e.at], e.level, 1e-6) << e.outlet << " " << e.at;
    // Between the echoes only the dither.
    for (std::size_t t :
         {std::size_t{100}, std::size_t{4409}, std::size_t{4411}, std::size_t{8820}, std::size_t{13229}})
        for (int o = 0; o < 2; ++o)
            EXPECT_LT(std::fabs(r.out[o][t]), 1e-6) << o << " " << t;
}

TEST(StereoDelayTest, StereoUseCrossesTheChannels)
{
    // An impulse on inlet 0 comes out first on outlet 1 after the right
    // time, then through the feedback on both outlets.
    DelayRig r(true);
    r.d->LeftDelay.Set(100);
    r.d->RightDelay.Set(150);
    r.d->Feedback.Set(0.5);
    r.Run(60, true);
    const float wet = PLCmixReverb::GainsFor(1.0).wet;
    EXPECT_LT(std::fabs(r.out[0][4410]), 1e-6);
    EXPECT_NEAR(r.out[1][6615], wet, 1e-6);
    EXPECT_NEAR(r.out[0][6615 + 4410], wet * 0.5f, 1e-6);
    EXPECT_NEAR(r.out[1][13230], wet * 0.5f, 1e-6);

    // The right inlet is delayed on the left line and mixed dry into outlet 1.
    DelayRig s(true);
    s.d->WetDryMix.Set(0.5);
    s.d->LeftDelay.Set(20);
    s.d->Feedback.Set(0.0);
    for (int b = 0; b < 8; ++b) {
        s.left.Fill(0.0f);
        s.right->Fill(b == 0 ? 0.5f : 0.0f);
        s.d->Process();
        for (int o = 0; o < 2; ++o)
            for (std::uint32_t n = 0; n < MGBlockSize; ++n)
                s.out[o].push_back(s.d->OutletSignal(o)[n]);
    }
    const MGWetDryGains half = PLCmixReverb::GainsFor(0.5);
    EXPECT_NEAR(s.out[1][0], 0.5f * half.dry, 1e-6);
    EXPECT_NEAR(s.out[0][0], 0.0f, 1e-6);
    EXPECT_NEAR(s.out[0][882], 0.5f * half.wet, 1e-6);  // 20 ms
}

TEST(StereoDelayTest, SemiquaversFollowTheTempoAtTheNextBlock)
{
    // One semiquaver at 120 beats per minute: 125 ms, 5512.5 samples, read
    // half from each neighbour.
    DelayRig r(false);
    r.d->DelayUnits.Set(1);
    r.d->LeftDelay.Set(1);
    r.d->RightDelay.Set(4);
    r.d->Feedback.Set(0.0);
    r.Run(100, true);
    const float wet = PLCmixReverb::GainsFor(1.0).wet;
    EXPECT_NEAR(r.out[0][5512], 0.5f * wet, 1e-6);
    EXPECT_NEAR(r.out[0][5513], 0.5f * wet, 1e-6);
    EXPECT_NEAR(r.out[1][22050], wet, 1e-6);  // 4 semiquavers: 500 ms

    // At 60 beats per minute one semiquaver is 250 ms.
    DelayRig slow(false);
    slow.rig.context.SamplesPerTick.store(TickSamples(60.0));
    slow.d->DelayUnits.Set(1);
    slow.d->LeftDelay.Set(1);
    slow.Run(50, true);
    EXPECT_NEAR(slow.out[0][11025], wet, 1e-6);
    EXPECT_NEAR(slow.d->MsPerSemiquaver(), 250.0, 1e-12);
    EXPECT_EQ(PLSDelay().MsPerSemiquaver(), 125.0);  // in no graph: 120 beats per minute
}

TEST(StereoDelayTest, FullFeedbackKeepsTheEchoAndWetDryGains)
{
    DelayRig r(false);
    r.d->RightDelay.Set(20);  // 882 samples
    r.d->Feedback.Set(1.0);
    r.Run(200, true);
    const float wet = PLCmixReverb::GainsFor(1.0).wet;
    for (std::size_t k = 1; k * 882 < r.out[1].size(); ++k)
        ASSERT_NEAR(r.out[1][k * 882], wet, 1e-5) << k;

    // The first block computes the gains from 1.0: nearly only the delay.
    EXPECT_NEAR(r.d->gains.wet, 0.99985f, 1e-5);
    EXPECT_NEAR(r.d->gains.dry, -3.8e-6f, 1e-7);
    // Mix 0: the input at about 0.99985 on both outlets.
    DelayRig dry(false);
    dry.d->WetDryMix.Set(0.0);
    FillNoise(dry.left, 8);
    dry.d->Process();
    for (std::uint32_t n = 0; n < MGBlockSize; ++n) {
        ASSERT_NEAR(dry.d->OutletSignal(0)[n], 0.99985f * dry.left[n], 1e-5);
        ASSERT_NEAR(dry.d->OutletSignal(1)[n], 0.99985f * dry.left[n], 1e-5);
    }
}

TEST(StereoDelayTest, ValuesAndTemposThatWouldBreakTheLoop)
{
    struct Case {
        const char* property;
        double value;
        double tempo;  // samples per tick
    };
    const Case cases[] = {{"Feedback", 2.0, 918.75},    {"Feedback", -1e9, 918.75},  {"Feedback", kNaN, 918.75},
                          {"Feedback", kInf, 918.75},   {"WetDryMix", kNaN, 918.75}, {"WetDryMix", -kInf, 918.75},
                          {"WetDryMix", 1e300, 918.75}, {"Feedback", 0.5, kNaN},     {"Feedback", 0.5, 0.0},
                          {"Feedback", 0.5, -918.75},   {"Feedback", 0.5, kInf}};
    for (const Case& c : cases) {
        DelayRig r(false);
        r.rig.context.SamplesPerTick.store(c.tempo);
        r.d->DelayUnits.Set(1);
        r.d->LeftDelay.Set(2);
        r.d->RightDelay.Set(1);
        r.d->GetPropertyTable()->FindProperty(c.property)->SetValue(&c.value);
        float peak = 0.0f;
        for (int b = 0; b < 400; ++b) {
            FillNoise(r.left, 11 + static_cast<std::uint32_t>(b));
            r.d->Process();
            for (int o = 0; o < 2; ++o)
                for (std::uint32_t n = 0; n < MGBlockSize; ++n) {
                    const float y = r.d->OutletSignal(o)[n];
                    ASSERT_TRUE(std::isfinite(y)) << c.property << " " << c.value << " " << c.tempo;
                    peak = std::max(peak, std::fabs(y));
                }
        }
        // Full feedback adds each pass of the noise: it grows, but only
        // linearly.
        EXPECT_LT(peak, 200.0f) << c.property << " " << c.value << " " << c.tempo;
    }
}

TEST(StereoDelayTest, MatchesTheBlockAsStated)
{
    // Read both lines; write dither + input + outlet 1 x feedback (mono: the
    // same block into both lines; stereo: the left input into the right
    // line, the right input into the left line); then the wet/dry mix.
    MGSetFixedTimeSeed(12);
    DelayRig r(false);
    MGClearFixedTimeSeed();
    r.d->LeftDelay.Set(33);
    r.d->RightDelay.Set(57);
    r.d->Feedback.Set(0.8);
    r.d->WetDryMix.Set(0.6);
    MGDelayLine left(2.1), right(2.1);
    MGNoiseGenerator dither;
    dither.seed = (12u & 0x7FFF) << 16;
    dither.offset = -std::ldexp(1.0, -25);
    dither.scale = std::ldexp(1.0, -24);
    const MGWetDryGains gains = PLCmixReverb::GainsFor(0.6);
    MGSignal* rightIn = nullptr;
    MGSignal o0, o1, a, b;
    for (int block = 0; block < 80; ++block) {
        if (block == 40)
            rightIn = &r.rig.Feed(r.d, 1);
        FillNoise(r.left, 500 + static_cast<std::uint32_t>(block));
        if (rightIn)
            FillNoise(*rightIn, 900 + static_cast<std::uint32_t>(block));
        r.d->Process();

        left.Read(o0, 33 * 0.001);
        right.Read(o1, 57 * 0.001);
        for (std::uint32_t n = 0; n < MGBlockSize; ++n) {
            const float d = dither.Next();
            if (rightIn) {
                const float g = static_cast<float>(d + o1[n] * 0.8);
                a[n] = r.left[n] + g;
                b[n] = (*rightIn)[n] + g;
            } else {
                a[n] = static_cast<float>(d + r.left[n] + o1[n] * 0.8);
            }
        }
        right.Write(a);
        left.Write(rightIn ? b : a);
        gains.Mix(r.left, o0);
        gains.Mix(rightIn ? *rightIn : r.left, o1);
        ASSERT_TRUE(SameBlock(r.d->OutletSignal(0), o0)) << "block " << block;
        ASSERT_TRUE(SameBlock(r.d->OutletSignal(1), o1)) << "block " << block;
    }
}
