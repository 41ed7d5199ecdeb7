#include "tests/contraptions/contraption_test_support.h"

#include "contraptions/effects/risset_filters.h"
#include "contraptions/generators/risset_tones.h"
#include "signal/noise_generator.h"

#include <cmath>
#include <limits>
#include <sstream>

namespace {

// The per-block glide factor of a rate, from its formula.
double Glide(double rate) { return std::pow(2.0, rate * 256.0 / 44100.0); }

// The bell's gain at frequency f inside low..high (logarithmic place).
double Bell(double f, double low, double high)
{
    const double p = std::log(f / low) / std::log(high / low) * 2.0;
    return std::exp((std::cos(p * M_PI) + 1.0) * -4.8283);
}

template <class Voice>
double SoundingGains(PLRissetRing<Voice>& ring, int n)
{
    double sum = 0.0;
    for (int k = 0; k < n; ++k)
        sum += ring.At(k).gain.value;
    return sum;
}

}  // namespace

TEST(RissetRingTest, RequiredCountAndBell)
{
    struct Case {
        float low, high;
        double spacing;
        int count;
    };
    const Case cases[] = {
        {80.0f, 4000.0f, 1.5, 10},   {100.0f, 1000.0f, 1.5, 6},
        {0.0f, 4000.0f, 1.5, 14},  // a low end of 0 counts as 20 Hz
        {-5.0f, 4000.0f, 1.5, 14},   {kNaNf, 4000.0f, 1.5, 14},
        {80.0f, 4000.0f, 1.0, 6773},  // a spacing of 1 counts as one cent
        {80.0f, 4000.0f, 0.5, 6773}, {80.0f, 4000.0f, kNaN, 6773},
        {80.0f, 4000.0f, kInf, 3},  // kept to 4
        {80.0f, 40.0f, 1.5, 1},     // high at least one spacing above low
        {80.0f, kInff, 1.5, 12},    // kept to 10000 Hz
        {1.0f, 3.0e38f, 4.0, 64},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PLRissetRequiredCount(c.low, c.high, c.spacing), c.count)
            << c.low << ".." << c.high << " by " << c.spacing;

    // 1 in the logarithmic middle, -84 dB at both ends.
    EXPECT_NEAR(PLRissetBellGain(0.0f), 6.4e-5, 0.05e-5);
    EXPECT_NEAR(PLRissetBellGain(2.0f), 6.4e-5, 0.05e-5);
    EXPECT_NEAR(PLRissetBellGain(1.0f), 1.0, 1e-7);
    EXPECT_NEAR(PLRissetBellGain(0.5f), std::exp(-4.8283), 1e-7);
    EXPECT_EQ(PLRissetBellGain(kNaNf), PLRissetBellGain(0.0f));
    EXPECT_EQ(PLRissetBellGain(-kInff), PLRissetBellGain(0.0f));
}

