#include "tests/contraptions/contraption_test_support.h"

#include "contraptions/effects/tuned_combs.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

TEST(TunedCombsTest, PropertiesInRegistrationOrder)
{
    Rig rig;
    auto* c = rig.Add<PL5Combs>();
    MGPropertyTable* t = c->GetPropertyTable();
    ASSERT_EQ(t->GetPropertyCount(), 16);
    struct Row {
        int index;
        const char* name;
        const MGPropertyUnits* units;
        double minimum, maximum;
    };
    const Row rows[] = {{0, "InputGain", &mgGainUnits, 0.0, 1.0},
                        {1, "Frequency_0", &mgFrequencyUnits, 16.0, 2000.0},
                        {5, "Frequency_4", &mgFrequencyUnits, 16.0, 2000.0},
                        {6, "ReverbTime_0", &mgTimeSecondsUnits, 0.02, 10.0},
                        {10, "ReverbTime_4", &mgTimeSecondsUnits, 0.02, 10.0},
                        {11, "Gain_0", &mgGainUnits, 0.0, 1.5},
                        {15, "Gain_4", &mgGainUnits, 0.0, 1.5}};
    for (const Row& r : rows) {
        const MGPropertyInfo* info = t->GetPropertyInfo(r.index);
        EXPECT_STREQ(info->Name(), r.name);
        EXPECT_EQ(info->units, r.units) << r.name;
        EXPECT_EQ(info->minimum, r.minimum) << r.name;
        EXPECT_EQ(info->maximum, r.maximum) << r.name;
        EXPECT_TRUE(info->presetFlag);
    }
    EXPECT_EQ(t->FindProperty("ReverbTime_2"), &c->ReverbTime[2]);
    std::ostringstream os;
    c->WriteState(os);
    EXPECT_EQ(os.str(), "{ 0, 110, 220, 440, 880, 1760, 1, 2, 3, 4, 5, 1, 0.5, 0.25, 0.125, 0.0625 }");
    for (const MGComb& comb : c->combs)
        EXPECT_EQ(comb.length, 2816);  // 0.06 s: 2646 samples, in whole blocks plus one
}

TEST(TunedCombsTest, DelayInSamplesForAFrequency)
{
    struct Case {
        double frequency;
        double delay;    // samples
        double tunedTo;  // the comb's frequency
    };
    const Case cases[] = {
        {16.0, 2756.25, 16.0},  // inside the 0.06 s buffer
        {2000.0, 22.05, 2000.0},
        {440.0, 44100.0 / 440.0, 440.0},
        // From a document: a period longer than the comb (below 44100 / 2815
        // Hz, 0 and NaN included) is held at its longest delay; one above the
        // sample rate at 1 sample.
        {15.0, 2815.0, 44100.0 / 2815.0},
        {0.0, 2815.0, 44100.0 / 2815.0},
        {-440.0, 2815.0, 44100.0 / 2815.0},
        {kNaN, 2815.0, 44100.0 / 2815.0},
        {1e6, 1.0, 44100.0},
        {kInf, 1.0, 44100.0},
    };
    for (const Case& c : cases) {
        Rig rig;
        auto* combs = rig.Add<PL5Combs>();
        combs->Frequency[3].Set(c.frequency);
        combs->Process();
        EXPECT_DOUBLE_EQ(combs->combs[3].delay.value, c.delay) << c.frequency;
        EXPECT_DOUBLE_EQ(combs->combs[3].frequency, c.tunedTo) << c.frequency;
        // The feedback decays 60 dB in ReverbTime_3 (4 s) at that delay.
        EXPECT_DOUBLE_EQ(combs->combs[3].gain.value, std::pow(0.001, (1.0 / c.tunedTo) / 4.0)) << c.frequency;
    }
}

