// The block loops keep their state in locals, skip steps that change
// nothing and run in vectorisable pieces; each must give, bit for bit, what
// the primitive's one-sample definition gives, in place and not.
#include "signal/comb.h"
#include "signal/dc_blocker.h"
#include "signal/function_table.h"
#include "signal/gain_ramps.h"
#include "signal/noise_generator.h"
#include "signal/oscillator.h"
#include "signal/quadrature_oscillator.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Among the special inputs, so every block form is run on infinities and NaN as well as ordinary
// values.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The bits of a number; every NaN alike, since which NaN an operation passes
// on (sign and payload) is not the arithmetic's but the compiler's choice.
std::uint32_t Bits(float v) { return v != v ? 0x7FC00000u : std::bit_cast<std::uint32_t>(v); }

// Reproducible input in [-1, 1) with a few special values among it.
std::vector<float> Input(std::size_t n, std::uint32_t seed)
{
    std::vector<float> v(n);
    for (auto& x : v) {
        // The same linear congruential step as the batch tests, so each seed gives a fixed
        // sequence.
        seed = seed * 1103515245u + 12345u;
        // Takes 15 bits, 0 to 32767; dividing by 16384 gives [0, 2), and subtracting 1 gives [-1,
        // 1). For example, 0 maps to -1 and 32767 to about 0.99994.
        x = static_cast<float>(((seed >> 16) & 0x7FFF) / 16384.0 - 1.0);
    }
    // 1e-40f and -3e-39f are subnormal floats, which checks that the block loops treat denormals
    // as the one-sample step does.
    const float specials[] = {0.0f, -0.0f, 1e-40f, -3e-39f, 1e30f, kInf, -kInf, kNaN};
    for (std::size_t k = 0; k < std::size(specials); ++k)
        v[(k * 997 + 13) % n] = specials[k];
    return v;
}

// A block operation under test: (in, out) with out holding what was there.
using BlockOp = std::function<void(const MGSignal&, MGSignal&)>;
// Its one-sample definition: (sample index in the block, in, out sample).
using SampleOp = std::function<void(std::uint32_t, float, float&)>;

// Feeds input through op block by block, each time with its reference,
// after before(block) changed both alike, and compares every output bit.
// In place, the output block starts as the input and is both arguments.
void ExpectSameBits(const std::vector<float>& input, bool inPlace, const std::function<void(int)>& before,
                    const BlockOp& op, const std::function<void(std::uint32_t)>& beginReference,
                    const SampleOp& reference, const std::function<void()>& endReference, const std::string& what)
{
    MGSignal in, out;
    // Only whole blocks are fed; a trailing part of a block would be ignored.
    for (std::size_t base = 0, block = 0; base + MGBlockSize <= input.size(); base += MGBlockSize, ++block) {
        before(static_cast<int>(block));
        float expected[MGBlockSize];
        for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
            in[i] = input[base + i];
            // Off place, the output starts from 0.25 * i and not from the input, so an op that
            // adds to out, or one that wrongly reads in through out, shows in the bits.
            out[i] = inPlace ? in[i] : 0.25f * static_cast<float>(i);
            expected[i] = out[i];
        }
        // The reference runs its whole block before op, and both start from the state that
        // before(block) has just set alike.
        beginReference(static_cast<std::uint32_t>(block));
        for (std::uint32_t i = 0; i < MGBlockSize; ++i)
            reference(i, in[i], expected[i]);
        endReference();
        // In place, the same block is passed as both arguments, so the op has to cope with its
        // input and output aliasing.
        if (inPlace)
            op(out, out);
        else
            op(in, out);
        // A mismatch stops this helper at the first differing sample. It does not stop the calling
        // test, which must check HasFatalFailure itself.
        for (std::uint32_t i = 0; i < MGBlockSize; ++i)
            ASSERT_EQ(Bits(out[i]), Bits(expected[i]))
                << what << (inPlace ? " in place" : "") << ", block " << block << ", sample " << i;
    }
}

}  // namespace

