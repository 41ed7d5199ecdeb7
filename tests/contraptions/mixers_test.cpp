/*
 * Checks the mono, stereo and pan-pot mixers through a test rig: property order and defaults,
 * per-size registries, sums of connected inlets only, one-block gain and pan glides, the pan law
 * and its ends, and how out-of-range and non-finite gains apply. Each test adds mixers to a Rig,
 * feeds inlets with seeded noise or constants, sets properties, calls Process and compares outlet
 * blocks sample by sample with BlockIs or SameBlock. The last test checks that a PLRampBlock,
 * after Take of an MGVInterp, gives the same samples as that ramp's own Scale and ScaleAdd.
 */
#include "tests/contraptions/contraption_test_support.h"

#include "contraptions/mixing/mixers.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Collects property names by table index, which is the order the mixer registered them in.
std::vector<std::string> Names(MGSignalProcessor& p)
{
    MGPropertyTable* t = p.GetPropertyTable();
    std::vector<std::string> names;
    for (int i = 0; i < t->GetPropertyCount(); ++i)
        names.push_back(t->GetPropertyInfo(i)->Name());
    return names;
}

// The text WriteState gives, read here as the current property values in table order, for example
// "{ 0, 0, 0.5, 0, 0.5 }" for a new P2 mixer.
std::string ValueList(MGSignalProcessor& p)
{
    std::ostringstream os;
    p.WriteState(os);
    return os.str();
}

}  // namespace

TEST(MixersTest, PropertiesInRegistrationOrder)
{
    Rig rig;
    auto* m = rig.Add<PLM3Mixer>();
    EXPECT_EQ(Names(*m), (std::vector<std::string>{"MasterGain", "Gain_0", "Gain_1", "Gain_2"}));
    auto* s = rig.Add<PLS4Mixer>();
    EXPECT_EQ(ValueList(*s), "{ 0, 0, 0, 0, 0 }");  // the master, then pairs 0 to 3
    auto* p = rig.Add<PLP2Mixer>();
    EXPECT_EQ(Names(*p), (std::vector<std::string>{"MasterGain", "Gain_0", "Pan_0", "Gain_1", "Pan_1"}));
    EXPECT_EQ(ValueList(*p), "{ 0, 0, 0.5, 0, 0.5 }");

    MGPropertyTable* t = p->GetPropertyTable();
    // Index 0 is MasterGain and from there gain and pan alternate, so each even index above 0 is a
    // pan: for P2, indices 2 and 4 have panning units and 0, 1 and 3 have gain units.
    for (int i = 0; i < t->GetPropertyCount(); ++i) {
        const MGPropertyInfo* info = t->GetPropertyInfo(i);
        EXPECT_EQ(info->minimum, 0.0);
        EXPECT_EQ(info->maximum, 1.0);
        EXPECT_TRUE(info->presetFlag);
        EXPECT_EQ(info->units,
                  i % 2 == 0 && i > 0 ? static_cast<const MGPropertyUnits*>(&mgPanningUnits)
                                      : static_cast<const MGPropertyUnits*>(&mgGainUnits));
    }
    // Each size has a registry of its own; a second mixer of a size shares it.
    auto* m12 = rig.Add<PLM12Mixer>();
    // Twelve inlet gains plus MasterGain make 13.
    EXPECT_EQ(m12->GetPropertyTable()->GetPropertyCount(), 13);
    EXPECT_EQ(m12->InletCount(), 12);
    auto* p12 = rig.Add<PLP12Mixer>();
    // Twelve gain and pan pairs plus MasterGain: 2 × 12 + 1 = 25.
    EXPECT_EQ(p12->GetPropertyTable()->GetPropertyCount(), 25);
    EXPECT_EQ(Names(*p12).back(), "Pan_11");
    auto* s12 = rig.Add<PLS12Mixer>();
    // The stereo size counts pairs, so 12 pairs take 24 inlets into two outlets.
    EXPECT_EQ(s12->InletCount(), 24);
    EXPECT_EQ(s12->OutletCount(), 2);
    // A second M3 mixer; its table's class info must be the very object the first M3 mixer's table
    // holds.
    auto* other = rig.Add<PLM3Mixer>();
    EXPECT_EQ(static_cast<MGStaticPropertyTable*>(other->GetPropertyTable())->GetClassInfo(),
              static_cast<MGStaticPropertyTable*>(m->GetPropertyTable())->GetClassInfo());
}