TEST(RissetFiltersTest, PropertiesAndStartState)
{
    MGSetFixedTimeSeed(55);
    Rig rig;
    auto* r = rig.Add<PLRissetFilters>();
    MGClearFixedTimeSeed();
    MGPropertyTable* t = r->GetPropertyTable();
    ASSERT_NO_FATAL_FAILURE(ExpectProperties(t,
                                             {{"Rate", &mgFrequencyUnits, -5.0, 5.0},
                                              {"Spacing", &mgTranspositionUnits, std::pow(2.0, 1.0 / 1200.0), 4.0},
                                              {"Range", &mgFrequencyUnits, 20.0, 10000.0},
                                              {"MaxFilters", &mgAbstractUnits, 1.0, 50.0},
                                              {"FilterQ", &mgAbstractUnits, 0.0, 1.0}}));
    EXPECT_NEAR(t->GetPropertyInfo(1)->minimum, 1.0005777895, 1e-10);
    std::ostringstream os;
    r->WriteState(os);
    EXPECT_EQ(os.str(), "{ 0.1, 1.5, 80 4000, 10, 0.2 }");
    EXPECT_EQ(r->InletCount(), 1);
    EXPECT_EQ(r->OutletCount(), 1);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(r->ring.voices[i].frequency, 100.0 * (i + 1));
        EXPECT_EQ(r->ring.voices[i].gain.stepsLeft, -1);
    }
    EXPECT_EQ(r->ring.first, 0);
    EXPECT_EQ(r->dither.seed, (55u & 0x7FFF) << 16);
    EXPECT_EQ(r->dither.offset, -3.0517578125e-8);
    EXPECT_EQ(r->dither.scale, 6.103515625e-8);

    // The first block: ten voices from 100 Hz up by 1.5, glided once, their
    // gains set at once by the bell.
    r->Process();
    ASSERT_EQ(r->sounding, 10);
    EXPECT_EQ(r->ring.first, 0);
    for (int k = 0; k < 10; ++k) {
        const PLRissetFilter& v = r->ring.voices[k];
        EXPECT_NEAR(v.frequency, 100.0 * std::pow(1.5, k) * Glide(0.1), 1e-9) << k;
        EXPECT_EQ(v.gain.stepsLeft, 0) << k;
        EXPECT_NEAR(v.gain.value, Bell(v.frequency, 80.0, 4000.0), 1e-6) << k;
    }
    EXPECT_EQ(r->ring.voices[10].gain.value, 0.0);
    // The first filter's Q is FilterQ x 49 + 1, the others' FilterQ x 100 + 1.
    BandPassBiquad first, other;
    first.SetBandPass(r->ring.voices[0].frequency, 0.2 * 49 + 1);
    other.SetBandPass(r->ring.voices[3].frequency, 0.2 * 100 + 1);
    EXPECT_EQ(r->ring.voices[0].filter.nb0, first.nb0);
    EXPECT_EQ(r->ring.voices[3].filter.nb0, other.nb0);
    // The next change ramps over one block.
    r->Process();
    EXPECT_EQ(r->ring.voices[4].gain.stepsLeft, 0);
    EXPECT_NEAR(r->ring.voices[4].gain.value, Bell(r->ring.voices[4].frequency, 80.0, 4000.0), 1e-6);
}

// The ring: the range guard, the ladder, recycling at both ends, and Rate 0.
TEST(RissetFiltersTest, TheRingGlidesAndRecycles)
{
    Rig rig;
    auto* r = rig.Add<PLRissetFilters>();
    // High below low x Spacing is raised to it and written back.
    r->Range.Set(200.0f, 250.0f);
    r->Process();
    EXPECT_EQ(r->Range.Low(), 200.0f);
    EXPECT_EQ(r->Range.High(), 300.0f);
    EXPECT_TRUE(r->Range.IsChanged());

    // Rising: voices leave at the top; a voice from the top of the ring comes
    // in one spacing below the first and fades in from 0 over one block.
    r->Range.Set(80.0f, 4000.0f);
    r->Rate.Set(5.0);
    r->Process();
    int recycled = 0;
    for (int b = 0; b < 200; ++b) {
        const int before = r->ring.first;
        const double lowest = r->ring.At(0).frequency;
        r->Process();
        if (r->ring.first != before) {
            ++recycled;
            const PLRissetFilter& v = r->ring.voices[r->ring.first];
            EXPECT_EQ(r->ring.first, (before + 49) % 50);
            EXPECT_NEAR(v.frequency, lowest / 1.5 * Glide(5.0), 1e-6 * lowest);
            EXPECT_EQ(v.gain.stepsLeft, 0);  // its ramp ran through this block
            EXPECT_NEAR(v.gain.value, Bell(v.frequency, 80.0, 4000.0), 1e-6);
        }
        ASSERT_GE(r->ring.At(0).frequency, 80.0);
        for (int k = 0; k < r->sounding; ++k)
            ASSERT_LT(r->ring.At(k).frequency, 4000.0 * Glide(5.0));
        for (int k = r->sounding; k < 50; ++k) {
            ASSERT_EQ(r->ring.At(k).gain.value, 0.0);
            ASSERT_EQ(r->ring.At(k).filter.y1, 0.0f);
        }
    }
    EXPECT_GT(recycled, 5);

    // Falling: the first voice moves up the ring to the lowest still at or
    // above low.
    r->Rate.Set(-5.0);
    int moved = 0;
    for (int b = 0; b < 200; ++b) {
        const int before = r->ring.first;
        r->Process();
        if (r->ring.first != before) {
            ++moved;
            EXPECT_EQ(r->ring.first, (before + 1) % 50);
        }
        ASSERT_GE(r->ring.At(0).frequency, 80.0 / Glide(5.0));
    }
    EXPECT_GT(moved, 5);

    // Rate 0 freezes the ladder and the gains; voices that join stay silent.
    r->Rate.Set(0.0);
    r->Process();
    double frequencies[50], gains[50];
    for (int i = 0; i < 50; ++i) {
        frequencies[i] = r->ring.voices[i].frequency;
        gains[i] = r->ring.voices[i].gain.value;
    }
    const int sounding = r->sounding;
    r->MaxFilters.Set(20);
    r->Range.Set(80.0f, 8000.0f);
    for (int b = 0; b < 5; ++b)
        r->Process();
    EXPECT_GT(r->sounding, sounding);
    for (int k = 0; k < r->sounding; ++k) {
        PLRissetFilter& v = r->ring.At(k);
        const int i = static_cast<int>(&v - r->ring.voices);
        EXPECT_EQ(v.frequency, frequencies[i]) << k;
        EXPECT_EQ(v.gain.value, k < sounding ? gains[i] : 0.0) << k;
    }
}

