#include "tests/contraptions/contraption_test_support.h"

#include "contraptions/effects/digi_grunge.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

TEST(DigiGrungeTest, PropertiesAndStartState)
{
    Rig rig;
    auto* g = rig.Add<PLDigiGrunge>();
    MGPropertyTable* t = g->GetPropertyTable();
    ASSERT_NO_FATAL_FAILURE(ExpectProperties(t,
                                             {{"InputGain", &mgGainUnits, 0.0, 2.0},
                                              {"BitDepth", &mgAbstractUnits, 1.0, 24.0},
                                              {"Decimation", &mgAbstractUnits, 1.0, 100.0}}));
    std::ostringstream os;
    g->WriteState(os);
    EXPECT_EQ(os.str(), "{ 1, 24, 1 }");
    EXPECT_EQ(g->InletCount(), 1);
    EXPECT_EQ(g->OutletCount(), 1);

    g->Process();
    EXPECT_EQ(g->inputScale, 8388608.0);
    EXPECT_EQ(g->outputScale, 1.0 / 8388608.0);
    EXPECT_EQ(g->holdStep, 1.0f);
    // A BitDepth change leaves InputGain's for the next block.
    g->BitDepth.Set(8.0);
    g->InputGain.Set(0.5);
    g->Process();
    EXPECT_EQ(g->inputScale, 64.0);
    EXPECT_TRUE(g->InputGain.IsChanged());
    g->Process();
    EXPECT_FALSE(g->InputGain.IsChanged());
}

// Every sample quantised (Decimation 1): at 24 bits one step is 2^-23 and
// the positive side reaches one step further than the negative one.
TEST(DigiGrungeTest, QuantisesAndClipsAt24Bits)
{
    struct Case {
        double gain, bits;
        float in, out;
    };
    const float step24 = 1.0f / 8388608.0f;
    const Case cases[] = {
        {1.0, 24.0, 1.0f, 1.0f},
        {1.0, 24.0, -1.0f, -8388607.0f / 8388608.0f},
        {1.0, 24.0, 1.5f, 1.0f},
        {1.0, 24.0, -1.5f, -8388607.0f / 8388608.0f},
        {1.0, 24.0, 0.5f, 0.5f},
        {1.0, 24.0, 2.5f * step24, 2.0f * step24},  // truncated toward zero
        {1.0, 24.0, -2.5f * step24, -2.0f * step24},
        {1.0, 24.0, 0.9f * step24, 0.0f},
        // InputGain 2 halves the step and the clipping point, not the level.
        {2.0, 24.0, 0.5f, 0.5f},
        {2.0, 24.0, 1.0f, 0.5f},
        {2.0, 24.0, -1.0f, -8388607.0f / 16777216.0f},
        {2.0, 24.0, 0.25f + 0.75f * step24, 0.25f + 0.5f * step24},
        // One bit: whole numbers only.
        {1.0, 1.0, 0.999f, 0.0f},
        {1.0, 1.0, -0.999f, 0.0f},
        {1.0, 1.0, 1.0f, 1.0f},
        {1.0, 1.0, -1.0f, -1.0f},
        {1.0, 1.0, 3.7f, 3.0f},
        // Loud or non-finite input clamps before the conversion; NaN gives 0.
        {1.0, 24.0, 1e30f, 1.0f},
        {1.0, 24.0, -1e30f, -8388607.0f / 8388608.0f},
        {1.0, 24.0, kInff, 1.0f},
        {1.0, 24.0, -kInff, -8388607.0f / 8388608.0f},
        {1.0, 24.0, kNaNf, 0.0f},
    };
    Rig rig;
    auto* g = rig.Add<PLDigiGrunge>();
    MGSignal& in = rig.Feed(g, 0);
    for (const Case& c : cases) {
        g->InputGain.Set(c.gain);
        g->BitDepth.Set(c.bits);
        in.Fill(c.in);
        g->Process();
        g->Process();  // the gain's change arrives one block after the depth's
        EXPECT_EQ(g->OutletSignal(0)[0], c.out) << c.gain << " " << c.bits << " " << c.in;
        EXPECT_EQ(g->OutletSignal(0)[255], c.out) << c.gain << " " << c.bits << " " << c.in;
    }
}

// A full-scale sine at one bit comes out as -1, 0 and 1 only.
TEST(DigiGrungeTest, OneBitSineIsThreeLevels)
{
    Rig rig;
    auto* g = rig.Add<PLDigiGrunge>();
    MGSignal& in = rig.Feed(g, 0);
    g->BitDepth.Set(1.0);
    FillWith(in, [](std::uint32_t i) { return static_cast<float>(std::sin(2.0 * M_PI * i / 64.0)); });
    g->Process();
    int count[3] = {};
    for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
        const float v = g->OutletSignal(0)[i];
        ASSERT_TRUE(v == -1.0f || v == 0.0f || v == 1.0f) << v;
        ++count[static_cast<int>(v) + 1];
    }
    EXPECT_EQ(count[0], 4);  // sin = -1 exactly at i = 48 of every 64
    EXPECT_EQ(count[2], 4);
}

