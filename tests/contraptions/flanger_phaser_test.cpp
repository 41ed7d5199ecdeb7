#include "tests/contraptions/contraption_test_support.h"

#include "contraptions/effects/cmix_reverb.h"
#include "contraptions/effects/flanger_phaser.h"
#include "tests/contraptions/sine_level.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>

namespace {

std::string ValueList(MGSignalProcessor& p)
{
    std::ostringstream os;
    p.WriteState(os);
    return os.str();
}

// The largest magnitude over some blocks of outlet 0, failing on any sample
// that is not finite.
template <class P>
::testing::AssertionResult PeakStaysBelow(P* p, MGSignal* in, float bound, int blocks = 200)
{
    float peak = 0.0f;
    for (int b = 0; b < blocks; ++b) {
        if (in)
            FillNoise(*in, 31 + static_cast<std::uint32_t>(b));
        p->Process();
        for (std::uint32_t n = 0; n < MGBlockSize; ++n) {
            const float y = p->OutletSignal(0)[n];
            if (!std::isfinite(y))
                return ::testing::AssertionFailure() << "sample " << n << " of block " << b << " is " << y;
            peak = std::max(peak, std::fabs(y));
        }
    }
    if (peak >= bound)
        return ::testing::AssertionFailure() << "peak " << peak;
    return ::testing::AssertionSuccess() << "peak " << peak;
}

}  // namespace

TEST(FlangerPhaserTest, PropertiesInRegistrationOrder)
{
    Rig rig;
    auto* flanger = rig.Add<PLFlanger>();
    auto* phaser = rig.Add<PLPhaser>();
    ASSERT_NO_FATAL_FAILURE(ExpectProperties(flanger->GetPropertyTable(),
                                             {{"FrequencyRange", &mgFrequencyUnits, 20.0, 4000.0},
                                              {"Rate", &mgFrequencyUnits, 0.001, 100.0},
                                              {"Feedback", &mgFractionUnits, 0.0, 0.95},
                                              {"WetDryMix", &mgFractionUnits, 0.0, 1.0}}));
    ASSERT_NO_FATAL_FAILURE(ExpectProperties(phaser->GetPropertyTable(),
                                             {{"FrequencyRange", &mgFrequencyUnits, 20.0, 4000.0},
                                              {"Rate", &mgFrequencyUnits, 0.001, 100.0},
                                              {"Feedback", &mgFractionUnits, 0.0, 0.95},
                                              {"Depth", &mgFractionUnits, 0.0, 1.0}}));
    for (MGSignalProcessor* p : {static_cast<MGSignalProcessor*>(flanger), static_cast<MGSignalProcessor*>(phaser)}) {
        EXPECT_EQ(p->InletCount(), 1);
        EXPECT_EQ(p->OutletCount(), 1);
    }
    EXPECT_NE(static_cast<MGStaticPropertyTable*>(flanger->GetPropertyTable())->GetClassInfo(),
              static_cast<MGStaticPropertyTable*>(phaser->GetPropertyTable())->GetClassInfo());
    EXPECT_EQ(ValueList(*flanger), "{ 440 1600, 1, 0.9, 0.7 }");
    EXPECT_EQ(ValueList(*phaser), "{ 440 1600, 0.55, 0.7, 1 }");
    EXPECT_EQ(flanger->comb.length, 4608);  // 0.1 s in whole blocks, plus one
    EXPECT_EQ(flanger->dither.offset, -std::ldexp(1.0, -25));
    EXPECT_EQ(flanger->dither.scale, std::ldexp(1.0, -24));
    EXPECT_EQ(phaser->dither.scale, std::ldexp(1.0, -24));
}

