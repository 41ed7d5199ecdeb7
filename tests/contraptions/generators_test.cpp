/*
 * Checks two generators: the test signal generator, a sine or noise scaled by a smoothed output
 * gain, and the ten-harmonic additive generator. Most tests rebuild the expected samples from the
 * same float formulas the code is said to use and compare them exactly: a quadrature phasor
 * rotated once per sample, and one-pole smoothers for gain and frequency. Other tests check
 * property tables and start state, how stored values outside the ranges are used, and that
 * generators run by the graph in one block match, bit for bit, the same generators processed one
 * at a time. Each test builds its own Rig, and the constants assume 256-sample blocks at 44100 Hz.
 */
#include "tests/contraptions/contraption_test_support.h"

#include "contraptions/generators/additive10.h"
#include "contraptions/generators/test_signal_generator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One-pole coefficients as the generators compute them: d = 2 - cos(c /
// rate), a = d - sqrt(d^2 - 1), b = 1 - a, in double, stored as floats.
void Coefficients(double twoPiFc, float rate, float& a, float& b)
{
    // With w = 125.663704 / 44100 (a 20 Hz corner), cos w is about 1 - 4.06e-6, so d is about
    // 1.00000406 and the square root is about 0.00285, giving a of about 0.99715.
    const double d = 2.0 - std::cos(twoPiFc / rate);
    // d is never below 1, so the root is real and a lies in (0, 1]; a reaches 1 only for an angle
    // of 0.
    const double ad = d - std::sqrt(d * d - 1.0);
    // The pole is computed in double and rounded to float only once, so the EXPECT_EQ checks
    // against the generators' floats can be exact.
    a = static_cast<float>(ad);
    b = static_cast<float>(1.0 - ad);
}

}  // namespace

TEST(TestGenTest, PropertiesAndStartState)
{
    Rig rig;
    auto* g = rig.Add<PLTestSignalGenerator>();
    MGPropertyTable* t = g->GetPropertyTable();
    ASSERT_NO_FATAL_FAILURE(ExpectProperties(t,
                                             {{"Amplitude", &mgGainUnits, 0.0, 1.0},
                                              {"Frequency", &mgFrequencyUnits, 10.0, 20000.0},
                                              {"Waveform", &mgAbstractUnits, 0.0, 1.0}}));
    std::ostringstream os;
    g->WriteState(os);
    EXPECT_EQ(os.str(), "{ 0, 440, 1 }");
    EXPECT_EQ(g->InletCount(), 0);
    EXPECT_EQ(g->OutletCount(), 1);
    // 125.663704 is 2π times 20, so the output gain rises with a 20 Hz corner, about a 351-sample
    // time constant.
    EXPECT_NEAR(g->outputGain.a, 0.99715454, 1e-8);
    EXPECT_NEAR(g->outputGain.b, 0.00284546, 1e-8);
    float a, b;
    Coefficients(125.663704, 44100.0f, a, b);
    EXPECT_EQ(g->outputGain.a, a);
    EXPECT_EQ(g->outputGain.b, b);
}

TEST(TestGenTest, FirstSamplesOfTheSine)
{
    Rig rig;
    auto* g = rig.Add<PLTestSignalGenerator>();
    // The default Amplitude is 0 (state "{ 0, 440, 1 }"), so the gain stays at 0 and the first
    // block is exactly silent.
    g->Process();  // new: silent
    EXPECT_TRUE(BlockIs(g->OutletSignal(0), [](auto) { return 0.0f; }));

    auto* h = rig.Add<PLTestSignalGenerator>();
    h->Amplitude.Set(1.0);
    h->Process();
    // 2764.601402282715 is 440 × 6.283185, which gives the per-sample angle of the default 440 Hz.
    const float w = static_cast<float>(2764.601402282715 / 44100.0);
    const float sinW = static_cast<float>(std::sin(w)), cosW = static_cast<float>(std::cos(w));
    float a, b;
    Coefficients(125.663704, 44100.0f, a, b);
    // The phasor starts at (1, 0) and the gain at 0. Each sample rotates first and then steps the
    // gain, so out[0] is sin(w) × b and not 0.
    float x = 1.0f, y = 0.0f, gain = 0.0f;
    const MGSignal& out = h->OutletSignal(0);
    for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
        const float ny = sinW * x + cosW * y;
        x = cosW * x - sinW * y;
        y = ny;
        gain = b * 1.0f + a * gain;
        ASSERT_EQ(out[i], ny * gain) << i;
    }
    EXPECT_EQ(out[0], sinW * b);
    // About 63 % of the amplitude after 351 samples (8 ms).
    h->Process();
    // After two blocks (512 samples) with a 351-sample time constant, the gain is about 1 -
    // e^(-1.46), roughly 0.77.
    EXPECT_NEAR(h->outputGain.current, 1.0 - std::exp(-512.0 / 351.0), 0.01);
}

