/*
 * Tests the block-based signal primitives: a peak limiter's sample counts and gain envelope, a DC
 * blocker, a linear congruential noise generator with a seed that can be fixed, per-block and
 * smoothed gain ramps, a wet/dry mix and a quadrature sine oscillator. Most tests feed whole
 * MGSignal blocks through the primitive and check single samples of the output. The expected
 * values imply a rate of 44100 samples per second.
 */
#include "signal/dc_blocker.h"
#include "signal/gain_ramps.h"
#include "signal/limiter.h"
#include "signal/noise_generator.h"
#include "signal/quadrature_oscillator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Runs a per-sample input through a block processor and collects the output.
template <typename Fn>
std::vector<float> RunBlocks(std::size_t n, float (*input)(std::size_t), Fn&& process)
{
    std::vector<float> out;
    MGSignal in, res;
    // The input function is called for every index of the last block, even past n, so any length
    // fills whole blocks; only the first n outputs are kept. For example, 5000 samples run 20
    // blocks of 256 and drop the last 120 outputs.
    for (std::size_t base = 0; base < n; base += MGBlockSize) {
        for (std::uint32_t i = 0; i < MGBlockSize; ++i)
            in[i] = input(base + i);
        process(in, res);
        for (std::uint32_t i = 0; i < MGBlockSize && base + i < n; ++i)
            out.push_back(res[i]);
    }
    return out;
}

}  // namespace

TEST(MGLimiter, BuildsSampleCountsFromSeconds)
{
    MGLimiter guard(1.0f, 2.0f, 0.05, 0.0, 0.05);
    // At 44100 samples per second, 0.05 seconds gives 2205 attack and release samples, and a hold
    // of 0.0 gives 0.
    EXPECT_EQ(guard.attack, 2205);
    EXPECT_EQ(guard.hold, 0);
    EXPECT_EQ(guard.release, 2205);
    EXPECT_EQ(guard.state, MGLimiter::Idle);
    EXPECT_EQ(guard.gain, 1.0f);
    EXPECT_EQ(guard.countdown, 0);
}

TEST(MGLimiter, QuietSignalPassesUnchanged)
{
    MGLimiter lim(1.0f, 2.0f, 0.05, 0.0, 0.05);
    auto out = RunBlocks(
        10 * MGBlockSize, [](std::size_t) { return 0.5f; },
        [&](const MGSignal& in, MGSignal& o) { lim.Process(in, o); });
    // A steady 0.5 never exceeds the first argument 1.0, so the gain stays at unity and each
    // output equals its input exactly.
    for (float v : out)
        ASSERT_EQ(v, 0.5f);
    EXPECT_EQ(lim.countdown, -1);  // rests there instead of running on for ever
}

TEST(MGLimiter, PeakClipsThenAttacksHoldsOneSampleAndReleases)
{
    MGLimiter lim(1.0f, 2.0f, 0.05, 0.0, 0.05);
    // One sample of 4.0 at the start, then a steady 0.1.
    auto out = RunBlocks(
        5000, [](std::size_t i) { return i == 0 ? 4.0f : 0.1f; },
        [&](const MGSignal& in, MGSignal& o) { lim.Process(in, o); });
    // The 4.0 peak is cut to the second argument 2.0 in that same sample, before the gain has
    // begun to fall.
    EXPECT_EQ(out[0], 2.0f);  // clipped
    // The target 0.25 is the first argument 1.0 over the 4.0 peak. Each attack sample moves the
    // gain by this step, about -0.00034, so it reaches 0.25 at index 2205.
    const float step = (0.25f - 1.0f) / 2205.0f;
    // Attack: the gain falls linearly toward 0.25 over 2205 samples.
    EXPECT_NEAR(out[1], 0.1f * (1.0f + step), 1e-6);
    EXPECT_NEAR(out[2205], 0.1f * 0.25f, 1e-5);
    EXPECT_NEAR(out[2206], 0.1f * 0.25f, 1e-5);  // the one hold sample
    EXPECT_GT(out[2300], out[2206]);             // releasing
    // The release also spans 2205 samples, so it ends at index 4411.
    EXPECT_NEAR(out[2206 + 2205], 0.1f, 1e-5);   // back to unity
    EXPECT_NEAR(out[4999], 0.1f, 1e-5);          // the ramps' rounding stays in the gain
    EXPECT_EQ(lim.state, MGLimiter::Idle);
}

TEST(MGDCBlocker, ConstantInputDecaysTowardZero)
{
    MGDCBlocker dc;
    float y = 0.0f;
    // After 10000 samples of a constant 1.0 the output has decayed below 0.04 but stays positive,
    // while a fresh blocker's first output is 0.999827.
    for (int i = 0; i < 10000; ++i)
        y = dc.Tick(1.0f);
    EXPECT_LT(y, 0.04f);
    EXPECT_GT(y, 0.0f);
    MGDCBlocker first;
    EXPECT_FLOAT_EQ(first.Tick(1.0f), 0.999827f);
}

TEST(MGNoiseGenerator, SequenceIsTheLinearCongruentialOne)
{
    MGNoiseGenerator n;
    n.seed = 0x12340000u;
    n.offset = 0.0;
    n.scale = 1.0;
    std::uint32_t x = 0x12340000u;
    for (int i = 0; i < 1000; ++i) {
        // The expected value is taken from x before it advances, so the first Next returns the
        // value of the seed itself. Bits 16 to 30 over 32768 give at most 32767/32768, always
        // below 1.
        const float expected = static_cast<float>(((x >> 16) & 0x7FFF) / 32768.0);
        ASSERT_EQ(n.Next(), expected);
        x = x * 1103515245u + 12345u;
        ASSERT_LT(expected, 1.0f);
    }
}