TEST(FlangerPhaserTest, LfoTableAndAdvancePerBlock)
{
    PLFlanger f;
    ASSERT_EQ(f.lfoTable.Count(), 1024u);
    EXPECT_EQ(f.lfoTable[0], 0.5f);
    EXPECT_NEAR(f.lfoTable[256], 1.0f, 1e-6);
    EXPECT_NEAR(f.lfoTable[768], 0.0f, 1e-6);
    EXPECT_EQ(f.lfoTable[1024], f.lfoTable[0]);

    // 1024 x Rate x 256 / 44100 table entries per block: 594.43 at 100 Hz.
    struct Case {
        double rate, entries;
    };
    const Case cases[] = {{0.001, 0.0059443}, {1.0, 5.9443},  {100.0, 594.43},    {0.0, 0.0},
                          {kNaN, 0.0059443},  {kInf, 594.43}, {-kInf, 0.0059443}, {200.0, 1188.86}};
    for (const Case& c : cases)
        EXPECT_NEAR(PLSweepIncrement(c.rate), c.entries, 0.005) << c.rate;
    EXPECT_NEAR(PLSweepIncrement(0.001), 0.0059443, 1e-7);

    // One tick per block: at 1 Hz the LFO completes one cycle in a second.
    Rig rig;
    auto* p = rig.Add<PLPhaser>();
    p->Rate.Set(1.0);
    for (int b = 0; b < 172; ++b)
        p->Process();
    EXPECT_NEAR(p->lfo.phase, 1024.0 - 0.265625 * 5.9443, 0.01);
}

TEST(FlangerPhaserTest, FlangerDelayFollowsTheFrequencyRange)
{
    struct Case {
        float lo, hi;
        double shortest, longest;  // delay in samples over one LFO cycle
    };
    const Case cases[] = {
        {440.0f, 1600.0f, 44100.0 / 1600, 44100.0 / 440},
        {1600.0f, 440.0f, 44100.0 / 1600, 44100.0 / 440},  // low above high: the same span
        {4000.0f, 4000.0f, 11.025, 11.025},                // held
        {20.0f, 20.0f, 2205.0, 2205.0},                    // inside the 0.1 s comb
        {10.0f, 20.0f, 2205.0, 4410.0},                    // below the range, still inside the comb
        // Delays that the comb cannot hold (a frequency of 0, below
        // 44100 / 4607 Hz, or no number) read its longest delay; frequencies
        // above the sample rate read 1 sample back.
        {0.0f, 0.0f, 4607.0, 4607.0},
        {-100.0f, 0.0f, 4607.0, 4607.0},
        {5.0f, 5.0f, 4607.0, 4607.0},
        {1e30f, 1e30f, 1.0, 1.0},
        {3e38f, 3e38f, 1.0, 1.0},
        {kNaNf, 1600.0f, 44100.0 / 1600, 2205.0},  // NaN is the range's lowest
        {kInff, kInff, 11.025, 11.025},            // infinity its highest
    };
    // 2.691650390625 Hz advances the LFO exactly 16 entries per block, so one
    // cycle of 64 blocks passes the table's highest and lowest entries.
    for (const Case& c : cases) {
        Rig rig;
        auto* f = rig.Add<PLFlanger>();
        f->FrequencyRange.Set(c.lo, c.hi);
        f->Rate.Set(2.691650390625);
        double shortest = kInf, longest = 0.0;
        for (int b = 0; b < 64; ++b) {
            f->Process();
            shortest = std::min(shortest, f->comb.delay.value);
            longest = std::max(longest, f->comb.delay.value);
            ASSERT_TRUE(std::isfinite(f->OutletSignal(0)[0]));
        }
        EXPECT_NEAR(shortest, c.shortest, 1e-3 * c.shortest) << c.lo << " " << c.hi;
        EXPECT_NEAR(longest, c.longest, 1e-3 * c.longest) << c.lo << " " << c.hi;
    }
    EXPECT_EQ(PLSweepIncrement(2.691650390625), 16.0);
}