TEST(TestGenTest, FrequencyChangesTheAngleAndKeepsThePhase)
{
    Rig rig;
    auto* g = rig.Add<PLTestSignalGenerator>();
    g->Amplitude.Set(1.0);
    g->Process();
    // The phasor and gain are saved at the block's end because the next block's first sample must
    // continue from exactly these values.
    const float x = g->sine.x, y = g->sine.y, gain = g->outputGain.current;
    g->Frequency.Set(1000.0);
    g->Process();
    // The product is formed in float, as the generator does, before the division in double. Doing
    // it another way would change the rounding and break the exact checks.
    const float w = static_cast<float>((1000.0f * 6.283185f) / 44100.0);
    EXPECT_EQ(g->sine.sinW, static_cast<float>(std::sin(w)));
    EXPECT_EQ(g->sine.cosW, static_cast<float>(std::cos(w)));
    // The new angle continues from the phasor where the last block left it.
    const float first = g->sine.sinW * x + g->sine.cosW * y;
    EXPECT_EQ(g->OutletSignal(0)[0], first * (g->outputGain.b * 1.0f + g->outputGain.a * gain));

    // While the noise plays, a frequency change waits for the sine.
    g->Waveform.Set(0);
    // Waveform 0 plays noise. The Frequency change made during it leaves sinW at the 1000 Hz
    // value, and the new angle is computed only once the sine plays again.
    g->Process();
    g->Frequency.Set(2000.0);
    g->Process();
    EXPECT_EQ(g->sine.sinW, static_cast<float>(std::sin(w)));
    g->Waveform.Set(1);
    g->Process();
    const float w2 = static_cast<float>((2000.0f * 6.283185f) / 44100.0);
    EXPECT_EQ(g->sine.sinW, static_cast<float>(std::sin(w2)));
}

TEST(TestGenTest, FrequencyIsUsedAsStored)
{
    // A document may hold any frequency: every one that gives a finite angle
    // is used as it stands; the others take the range's end on their side.
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Every finite angle is kept, even negative, zero or above the range. Overflowing floats
    // (1e39) and +inf clamp to 20000; -inf, -1e39 and NaN clamp to 10.
    const struct {
        double stored;
        float used;
    } cases[] = {
        {5.0, 5.0f},       {10.0, 10.0f}, {20000.0, 20000.0f}, {30000.0, 30000.0f},
        {-440.0, -440.0f}, {0.0, 0.0f},   {1e30, 1e30f},       {inf, 20000.0f},
        {1e39, 20000.0f},  {-inf, 10.0f}, {-1e39, 10.0f},      {std::nan(""), 10.0f},
    };
    for (const auto& c : cases) {
        Rig rig;
        auto* g = rig.Add<PLTestSignalGenerator>();
        g->Amplitude.Set(1.0);
        g->Frequency.Set(c.stored);
        for (int k = 0; k < 3; ++k)
            g->Process();
        const float w = static_cast<float>((c.used * 6.283185f) / 44100.0);
        EXPECT_EQ(g->sine.sinW, static_cast<float>(std::sin(w))) << c.stored;
        EXPECT_EQ(g->sine.cosW, static_cast<float>(std::cos(w))) << c.stored;
        // Apart from the angle, every sample of the stored frequency must stay finite, including
        // 1e30 where the angle is huge.
        for (std::uint32_t i = 0; i < MGBlockSize; ++i)
            ASSERT_TRUE(std::isfinite(g->OutletSignal(0)[i])) << c.stored;
    }
}