TEST(MGNoiseGenerator, TimeSeedCanBeFixedAndGeneratorsMatch)
{
    MGSetFixedTimeSeed(0x18005);
    EXPECT_EQ(MGTimeSeed(), 0x0005u << 16);
    // Both generators are built while the seed is fixed, so they produce equal blocks even after
    // the fixed seed is cleared.
    MGNoiseGenerator a, b;
    MGClearFixedTimeSeed();
    MGSignal sa, sb;
    a.Generate(sa);
    b.Generate(sb);
    for (std::uint32_t i = 0; i < MGBlockSize; ++i)
        ASSERT_EQ(sa[i], sb[i]);
    MGSignal add(0.5f);
    a.offset = -1.0;
    a.scale = 2.0;
    // The checked bounds are 0.5 plus offset -1 plus scale 2 times a value in [0, 1), that is
    // [-0.5, 1.5).
    a.AddTo(add);
    for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
        ASSERT_GE(add[i], -0.5f);
        ASSERT_LT(add[i], 1.5f);
    }
}

TEST(MGVInterp, FirstTargetAtOnceLaterOnesRampOverOneBlock)
{
    MGVInterp v;
    MGSignal one(1.0f), out;
    v.SetTarget(0.5);
    // The first target is taken at once, so the whole first block is 0.5.
    v.Scale(one, out);
    for (std::uint32_t i = 0; i < MGBlockSize; ++i)
        ASSERT_EQ(out[i], 0.5f);
    v.SetTarget(1.0);
    v.Scale(one, out);
    // A later target ramps linearly over one 256-sample block: sample 0 already carries one step
    // of 0.5/256, and the last sample lands on 1.0.
    EXPECT_FLOAT_EQ(out[0], 0.5f + 0.5f / 256);
    EXPECT_FLOAT_EQ(out[MGBlockSize - 1], 1.0f);
    MGSignal acc(1.0f);
    // The ramp has finished, so ScaleAdd adds 1.0 times 1.0 to the 1.0 already in acc, giving 2.0.
    v.ScaleAdd(one, acc);
    EXPECT_FLOAT_EQ(acc[3], 2.0f);

    MGVInterp blockwise;
    blockwise.SetTarget(10.0);
    blockwise.SetTarget(20.0);
    // With two targets set before any block, AdvanceBlock ends on the last one, with no steps
    // left.
    blockwise.AdvanceBlock();
    EXPECT_DOUBLE_EQ(blockwise.value, 20.0);
    EXPECT_EQ(blockwise.stepsLeft, 0);
}

TEST(MGSmoothedGain, DecaysAndSnapsToZero)
{
    MGSmoothedGain g;
    g.SetAngularCutoff(125.663704);
    const double d = 2.0 - std::cos(125.663704 / 44100.0);
    // a is d - sqrt(d*d - 1) with d = 2 - cos(w / 44100), and b = 1 - a weights the target in this
    // one-pole smoother.
    EXPECT_FLOAT_EQ(g.a, static_cast<float>(d - std::sqrt(d * d - 1.0)));
    EXPECT_FLOAT_EQ(g.b, 1.0f - g.a);
    g.SetTarget(1.0);
    MGSignal one(1.0f), out;
    for (int i = 0; i < 200; ++i)
        g.Scale(one, out);
    EXPECT_NEAR(g.current, 1.0f, 1e-4);
    g.SetTarget(0.0);
    int blocks = 0;
    // The cap of 10000 blocks keeps a gain that never snaps to zero from hanging the test.
    while (g.current != 0.0f && blocks < 10000) {
        g.ScaleInPlace(out.Fill(1.0f));
        ++blocks;
        // Never stuck in the denormal range: either above the snap limit or 0.
        ASSERT_TRUE(g.current == 0.0f || g.current >= 1e-7f);
    }
    EXPECT_EQ(g.current, 0.0f);
}

TEST(MGWetDryGains, MixesProcessedAndInput)
{
    MGWetDryGains m{0.25f, 0.5f};
    MGSignal in(2.0f), out(4.0f);
    // The first gain weights the processed signal already in out, and the second weights the
    // input: 0.25 * 4 + 0.5 * 2 = 2.
    m.Mix(in, out);
    EXPECT_EQ(out[100], 2.0f);
}

TEST(MGQuadratureOscillator, FirstSampleIsSinWAndLevelStaysWithRenormalisation)
{
    MGQuadratureOscillator osc;
    const double w = 2764.601402282715 / 44100.0;
    osc.sinW = static_cast<float>(std::sin(w));
    osc.cosW = static_cast<float>(std::cos(w));
    MGSignal out;
    osc.Generate(out);
    EXPECT_EQ(out[0], osc.sinW);
    // The second sample is sin(2w) by angle addition, so Generate rotates its (x, y) state by w
    // each sample, starting with sinW at sample 0.
    EXPECT_EQ(out[1], osc.sinW * osc.cosW + osc.cosW * osc.sinW);

    // An hour of 10 kHz: the amplitude stays at 1 when renormalised per block.
    osc.SetFrequency(10000.0);
    // Integer division makes this 62015 blocks, each followed by Renormalize, after which the
    // state's radius must still be 1 within 1e-6.
    for (int block = 0; block < 3600 * 44100 / 256 / 10; ++block) {
        osc.Generate(out);
        osc.Renormalize();
    }
    EXPECT_NEAR(std::hypot(osc.x, osc.y), 1.0, 1e-6);
}
