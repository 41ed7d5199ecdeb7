#include "tests/contraptions/contraption_test_support.h"

#include "contraptions/effects/shaper.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>

namespace {

// Weights with only weight i set to w.
void OnlyWeight(PLShaper& s, int i, double w)
{
    for (int k = 0; k < PLShaper::WeightCount; ++k)
        s.Weight[k].Set(k == i ? w : 0.0);
}

// Runs blocks until both smoothed gains have settled.
void Settle(PLShaper& s)
{
    for (int b = 0; b < 400; ++b)
        s.Process();
}

}  // namespace

TEST(ShaperTest, PropertiesAndStartState)
{
    Rig rig;
    auto* s = rig.Add<PLShaper>();
    MGPropertyTable* t = s->GetPropertyTable();
    ASSERT_EQ(t->GetPropertyCount(), 30);
    EXPECT_STREQ(t->GetPropertyInfo(0)->Name(), "InputGain");
    EXPECT_STREQ(t->GetPropertyInfo(1)->Name(), "OutputGain");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(t->GetPropertyInfo(i)->units, &mgGainUnits);
        EXPECT_EQ(t->GetPropertyInfo(i)->maximum, 1.0);
    }
    for (int i = 0; i < 28; ++i) {
        EXPECT_EQ(t->GetPropertyInfo(2 + i)->Name(), "Weight_" + std::to_string(i));
        EXPECT_EQ(t->GetPropertyInfo(2 + i)->units, &mgAbstractUnits);
        EXPECT_EQ(t->GetPropertyInfo(2 + i)->minimum, 0.0);
        EXPECT_EQ(t->GetPropertyInfo(2 + i)->maximum, 1.0);
        EXPECT_TRUE(t->GetPropertyInfo(2 + i)->presetFlag);
    }
    std::ostringstream os;
    s->WriteState(os);
    EXPECT_EQ(os.str(), "{ 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }");
    EXPECT_EQ(s->InletCount(), 1);
    EXPECT_EQ(s->OutletCount(), 1);

    // Both gains follow at the block rate: a time constant of about 41 samples.
    for (const MGSmoothedGain* g : {&s->inputGain, &s->outputGain}) {
        EXPECT_NEAR(g->a, 0.9757562, 5e-8);
        EXPECT_NEAR(g->b, 0.0242437, 5e-8);
        EXPECT_NEAR(std::pow(g->a, 41.0), std::exp(-1.0), 0.003);
        EXPECT_EQ(g->current, 0.0f);
        EXPECT_EQ(g->target, 0.0f);
    }
    EXPECT_EQ(s->shapingA.Count(), 2048u);
    EXPECT_EQ(s->normalisationC.Count(), 1024u);
    EXPECT_EQ(s->shapingMapB.minimum, -1.0);
    EXPECT_EQ(s->shapingMapB.step, 2.0 / 2048.0);
    EXPECT_EQ(s->normalisationMapD.minimum, 0.0);
    EXPECT_EQ(s->normalisationMapD.step, 1.0 / 1024.0);
    EXPECT_EQ(s->currentShaping, &s->shapingMapA);
    EXPECT_EQ(s->currentNormalisation, &s->normalisationMapC);

    // A new shaper is silent; its first block builds the other set.
    FillNoise(rig.Feed(s, 0), 9);
    for (int b = 0; b < 3; ++b) {
        s->Process();
        EXPECT_TRUE(BlockIs(s->OutletSignal(0), [](std::uint32_t) { return 0.0f; }));
    }
    EXPECT_EQ(s->currentShaping, &s->shapingMapB);
    EXPECT_EQ(s->currentNormalisation, &s->normalisationMapD);
    s->Weight[5].Set(0.5);
    s->Process();
    EXPECT_EQ(s->currentShaping, &s->shapingMapA);
    EXPECT_EQ(s->currentNormalisation, &s->normalisationMapC);
}