TEST(TestGenTest, PhasorKeepsItsLength)
{
    Rig rig;
    auto* g = rig.Add<PLTestSignalGenerator>();
    g->Amplitude.Set(1.0);
    g->Process();
    // Rounding lets the phasor's length drift; each block ends at length 1.
    g->sine.x *= 1.01f;
    g->sine.y *= 1.01f;
    g->Process();
    EXPECT_NEAR(std::hypot(g->sine.x, g->sine.y), 1.0, 1e-6);
    for (int k = 0; k < 20000; ++k)
        g->Process();
    EXPECT_NEAR(std::hypot(g->sine.x, g->sine.y), 1.0, 1e-6);
}

TEST(TestGenTest, NoiseFromTheTimeSeed)
{
    FixedSeed seed(12345);
    Rig rig;
    auto* g = rig.Add<PLTestSignalGenerator>();
    // The noise seed is the fixed time seed shifted left by 16 bits.
    EXPECT_EQ(g->noise.seed, 12345u << 16);
    g->Waveform.Set(7);  // anything but 1 is noise
    g->Amplitude.Set(1.0);
    g->Process();
    // The first draw: 12345 / 32768 scaled to [-1, 1), times the first gain step.
    const float first = static_cast<float>(12345 / 32768.0 * 2.0 - 1.0);
    EXPECT_EQ(g->OutletSignal(0)[0], first * g->outputGain.b);

    // A separate generator spread over [-1, 1) is drawn 70000 times, more than 65536 draws. The
    // lowest value is exactly -1 and the highest is 1 - 2^-14, one step of 2 / 32768 below 1.
    MGNoiseGenerator n;
    n.seed = 0;
    n.offset = -1.0;
    n.scale = 2.0;
    float lo = 1.0f, hi = -1.0f;
    for (int i = 0; i < 70000; ++i) {
        const float v = n.Next();
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_EQ(lo, -1.0f);
    EXPECT_EQ(hi, static_cast<float>(1.0 - std::ldexp(1.0, -14)));
}

TEST(TestGenTest, AmplitudeDecaysAndSnapsToZero)
{
    Rig rig;
    auto* g = rig.Add<PLTestSignalGenerator>();
    g->Amplitude.Set(1.0);
    for (int k = 0; k < 20; ++k)
        g->Process();
    g->Amplitude.Set(0.0);
    int blocks = 0;
    // The 100-block cap makes a gain that never reaches zero fail instead of looping forever.
    // Needing more than 10 blocks shows the fall is smoothed and not a jump, and the loop ending
    // shows it snaps to exactly 0.
    while (g->outputGain.current != 0.0f && blocks < 100) {
        g->Process();
        ++blocks;
    }
    EXPECT_EQ(g->outputGain.current, 0.0f);
    EXPECT_GT(blocks, 10);
    g->Process();
    EXPECT_TRUE(BlockIs(g->OutletSignal(0), [](auto) { return 0.0f; }));
}

TEST(Additive10Test, PropertiesAndStartState)
{
    Rig rig;
    auto* p = rig.Add<PLAdditive10>();
    MGPropertyTable* t = p->GetPropertyTable();
    // Twelve properties: Frequency, Gain, then Amp_0 through Amp_9.
    ASSERT_EQ(t->GetPropertyCount(), 12);
    EXPECT_STREQ(t->GetPropertyInfo(0)->Name(), "Frequency");
    EXPECT_EQ(t->GetPropertyInfo(0)->minimum, 20.0);
    EXPECT_EQ(t->GetPropertyInfo(0)->maximum, 2000.0);
    EXPECT_EQ(t->GetPropertyInfo(0)->units, &mgFrequencyUnits);
    EXPECT_STREQ(t->GetPropertyInfo(1)->Name(), "Gain");
    EXPECT_EQ(t->GetPropertyInfo(1)->units, &mgGainUnits);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(t->GetPropertyInfo(2 + i)->Name(), "Amp_" + std::to_string(i));
        EXPECT_EQ(t->GetPropertyInfo(2 + i)->units, &mgAbstractUnits);
        EXPECT_EQ(t->GetPropertyInfo(2 + i)->maximum, 1.0);
    }
    std::ostringstream os;
    p->WriteState(os);
    EXPECT_EQ(os.str(), "{ 100, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0 }");
    // The frequency smoother steps once per block, at 44100 / 256 = 172.265625 Hz. 31.415926 is 2π
    // × 5, and it gives a of about 0.8337, a time constant of about 5.5 blocks.
    EXPECT_EQ(p->frequencySmoother.sampleRate, 172.265625f);
    EXPECT_NEAR(p->frequencySmoother.a, 0.8337133, 1e-7);
    EXPECT_NEAR(p->frequencySmoother.b, 0.1662867, 1e-7);
    float a, b;
    Coefficients(31.415926, 172.265625f, a, b);
    EXPECT_EQ(p->frequencySmoother.a, a);
    EXPECT_EQ(p->frequencySmoother.b, b);
    // Harmonic index 2 runs at three times the default 100 Hz. Its angle is already set at
    // construction, before any block.
    const float w3 = static_cast<float>(static_cast<float>(300) * 6.283185 / 44100.0);
    EXPECT_EQ(p->harmonics[2].sinW, static_cast<float>(std::sin(w3)));

    p->Process();  // new: silent
    EXPECT_TRUE(BlockIs(p->OutletSignal(0), [](auto) { return 0.0f; }));
}

