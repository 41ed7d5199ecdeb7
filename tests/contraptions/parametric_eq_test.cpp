/*
 * Checks the mono and stereo parametric equalisers: one shared property registry, the small noise
 * added to the input, measured gains of the band and shelf sections against closed forms,
 * recomputation of only the changed section, a sample-exact reference of the whole chain, and how
 * values that would upset a section are handled. MonoRig gives one equaliser with its inlet fed,
 * and GainAt measures its level at a sine frequency through SineLevel, in decibels as the cases'
 * expectations show. ReferenceChannel repeats the block processing with the coefficients the
 * processor holds, so the stereo outlets can be compared block by block.
 */
#include "tests/contraptions/contraption_test_support.h"

#include "contraptions/mixing/parametric_eq.h"
#include "signal/noise_generator.h"
#include "tests/contraptions/sine_level.h"

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Members initialise in declaration order, so rig exists before eq is added to it and eq before
// its inlet is fed.
struct MonoRig {
    Rig rig;
    PLMonoParametric* eq = rig.Add<PLMonoParametric>();
    MGSignal& in = rig.Feed(eq, 0);
    // Level of a sine at f through the equaliser, measured by SineLevel on the one inlet.
    double GainAt(double f) { return SineLevel(eq, {&in}, f); }
};

}  // namespace

TEST(ParametricEqTest, OneRegistryForBothTypes)
{
    Rig rig;
    auto* mono = rig.Add<PLMonoParametric>();
    auto* stereo = rig.Add<PLStereoParametric>();
    EXPECT_EQ(mono->InletCount(), 1);
    EXPECT_EQ(mono->OutletCount(), 1);
    EXPECT_EQ(stereo->InletCount(), 2);
    EXPECT_EQ(stereo->OutletCount(), 2);
    MGPropertyTable* t = mono->GetPropertyTable();
    EXPECT_EQ(static_cast<MGStaticPropertyTable*>(stereo->GetPropertyTable())->GetClassInfo(),
              static_cast<MGStaticPropertyTable*>(t)->GetClassInfo());
    // Name, units, minimum and maximum of each property, in table order.
    ASSERT_NO_FATAL_FAILURE(ExpectProperties(t,
                                             {{"HSCutoffFrequency", &mgFrequencyUnits, 500.0, 18000.0},
                                              {"HSGain", &mgDecibelUnits, -30.0, 30.0},
                                              {"BP1CenterFrequency", &mgFrequencyUnits, 20.0, 18000.0},
                                              {"BP1Bandwidth", &mgFrequencyUnits, 85.0, 2000.0},
                                              {"BP1Gain", &mgDecibelUnits, -30.0, 30.0},
                                              {"BP2CenterFrequency", &mgFrequencyUnits, 20.0, 18000.0},
                                              {"BP2Bandwidth", &mgFrequencyUnits, 85.0, 2000.0},
                                              {"BP2Gain", &mgDecibelUnits, -30.0, 30.0},
                                              {"LSCutoffFrequency", &mgFrequencyUnits, 20.0, 10000.0},
                                              {"LSGain", &mgDecibelUnits, -30.0, 30.0}}));
    // Each class reaches its own members through the shared registry.
    EXPECT_EQ(stereo->GetPropertyTable()->FindProperty("LSGain"), &stereo->LSGain);
    std::ostringstream os;
    stereo->WriteState(os);
    // Defaults in table order: high shelf at 10 kHz, band 1 at 1000 Hz and band 2 at 500 Hz, both
    // 20 Hz wide, low shelf at 100 Hz, and every gain 0 dB.
    EXPECT_EQ(os.str(), "{ 10000, 0, 1000, 20, 0, 500, 20, 0, 100, 0 }");
}

