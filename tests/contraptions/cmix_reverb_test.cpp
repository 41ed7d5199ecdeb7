/*
 * Tests for PLCmixReverb: its two properties and start state, the delays and gains of its comb and
 * allpass network, how ReverbTime sets the comb gains and ramps them, the wet and dry gains for a
 * mix, and its output for silence, an impulse and a fixed seed. Each test adds a reverb to a Rig
 * and calls Process directly, one block of MGBlockSize samples per call, reading both outlets
 * afterwards.
 */
#include "tests/contraptions/contraption_test_support.h"

#include "contraptions/effects/cmix_reverb.h"

#include <cmath>
#include <limits>

namespace {

// The comb's current gain, which during a ramp lies between the old and the new target.
double CombGain(const PLCmixReverb& r, int k) { return r.network.Comb(k).gain.value; }

}  // namespace

TEST(CmixReverbTest, PropertiesAndStartState)
{
    FixedSeed seed(1234);
    Rig rig;
    auto* r = rig.Add<PLCmixReverb>();
    MGPropertyTable* t = r->GetPropertyTable();
    ASSERT_EQ(t->GetPropertyCount(), 2);
    EXPECT_STREQ(t->GetPropertyInfo(0)->Name(), "ReverbTime");
    EXPECT_EQ(t->GetPropertyInfo(0)->units, &mgTimeSecondsUnits);
    EXPECT_EQ(t->GetPropertyInfo(0)->minimum, 0.1);
    EXPECT_EQ(t->GetPropertyInfo(0)->maximum, 10.0);
    EXPECT_STREQ(t->GetPropertyInfo(1)->Name(), "WetDryMix");
    EXPECT_EQ(t->GetPropertyInfo(1)->units, &mgFractionUnits);
    EXPECT_EQ(t->GetPropertyInfo(1)->maximum, 1.0);
    EXPECT_EQ(r->InletCount(), 1);
    EXPECT_EQ(r->OutletCount(), 2);

    // The dither seed is the low 15 bits of the fixed seed moved up 16 bits: 1234 gives 1234 << 16
    // = 80871424.
    EXPECT_EQ(r->dither.seed, (1234u & 0x7FFF) << 16);
    EXPECT_EQ(r->dither.offset, -std::ldexp(1.0, -25));
    EXPECT_EQ(r->dither.scale, std::ldexp(1.0, -24));
    EXPECT_EQ(r->gains.wet, 1.0f);  // replaced by the first block
    EXPECT_EQ(r->gains.dry, 0.0f);
}

TEST(CmixReverbTest, DelaysAndFixedGains)
{
    PLCmixReverb r;
    const double delays[] = {1309.77, 1636.11, 1812.51, 1927.17};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(r.network.Comb(k).delay.value, delays[k], 0.005) << k;
        // Compared exactly: the frequency is the reciprocal of the comb's fixed delay constant.
        EXPECT_EQ(r.network.Comb(k).frequency, 1.0 / MGCmixReverb::CombDelays[k]);
    }
    EXPECT_NEAR(r.network.SeriesAllpass().delay.value, 220.50, 0.005);
    EXPECT_NEAR(r.network.LeftAllpass().delay.value, 74.97, 0.005);
    EXPECT_NEAR(r.network.RightAllpass().delay.value, 75.72, 0.005);
    EXPECT_NEAR(r.network.SeriesAllpass().gain.value, 0.700, 0.0005);
    EXPECT_NEAR(r.network.LeftAllpass().gain.value, 0.700, 0.0005);
    EXPECT_NEAR(r.network.RightAllpass().gain.value, 0.698, 0.0005);
    // Buffers: the longest delay plus 0.1 s, in whole blocks plus one.
    EXPECT_EQ(r.network.Comb(0).length, (static_cast<int>((0.0297f + 0.1) * 44100) / 256 + 1) * 256);
    // By the rule above, comb 0 holds (5719 / 256 + 1) * 256 = 5888 samples.
    EXPECT_EQ(r.network.RightAllpass().length, r.network.LeftAllpass().length);
}

TEST(CmixReverbTest, CombGainsFollowTheReverbTimeAndRampOverOneBlock)
{
    Rig rig;
    auto* r = rig.Add<PLCmixReverb>();
    struct Case {
        double time;
        double gains[4];
    };
    const Case cases[] = {
        {1.0, {0.8145, 0.7739, 0.7528, 0.7394}},
        {0.1, {0.1285, 0.0771, 0.0585, 0.0489}},
        {10.0, {0.9797, 0.9747, 0.9720, 0.9703}},
        // From a document: 0 would divide by zero, so the range applies.
        {0.0, {0.1285, 0.0771, 0.0585, 0.0489}},
        {std::numeric_limits<double>::quiet_NaN(), {0.1285, 0.0771, 0.0585, 0.0489}},
        {1e9, {0.9797, 0.9747, 0.9720, 0.9703}},
    };
    // Each case below sets the time and then runs one whole block, so the one-block ramp has
    // finished and each comb gain sits at its target.
    r->Process();
    for (const Case& c : cases) {
        r->ReverbTime.Set(c.time);
        r->Process();
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(CombGain(*r, k), c.gains[k], 5e-5) << c.time << " comb " << k;
        EXPECT_EQ(r->network.Comb(0).gain.stepsLeft, 0);
    }

    // Every change after the first ramps over the next block.
    r->ReverbTime.Set(1.0);
    r->Process();
    // Called without a block, so the ramp is seen before it starts: 256 steps left, whose sum is
    // the target minus the current gain, 0.1285 - 0.8145 = -0.686.
    r->network.SetReverbTime(0.1);
    const MGComb& comb = r->network.Comb(0);
    EXPECT_EQ(comb.gain.stepsLeft, 256);
    EXPECT_NEAR(comb.gain.step * 256, 0.1285 - 0.8145, 1e-4);
}