TEST(MixersTest, NewMixerIsSilentAndNothingConnectedGivesZeros)
{
    Rig rig;
    auto* m = rig.Add<PLM2Mixer>();
    // The inlet is fed but every gain starts at 0, so the outlet must be silent.
    FillNoise(rig.Feed(m, 0), 1);
    m->Process();
    EXPECT_TRUE(BlockIs(m->OutletSignal(0), [](auto) { return 0.0f; }));

    auto* p = rig.Add<PLP4Mixer>();
    p->MasterGain.Set(1.0);
    p->Gain[0].Set(1.0);
    // Outlets filled with 7 beforehand show that Process overwrites them even with no inlet
    // connected.
    p->OutletSignal(0).Fill(7.0f);
    p->OutletSignal(1).Fill(7.0f);
    p->Process();
    EXPECT_TRUE(BlockIs(p->OutletSignal(0), [](auto) { return 0.0f; }));
    EXPECT_TRUE(BlockIs(p->OutletSignal(1), [](auto) { return 0.0f; }));
}

TEST(MixersTest, OnlyTheLastInletConnectedReplacesTheOutlet)
{
    Rig rig;
    auto* m = rig.Add<PLM4Mixer>();
    // Only inlet 3 is fed; the 3.0 left in the outlet must not survive, so that input writes the
    // outlet rather than adding to it.
    MGSignal& in = rig.Feed(m, 3);
    FillNoise(in, 2);
    m->MasterGain.Set(1.0);
    m->Gain[3].Set(0.5);
    m->OutletSignal(0).Fill(3.0f);
    m->Process();  // the first target of a ramp is taken at once
    EXPECT_TRUE(BlockIs(m->OutletSignal(0), [&](auto i) { return static_cast<float>(in[i] * 0.5); }));
}

TEST(MixersTest, GainGlidesOverOneBlock)
{
    Rig rig;
    auto* m = rig.Add<PLM3Mixer>();
    MGSignal& a = rig.Feed(m, 0);
    MGSignal& c = rig.Feed(m, 2);
    FillNoise(a, 3);
    FillNoise(c, 4);
    m->MasterGain.Set(1.0);
    m->Gain[0].Set(0.25);
    // The first Process after setting the gains takes them at once, so this block has no glide.
    m->Process();
    EXPECT_TRUE(BlockIs(m->OutletSignal(0), [&](auto i) { return static_cast<float>(a[i] * 0.25); }));

    // A change after the first block glides: input 2's factor rises by 1/256 per sample, from
    // 1/256 at sample 0 to 256/256 = 1.0 at sample 255.
    m->Gain[2].Set(1.0);
    m->Process();
    // Input 2 rises from 1/256 at the first sample to 1.0 at the last.
    EXPECT_TRUE(BlockIs(m->OutletSignal(0), [&](auto i) {
        const float first = static_cast<float>(a[i] * 0.25);
        return static_cast<float>(first + c[i] * ((i + 1) / 256.0));
    }));
    // The next block holds the new gain steadily.
    m->Process();
    EXPECT_TRUE(BlockIs(m->OutletSignal(0),
                        [&](auto i) { return static_cast<float>(static_cast<float>(a[i] * 0.25) + c[i] * 1.0); }));
}

TEST(MixersTest, MasterChangeWhileUnconnectedGlidesOnceConnected)
{
    Rig rig;
    auto* m = rig.Add<PLM2Mixer>();
    MGSignal& a = rig.Feed(m, 0);
    a.Fill(1.0f);
    m->MasterGain.Set(1.0);
    m->Gain[0].Set(1.0);
    m->Gain[1].Set(1.0);
    m->Process();
    m->MasterGain.Set(0.5);
    // Input 0's factor is Gain × Master, so its last sample is 1 × 0.5 = 0.5.
    m->Process();  // input 0 glides to 0.5; input 1 is not connected and its ramp waits
    EXPECT_EQ(m->OutletSignal(0)[255], 0.5f);

    MGSignal& b = rig.Feed(m, 1);
    b.Fill(1.0f);
    // Input 1 connects now; its ramp starts from the 1.0 it held before the master change and
    // glides to 0.5, so sample i is 0.5 from input 0 plus 1 − 0.5(i + 1)/256 from input 1, giving
    // 1.0 at i = 255.
    m->Process();
    EXPECT_TRUE(BlockIs(m->OutletSignal(0),
                        [](auto i) { return static_cast<float>(0.5f + 1.0f * (1.0 - 0.5 * (i + 1) / 256.0)); }));
}