// The polynomials: P_1 = x, P_2 = 2x^2, P_3 = 4x^3 - x, P_4 = 8x^4 - 4x^2.
TEST(ShaperTest, TransferFunctionSumsTheWeightedPolynomials)
{
    struct Case {
        int weight;
        double (*p)(double);
    };
    const Case cases[] = {
        {0, [](double x) { return x; }},
        {1, [](double x) { return 2 * x * x; }},
        {2, [](double x) { return 4 * x * x * x - x; }},
        {3, [](double x) { return 8 * x * x * x * x - 4 * x * x; }},
    };
    for (const Case& c : cases) {
        double w[PLShaper::WeightCount] = {};
        w[c.weight] = 0.75;
        for (float x : {-1.0f, -0.6f, -0.25f, 0.0f, 0.125f, 0.5f, 0.9f, 1.0f})
            EXPECT_NEAR(PLShaper::Transfer(w, x), 0.75 * c.p(x), 1e-6) << c.weight << " at " << x;
    }
    double w[PLShaper::WeightCount] = {};
    w[0] = 0.5;
    w[2] = 0.25;
    EXPECT_NEAR(PLShaper::Transfer(w, 0.5f), 0.5 * 0.5 + 0.25 * (4 * 0.125 - 0.5), 1e-7);

    // The tables hold exactly the curve: f(m / 1024) at 1024 + m, f(-m /
    // 1024) at 1023 - m, and the reciprocal of the running peak.
    double all[PLShaper::WeightCount];
    for (int i = 0; i < PLShaper::WeightCount; ++i)
        all[i] = 1.0 / (i + 1) * (i % 3 == 1 ? -1.0 : 1.0);
    MGFunctionTable shaping(2048), normalisation(1024);
    ASSERT_TRUE(PLShaper::Build(all, shaping, normalisation));
    float peak = 0.0f;
    for (std::uint32_t m = 0; m < 1024; ++m) {
        const float x = static_cast<float>(m) / 1024.0f;
        ASSERT_EQ(shaping[1024 + m], PLShaper::Transfer(all, x)) << m;
        ASSERT_EQ(shaping[1023 - m], PLShaper::Transfer(all, -x)) << m;
        peak = std::max({peak, std::fabs(shaping[1024 + m]), std::fabs(shaping[1023 - m])});
        ASSERT_EQ(normalisation[m], peak > 0.0f ? static_cast<float>(1.0 / peak) : 0.0f) << m;
    }
    EXPECT_EQ(shaping[2048], shaping[2047]);
    EXPECT_EQ(normalisation[1024], normalisation[1023]);
}

// The tables of the identity curve: entries 1023 and 1024 both hold f(0);
// the normalisation is the reciprocal of the peak up to each input level.
TEST(ShaperTest, TablesAndNormalisationOfTheIdentity)
{
    Rig rig;
    auto* s = rig.Add<PLShaper>();
    s->Process();
    const MGFunctionTable& shaping = s->shapingB;
    const MGFunctionTable& norm = s->normalisationD;
    for (std::uint32_t m : {0u, 1u, 512u, 1023u}) {
        EXPECT_EQ(shaping[1024 + m], static_cast<float>(m) / 1024.0f) << m;
        EXPECT_EQ(shaping[1023 - m], -(static_cast<float>(m) / 1024.0f)) << m;
    }
    EXPECT_EQ(shaping[2048], shaping[2047]);
    EXPECT_EQ(norm[0], 0.0f);  // f(0) = 0: no peak yet
    EXPECT_EQ(norm[512], 2.0f);
    EXPECT_EQ(norm[1023], 1024.0f / 1023.0f);
    EXPECT_EQ(norm[1024], norm[1023]);

    // The factor brings a full-scale input times the input gain back to a
    // peak at the output gain: 2 at InputGain 0.5, 1024/1023 at 1.
    struct Case {
        double inputGain, factor;
    };
    for (const Case& c : {Case{0.5, 2.0}, Case{1.0, 1024.0 / 1023.0}, Case{0.25, 4.0}}) {
        auto* t = rig.Add<PLShaper>();
        MGSignal& in = rig.Feed(t, 0);
        t->InputGain.Set(c.inputGain);
        t->OutputGain.Set(0.8);
        Settle(*t);
        EXPECT_NEAR(t->outputGain.target, c.factor * 0.8, 1e-6) << c.inputGain;
        FillWith(in, [](std::uint32_t i) { return static_cast<float>(std::sin(2.0 * M_PI * i / 64.0) * 0.9); });
        t->Process();
        // The negative half of the table sits one entry lower (entries 1023
        // and 1024 both hold f(0)), so negative inputs read 1/1024 higher.
        for (std::uint32_t i = 0; i < MGBlockSize; i += 7) {
            const double v = in[i] * c.inputGain;
            const double read = v >= 0.0 ? v : std::min(0.0, v + 1.0 / 1024.0);
            EXPECT_NEAR(t->OutletSignal(0)[i], read * c.factor * 0.8, 1e-5) << c.inputGain << " at " << i;
        }
    }
}