TEST(ParametricEqTest, NoiseFloorOffsetAndScale)
{
    FixedSeed seed(777);
    MonoRig r;
    // The seed is masked to 15 bits and moved to the high half; 777 is under 0x7FFF, so it stays
    // 777 before the shift.
    EXPECT_EQ(r.eq->noise.seed, (777u & 0x7FFF) << 16);
    // Offset −a and scale 2a with a = 0.001/32768, the values the reference generators below are
    // given.
    EXPECT_EQ(r.eq->noise.offset, -0.001 / 32768);
    EXPECT_EQ(r.eq->noise.scale, 2 * 0.001 / 32768);

    // With every gain at 0 dB the sections pass the DC-blocked sum of input
    // and noise unchanged (up to rounding), whatever the frequencies and
    // bandwidths.
    r.eq->BP1CenterFrequency.Set(3000.0);
    r.eq->BP1Bandwidth.Set(700.0);
    r.eq->LSCutoffFrequency.Set(5000.0);
    r.eq->HSCutoffFrequency.Set(600.0);
    // Built while the fixed seed is in force, it is expected to draw the same noise as the
    // equaliser.
    MGNoiseGenerator noise;
    noise.offset = -0.001 / 32768;
    noise.scale = 2 * 0.001 / 32768;
    MGDCBlocker dc;
    MGSignal expected;
    // Expected block: noise plus input through a DC blocker; 2e-6 allows for the rounding of the
    // four sections at 0 dB.
    for (int b = 0; b < 20; ++b) {
        FillNoise(r.in, 50 + b);
        r.eq->Process();
        noise.Generate(expected);
        expected.Add(r.in);
        dc.Process(expected, expected);
        for (std::uint32_t n = 0; n < MGBlockSize; ++n)
            ASSERT_NEAR(r.eq->OutletSignal(0)[n], expected[n], 2e-6) << b << " " << n;
    }

    // Silence in: the noise alone, DC-blocked, far below 1e-6 and never all zero.
    MonoRig quiet;
    float peak = 0.0f;
    for (int b = 0; b < 20; ++b) {
        quiet.eq->Process();
        for (std::uint32_t n = 0; n < MGBlockSize; ++n)
            peak = std::max(peak, std::fabs(quiet.eq->OutletSignal(0)[n]));
    }
    EXPECT_GT(peak, 0.0f);
    // The noise spans about ±3.05e-8 (0.001/32768), and the check allows up to 1e-7.
    EXPECT_LT(peak, 1e-7f);
}

TEST(ParametricEqTest, BandGainAtItsCentre)
{
    struct Case {
        int band;
        double centre, bandwidth, decibels;
    };
    // A bandwidth of 0 leaves the default 20 Hz.
    const Case cases[] = {{1, 1000.0, 0.0, 30.0},   {1, 1000.0, 0.0, -30.0},  {1, 1000.0, 500.0, 30.0},
                          {2, 1000.0, 85.0, -30.0}, {2, 250.0, 2000.0, 12.0}, {2, 8000.0, 0.0, -6.0}};
    for (const Case& c : cases) {
        MonoRig r;
        MGDoubleProperty& centre = c.band == 1 ? r.eq->BP1CenterFrequency : r.eq->BP2CenterFrequency;
        MGDoubleProperty& gain = c.band == 1 ? r.eq->BP1Gain : r.eq->BP2Gain;
        centre.Set(c.centre);
        gain.Set(c.decibels);
        // A case bandwidth of 0 leaves the property unset, not set to 0.
        if (c.bandwidth > 0)
            (c.band == 1 ? r.eq->BP1Bandwidth : r.eq->BP2Bandwidth).Set(c.bandwidth);
        // At the centre the band's level must equal the set decibels within 0.02 dB, whatever its
        // width.
        EXPECT_NEAR(r.GainAt(c.centre), c.decibels, 0.02) << c.band << " " << c.centre << " " << c.decibels;
    }
    // +30 dB is a factor 10^1.5 = 31.62 on a 1000 Hz sine.
    EXPECT_NEAR(std::pow(10.0, 30.0 / 20.0), 31.62, 0.005);
}

TEST(ParametricEqTest, ANewEqualiserBoostsATwentyHertzBand)
{
    // Gain only: the default 20 Hz bandwidth stands. At the band's edges the
    // all-pass is a quarter turn away from the centre, giving
    // |H|^2 = (1 + G^2) / 2 (26.994 dB for +30 dB); elsewhere the level follows
    // H(z) = 0.5 (1 + G) + 0.5 (1 - G) AP(z).
    MonoRig r;
    r.eq->BP1Gain.Set(30.0);
    const double G = std::pow(10.0, 1.5);
    const double edge = 10.0 * std::log10((1.0 + G * G) / 2.0);
    EXPECT_NEAR(edge, 26.994, 0.0005);
    EXPECT_NEAR(r.GainAt(1010.0), edge, 0.15);
    EXPECT_NEAR(r.GainAt(990.0), edge, 0.15);
    // Coefficients of the band's second-order all-pass at 44100 Hz: g from the 20 Hz width, c from
    // the 1000 Hz centre; ap is its response at f.
    const double t = std::tan(M_PI * 20.0 / 44100.0);
    const double g = (1 - t) / (1 + t), c = -std::cos(2 * M_PI * 1000.0 / 44100.0);
    for (double f : {900.0, 1003.0, 2000.0}) {
        const std::complex<double> z1 = std::polar(1.0, -2 * M_PI * f / 44100.0);
        const std::complex<double> ap = (g + c * (1 + g) * z1 + z1 * z1) / (1.0 + c * (1 + g) * z1 + g * z1 * z1);
        // At the centre ap = −1, so H = 0.5(1 + G) − 0.5(1 − G) = G; far from it ap nears 1 and H
        // nears 1.
        const double expected = 20.0 * std::log10(std::abs(0.5 * (1 + G) + 0.5 * (1 - G) * ap));
        EXPECT_NEAR(r.GainAt(f), expected, 0.02) << f;
    }
}