TEST(FlangerPhaserTest, FlangerCombAndWetDryGains)
{
    // The default mix 0.7: wet 0.8909, dry 0.4539.
    Rig rig;
    auto* f = rig.Add<PLFlanger>();
    MGSignal& in = rig.Feed(f, 0);
    f->Process();
    EXPECT_NEAR(f->gains.wet, 0.8909f, 5e-5);
    EXPECT_NEAR(f->gains.dry, 0.4539f, 5e-5);
    EXPECT_EQ(f->comb.gain.value, 0.9);

    // A delay of exactly 10 samples: an impulse comes back after 10 samples
    // at the wet gain, then every 10 samples scaled by the feedback.
    f->FrequencyRange.Set(4410.0f, 4410.0f);
    f->Feedback.Set(0.5);
    f->WetDryMix.Set(1.0);
    f->Process();
    EXPECT_NEAR(f->comb.delay.value, 10.0, 1e-9);
    EXPECT_NEAR(f->comb.gain.value, 0.5, 1e-12);  // ramped over that block
    for (int b = 0; b < 20; ++b)
        f->Process();  // the earlier echoes die away
    in.Fill(0.0f);
    in[0] = 1.0f;
    f->Process();
    const float wet = f->gains.wet;
    const MGSignal& out = f->OutletSignal(0);
    EXPECT_LT(std::fabs(out[5]), 1e-4);
    EXPECT_NEAR(out[10], wet * 0.999827f, 1e-4);
    EXPECT_NEAR(out[20], wet * 0.5f * 0.999827f, 1e-3);
    EXPECT_NEAR(out[30], wet * 0.25f * 0.999827f, 1e-3);

    // Mix 0 passes the input at about 0.99985.
    FillNoise(in, 5);
    f->WetDryMix.Set(0.0);
    f->Process();
    for (std::uint32_t n = 0; n < MGBlockSize; ++n)
        ASSERT_NEAR(out[n], 0.99985f * in[n], 2e-5) << n;
}

TEST(FlangerPhaserTest, PhaserCoefficientsAndDepth)
{
    Rig rig;
    auto* p = rig.Add<PLPhaser>();
    MGSignal& in = rig.Feed(p, 0);
    p->FrequencyRange.Set(1000.0f, 1000.0f);
    p->Depth.Set(0.0);
    for (int b = 0; b < 5; ++b) {
        FillNoise(in, 60 + b);
        p->Process();
        // Depth 0: exactly the input.
        EXPECT_TRUE(SameBlock(p->OutletSignal(0), in));
    }
    const float w = static_cast<float>(1000.0 / 22050.0);
    const float w2 = static_cast<float>(w * 1.1), w3 = static_cast<float>(w * 1.2);
    EXPECT_EQ(p->pairA.a, (1.0f - w) / (1.0f + w));
    EXPECT_EQ(p->pairA.minusA, -p->pairA.a);
    EXPECT_EQ(p->pairB.a, (1.0f - w2) / (1.0f + w2));
    EXPECT_EQ(p->pairC.a, (1.0f - w3) / (1.0f + w3));
}

TEST(FlangerPhaserTest, PhaserNotchesWhereTheChainTurnsHalfWay)
{
    // Feedback 0, depth 1, the LFO held at 4000 Hz: out = in + chain. Where
    // the six stages' phase reaches -180 degrees the two cancel; at -360
    // degrees they add (+6.02 dB).
    const float w = static_cast<float>(4000.0 / 22050.0);
    const float coefficients[3] = {(1.0f - w) / (1.0f + w),
                                   (1.0f - static_cast<float>(w * 1.1)) / (1.0f + static_cast<float>(w * 1.1)),
                                   (1.0f - static_cast<float>(w * 1.2)) / (1.0f + static_cast<float>(w * 1.2))};
    auto phase = [&](double f) {
        const std::complex<double> z1 = std::polar(1.0, -2 * M_PI * f / 44100.0);
        double sum = 0.0;
        for (float a : coefficients)
            sum += 2.0 * std::arg((z1 - static_cast<double>(a)) / (1.0 - static_cast<double>(a) * z1));
        return sum;
    };
    // The phase unwrapped: it falls from 0 (0 Hz) to -6 pi (half the rate).
    auto frequencyAt = [&](double target) {
        double lo = 1.0, hi = 22049.0;
        auto unwrapped = [&](double f) {
            double total = 0.0, previous = 0.0;
            for (int k = 1; k <= 2000; ++k) {
                const double p = phase(f * k / 2000.0);
                double d = p - previous;
                while (d > M_PI)
                    d -= 2 * M_PI;
                while (d < -M_PI)
                    d += 2 * M_PI;
                total += d;
                previous = p;
            }
            return total;
        };
        for (int i = 0; i < 60; ++i) {
            const double mid = 0.5 * (lo + hi);
            (unwrapped(mid) > target ? lo : hi) = mid;
        }
        return 0.5 * (lo + hi);
    };
    const double notch = frequencyAt(-M_PI), peak = frequencyAt(-2 * M_PI);
    EXPECT_GT(notch, 500.0);
    EXPECT_LT(notch, peak);
    auto level = [](double f) {
        Rig rig;
        auto* p = rig.Add<PLPhaser>();
        MGSignal& in = rig.Feed(p, 0);
        p->FrequencyRange.Set(4000.0f, 4000.0f);
        p->Feedback.Set(0.0);
        return SineLevel(p, {&in}, f, 0.1);
    };
    // The notch's depth is limited by the DC blocker's small phase shift on
    // the chain's input.
    EXPECT_LT(level(notch), -40.0) << notch;
    EXPECT_NEAR(level(peak), 6.0206, 0.05) << peak;
}