// MaxFilters 1 leaves the first voice alone; a silent input still gives a
// faint output through the dither.
TEST(RissetFiltersTest, OneFilterAndTheDither)
{
    Rig rig;
    auto* r = rig.Add<PLRissetFilters>();
    r->MaxFilters.Set(1);
    r->Range.Set(100.0f, 10000.0f);
    r->FilterQ.Set(1.0);
    double energy = 0.0;
    for (int b = 0; b < 20; ++b) {
        r->Process();
        EXPECT_EQ(r->sounding, 1);
        for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
            EXPECT_LT(std::fabs(r->OutletSignal(0)[i]), 1e-7f);
            energy += r->OutletSignal(0)[i] * r->OutletSignal(0)[i];
        }
    }
    EXPECT_GT(energy, 0.0);
    BandPassBiquad expected;
    expected.SetBandPass(r->ring.At(0).frequency, 50.0);
    EXPECT_EQ(r->ring.At(0).filter.na1, expected.na1);
    for (int k = 1; k < 50; ++k)
        ASSERT_EQ(r->ring.At(k).filter.x1, 0.0f);
}

// The filters side by side give exactly what each filter gives on its own:
// the first replacing, the others adding in ring order.
TEST(RissetFiltersTest, OutputIsTheSumOfTheVoicesInRingOrder)
{
    MGSetFixedTimeSeed(8);
    Rig rig;
    auto* r = rig.Add<PLRissetFilters>();
    MGClearFixedTimeSeed();
    MGSignal& in = rig.Feed(r, 0);
    r->MaxFilters.Set(50);
    r->Spacing.Set(1.1);
    r->Range.Set(40.0f, 12000.0f);
    r->Rate.Set(2.0);
    MGRangeProperty range(40.0f, 12000.0f);
    MGSignal scratch, out;
    for (int b = 0; b < 42; ++b) {
        if (b == 20)
            r->MaxFilters.Set(13);
        // A ramp left part-way (the ring sets none such) steps for the rest
        // of its count only.
        if (b >= 40) {
            r->Rate.Set(0.0);
            r->ring.At(b - 38).gain.stepsLeft = 100;
            r->ring.At(b - 38).gain.step = 1e-3;
        }
        FillNoise(in, 70 + b);
        PLRissetRing<PLRissetFilter> ring = r->ring;
        MGNoiseGenerator dither = r->dither;
        MGDCBlocker blocker = r->dcBlocker;
        r->Process();

        const int n = ring.Update(b < 40 ? 2.0 : 0.0, 1.1, range, b < 20 ? 50 : 13);
        ASSERT_EQ(n, r->sounding) << b;
        dither.Generate(scratch);
        scratch.Add(in);
        blocker.Process(scratch, scratch);
        for (int k = 0; k < n; ++k) {
            PLRissetFilter& v = ring.At(k);
            v.filter.SetBandPass(v.frequency, k == 0 ? 0.2 * 49 + 1 : 0.2 * 100 + 1);
            if (k == 0)
                v.ProcessReplace(scratch, out);
            else
                v.ProcessAdd(scratch, out);
        }
        ASSERT_TRUE(SameBlock(r->OutletSignal(0), out)) << "block " << b;
    }
}