// Scaled inputs at or past +1023/1024 read the last entry (through the
// guard), at or below -1 entry 0; a curve of zero weights is silence.
TEST(ShaperTest, InputsPastTheTableAndZeroWeights)
{
    Rig rig;
    auto* s = rig.Add<PLShaper>();
    MGSignal& in = rig.Feed(s, 0);
    s->InputGain.Set(1.0);
    s->OutputGain.Set(1.0);
    Settle(*s);
    const float factor = 1024.0f / 1023.0f;
    struct Case {
        float in, out;
    };
    const Case cases[] = {
        {1.0f, 1023.0f / 1024.0f}, {4.0f, 1023.0f / 1024.0f}, {-1.0f, -1023.0f / 1024.0f}, {-4.0f, -1023.0f / 1024.0f}};
    for (const Case& c : cases) {
        in.Fill(c.in);
        s->Process();
        // The smoothed gains settle a few millionths short of their targets.
        EXPECT_NEAR(s->OutletSignal(0)[100], c.out * factor, 2e-5) << c.in;
    }

    OnlyWeight(*s, 0, 0.0);
    in.Fill(0.7f);
    for (int b = 0; b < 3; ++b)
        s->Process();
    EXPECT_TRUE(BlockIs(s->OutletSignal(0), [](std::uint32_t) { return 0.0f; }));
    for (std::uint32_t i = 0; i <= 2048; ++i)
        ASSERT_EQ((*s->currentShaping->table)[i], 0.0f);
    for (std::uint32_t i = 0; i <= 1024; ++i)
        ASSERT_EQ((*s->currentNormalisation->table)[i], 0.0f);
}

// A weight change goes from the old curve to the new one linearly across
// exactly one block. From x to -x (same normalisation), with settled gains,
// sample k of that block is (1 - 2k/256) times the old output.
TEST(ShaperTest, WeightChangeCrossfadesOverOneBlock)
{
    Rig rig;
    auto* s = rig.Add<PLShaper>();
    MGSignal& in = rig.Feed(s, 0);
    in.Fill(0.5f);
    s->InputGain.Set(1.0);
    s->OutputGain.Set(1.0);
    Settle(*s);
    const float before = s->OutletSignal(0)[255];
    EXPECT_NEAR(before, 0.5f * 1024.0f / 1023.0f, 1e-5);

    s->Weight[0].Set(-1.0);
    s->Process();
    for (std::uint32_t k = 0; k < MGBlockSize; ++k)
        ASSERT_NEAR(s->OutletSignal(0)[k], (1.0 - 2.0 * k / 256.0) * before, 1e-6) << k;
    s->Process();
    EXPECT_TRUE(BlockIs(s->OutletSignal(0), [&](std::uint32_t) { return -before; }));
}

// Stored values used as they are where the result stays finite; a curve or
// a gain that would not be finite is built from values kept to 0..1.
TEST(ShaperTest, ValuesFromADocumentNeverGiveNonFiniteOutput)
{
    struct Case {
        double inputGain, outputGain;
        int weight;
        double value;
        bool silent;
    };
    const Case cases[] = {
        {0.5, 0.5, 3, kNaN, false},    {0.5, 0.5, 7, kInf, false}, {0.5, 0.5, 27, 1e300, false},
        {0.5, 0.5, 1, -1e300, false},  {0.5, 0.5, 0, 1e-42, true}, {kNaN, 0.5, 0, 1.0, true},
        {0.5, kNaN, 0, 1.0, true},     {kInf, 0.5, 0, 1.0, false}, {0.5, kInf, 0, 1.0, false},
        {1e300, 1e300, 0, 1.0, false}, {-0.5, -0.5, 0, 1.0, true}, {4.0, 3.0, 0, 1.0, false},
    };
    for (const Case& c : cases) {
        Rig rig;
        auto* s = rig.Add<PLShaper>();
        MGSignal& in = rig.Feed(s, 0);
        FillWith(in, [](std::uint32_t i) { return static_cast<float>(std::sin(2.0 * M_PI * i / 64.0)); });
        s->InputGain.Set(c.inputGain);
        s->OutputGain.Set(c.outputGain);
        s->Weight[c.weight].Set(c.value);
        double energy = 0.0;
        for (int b = 0; b < 40; ++b) {
            s->Process();
            for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
                ASSERT_TRUE(std::isfinite(s->OutletSignal(0)[i])) << c.weight << " " << c.value << " block " << b;
                energy += s->OutletSignal(0)[i] * s->OutletSignal(0)[i];
            }
        }
        if (c.silent)
            EXPECT_EQ(energy, 0.0) << c.inputGain << " " << c.outputGain << " " << c.value;
        else
            EXPECT_GT(energy, 1.0) << c.inputGain << " " << c.outputGain << " " << c.value;
    }
}