// Which input samples are held, and for how long, across block boundaries.
TEST(DigiGrungeTest, DecimationHoldsSamples)
{
    struct Case {
        double decimation;
        std::vector<int> lengths;  // the first hold lengths after the initial value
        int initial;               // samples of the initial held value 0
    };
    const Case cases[] = {
        {1.0, {1, 1, 1, 1}, 0},
        {2.0, {2, 2, 2, 2}, 1},  // the first new value at index 1
        {3.0, {3, 3, 3, 3}, 2},
        // A fractional factor alternates the whole lengths around it.
        {2.5, {2, 3, 2, 3, 2, 3, 2, 3}, 2},
    };
    for (const Case& c : cases) {
        Rig rig;
        auto* g = rig.Add<PLDigiGrunge>();
        MGSignal& in = rig.Feed(g, 0);
        g->Decimation.Set(c.decimation);
        // Each input sample distinct and exact at 24 bits: k / 2^20.
        std::vector<float> out;
        for (int b = 0; b < 4; ++b) {
            const std::size_t base = out.size();
            FillWith(in, [&](std::uint32_t i) { return static_cast<float>(base + i + 1) / 1048576.0f; });
            g->Process();
            out.insert(out.end(), g->OutletSignal(0).Data(), g->OutletSignal(0).Data() + MGBlockSize);
        }
        std::vector<int> runs;
        std::size_t k = 0;
        while (k < out.size() && out[k] == 0.0f)
            ++k;
        EXPECT_EQ(static_cast<int>(k), c.initial) << c.decimation;
        while (k < out.size()) {
            // Each held value is the input of the sample where it was taken.
            EXPECT_EQ(out[k], static_cast<float>(k + 1) / 1048576.0f) << c.decimation << " at " << k;
            std::size_t e = k;
            while (e < out.size() && out[e] == out[k])
                ++e;
            if (e < out.size())
                runs.push_back(static_cast<int>(e - k));
            k = e;
        }
        ASSERT_GE(runs.size(), c.lengths.size()) << c.decimation;
        for (std::size_t i = 0; i < c.lengths.size(); ++i)
            EXPECT_EQ(runs[i], c.lengths[i]) << c.decimation << " hold " << i;
        // Over four blocks every hold has one of the two lengths next to the
        // factor, and they average to it.
        double total = 0.0;
        for (int r : runs) {
            EXPECT_TRUE(r == static_cast<int>(std::floor(c.decimation)) ||
                        r == static_cast<int>(std::ceil(c.decimation)))
                << c.decimation << " run " << r;
            total += r;
        }
        EXPECT_NEAR(total / static_cast<double>(runs.size()), c.decimation, 0.05) << c.decimation;
    }
}

// Stored values outside their ranges: used as they are where the result
// stays finite, kept to the ranges where it would not.
TEST(DigiGrungeTest, ValuesFromADocument)
{
    struct Case {
        double gain, bits, decimation;
        float in, out;
    };
    const Case cases[] = {
        {0.0, 24.0, 1.0, 0.5f, 0.0f},    // no input scale: silence
        {-1.0, 24.0, 1.0, 0.5f, 0.5f},   // a negative gain flips the clip, not the level
        {1.0, 2000.0, 1.0, 0.5f, 0.0f},  // the scale overflows: silence
        {1.0, -2000.0, 1.0, 0.5f, 0.0f}, {1.0, 26.0, 1.0, 0.125f, 0.125f},
        {kNaN, 24.0, 1.0, 0.5f, 0.0f},  // NaN gain: kept to 0
        {1.0, kNaN, 1.0, 0.75f, 0.0f},  // NaN depth: kept to 1 bit
        {1.0, kInf, 1.0, 0.5f, 0.0f},    {kInf, 24.0, 1.0, 0.5f, 0.0f},
        {1.0, 24.0, 0.0, 0.5f, 0.5f},  // a decimation up to 1 takes every sample
        {1.0, 24.0, 0.5, 0.5f, 0.5f},    {1.0, 24.0, -3.0, 0.5f, 0.5f},
        {1.0, 24.0, kNaN, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        Rig rig;
        auto* g = rig.Add<PLDigiGrunge>();
        MGSignal& in = rig.Feed(g, 0);
        g->InputGain.Set(c.gain);
        g->BitDepth.Set(c.bits);
        g->Decimation.Set(c.decimation);
        in.Fill(c.in);
        for (int b = 0; b < 3; ++b) {
            g->Process();
            for (std::uint32_t i = 0; i < MGBlockSize; ++i)
                ASSERT_EQ(g->OutletSignal(0)[i], c.out)
                    << c.gain << " " << c.bits << " " << c.decimation << " block " << b << " sample " << i;
        }
    }
    // An infinite decimation holds the first value for good.
    Rig rig;
    auto* g = rig.Add<PLDigiGrunge>();
    rig.Feed(g, 0).Fill(0.5f);
    g->Decimation.Set(kInf);
    g->Process();
    EXPECT_EQ(g->OutletSignal(0)[255], 0.0f);
    g->Decimation.Set(1.0);
    g->Process();
    EXPECT_EQ(g->OutletSignal(0)[0], 0.5f);
}