TEST(Additive10Test, FirstSamplesSumTheHarmonics)
{
    Rig rig;
    auto* p = rig.Add<PLAdditive10>();
    p->Gain.Set(1.0);
    p->Amp[1].Set(0.5);
    p->Amp[9].Set(0.25);
    p->Process();

    const float a = p->frequencySmoother.a, b = p->frequencySmoother.b;
    // The smoother has already stepped once in the first block, from 100 toward 100.
    const float current = b * 100.0f + a * 100.0f;
    float sinW[10], cosW[10], x[10], y[10];
    const double amp[10] = {1.0, 0.5, 0, 0, 0, 0, 0, 0, 0, 0.25};
    for (int i = 0; i < 10; ++i) {
        // Harmonic i runs at (i + 1) times the smoothed frequency, formed as i × current + current
        // in float to match the generator's rounding.
        const float f = static_cast<float>(i) * current + current;
        const float w = static_cast<float>(6.283185 * f / 44100.0);
        sinW[i] = static_cast<float>(std::sin(w));
        cosW[i] = static_cast<float>(std::cos(w));
        x[i] = 1.0f;
        y[i] = 0.0f;
    }
    float expected[MGBlockSize];
    for (int i = 0; i < 10; ++i) {
        // Each harmonic is weighted by Amp × 0.5 × Gain. Amp_0 defaults to 1, so the weights here
        // are 0.5, 0.25 and 0.125. Harmonic 0 writes the block and later harmonics add to it in
        // index order.
        const double g = amp[i] * 0.5 * 1.0;
        for (std::uint32_t n = 0; n < MGBlockSize; ++n) {
            const float ny = sinW[i] * x[i] + cosW[i] * y[i];
            x[i] = cosW[i] * x[i] - sinW[i] * y[i];
            y[i] = ny;
            expected[n] = i == 0 ? static_cast<float>(ny * g) : static_cast<float>(expected[n] + ny * g);
        }
    }
    EXPECT_TRUE(BlockIs(p->OutletSignal(0), [&](auto n) { return expected[n]; }));
    // The first sample written out: the three weighted sines summed left to right, rounding to
    // float after each addition.
    EXPECT_EQ(
        p->OutletSignal(0)[0],
        static_cast<float>(static_cast<float>(static_cast<float>(sinW[0] * 0.5) + sinW[1] * 0.25) + sinW[9] * 0.125));
}