TEST(MixersTest, StereoPairsAndHalfConnectedPairs)
{
    Rig rig;
    auto* s = rig.Add<PLS2Mixer>();
    MGSignal& l0 = rig.Feed(s, 0);
    MGSignal& r0 = rig.Feed(s, 1);
    MGSignal& x = rig.Feed(s, 2);  // left side of pair 1 only
    FillNoise(l0, 5);
    FillNoise(r0, 6);
    FillNoise(x, 7);
    // The factor per pair is Gain × Master: pair 0 gets 1 × 0.5 = 0.5, pair 1 gets 0.5 × 0.5 =
    // 0.25, and inlet 2, pair 1's left side alone, reaches both outlets.
    s->MasterGain.Set(0.5);
    s->Gain[0].Set(1.0);
    s->Gain[1].Set(0.5);
    s->Process();
    EXPECT_TRUE(BlockIs(s->OutletSignal(0),
                        [&](auto i) { return static_cast<float>(static_cast<float>(l0[i] * 0.5) + x[i] * 0.25); }));
    EXPECT_TRUE(BlockIs(s->OutletSignal(1),
                        [&](auto i) { return static_cast<float>(static_cast<float>(r0[i] * 0.5) + x[i] * 0.25); }));

    // Only the right side of a pair connected: both outlets carry it.
    auto* r = rig.Add<PLS3Mixer>();
    // Inlet 5 is the right side of pair 2 in a three-pair mixer.
    MGSignal& right = rig.Feed(r, 5);
    FillNoise(right, 8);
    r->MasterGain.Set(1.0);
    r->Gain[2].Set(0.75);
    r->Process();
    EXPECT_TRUE(BlockIs(r->OutletSignal(0), [&](auto i) { return static_cast<float>(right[i] * 0.75); }));
    EXPECT_TRUE(SameBlock(r->OutletSignal(1), r->OutletSignal(0)));

    // The pair's one ramp serves both sides and glides only while connected.
    r->Gain[2].Set(0.25);
    r->Process();
    // First sample of the glide from 0.75 to 0.25 is one step of 0.5/256 below 0.75.
    EXPECT_EQ(r->OutletSignal(0)[0], static_cast<float>(right[0] * (0.75 - 0.5 / 256)));
    // The last sample on the other outlet also reaches 0.25, since both sides use the pair's one
    // ramp.
    EXPECT_EQ(r->OutletSignal(1)[255], static_cast<float>(right[255] * 0.25));
}

TEST(MixersTest, PanLaw)
{
    Rig rig;
    auto* p = rig.Add<PLP2Mixer>();
    MGSignal& in = rig.Feed(p, 0);
    in.Fill(1.0f);
    p->MasterGain.Set(1.0);
    p->Gain[0].Set(1.0);
    struct Case {
        double pan;
        double left;
        double right;
        double tolerance;
    };
    // With gain 1 the centre gives 1.0 on both sides, a quarter turn gives about 1.2071 and 0.5,
    // and either end leaves about 2.7e-8 on the far side rather than exact zero.
    const Case cases[] = {
        {0.5, 1.0, 1.0, 0.0},
        {0.25, 1.2071068, 0.5, 1e-6},
        {0.75, 0.5, 1.2071068, 1e-6},
        {0.0, 1.0, 2.7e-8, 1e-8},
        {1.0, 2.7e-8, 1.0, 1e-8},
        // Outside 0..1 the table ends apply; NaN counts as the left end.
        {-0.5, 1.0, 2.7e-8, 1e-8},
        {7.0, 2.7e-8, 1.0, 1e-8},
        {std::numeric_limits<double>::quiet_NaN(), 1.0, 2.7e-8, 1e-8},
        {-std::numeric_limits<double>::infinity(), 1.0, 2.7e-8, 1e-8},
    };
    for (const Case& c : cases) {
        p->Pan[0].Set(c.pan);
        p->Process();
        p->Process();  // past the glide
        EXPECT_NEAR(p->OutletSignal(0)[0], c.left, c.tolerance) << "pan " << c.pan;
        EXPECT_NEAR(p->OutletSignal(1)[0], c.right, c.tolerance) << "pan " << c.pan;
        // First and last samples match: after the glide block the factor is constant.
        EXPECT_EQ(p->OutletSignal(0)[0], p->OutletSignal(0)[255]);
    }
    // The centre reaches both sides at exactly the input's gain.
    p->Pan[0].Set(0.5);
    p->Gain[0].Set(0.5);
    p->Process();
    p->Process();
    // Centre with gain 0.5 and master 1 gives exactly 0.5 on each side, with no rounding from the
    // pan table.
    EXPECT_EQ(p->OutletSignal(0)[17], 0.5f);
    EXPECT_EQ(p->OutletSignal(1)[17], 0.5f);
}