TEST(TunedCombsTest, FeedbackFromTheReverbTime)
{
    struct Case {
        double time, gain;  // for comb 0 at 110 Hz
    };
    const Case cases[] = {
        {1.0, 0.939133},
        {10.0, 0.993740},
        {0.02, 0.043288},
        // A time of 0 would divide by zero, a negative one would give a gain
        // above 1: both, and NaN, use the range's shortest; an endless time
        // never decays.
        {0.0, 0.043288},
        {-3.0, 0.043288},
        {kNaN, 0.043288},
        {kInf, 1.0},
    };
    for (const Case& c : cases) {
        Rig rig;
        auto* combs = rig.Add<PL5Combs>();
        combs->ReverbTime[0].Set(c.time);
        combs->Process();
        EXPECT_NEAR(combs->combs[0].gain.value, c.gain, 5e-7) << c.time;
    }

    // A new frequency alone keeps the feedback gain: halving the frequency
    // doubles the delay and so the decay time.
    Rig rig;
    auto* combs = rig.Add<PL5Combs>();
    combs->Process();
    const double gain = combs->combs[1].gain.value;
    combs->Frequency[1].Set(110.0);
    combs->Process();
    EXPECT_EQ(combs->combs[1].gain.value, gain);
    EXPECT_NEAR(combs->combs[1].delay.value, 2 * 44100.0 / 220.0, 1e-9);
    const double decay = (1.0 / 110.0) * std::log(0.001) / std::log(gain);
    EXPECT_NEAR(decay, 2 * 2.0, 1e-9);  // ReverbTime_1 is 2 s
    // Writing the reverb time again follows the new delay.
    combs->ReverbTime[1].Set(2.0);
    combs->Process();
    EXPECT_NEAR(combs->combs[1].gain.value, std::pow(0.001, (1.0 / 110.0) / 2.0), 1e-12);
}

TEST(TunedCombsTest, CombsRingAtTheirGains)
{
    Rig rig;
    auto* combs = rig.Add<PL5Combs>();
    MGSignal& in = rig.Feed(combs, 0);
    combs->InputGain.Set(1.0);
    combs->Frequency[0].Set(441.0);  // 100 samples
    combs->Frequency[2].Set(882.0);  // 50 samples
    combs->Gain[0].Set(0.5);
    combs->Gain[1].Set(0.0);
    combs->Gain[2].Set(0.25);
    combs->Gain[3].Set(0.0);
    combs->Gain[4].Set(0.0);
    combs->Process();
    in[0] = 1.0f;
    combs->Process();
    const MGSignal& out = combs->OutletSignal(0);
    const double g0 = combs->combs[0].gain.value, g2 = combs->combs[2].gain.value;
    EXPECT_NEAR(out[50], 0.25 * 0.999827, 1e-5);
    EXPECT_NEAR(out[100], 0.5 * 0.999827 + 0.25 * g2 * 0.999827, 1e-3);
    EXPECT_NEAR(out[200], 0.5 * g0 * 0.999827 + 0.25 * g2 * g2 * g2 * 0.999827, 1e-3);
    EXPECT_LT(std::fabs(out[30]), 1e-4);
}

TEST(TunedCombsTest, MatchesTheBlockAsStated)
{
    // Dither + InputGain x inlet, DC-blocked; comb 0 into its own block and
    // out = Gain_0 x that; combs 1 to 4 add Gain_k x their delayed signal.
    FixedSeed seed(5);
    Rig rig;
    auto* p = rig.Add<PL5Combs>();
    MGSignal& in = rig.Feed(p, 0);
    p->InputGain.Set(0.7);
    MGComb combs[5]{MGComb{0.06}, MGComb{0.06}, MGComb{0.06}, MGComb{0.06}, MGComb{0.06}};
    const double frequencies[5] = {110, 220, 440, 880, 1760};
    for (int k = 0; k < 5; ++k) {
        combs[k].SetFrequency(frequencies[k]);
        combs[k].gain.SetTarget(std::pow(0.001, (1.0 / frequencies[k]) / (k + 1.0)));
    }
    MGDCBlocker dc;
    MGNoiseGenerator dither;
    dither.offset = -std::ldexp(1.0, -25);
    dither.scale = std::ldexp(1.0, -24);
    const float gains[5] = {1.0f, 0.5f, 0.25f, 0.125f, 0.0625f};
    MGSignal input, one, expected;
    for (int b = 0; b < 60; ++b) {
        if (b == 20) {
            p->Frequency[2].Set(300.0);
            combs[2].SetFrequency(300.0);
        }
        if (b == 30) {
            p->ReverbTime[4].Set(0.5);
            combs[4].gain.SetTarget(std::pow(0.001, (1.0 / 1760.0) / 0.5));
        }
        FillNoise(in, 40 + static_cast<std::uint32_t>(b));
        p->Process();
        dither.Generate(input);
        input.AddScaled(in, 0.7f);
        dc.Process(input, input);
        combs[0].Process(input, one);
        expected.SetScaled(gains[0], one);
        for (int k = 1; k < 5; ++k)
            combs[k].ProcessAdd(input, expected, gains[k]);
        ASSERT_TRUE(SameBlock(p->OutletSignal(0), expected)) << "block " << b;
    }
}