TEST(Additive10Test, FrequencyGlidesAndLevelsStep)
{
    Rig rig;
    auto* p = rig.Add<PLAdditive10>();
    p->Gain.Set(1.0);
    p->Frequency.Set(1000.0);
    float a = p->frequencySmoother.a, b = p->frequencySmoother.b, f = 100.0f;
    for (int k = 1; k <= 6; ++k) {
        p->Process();
        // The frequency moves one smoother step per block toward 1000, and the angle of harmonic 9
        // (ten times the frequency) follows it every block.
        f = b * 1000.0f + a * f;
        EXPECT_EQ(p->frequencySmoother.current, f);
        const float w = static_cast<float>(6.283185 * (9.0f * f + f) / 44100.0);
        EXPECT_EQ(p->harmonics[9].sinW, static_cast<float>(std::sin(w)));
    }
    // 63 % of the way after about 5.5 blocks.
    EXPECT_GT(p->frequencySmoother.current, 100.0f + 0.63f * 900.0f);

    // Gain steps at the block boundary, without smoothing.
    const float x = p->harmonics[0].x, y = p->harmonics[0].y;
    p->Gain.Set(0.5);
    p->Process();
    const MGQuadratureOscillator& h = p->harmonics[0];
    // The output is Amp_0 1 × 0.5 × Gain 0.5 = 0.25, applied from the block's first sample with no
    // ramp.
    EXPECT_EQ(p->OutletSignal(0)[0], static_cast<float>((h.sinW * x + h.cosW * y) * 0.25));

    // Several amplitudes at 1 exceed full scale.
    for (auto& amp : p->Amp)
        amp.Set(1.0);
    p->Gain.Set(1.0);
    p->Frequency.Set(100.0);
    float peak = 0.0f;
    for (int k = 0; k < 40; ++k) {
        p->Process();
        for (std::uint32_t n = 0; n < MGBlockSize; ++n)
            peak = std::max(peak, std::fabs(p->OutletSignal(0)[n]));
    }
    // With all ten amplitudes at 1, the weights sum to 5, so the peak may pass 1 and the output is
    // not limited. The phasor lengths must still stay at 1.
    EXPECT_GT(peak, 1.0f);
    for (const auto& harmonic : p->harmonics)
        EXPECT_NEAR(std::hypot(harmonic.x, harmonic.y), 1.0, 1e-6);

    // A frequency from a document far outside the range is kept to it.
    p->Frequency.Set(-std::numeric_limits<double>::infinity());
    // -inf is clamped to the range's lowest value, 20 Hz, and the smoother glides down to it. A
    // NaN sets the target to 20 at once.
    for (int k = 0; k < 200; ++k)
        p->Process();
    EXPECT_NEAR(p->frequencySmoother.current, 20.0f, 1e-3);
    p->Frequency.Set(std::numeric_limits<double>::quiet_NaN());
    p->Process();
    EXPECT_EQ(p->frequencySmoother.target, 20.0f);
}

// Generators that the graph runs together give, bit for bit, what each
// gives alone: sines in lanes (in chunks past the widest batch), noise
// among them, gains settling, moving and settled, frequencies changing.
TEST(TestGenTest, GeneratorsRunTogetherGiveWhatEachGivesAlone)
{
    FixedSeed seed(3);
    // The counts fall on both sides of several group sizes, so any grouping of generators into
    // lanes leaves different remainders.
    for (const int count : {1, 3, 4, 5, 12, 16, 17, 23}) {
        Rig together, alone;
        std::vector<PLTestSignalGenerator*> a, b;
        for (int k = 0; k < count; ++k) {
            a.push_back(together.Add<PLTestSignalGenerator>());
            b.push_back(alone.Add<PLTestSignalGenerator>());
            together.Terminate(a.back(), 0);
            alone.Terminate(b.back(), 0);
        }
        // Each terminated generator puts two entries in the update list, so the graph really runs
        // all of them.
        ASSERT_EQ(together.context.UpdateList().size(), 2u * static_cast<std::size_t>(count));
        for (int block = 0; block < 120; ++block) {
            for (int k = 0; k < count; ++k) {
                // Each generator changes its own properties now and then.
                const int phase = (block + 7 * k) % 40;
                for (PLTestSignalGenerator* g : {a[static_cast<std::size_t>(k)], b[static_cast<std::size_t>(k)]}) {
                    if (phase == 0)
                        g->Amplitude.Set(0.1 * (k % 5 + 1));
                    if (phase == 11)
                        g->Frequency.Set(100.0 + 37.5 * k + block);
                    if (phase == 23)
                        g->Waveform.Set(k % 3 == 0 ? 0 : 1);
                    if (phase == 31)
                        g->Waveform.Set(1);
                    if (phase == 35 && k % 4 == 1)
                        g->Amplitude.Set(0.0);
                }
            }
            together.context.ProcessBlock();
            for (int k = 0; k < count; ++k) {
                const MGSignal& x = a[static_cast<std::size_t>(k)]->OutletSignal(0);
                const MGSignal& y = b[static_cast<std::size_t>(k)]->OutletSignal(0);
                // The lone copy is processed only after the graph's block. Comparing bit patterns
                // makes -0 against 0 or any difference in rounding count as a failure.
                b[static_cast<std::size_t>(k)]->Process();
                for (std::uint32_t i = 0; i < MGBlockSize; ++i)
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(x[i]), std::bit_cast<std::uint32_t>(y[i]))
                        << count << " generators, block " << block << ", generator " << k << ", sample " << i;
            }
        }
    }
}