// Stored values that would divide by zero or turn a frequency or a gain
// non-finite are kept to their ranges at the point of use.
TEST(RissetFiltersTest, ValuesFromADocumentNeverGiveNonFiniteOutput)
{
    struct Case {
        double rate, spacing;
        float low, high;
        std::int32_t maxFilters;
        double q;
    };
    const Case cases[] = {
        {0.1, 1.0, 80.0f, 4000.0f, 10, 0.2},
        {0.1, 0.5, 80.0f, 4000.0f, 10, 0.2},
        {0.1, kNaN, 80.0f, 4000.0f, 10, 0.2},
        {0.1, 1e300, 80.0f, 4000.0f, 10, 0.2},
        {kNaN, 1.5, 80.0f, 4000.0f, 10, 0.2},
        {1e300, 1.5, 80.0f, 4000.0f, 10, 0.2},
        {-1e300, 1.5, 80.0f, 4000.0f, 10, 0.2},
        {0.1, 1.5, 0.0f, 4000.0f, 10, 0.2},
        {0.1, 1.5, kNaNf, kNaNf, 10, 0.2},
        {0.1, 1.5, 80.0f, kInff, 50, 0.2},
        {3.0, 1.5, 100.0f, 40000.0f, 50, 0.2},
        {0.1, 1.5, 80.0f, 4000.0f, 0, 0.2},
        {0.1, 1.5, 80.0f, 4000.0f, 1000, 0.2},
        {0.1, 1.5, 80.0f, 4000.0f, 10, kNaN},
        {0.1, 1.5, 80.0f, 4000.0f, 10, -1.0},
        {0.1, 1.5, 80.0f, 4000.0f, 10, 1e300},
        {0.1, 1.0000000001, 80.0f, 4000.0f, 50, 0.2},
    };
    for (const Case& c : cases) {
        Rig rig;
        auto* r = rig.Add<PLRissetFilters>();
        MGSignal& in = rig.Feed(r, 0);
        r->Rate.Set(c.rate);
        r->Spacing.Set(c.spacing);
        r->Range.Set(c.low, c.high);
        r->MaxFilters.Set(c.maxFilters);
        r->FilterQ.Set(c.q);
        double energy = 0.0;
        for (int b = 0; b < 200; ++b) {
            FillNoise(in, static_cast<std::uint32_t>(b));
            r->Process();
            ASSERT_GE(r->sounding, 1);
            ASSERT_LE(r->sounding, 50);
            for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
                const float v = r->OutletSignal(0)[i];
                ASSERT_TRUE(std::isfinite(v)) << c.rate << " " << c.spacing << " " << c.low << ".." << c.high << " "
                                              << c.maxFilters << " " << c.q << " block " << b;
                energy += v * v;
            }
        }
        EXPECT_LT(energy, 1e6) << c.rate << " " << c.spacing << " " << c.low << ".." << c.high;
    }

    // Swept far and fast, every filter retuned by octaves each block: the
    // jumps feed the filters' states, which start again from silence before
    // they overflow (each of these overflowed within 200 blocks).
    const Case swept[] = {
        {-1000.0, 1.5, 20.0f, 1e30f, 50, 0.2},
        {-700.0, 1.2, 1.0f, 1e6f, 50, 0.2},
        {-650.0, 1.1, 100.0f, 1e8f, 50, 0.2},
    };
    for (const Case& c : swept) {
        Rig rig;
        auto* r = rig.Add<PLRissetFilters>();
        MGSignal& in = rig.Feed(r, 0);
        r->Rate.Set(c.rate);
        r->Spacing.Set(c.spacing);
        r->Range.Set(c.low, c.high);
        r->MaxFilters.Set(c.maxFilters);
        for (int b = 0; b < 300; ++b) {
            FillNoise(in, static_cast<std::uint32_t>(b));
            r->Process();
            for (std::uint32_t i = 0; i < MGBlockSize; ++i)
                ASSERT_TRUE(std::isfinite(r->OutletSignal(0)[i])) << c.rate << " block " << b;
        }
    }
}