TEST(ParametricEqTest, ShelvesAtTheirEnds)
{
    struct Case {
        bool high;
        double cutoff, decibels, at, expected;
    };
    // The DC blocker takes 0.016 dB off at 40 Hz.
    const Case cases[] = {{false, 2000.0, 30.0, 40.0, 29.984},
                          {false, 2000.0, -30.0, 40.0, -30.016},
                          {true, 1000.0, -30.0, 20000.0, -30.005},
                          {true, 1000.0, 30.0, 22000.0, 30.0}};
    for (const Case& c : cases) {
        MonoRig r;
        (c.high ? r.eq->HSCutoffFrequency : r.eq->LSCutoffFrequency).Set(c.cutoff);
        (c.high ? r.eq->HSGain : r.eq->LSGain).Set(c.decibels);
        // Measured deep inside each shelf: at 40 Hz for low shelves at 2 kHz, at 20 and 22 kHz for
        // high shelves at 1 kHz.
        EXPECT_NEAR(r.GainAt(c.at), c.expected, 0.02) << c.high << " " << c.decibels;
    }
}

TEST(ParametricEqTest, OnlyTheChangedSectionIsRecomputed)
{
    MonoRig r;
    r.eq->Process();
    // Copies of the four sections after a first Process, compared after only BP2Bandwidth changes.
    const PLPeakingFilter one = r.eq->channel.peaking1, two = r.eq->channel.peaking2;
    const PLShelvingFilter low = r.eq->channel.lowShelf, high = r.eq->channel.highShelf;
    r.eq->BP2Bandwidth.Set(300.0);
    r.eq->Process();
    // Compares the coefficients a peaking section holds; its sample state is left out.
    auto sameCoefficients = [](const PLPeakingFilter& a, const PLPeakingFilter& b) {
        return a.g == b.g && a.c == b.c && a.G == b.G && a.k0 == b.k0 && a.k1 == b.k1 && a.k2 == b.k2;
    };
    EXPECT_TRUE(sameCoefficients(r.eq->channel.peaking1, one));
    EXPECT_FALSE(sameCoefficients(r.eq->channel.peaking2, two));
    const double t = std::tan(M_PI * 300.0 / 44100.0);
    // Band 2's g follows the new 300 Hz width, while c, set by the unchanged centre, stays as it
    // was.
    EXPECT_DOUBLE_EQ(r.eq->channel.peaking2.g, (1 - t) / (1 + t));
    // gLoop is expected to carry the same value as g.
    EXPECT_EQ(r.eq->channel.peaking2.gLoop, r.eq->channel.peaking2.g);
    EXPECT_EQ(r.eq->channel.peaking2.c, two.c);
    EXPECT_EQ(r.eq->channel.lowShelf.b0, low.b0);
    EXPECT_EQ(r.eq->channel.lowShelf.a2, low.a2);
    EXPECT_EQ(r.eq->channel.highShelf.b1, high.b1);
}

namespace {

// The sample processing as stated, pass by pass, with the coefficients the
// processor holds: noise, + input, DC blocker, high shelf, low shelf,
// peaking 1, peaking 2.
struct ReferenceChannel {
    // Each channel has its own DC blocker, so its state runs on across blocks as the processor's
    // does.
    MGDCBlocker dc;
    float s[4][4] = {};  // x1, x2, y1, y2 of the four sections