TEST(FlangerPhaserTest, PhaserSweepsTheSameSpanEitherWay)
{
    auto span = [](float lo, float hi) {
        Rig rig;
        auto* p = rig.Add<PLPhaser>();
        p->FrequencyRange.Set(lo, hi);
        p->Rate.Set(2.691650390625);
        float least = 1.0f, most = -1.0f;
        for (int b = 0; b < 64; ++b) {
            p->Process();
            least = std::min(least, p->pairA.a);
            most = std::max(most, p->pairA.a);
        }
        return std::pair{least, most};
    };
    const auto up = span(440.0f, 1600.0f), down = span(1600.0f, 440.0f);
    EXPECT_NEAR(up.first, down.first, 1e-6);
    EXPECT_NEAR(up.second, down.second, 1e-6);
    EXPECT_LT(up.first, up.second);
    const auto held = span(800.0f, 800.0f);
    EXPECT_EQ(held.first, held.second);
}

TEST(FlangerPhaserTest, BothMatchTheirBlocksAsStated)
{
    FixedSeed seed(99);
    Rig rig;
    auto* f = rig.Add<PLFlanger>();
    auto* p = rig.Add<PLPhaser>();
    auto* source = rig.Add<BlockSource>();
    {
        platform::LockGuard guard(rig.context.lock);
        rig.context.Connect(source, 0, f, 0);
        rig.context.Connect(source, 0, p, 0);
    }
    MGSignal& in = source->OutletSignal(0);
    f->Rate.Set(7.0);
    p->Rate.Set(3.0);
    p->Feedback.Set(0.9);
    p->Depth.Set(0.8);

    // The flanger: LFO tick, comb retuned, dither + input DC-blocked, the
    // comb in place, then the wet/dry mix.
    MGFunctionTable table(1024);
    table.AddSine(1.0f, 0.5f, 0.0f, 0.5f);
    MGOscillator lfo;
    lfo.table = &table;
    lfo.increment = 1024.0 / ((44100.0 / 256.0) / 7.0);
    MGComb comb(0.1);
    comb.gain.SetTarget(0.9);
    MGDCBlocker dc;
    MGNoiseGenerator dither;
    dither.offset = -std::ldexp(1.0, -25);
    dither.scale = std::ldexp(1.0, -24);
    const MGWetDryGains gains = PLCmixReverb::GainsFor(0.7);

    // The phaser: first pass dither + input DC-blocked, second pass through
    // pairs C, B, A with the DC-blocked feedback, then Depth x chain + input.
    MGOscillator plfo;
    plfo.table = &table;
    plfo.increment = 1024.0 / ((44100.0 / 256.0) / 3.0);
    MGDCBlocker pin, pfb;
    MGNoiseGenerator pdither = dither;
    float states[3][2] = {}, fb = 0.0f;

    MGSignal expected, pexpected;
    for (int b = 0; b < 100; ++b) {
        FillNoise(in, 700 + static_cast<std::uint32_t>(b));
        f->Process();
        p->Process();

        const float v = lfo.Tick();
        comb.delay.SetTarget(44100.0 / (440.0f + v * (1600.0f - 440.0f)));
        for (std::uint32_t n = 0; n < MGBlockSize; ++n)
            expected[n] = dc.Tick(in[n] + dither.Next());
        comb.Process(expected, expected);
        gains.Mix(in, expected);
        ASSERT_TRUE(SameBlock(f->OutletSignal(0), expected)) << "flanger block " << b;

        const float fr = 440.0f + plfo.Tick() * (1600.0f - 440.0f);
        const float w = static_cast<float>(fr / 22050.0);
        const float ws[3] = {static_cast<float>(w * 1.2), static_cast<float>(w * 1.1), w};  // C, B, A
        for (std::uint32_t n = 0; n < MGBlockSize; ++n)
            pexpected[n] = pin.Tick(in[n] + pdither.Next());
        for (std::uint32_t n = 0; n < MGBlockSize; ++n) {
            float x = static_cast<float>(fb * 0.9 + pexpected[n]);
            for (int k = 0; k < 3; ++k) {
                const float a = (1.0f - ws[k]) / (1.0f + ws[k]);
                for (float& st : states[k]) {
                    const float y = -a * x + st;
                    st = a * y + x;
                    x = y;
                }
            }
            pexpected[n] = x;
            fb = pfb.Tick(x);
        }
        pexpected.Scale(0.8f).Add(in);
        ASSERT_TRUE(SameBlock(p->OutletSignal(0), pexpected)) << "phaser block " << b;
    }
}

