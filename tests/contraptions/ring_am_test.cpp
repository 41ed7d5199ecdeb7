#include "tests/contraptions/contraption_test_support.h"

#include "contraptions/effects/ring_am.h"
#include "platform/threads/mutex.h"
#include "signal/noise_generator.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

namespace {

// A sine of amplitude 1 at hz, continued from sample number start.
void FillSine(MGSignal& s, double hz, std::size_t start)
{
    FillWith(s, [&](std::uint32_t i) {
        return static_cast<float>(std::sin(2.0 * M_PI * hz * static_cast<double>(start + i) / MGSampleRate));
    });
}

// Runs blocks through p, the carrier (and the modulator, when given) filled
// with sines; returns the outlet's samples.
std::vector<float> Modulate(PLRingAM* p, MGSignal& carrier, double carrierHz, MGSignal* modulator, double modulatorHz,
                            int blocks)
{
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b) {
        const std::size_t start = out.size();
        FillSine(carrier, carrierHz, start);
        if (modulator)
            FillSine(*modulator, modulatorHz, start);
        p->Process();
        out.insert(out.end(), p->OutletSignal(0).Data(), p->OutletSignal(0).Data() + MGBlockSize);
    }
    return out;
}

}  // namespace

TEST(RingAMTest, PropertiesAndStartState)
{
    MGSetFixedTimeSeed(321);
    Rig rig;
    auto* r = rig.Add<PLRingAM>();
    MGClearFixedTimeSeed();
    MGPropertyTable* t = r->GetPropertyTable();
    ASSERT_EQ(t->GetPropertyCount(), 2);
    EXPECT_STREQ(t->GetPropertyInfo(0)->Name(), "Frequency");
    EXPECT_EQ(t->GetPropertyInfo(0)->units, &mgFrequencyUnits);
    EXPECT_EQ(t->GetPropertyInfo(0)->minimum, 20.0);
    EXPECT_EQ(t->GetPropertyInfo(0)->maximum, 1500.0);
    EXPECT_STREQ(t->GetPropertyInfo(1)->Name(), "AM");
    EXPECT_EQ(t->GetPropertyInfo(1)->units, &mgAbstractUnits);
    EXPECT_EQ(t->GetPropertyInfo(1)->maximum, 1.0);
    std::ostringstream os;
    r->WriteState(os);
    EXPECT_EQ(os.str(), "{ 440, 0 }");
    EXPECT_EQ(r->InletCount(), 2);
    EXPECT_EQ(r->OutletCount(), 1);

    ASSERT_EQ(r->sine.Count(), 1024u);
    for (std::uint32_t i : {0u, 100u, 256u, 700u, 1023u})
        EXPECT_NEAR(r->sine[i], std::sin(2.0 * M_PI * i / 1024.0), 1e-6) << i;
    EXPECT_EQ(r->sine[1024], r->sine[0]);
    EXPECT_EQ(r->dither.seed, (321u & 0x7FFF) << 16);
    EXPECT_EQ(r->dither.offset, -std::ldexp(1.0, -25));
    EXPECT_EQ(r->dither.scale, std::ldexp(1.0, -24));
    EXPECT_EQ(r->oscillator.increment, 1.0);
    r->Process();
    EXPECT_DOUBLE_EQ(r->oscillator.increment, 1024.0 * 440.0 / 44100.0);
}

// A 1000 Hz carrier of amplitude 1 and the oscillator at 100 Hz: ring
// modulation gives 900 and 1100 Hz at 0.5 and no carrier; amplitude
// modulation keeps the carrier at 0.5 with the sidebands at 0.25.
TEST(RingAMTest, OscillatorSidebands)
{
    struct Case {
        bool am;
        double at900, at1000, at1100;
    };
    const Case cases[] = {{false, 0.5, 0.0, 0.5}, {true, 0.25, 0.5, 0.25}};
    for (const Case& c : cases) {
        Rig rig;
        auto* r = rig.Add<PLRingAM>();
        MGSignal& carrier = rig.Feed(r, 0);
        r->Frequency.Set(100.0);
        r->AM.Set(c.am);
        const std::vector<float> out = Modulate(r, carrier, 1000.0, nullptr, 0.0, 60);
        // 0.1 s: a whole number of periods of every component.
        const std::size_t begin = 40 * MGBlockSize, n = 4410;
        EXPECT_NEAR(Amplitude(out, 900.0, begin, n), c.at900, 2e-3) << c.am;
        EXPECT_NEAR(Amplitude(out, 1000.0, begin, n), c.at1000, 2e-3) << c.am;
        EXPECT_NEAR(Amplitude(out, 1100.0, begin, n), c.at1100, 2e-3) << c.am;
        EXPECT_NEAR(Amplitude(out, 100.0, begin, n), 0.0, 2e-3) << c.am;
    }
}