TEST(RissetTonesTest, PropertiesAndSummedGain)
{
    Rig rig;
    auto* r = rig.Add<PLRissetTones>();
    MGPropertyTable* t = r->GetPropertyTable();
    ASSERT_EQ(t->GetPropertyCount(), 4);
    const char* names[] = {"Rate", "Spacing", "Range", "MaxOscillators"};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(t->GetPropertyInfo(i)->Name(), names[i]);
    EXPECT_EQ(t->GetPropertyInfo(1)->units, &mgTranspositionUnits);
    EXPECT_EQ(t->GetPropertyInfo(3)->minimum, 1.0);
    EXPECT_EQ(t->GetPropertyInfo(3)->maximum, 50.0);
    std::ostringstream os;
    r->WriteState(os);
    EXPECT_EQ(os.str(), "{ 0.1, 1.5, 80 4000, 10 }");
    EXPECT_EQ(r->InletCount(), 0);
    EXPECT_EQ(r->OutletCount(), 1);
    EXPECT_EQ(r->ring.voices[7].frequency, 800.0);
    EXPECT_EQ(r->ring.voices[7].sine.x, 1.0f);
    EXPECT_EQ(r->ring.voices[7].sine.sinW, 0.0f);

    // With the defaults ten voices sound and their gains add up to about 1.8.
    r->Process();
    ASSERT_EQ(r->sounding, 10);
    EXPECT_NEAR(SoundingGains(r->ring, 10), 1.80, 0.01);
    double peak = 0.0;
    for (int b = 0; b < 40; ++b) {
        r->Process();
        for (std::uint32_t i = 0; i < MGBlockSize; ++i)
            peak = std::max(peak, static_cast<double>(std::fabs(r->OutletSignal(0)[i])));
    }
    EXPECT_GT(peak, 0.9);
    EXPECT_LE(peak, SoundingGains(r->ring, 10) + 1e-3);

    // One voice: its sine at its gain.
    auto* one = rig.Add<PLRissetTones>();
    one->MaxOscillators.Set(1);
    one->Process();
    ASSERT_EQ(one->sounding, 1);
    const PLRissetTone& v = one->ring.At(0);
    const float w = static_cast<float>(static_cast<float>(v.frequency) * 6.283185 / 44100.0);
    EXPECT_EQ(v.sine.sinW, static_cast<float>(std::sin(w)));
    EXPECT_NEAR(one->OutletSignal(0)[0], v.gain.value * std::sin(w), 1e-9);
}

// The voices side by side give exactly what each voice gives on its own:
// the first from its sine source scaled by its ramp, the others rendered
// and added in ring order; every sounding phasor renormalised per block.
TEST(RissetTonesTest, OutputIsTheSumOfTheVoicesInRingOrder)
{
    Rig rig;
    auto* r = rig.Add<PLRissetTones>();
    r->MaxOscillators.Set(50);
    r->Spacing.Set(1.12);
    r->Range.Set(30.0f, 9000.0f);
    r->Rate.Set(-3.0);
    MGRangeProperty range(30.0f, 9000.0f);
    MGSignal out;
    for (int b = 0; b < 42; ++b) {
        if (b == 20)
            r->MaxOscillators.Set(17);
        // A ramp left part-way (the ring sets none such) steps for the rest
        // of its count only.
        if (b >= 40) {
            r->Rate.Set(0.0);
            r->ring.At(b - 37).gain.stepsLeft = 77;
            r->ring.At(b - 37).gain.step = -1e-3;
        }
        PLRissetRing<PLRissetTone> ring = r->ring;
        r->Process();

        const int n = ring.Update(b < 40 ? -3.0 : 0.0, 1.12, range, b < 20 ? 50 : 17);
        ASSERT_EQ(n, r->sounding) << b;
        for (int k = 0; k < n; ++k) {
            PLRissetTone& v = ring.At(k);
            const float w = static_cast<float>(static_cast<float>(v.frequency) * 6.283185 / 44100.0);
            v.sine.sinW = static_cast<float>(std::sin(w));
            v.sine.cosW = static_cast<float>(std::cos(w));
            if (k == 0) {
                v.sine.Generate(out);
                v.gain.Scale(out, out);
            } else {
                for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
                    const float y = v.sine.sinW * v.sine.x + v.sine.cosW * v.sine.y;
                    v.sine.x = v.sine.cosW * v.sine.x - v.sine.sinW * v.sine.y;
                    v.sine.y = y;
                    v.gain.Advance();
                    out[i] = static_cast<float>(out[i] + v.gain.value * y);
                }
            }
            v.sine.Renormalize();
        }
        ASSERT_TRUE(SameBlock(r->OutletSignal(0), out)) << "block " << b;
        for (int k = n; k < 50; ++k) {
            // Silent voices keep their phase.
            ASSERT_EQ(r->ring.At(k).sine.x, ring.At(k).sine.x);
            ASSERT_EQ(r->ring.At(k).sine.y, ring.At(k).sine.y);
            ASSERT_EQ(r->ring.At(k).gain.value, 0.0);
        }
    }
}