TEST(BlockForms, SmoothedGainStepsEverySampleOrHoldsWhereAStepChangesNothing)
{
    const auto input = Input(60 * MGBlockSize, 3);
    // Targets set before some blocks: rising, settling, falling to the snap,
    // negative, signed zero, beyond 1 and NaN.
    const std::pair<int, float> targets[] = {{0, 1.0f},  {20, 0.0f},   {33, -0.5f}, {40, -0.0f},
                                             {48, 4.0f}, {52, 0.125f}, {57, kNaN}};
    // The three gain methods; ScaleInPlace always runs on a single block, whatever inPlace says.
    enum Op { Scale, ScaleAdd, ScaleInPlace };
    for (const Op op : {Scale, ScaleAdd, ScaleInPlace}) {
        for (const bool inPlace : {false, true}) {
            MGSmoothedGain gain, ref;
            gain.SetAngularCutoff(125.663704);
            // The copy is taken after the cutoff is set, so both gains start from the same
            // coefficients and state.
            ref = gain;
            ExpectSameBits(
                input, inPlace || op == ScaleInPlace,
                [&](int block) {
                    // Each target takes effect at the start of the block it names, in both the
                    // gain under test and the reference.
                    for (const auto& [at, target] : targets)
                        if (at == block) {
                            gain.SetTarget(target);
                            ref.SetTarget(target);
                        }
                },
                [&](const MGSignal& in, MGSignal& out) {
                    if (op == Scale)
                        gain.Scale(in, out);
                    else if (op == ScaleAdd)
                        gain.ScaleAdd(in, out);
                    else
                        gain.ScaleInPlace(out);
                },
                [](std::uint32_t) {},
                [&](std::uint32_t, float x, float& y) {
                    // The reference takes one Step per sample and applies that sample's gain the
                    // way each block method does.
                    const float g = ref.Step();
                    if (op == Scale)
                        y = g * x;
                    else if (op == ScaleAdd)
                        y += g * x;
                    else
                        y *= g;
                },
                [&] { ref.Flush(); }, "op " + std::to_string(op));
            // After the last block the two current gains must match bit for bit, with every NaN
            // counted as alike.
            EXPECT_EQ(Bits(gain.current), Bits(ref.current));
        }
    }
}

TEST(BlockForms, RampAdvancesPerSampleThenHolds)
{
    const auto input = Input(12 * MGBlockSize, 5);
    for (const bool add : {false, true}) {
        for (const bool inPlace : {false, true}) {
            MGVInterp ramp, ref;
            ExpectSameBits(
                input, inPlace,
                [&](int block) {
                    // Repeated targets, such as blocks 0 and 1 at 0.3, check that a ramp which has
                    // arrived holds without stepping.
                    const double targets[] = {0.3, 0.3, 1.7, 1.7, -0.2, 0.1, 0.1, 0.1, 1.0, 0.0, 0.0, 0.5};
                    // SetTarget is called only when the target changes, so an unchanged block
                    // keeps whatever ramp is still running.
                    if (block == 0 || targets[block] != targets[block - 1]) {
                        ramp.SetTarget(targets[block]);
                        ref.SetTarget(targets[block]);
                    }
                    // This forces a 100-step ramp of 0.001 per step, so the value moves for 100
                    // samples and then holds for the remaining 156 of the 256.
                    if (block == 7) {  // a ramp that ends inside the block
                        ramp.stepsLeft = ref.stepsLeft = 100;
                        ramp.step = ref.step = 0.001;
                    }
                },
                [&](const MGSignal& in, MGSignal& out) {
                    if (add)
                        ramp.ScaleAdd(in, out);
                    else
                        ramp.Scale(in, out);
                },
                [](std::uint32_t) {},
                [&](std::uint32_t, float x, float& y) {
                    // One Advance per sample. The product is formed in the type of value and
                    // rounded to float once; with ScaleAdd it is added to y first.
                    ref.Advance();
                    y = add ? static_cast<float>(y + x * ref.value) : static_cast<float>(x * ref.value);
                },
                [] {}, add ? "ScaleAdd" : "Scale");
        }
    }
}