// With a second signal the product of the two DC-blocked inputs comes out:
// 300 Hz times 100 Hz gives 200 and 400 Hz at 0.5. The AM switch plays no
// part and the oscillator holds its phase until the modulator goes again.
TEST(RingAMTest, ModulatorReplacesTheOscillator)
{
    Rig rig;
    auto* r = rig.Add<PLRingAM>();
    auto* source = rig.Add<BlockSource>();
    MGSignal& carrier = rig.Feed(r, 0);
    MGSignal& modulator = source->OutletSignal(0);
    r->Frequency.Set(100.0);
    r->AM.Set(true);
    r->Process();
    const double phase = r->oscillator.phase;
    {
        platform::LockGuard guard(rig.context.lock);
        ASSERT_TRUE(rig.context.Connect(source, 0, r, 1));
    }
    const std::vector<float> out = Modulate(r, carrier, 300.0, &modulator, 100.0, 60);
    const std::size_t begin = 40 * MGBlockSize, n = 4410;
    EXPECT_NEAR(Amplitude(out, 200.0, begin, n), 0.5, 2e-3);
    EXPECT_NEAR(Amplitude(out, 400.0, begin, n), 0.5, 2e-3);
    EXPECT_NEAR(Amplitude(out, 300.0, begin, n), 0.0, 2e-3);
    EXPECT_EQ(r->oscillator.phase, phase);

    // Disconnected, the oscillator goes on from where it stood.
    {
        platform::LockGuard guard(rig.context.lock);
        ASSERT_TRUE(rig.context.Disconnect(source, 0, r, 1));
    }
    r->Process();
    EXPECT_NEAR(r->oscillator.phase, std::fmod(phase + 256.0 * r->oscillator.increment, 1024.0), 1e-9);

    // Two constant inputs: the product decays as the DC blockers settle.
    Rig dc;
    auto* d = dc.Add<PLRingAM>();
    dc.Feed(d, 0).Fill(1.0f);
    dc.Feed(d, 1).Fill(1.0f);
    d->Process();
    EXPECT_NEAR(d->OutletSignal(0)[0], 0.999827 * 0.999827, 1e-6);
    float last = d->OutletSignal(0)[255];
    for (int b = 0; b < 40; ++b)
        d->Process();
    EXPECT_LT(d->OutletSignal(0)[255], last);
    EXPECT_LT(d->OutletSignal(0)[255], 0.04f * 0.04f);
    EXPECT_GT(d->OutletSignal(0)[255], 0.0f);
}

// A constant carrier gives no steady output either, the blocker removes it.
TEST(RingAMTest, ConstantCarrierFadesOut)
{
    Rig rig;
    auto* r = rig.Add<PLRingAM>();
    rig.Feed(r, 0).Fill(0.5f);
    for (int b = 0; b < 60; ++b)
        r->Process();
    for (std::uint32_t i = 0; i < MGBlockSize; ++i)
        ASSERT_LT(std::fabs(r->OutletSignal(0)[i]), 0.01f);
}

// Stored frequencies are used as they are; only one that would make the
// oscillator's step non-finite is kept to the range.
TEST(RingAMTest, FrequenciesFromADocument)
{
    struct Case {
        double frequency;
        double increment;
    };
    const Case cases[] = {
        {440.0, 1024.0 / (44100.0 / 440.0)},
        {5000.0, 1024.0 / (44100.0 / 5000.0)},  // past the range: as stored
        {0.0, 0.0},
        {kNaN, 1024.0 / (44100.0 / 20.0)},
        {kInf, 1024.0 / (44100.0 / 1500.0)},
        {-kInf, 1024.0 / (44100.0 / 20.0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PLRingAM::IncrementFor(c.frequency), c.increment) << c.frequency;
        Rig rig;
        auto* r = rig.Add<PLRingAM>();
        MGSignal& carrier = rig.Feed(r, 0);
        FillNoise(carrier, 5);
        r->Frequency.Set(c.frequency);
        for (bool am : {false, true}) {
            r->AM.Set(am);
            for (int b = 0; b < 3; ++b) {
                r->Process();
                for (std::uint32_t i = 0; i < MGBlockSize; ++i)
                    ASSERT_TRUE(std::isfinite(r->OutletSignal(0)[i])) << c.frequency;
            }
        }
    }
}