    // Filters one block in place; s carries each section's state between calls, so Run must be
    // called once per block in order to stay in step with the processor.
    void Run(const PLPeakingFilter& p1, const PLPeakingFilter& p2, const PLShelvingFilter& ls,
             const PLShelvingFilter& hs, MGSignal& block)
    {
        dc.Process(block, block);
        auto shelf = [&](const PLShelvingFilter& f, float* st) {
            for (std::uint32_t n = 0; n < MGBlockSize; ++n) {
                const float x = block[n];
                const float y =
                    static_cast<float>(f.b0 * x + f.b1 * st[0] + f.b2 * st[1] - f.a1 * st[2] - f.a2 * st[3]);
                st[1] = st[0];
                st[0] = x;
                st[3] = st[2];
                st[2] = y;
                block[n] = y;
            }
        };
        auto peak = [&](const PLPeakingFilter& f, float* st) {
            for (std::uint32_t n = 0; n < MGBlockSize; ++n) {
                const float x = block[n];
                // Peaking form: k1 scales x1 − y1 together, k2 scales x2 and g scales y2.
                const float y = static_cast<float>(f.k0 * x + (st[0] - st[2]) * f.k1 + f.k2 * st[1] - f.g * st[3]);
                st[1] = st[0];
                st[0] = x;
                st[3] = st[2];
                st[2] = y;
                block[n] = y;
            }
        };
        // High shelf, low shelf, peaking 1, peaking 2, each reading the output of the one before.
        shelf(hs, s[0]);
        shelf(ls, s[1]);
        peak(p1, s[2]);
        peak(p2, s[3]);
    }
};

}  // namespace

TEST(ParametricEqTest, StereoMatchesTheStatedProcessingAndSharesTheNoise)
{
    FixedSeed seed(4242);
    Rig rig;
    auto* eq = rig.Add<PLStereoParametric>();
    MGSignal& left = rig.Feed(eq, 0);
    MGSignal& right = rig.Feed(eq, 1);
    MGNoiseGenerator noise;
    noise.offset = -0.001 / 32768;
    noise.scale = 2 * 0.001 / 32768;
    ReferenceChannel refLeft, refRight;
    MGSignal l, r;
    // Property changes at blocks 3 and 17 check that the reference keeps matching across
    // coefficient updates.
    for (int b = 0; b < 40; ++b) {
        if (b == 3) {
            eq->BP1Gain.Set(12.0);
            eq->BP1Bandwidth.Set(400.0);
            eq->HSGain.Set(-8.0);
        }
        if (b == 17) {
            eq->LSGain.Set(20.0);
            eq->LSCutoffFrequency.Set(300.0);
            eq->BP2Gain.Set(-24.0);
            eq->BP2CenterFrequency.Set(2500.0);
        }
        FillNoise(left, 100 + b);
        FillNoise(right, 300 + b);
        eq->Process();
        // Both channels always have the same coefficients.
        EXPECT_EQ(eq->right.peaking1.k0, eq->channel.peaking1.k0);
        EXPECT_EQ(eq->right.peaking2.g, eq->channel.peaking2.g);
        EXPECT_EQ(eq->right.lowShelf.a1, eq->channel.lowShelf.a1);
        EXPECT_EQ(eq->right.highShelf.b2, eq->channel.highShelf.b2);

        // Noise for left, then right, from one generator: the stereo processor is expected to draw
        // both channels from a single stream in this order.
        noise.Generate(l);
        noise.Generate(r);
        l.Add(left);
        r.Add(right);
        // Both reference channels use the left channel's coefficients, which the checks above show
        // the right shares.
        refLeft.Run(eq->channel.peaking1, eq->channel.peaking2, eq->channel.lowShelf, eq->channel.highShelf, l);
        refRight.Run(eq->channel.peaking1, eq->channel.peaking2, eq->channel.lowShelf, eq->channel.highShelf, r);
        ASSERT_TRUE(SameBlock(eq->OutletSignal(0), l)) << "block " << b;
        ASSERT_TRUE(SameBlock(eq->OutletSignal(1), r)) << "block " << b;
    }

    // The same signal on both inlets: the outlets differ only by their
    // filtered noise.
    auto* same = rig.Add<PLStereoParametric>();
    MGSignal& both = rig.Feed(same, 0);
    {
        platform::LockGuard guard(rig.context.lock);
        // Under the context's lock, the pipe already feeding inlet 0 is connected to inlet 1 as
        // well.
        rig.context.Connect(same->GetInlet(0).sources.front().pipe, 0, same, 1);
    }
    same->BP1Gain.Set(30.0);
    bool differ = false;
    for (int b = 0; b < 20; ++b) {
        FillNoise(both, 900 + b);
        same->Process();
        for (std::uint32_t n = 0; n < MGBlockSize; ++n) {
            // Same input on both inlets, so the outlets stay within 1e-4 of each other even with
            // +30 dB on band 1.
            ASSERT_NEAR(same->OutletSignal(0)[n], same->OutletSignal(1)[n], 1e-4);
            differ = differ || same->OutletSignal(0)[n] != same->OutletSignal(1)[n];
        }
    }
    // Each channel has its own noise draw, so at least one sample must differ.
    EXPECT_TRUE(differ);
}