TEST(BlockForms, DCBlockerNoiseAndOscillatorsRunTheirOneSampleSteps)
{
    const auto input = Input(8 * MGBlockSize, 7);
    const auto none = [](int) {};
    const auto nothing = [](std::uint32_t) {};
    for (const bool inPlace : {false, true}) {
        MGDCBlocker dc, dcRef;
        ExpectSameBits(
            input, inPlace, none, [&](const MGSignal& in, MGSignal& out) { dc.Process(in, out); }, nothing,
            [&](std::uint32_t, float x, float& y) { y = dcRef.Tick(x); }, [] {}, "DC blocker");
    }

    for (const bool add : {false, true}) {
        MGNoiseGenerator noise, ref;
        // Both generators get the same seed, offset and scale, so each Next call must give the
        // same number in both.
        noise.seed = ref.seed = 0x7FFF0000u;
        noise.offset = ref.offset = -3.0517578125e-8;
        noise.scale = ref.scale = 6.103515625e-8;
        ExpectSameBits(
            input, false, none, [&](const MGSignal&, MGSignal& out) { add ? noise.AddTo(out) : noise.Generate(out); },
            nothing, [&](std::uint32_t, float, float& y) { y = add ? y + ref.Next() : ref.Next(); }, [] {},
            add ? "noise AddTo" : "noise Generate");
        // Equal seeds at the end show that the block form drew exactly one number per sample.
        EXPECT_EQ(noise.seed, ref.seed);
    }

    MGQuadratureOscillator sine, sineRef;
    sine.SetFrequency(1234.5);
    // The copy is taken after SetFrequency, so the reference starts from the same rotation
    // coefficients and point.
    sineRef = sine;
    ExpectSameBits(
        input, false, none, [&](const MGSignal&, MGSignal& out) { sine.Generate(out); }, nothing,
        [&](std::uint32_t, float, float& y) {
            // Each sample rotates the point (x, y) by the angle whose cosine and sine are cosW and
            // sinW, in float, and outputs the new y.
            const float nx = sineRef.cosW * sineRef.x - sineRef.sinW * sineRef.y;
            const float ny = sineRef.sinW * sineRef.x + sineRef.cosW * sineRef.y;
            sineRef.x = nx;
            sineRef.y = ny;
            y = ny;
        },
        [] {}, "quadrature oscillator");

    // Oscillators side by side in lanes, with and without a gain.
    for (const bool scaled : {false, true}) {
        // Every lane count from 1 up to MaxBatch, so each partly filled batch width is covered.
        for (int count = 1; count <= MGQuadratureOscillator::MaxBatch; ++count) {
            std::vector<MGQuadratureOscillator> lanes(static_cast<std::size_t>(count)), refs;
            std::vector<std::unique_ptr<MGSignal>> blocks;
            std::vector<MGQuadratureOscillator*> o;
            std::vector<MGSignal*> outs;
            std::vector<float> gains;
            for (int k = 0; k < count; ++k) {
                // Lane frequencies are 55.3, 110.3, 165.3 and so on, so no two lanes share a
                // frequency.
                lanes[static_cast<std::size_t>(k)].SetFrequency(55.0 * (k + 1) + 0.3);
                blocks.push_back(std::make_unique<MGSignal>());
                o.push_back(&lanes[static_cast<std::size_t>(k)]);
                outs.push_back(blocks.back().get());
                // The gains run 0.3, 0.6, then exactly 1 for every third lane, then 1.2 and so on;
                // scaling by 1 must leave the bits unchanged.
                gains.push_back(k % 3 == 2 ? 1.0f : 0.3f * static_cast<float>(k + 1));
            }
            refs = lanes;
            MGSignal expected;
            for (int block = 0; block < 5; ++block) {
                // Passing null gains selects the unscaled form.
                MGQuadratureOscillator::GenerateBatch(o.data(), outs.data(), count, scaled ? gains.data() : nullptr);
                for (int k = 0; k < count; ++k) {
                    refs[static_cast<std::size_t>(k)].Generate(expected);
                    for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
                        // The reference scales each lane's unbatched output afterwards, in float,
                        // so the batch has to round exactly as that separate multiply does.
                        const float e = scaled ? expected[i] * gains[static_cast<std::size_t>(k)] : expected[i];
                        ASSERT_EQ(Bits((*outs[static_cast<std::size_t>(k)])[i]), Bits(e))
                            << count << " lanes, lane " << k << ", block " << block << ", sample " << i;
                    }
                }
            }
        }
    }

    // A 64-entry table holding one added sine is the waveform that both oscillators read.
    MGFunctionTable table(64);
    table.AddSine(1.0f, 1.0f, 0.0f, 0.0f);
    // The increments cover a fraction of a step, exactly the 64 the table was built with, more
    // than that, and a very large value, so the phase wraps in every way.
    for (const double increment : {0.37, 64.0, 100.5, 1e9}) {
        MGOscillator osc, ref;
        osc.table = ref.table = &table;
        osc.increment = ref.increment = increment;
        ExpectSameBits(
            input, false, none, [&](const MGSignal&, MGSignal& out) { osc.Generate(out); }, nothing,
            [&](std::uint32_t, float, float& y) { y = ref.Tick(); }, [] {},
            "oscillator, increment " + std::to_string(increment));
        // The phase after the last block must match too, not just the output samples.
        EXPECT_EQ(osc.phase, ref.phase);
    }
}