// A voice's level holds over a long run: two minutes of blocks, in which an
// unrenormalised phasor's length would grow by a good tenth.
TEST(RissetTonesTest, LevelDoesNotDriftOverALongRun)
{
    Rig rig;
    auto* r = rig.Add<PLRissetTones>();
    r->MaxOscillators.Set(1);
    r->Range.Set(150.0f, 400.0f);
    r->Spacing.Set(1.2);
    r->Process();      // sets the gain
    r->Rate.Set(0.0);  // and holds it and the pitch
    auto level = [&] {
        double peak = 0.0;
        for (int b = 0; b < 20; ++b) {
            r->Process();
            for (std::uint32_t i = 0; i < MGBlockSize; ++i)
                peak = std::max(peak, static_cast<double>(std::fabs(r->OutletSignal(0)[i])));
        }
        return peak;
    };
    const double gain = r->ring.At(0).gain.value;
    const double start = level();
    EXPECT_NEAR(start, gain, gain * 2e-4);  // the peak of a sampled sine
    const int blocks = static_cast<int>(120.0 * 44100.0 / 256.0);
    for (int b = 0; b < blocks; ++b)
        r->Process();
    const PLRissetTone& v = r->ring.At(0);
    EXPECT_NEAR(std::hypot(v.sine.x, v.sine.y), 1.0, 1e-6);
    EXPECT_NEAR(level(), start, start * 3e-4);
}

TEST(RissetTonesTest, ValuesFromADocumentNeverGiveNonFiniteOutput)
{
    struct Case {
        double rate, spacing;
        float low, high;
        std::int32_t maxOscillators;
    };
    const Case cases[] = {
        {0.1, 1.0, 80.0f, 4000.0f, 10},  {0.1, kNaN, 80.0f, 4000.0f, 10},   {kInf, 1.5, 80.0f, 4000.0f, 10},
        {kNaN, 1.5, 80.0f, 4000.0f, 10}, {0.1, 1.5, 0.0f, 4000.0f, 10},     {0.1, 1.5, kNaNf, kInff, 10},
        {0.1, 1.5, 80.0f, 4000.0f, -7},  {0.1, 1.5, 80.0f, 4000.0f, 99999}, {0.1, 1e300, 80.0f, 4000.0f, 50},
        {5.0, 1.5, 1.0f, 3.0e38f, 50},
    };
    for (const Case& c : cases) {
        Rig rig;
        auto* r = rig.Add<PLRissetTones>();
        r->Rate.Set(c.rate);
        r->Spacing.Set(c.spacing);
        r->Range.Set(c.low, c.high);
        r->MaxOscillators.Set(c.maxOscillators);
        for (int b = 0; b < 200; ++b) {
            r->Process();
            for (std::uint32_t i = 0; i < MGBlockSize; ++i)
                ASSERT_TRUE(std::isfinite(r->OutletSignal(0)[i]) && std::fabs(r->OutletSignal(0)[i]) <= 50.0f)
                    << c.rate << " " << c.spacing << " " << c.low << ".." << c.high << " " << c.maxOscillators
                    << " block " << b;
        }
    }
}