TEST(FlangerPhaserTest, UnconnectedInletsCarryOnlyTheDither)
{
    Rig rig;
    auto* f = rig.Add<PLFlanger>();
    auto* p = rig.Add<PLPhaser>();
    for (MGSignalProcessor* e : {static_cast<MGSignalProcessor*>(f), static_cast<MGSignalProcessor*>(p)}) {
        bool nonZero = false;
        for (int b = 0; b < 40; ++b) {
            e->Process();
            for (std::uint32_t n = 0; n < MGBlockSize; ++n) {
                ASSERT_LT(std::fabs(e->OutletSignal(0)[n]), 1e-6f);
                nonZero = nonZero || e->OutletSignal(0)[n] != 0.0f;
            }
        }
        EXPECT_TRUE(nonZero);
    }
}

TEST(FlangerPhaserTest, ValuesFromADocumentNeverMakeTheOutputNonFinite)
{
    struct Case {
        const char* name;
        double value;
    };
    // Feedback past 1 would grow without end and is kept to the range; a
    // rate or mix that is no finite number is kept to its range as well.
    const Case cases[] = {{"Feedback", 5.0},   {"Feedback", -5.0},   {"Feedback", kNaN}, {"Rate", kNaN},
                          {"Rate", -kInf},     {"Rate", 0.0},        {"Rate", -3.0},     {"Rate", 1e6},
                          {"WetDryMix", kNaN}, {"WetDryMix", 1e300}, {"Depth", kNaN},    {"Depth", -1e300}};
    for (const Case& c : cases) {
        for (bool phaser : {false, true}) {
            const std::string name = c.name;
            if ((name == "WetDryMix" && phaser) || (name == "Depth" && !phaser))
                continue;
            Rig rig;
            MGSignalProcessor* e = phaser ? static_cast<MGSignalProcessor*>(rig.Add<PLPhaser>())
                                          : static_cast<MGSignalProcessor*>(rig.Add<PLFlanger>());
            MGSignal& in = rig.Feed(e, 0);
            e->GetPropertyTable()->FindProperty(c.name)->SetValue(&c.value);
            EXPECT_TRUE(PeakStaysBelow(e, &in, 100.0f))
                << c.name << " " << c.value << (phaser ? " phaser" : " flanger");
        }
    }
    Rig rig;
    auto* f = rig.Add<PLFlanger>();
    f->Feedback.Set(5.0);
    f->Process();
    EXPECT_EQ(f->comb.gain.value, 0.95);
    f->Feedback.Set(-0.5);  // inside the unit circle: as stored
    f->Process();
    EXPECT_NEAR(f->comb.gain.value, -0.5, 1e-12);

    // Frequency ranges a document may hold, in the phaser (the flanger's are
    // above): at or below 0 Hz, or no number, the range's ends are used.
    const float ranges[][2] = {{0.0f, 0.0f}, {-100.0f, -100.0f}, {kNaNf, kNaNf}, {kInff, -kInff}, {3e38f, -3e38f}};
    for (const auto& r : ranges) {
        Rig prig;
        auto* p = prig.Add<PLPhaser>();
        MGSignal& in = prig.Feed(p, 0);
        p->FrequencyRange.Set(r[0], r[1]);
        EXPECT_TRUE(PeakStaysBelow(p, &in, 100.0f)) << r[0] << " " << r[1];
        EXPECT_LT(std::fabs(p->pairA.a), 1.0f);
    }
}