TEST(MixersTest, PanPotInputsSumInOrderAndGlide)
{
    Rig rig;
    auto* p = rig.Add<PLP3Mixer>();
    MGSignal& a = rig.Feed(p, 0);
    MGSignal& c = rig.Feed(p, 2);
    FillNoise(a, 9);
    FillNoise(c, 10);
    p->MasterGain.Set(1.0);
    p->Gain[0].Set(1.0);
    p->Gain[2].Set(1.0);
    p->Pan[0].Set(0.0);
    p->Pan[2].Set(1.0);
    p->Process();
    // A 1024-step pan table filled as the mixer's, to rebuild the expected factors: the left side
    // reads it at pan × 1024 and the right at (1 − pan) × 1024, so pan 0 uses law[0] on the left
    // and law[1024] on the right.
    MGFunctionTable law(1024);
    law.FillPanLaw();
    EXPECT_TRUE(BlockIs(p->OutletSignal(0), [&](auto i) {
        return static_cast<float>(static_cast<float>(a[i] * static_cast<double>(law[0])) +
                                  c[i] * static_cast<double>(law[1024]));
    }));

    // A pan move glides both sides over one block.
    p->Pan[0].Set(0.5);
    // Moving input a from pan 0 to 0.5 glides its right factor from law[1024] to law[512] over
    // this block.
    p->Process();
    const double right0 = law[1024], centre = law[512];
    EXPECT_TRUE(BlockIs(p->OutletSignal(1), [&](auto i) {
        double right = right0;
        // The factor for sample i is built by adding the step i + 1 times, so at sample 255 it
        // reaches law[512] up to rounding.
        for (std::uint32_t k = 0; k <= i; ++k)
            right += (centre - right0) / 256;
        return static_cast<float>(static_cast<float>(a[i] * right) + c[i] * static_cast<double>(law[0]));
    }));
}

TEST(MixersTest, GainsOutsideTheRangeApplyAsTheyAreButNonFiniteOnesDoNot)
{
    Rig rig;
    auto* m = rig.Add<PLM2Mixer>();
    MGSignal& in = rig.Feed(m, 0);
    FillNoise(in, 11);
    m->MasterGain.Set(1.0);
    // 3.0 lies above the 0..1 range of the property but is applied as it stands.
    m->Gain[0].Set(3.0);
    m->Process();
    EXPECT_TRUE(BlockIs(m->OutletSignal(0), [&](auto i) { return static_cast<float>(in[i] * 3.0); }));

    // NaN from a document counts as the lowest gain, infinity as the highest,
    // and the ramp recovers when a finite value follows.
    auto* n = rig.Add<PLM2Mixer>();
    MGSignal& x = rig.Feed(n, 1);
    FillNoise(x, 12);
    // NaN as master counts as gain 0, so the first block is silent.
    n->MasterGain.Set(std::numeric_limits<double>::quiet_NaN());
    n->Gain[1].Set(1.0);
    n->Process();
    EXPECT_TRUE(BlockIs(n->OutletSignal(0), [](auto) { return 0.0f; }));
    n->MasterGain.Set(std::numeric_limits<double>::infinity());
    // Infinity counts as the range's top, 1.0; after the glide block the output equals the input
    // exactly.
    n->Process();
    n->Process();
    EXPECT_TRUE(BlockIs(n->OutletSignal(0), [&](auto i) { return x[i]; }));
}

TEST(MixersTest, RampBlockGivesTheSamplesOfTheRampItself)
{
    MGSignal in, viaRamp, viaBlock;
    FillNoise(in, 13);
    // Targets inside, below and above the 0..1 range.
    for (const double target : {0.7123, -1.0 / 3, 2.0}) {
        MGVInterp a, b;
        a.SetTarget(0.3);
        b.SetTarget(0.3);
        // The first SetTarget of 0.3 is taken at once, so this second target starts a glide from
        // 0.3.
        a.SetTarget(target);
        b.SetTarget(target);
        PLRampBlock block;
        a.Scale(in, viaRamp);
        block.Take(b);
        // Apply<false> overwrites the output and is matched against Scale; Take reads b's ramp for
        // the block.
        block.Apply<false>(in, viaBlock);
        EXPECT_TRUE(SameBlock(viaBlock, viaRamp));
        a.SetTarget(0.1);
        b.SetTarget(0.1);
        a.ScaleAdd(in, viaRamp);
        block.Take(b);
        // Apply<true> adds to the output and is matched against ScaleAdd.
        block.Apply<true>(in, viaBlock);
        EXPECT_TRUE(SameBlock(viaBlock, viaRamp));
        // Both ramps end the block at the same value, so Take advanced b just as ScaleAdd advanced
        // a.
        EXPECT_EQ(a.value, b.value);
        a.ScaleAdd(in, viaRamp);  // steady
        block.Take(b);
        block.Apply<true>(in, viaBlock);
        EXPECT_TRUE(SameBlock(viaBlock, viaRamp));
    }
}