TEST(TunedCombsTest, SilentUntilTheInputGainIsRaisedAndNeverNonFinite)
{
    // A new contraption: InputGain 0, only the dither rings through.
    Rig rig;
    auto* combs = rig.Add<PL5Combs>();
    MGSignal& in = rig.Feed(combs, 0);
    bool nonZero = false;
    for (int b = 0; b < 40; ++b) {
        FillNoise(in, 3 + static_cast<std::uint32_t>(b));
        combs->Process();
        for (std::uint32_t n = 0; n < MGBlockSize; ++n) {
            ASSERT_LT(std::fabs(combs->OutletSignal(0)[n]), 1e-6f);
            nonZero = nonZero || combs->OutletSignal(0)[n] != 0.0f;
        }
    }
    EXPECT_TRUE(nonZero);

    // Values from a document that are no numbers.
    for (const char* name : {"InputGain", "Frequency_0", "ReverbTime_0", "Gain_0", "Gain_4"}) {
        for (double v : {kNaN, kInf, -kInf, 1e300}) {
            Rig r;
            auto* c = r.Add<PL5Combs>();
            MGSignal& input = r.Feed(c, 0);
            c->InputGain.Set(0.5);
            c->GetPropertyTable()->FindProperty(name)->SetValue(&v);
            float peak = 0.0f;
            for (int b = 0; b < 100; ++b) {
                FillNoise(input, 9 + static_cast<std::uint32_t>(b));
                c->Process();
                for (std::uint32_t n = 0; n < MGBlockSize; ++n) {
                    const float y = c->OutletSignal(0)[n];
                    ASSERT_TRUE(std::isfinite(y)) << name << " " << v;
                    peak = std::max(peak, std::fabs(y));
                }
            }
            EXPECT_GT(peak, 0.0f) << name << " " << v;
        }
    }

    // The input gain and the comb's gains multiply: each within the floats,
    // their product is not. Past the loudest gain each is kept to its
    // range; within it, they apply as stored.
    for (double v : {1e30, 1e20, -1e30, 1e10, 1e5}) {
        Rig r;
        auto* c = r.Add<PL5Combs>();
        MGSignal& input = r.Feed(c, 0);
        c->InputGain.Set(v);
        for (MGDoubleProperty& gain : c->Gain)
            gain.Set(v);
        for (int b = 0; b < 100; ++b) {
            FillNoise(input, 9 + static_cast<std::uint32_t>(b));
            c->Process();
            for (std::uint32_t n = 0; n < MGBlockSize; ++n)
                ASSERT_TRUE(std::isfinite(c->OutletSignal(0)[n])) << v;
        }
    }
    EXPECT_EQ(PL5Combs::OutputGain(1.0f, 1e10), 1e10f);
    EXPECT_EQ(PL5Combs::OutputGain(1e5f, 1e5), 1e5f);
    EXPECT_EQ(PL5Combs::OutputGain(1e5f, 1e6), 1.5f);
    EXPECT_EQ(PL5Combs::OutputGain(1.0f, 1e11), 1.5f);
    EXPECT_EQ(PL5Combs::OutputGain(1.0f, -1e11), 0.0f);
    EXPECT_EQ(PL5Combs::OutputGain(1.0f, -2.0), -2.0f);
}