namespace {

// The comb and the allpass written one sample at a time over the whole
// history: the delayed value v interpolates between the sums written c and
// c - 1 samples before (0 before the first), c = floor(d) + 1 with d the
// delay ramp's value kept to [1, length - 1], and the ramps advance as the
// variant advances them.
struct ReferenceDelay {
    // These map to MGComb::Process, MGComb::ProcessAdd, MGComb::ProcessBlockDelay and
    // MGAllpass::ProcessBlockDelay in turn.
    enum Variant { Process, ProcessAdd, ProcessBlockDelay, Allpass };

    Variant variant;
    int length;
    MGVInterp delay, gain;
    // Keeping the whole history, instead of a ring, means a delay is just an index back from the
    // end.
    std::vector<float> written;  // every sum written, oldest first
    float blockDelay = 0.0f;     // the delay of this block (block-delay variants)

    // The negated comparison sends NaN as well as anything below 1 to 1. Values above length - 1
    // are cut to length - 1, so with length 2304 a delay of 2303.5 becomes 2303.
    float Clamp(double d) const
    {
        if (!(d >= 1.0))
            return 1.0f;
        return static_cast<float>(std::min(d, static_cast<double>(length - 1)));
    }

    void BeginBlock()
    {
        // The block-delay variants advance the delay ramp once per block and use one clamped delay
        // for all its samples. Process and ProcessAdd advance it per sample in Sample instead.
        if (variant == ProcessBlockDelay || variant == Allpass) {
            delay.AdvanceBlock();
            blockDelay = Clamp(delay.value);
        }
    }