TEST(CmixReverbTest, WetDryGains)
{
    struct Case {
        double mix, wet, dry, tolerance;
    };
    const Case cases[] = {
        {0.0, 1.6e-7, 0.99985, 1e-5},
        {0.5, 0.70700, 0.70700, 1e-5},
        {1.0, 0.99985, -3.8e-6, 1e-5},
    };
    for (const Case& c : cases) {
        // At a mix of 0.5 wet and dry are both about 0.707; at the ends the other gain is near
        // zero but not exactly zero.
        const MGWetDryGains g = PLCmixReverb::GainsFor(c.mix);
        EXPECT_NEAR(g.wet, c.wet, c.tolerance) << c.mix;
        EXPECT_NEAR(g.dry, c.dry, c.tolerance) << c.mix;
    }
    // A tighter tolerance on the near-zero gains, which the case table's 1e-5 would let pass at
    // zero.
    EXPECT_NEAR(PLCmixReverb::GainsFor(0.0).wet, 1.6e-7, 0.1e-7);
    EXPECT_NEAR(PLCmixReverb::GainsFor(1.0).dry, -3.8e-6, 0.1e-6);

    // Dry only: the input passes to both outlets at the dry gain, plus a
    // trace of the wet signal.
    Rig rig;
    auto* r = rig.Add<PLCmixReverb>();
    MGSignal& in = rig.Feed(r, 0);
    FillNoise(in, 3);
    r->WetDryMix.Set(0.0);
    r->Process();
    // Narrowed to float before the comparison.
    const float dry = PLCmixReverb::GainsFor(0.0).dry;
    // Every 17th sample, on both outlets.
    for (std::uint32_t i = 0; i < MGBlockSize; i += 17) {
        EXPECT_NEAR(r->OutletSignal(0)[i], in[i] * dry, 1e-6);
        EXPECT_NEAR(r->OutletSignal(1)[i], in[i] * dry, 1e-6);
    }
    // A mix past its range is kept to it.
    r->WetDryMix.Set(std::numeric_limits<double>::infinity());
    r->Process();
    // An infinite mix gives exactly the gains of a mix of 1.
    EXPECT_EQ(r->gains.wet, PLCmixReverb::GainsFor(1.0).wet);
}

TEST(CmixReverbTest, SilenceGivesDitherOnlyAndTheSidesDiffer)
{
    FixedSeed seed(77);
    Rig rig;
    auto* r = rig.Add<PLCmixReverb>();
    r->WetDryMix.Set(1.0);
    bool nonZero = false;
    for (int b = 0; b < 20; ++b) {
        r->Process();
        for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
            // With no input every wet sample stays below 1e-6, yet some are not zero: only the
            // dither is heard.
            EXPECT_LT(std::fabs(r->OutletSignal(0)[i]), 1e-6f);
            nonZero = nonZero || r->OutletSignal(0)[i] != 0.0f;
        }
    }
    EXPECT_TRUE(nonZero);

    // An impulse: the sides differ only through the output allpasses.
    auto* s = rig.Add<PLCmixReverb>();
    MGSignal& in = rig.Feed(s, 0);
    s->WetDryMix.Set(1.0);
    double energyL = 0, energyR = 0, difference = 0;
    for (int b = 0; b < 40; ++b) {
        // A single unit sample in the first block, then silence, over 40 blocks (10240 samples).
        in.Fill(0.0f);
        if (b == 0)
            in[0] = 1.0f;
        s->Process();
        for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
            const double l = s->OutletSignal(0)[i], rr = s->OutletSignal(1)[i];
            energyL += l * l;
            energyR += rr * rr;
            difference += (l - rr) * (l - rr);
        }
    }
    EXPECT_GT(energyL, 0.01);
    // The two sides carry about the same energy, within 20%.
    EXPECT_NEAR(energyL / energyR, 1.0, 0.2);
    // Yet they differ by at least 1% of the left side's energy.
    EXPECT_GT(difference, 0.01 * energyL);
}

TEST(CmixReverbTest, SameSeedSameOutput)
{
    FixedSeed seed(4321);
    Rig rig;
    auto* a = rig.Add<PLCmixReverb>();
    auto* b = rig.Add<PLCmixReverb>();
    auto* source = rig.Add<BlockSource>();
    {
        // Connections are made while holding the context's lock.
        platform::LockGuard guard(rig.context.lock);
        rig.context.Connect(source, 0, a, 0);
        rig.context.Connect(source, 0, b, 0);
    }
    MGSignal& in = source->OutletSignal(0);
    // Ten blocks of noise with seeds 40 to 49; both reverbs, made under one fixed seed and fed the
    // same source, must give identical blocks on both outlets.
    for (int k = 0; k < 10; ++k) {
        FillNoise(in, 40 + k);
        a->Process();
        b->Process();
        EXPECT_TRUE(SameBlock(a->OutletSignal(0), b->OutletSignal(0)));
        EXPECT_TRUE(SameBlock(a->OutletSignal(1), b->OutletSignal(1)));
    }
}