TEST(ParametricEqTest, ValuesThatWouldBreakASectionAreKeptToTheirRanges)
{
    // Values a document may hold. Each row sets one property; the section
    // must stay finite and stable and the output finite and bounded.
    struct Case {
        const char* property;
        double value;
        const char* section;  // the section it lands in
    };
    const Case cases[] = {
        {"BP1Bandwidth", 0.0, "p1"},
        {"BP1Bandwidth", -50.0, "p1"},
        {"BP1Bandwidth", 30000.0, "p1"},
        {"BP1Bandwidth", kNaN, "p1"},
        {"BP1Bandwidth", kInf, "p1"},
        {"BP1Bandwidth", 1e-300, "p1"},
        {"BP1CenterFrequency", kNaN, "p1"},
        {"BP1CenterFrequency", kInf, "p1"},
        {"BP1CenterFrequency", 0.0, "p1"},
        {"BP1Gain", kNaN, "p1"},
        {"BP1Gain", 1e5, "p1"},
        {"BP1Gain", -1e5, "p1"},
        {"BP2Gain", kInf, "p2"},
        {"LSCutoffFrequency", 0.0, "ls"},
        {"LSCutoffFrequency", -100.0, "ls"},
        {"LSCutoffFrequency", 30000.0, "ls"},
        {"LSCutoffFrequency", kNaN, "ls"},
        {"LSGain", kNaN, "ls"},
        {"LSGain", 1e5, "ls"},
        {"LSGain", -1e5, "ls"},
        {"HSCutoffFrequency", 22050.0, "hs"},
        {"HSCutoffFrequency", -kInf, "hs"},
        {"HSGain", kInf, "hs"},
        {"HSGain", -kInf, "hs"},
    };
    for (const Case& c : cases) {
        MonoRig r;
        // Writes the value through the property table's untyped SetValue, as a document's value
        // would arrive.
        r.eq->GetPropertyTable()->FindProperty(c.property)->SetValue(&c.value);
        // Band 1 gets +20 dB so it shapes the output, except in rows that set BP1Gain itself.
        r.eq->BP1Gain.Set(std::string(c.property) == "BP1Gain" ? c.value : 20.0);
        double peak = 0.0;
        // 400 blocks give any instability time to grow; each sample must stay finite and the peak
        // under 1000.
        for (int b = 0; b < 400; ++b) {
            FillNoise(r.in, 7 + b);
            r.eq->Process();
            for (std::uint32_t n = 0; n < MGBlockSize; ++n) {
                const float y = r.eq->OutletSignal(0)[n];
                ASSERT_TRUE(std::isfinite(y)) << c.property << " " << c.value;
                peak = std::max(peak, static_cast<double>(std::fabs(y)));
            }
        }
        EXPECT_LT(peak, 1000.0) << c.property << " " << c.value;
        const std::string s = c.section;
        // The section the property feeds must report Sound() after the run.
        EXPECT_TRUE(s == "p1"       ? r.eq->channel.peaking1.Sound()
                        : s == "p2" ? r.eq->channel.peaking2.Sound()
                        : s == "ls" ? r.eq->channel.lowShelf.Sound()
                                    : r.eq->channel.highShelf.Sound())
            << c.property << " " << c.value;
    }

    // A value that only lies past its range is used as it stands.
    MonoRig r;
    r.eq->BP1Bandwidth.Set(20.0);
    r.eq->BP1CenterFrequency.Set(19000.0);
    r.eq->BP1Gain.Set(36.0);
    r.eq->Process();
    // 19000 Hz is over the 18000 maximum and 36 dB over 30, yet both reach the coefficients
    // unchanged: G = 10^(36/20) = 10^1.8.
    EXPECT_EQ(r.eq->channel.peaking1.c, -std::cos(2 * M_PI * 19000.0 / 44100.0));
    EXPECT_DOUBLE_EQ(r.eq->channel.peaking1.G, std::pow(10.0, 1.8));
    const double t = std::tan(M_PI * 20.0 / 44100.0);
    EXPECT_DOUBLE_EQ(r.eq->channel.peaking1.g, (1 - t) / (1 + t));
    // A bandwidth of 0 would put the poles on the unit circle: the range's
    // lowest 85 Hz is used.
    r.eq->BP1Bandwidth.Set(0.0);
    r.eq->Process();
    const double t85 = std::tan(M_PI * 85.0 / 44100.0);
    EXPECT_DOUBLE_EQ(r.eq->channel.peaking1.g, (1 - t85) / (1 + t85));
}