    void Sample(float x, float& y, float level)
    {
        float d = blockDelay;
        if (variant == Process || variant == ProcessAdd) {
            delay.Advance();
            d = Clamp(delay.value);
        }
        // d is at least 1, so the cast floors it. For d = 2.5: whole = 2 and t = 0.5. older then
        // reads the sum written 3 samples back and w the one 2 back, and v is their midpoint.
        const int whole = static_cast<int>(d);
        const float t = d - static_cast<float>(whole);
        const long n = static_cast<long>(written.size());
        const long older = n - (whole + 1);
        // Reads that reach before the first written sum give 0, as an empty delay line would.
        const float o = older >= 0 ? written[static_cast<std::size_t>(older)] : 0.0f;
        const float w = older + 1 >= 0 ? written[static_cast<std::size_t>(older + 1)] : 0.0f;
        const float v = w + (o - w) * t;
        // The gain ramp advances every sample in every variant, even when the delay holds for the
        // block.
        gain.Advance();
        const float g = static_cast<float>(gain.value);
        if (variant == Allpass) {
            // The allpass stores v * g + x and outputs v * (1 - g * g) - x.
            written.push_back(v * g + x);
            y = v * (1.0f - g * g) - x;
            return;
        }
        // ProcessAdd adds level * v to what y held; the other comb variants overwrite y with v.
        y = variant == ProcessAdd ? y + level * v : v;
        written.push_back(g * v + x);
    }
};

}  // namespace

TEST(BlockForms, CombAndAllpassPiecesMatchTheOneSampleLoop)
{
    const auto input = Input(40 * MGBlockSize, 11);
    // Delays below a block (feedback inside the block), around it, past it,
    // next to the buffer's length (2304) and below one sample; the gains
    // move every few blocks.
    const double delays[] = {1.0, 2.5, 7.25, 8.0, 75.72, 220.5, 255.0, 256.0, 257.5, 1309.77, 2047.0, 2300.0, 2303.0};
    const ReferenceDelay::Variant variants[] = {ReferenceDelay::Process, ReferenceDelay::ProcessAdd,
                                                ReferenceDelay::ProcessBlockDelay, ReferenceDelay::Allpass};
    for (const double d : delays) {
        for (const auto variant : variants) {
            for (const bool inPlace : {false, true}) {
                MGComb comb(0.05);
                MGAllpass allpass(0.05);
                // The reference takes the comb's own length, so its clamp matches the comb's
                // limit.
                ReferenceDelay ref{variant, comb.length, {}, {}, {}};
                // Every target is set on the comb, the allpass and the reference alike, even
                // though each variant runs only one of the two filters.
                auto set = [&](double delayTarget, double gainTarget) {
                    for (MGVInterp* r : {&comb.delay, &allpass.delay, &ref.delay})
                        r->SetTarget(delayTarget);
                    for (MGVInterp* r : {&comb.gain, &allpass.gain, &ref.gain})
                        r->SetTarget(gainTarget);
                };
                set(d, 0.7);
                const std::string what = "delay " + std::to_string(d) + ", variant " + std::to_string(variant);
                ExpectSameBits(
                    input, inPlace,
                    [&](int block) {
                        // Blocks 4, 13, 22 and 31 change the gain target, to 0.85, -0.6, 0.85 and
                        // -0.6, so negative feedback is covered too.
                        if (block % 9 == 4)
                            set(d, block % 2 ? -0.6 : 0.85);
                        // At block 30 the delay target drops to 0.9 * d, but not below 1: 2.5
                        // becomes 2.25, while 1.0 stays 1.0.
                        if (block == 30)  // the delay glides, then stands still again
                            set(std::max(1.0, d * 0.9), 0.85);
                    },
                    [&](const MGSignal& in, MGSignal& out) {
                        switch (variant) {
                        case ReferenceDelay::Process: comb.Process(in, out); break;
                        case ReferenceDelay::ProcessAdd: comb.ProcessAdd(in, out, 0.75f); break;
                        case ReferenceDelay::ProcessBlockDelay: comb.ProcessBlockDelay(in, out); break;
                        case ReferenceDelay::Allpass: allpass.ProcessBlockDelay(in, out); break;
                        }
                    },
                    [&](std::uint32_t) { ref.BeginBlock(); },
                    [&](std::uint32_t, float x, float& y) { ref.Sample(x, y, 0.75f); }, [] {}, what);
                // ExpectSameBits returns only from itself on a mismatch, so this stops the test at
                // the first failing case.
                if (testing::Test::HasFatalFailure())
                    return;
            }
        }
    }
}
