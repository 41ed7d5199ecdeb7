#include "tests/contraptions/contraption_test_support.h"

#include "contraptions/mixing/gate_matrices.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A matrix with a block source on every inlet.
template <int N>
struct MatrixRig {
    Rig rig;
    PLGateMatrix<N>* m = rig.Add<PLGateMatrix<N>>();
    MGSignal* in[N];

    MatrixRig()
    {
        for (int i = 0; i < N; ++i)
            in[i] = &rig.Feed(m, i);
    }
    MGBoolProperty& Gate(int input, int output) { return m->Gate[(input - 1) * N + (output - 1)]; }
};

// The first sample (counted over consecutive blocks from 0) at which outlet
// 0 equals value, with a constant 1.0 on inlet 0; -1 when none within the
// given blocks.
template <int N>
long FirstSampleAt(MatrixRig<N>& r, float value, int blocks)
{
    r.in[0]->Fill(1.0f);
    for (int b = 0; b < blocks; ++b) {
        r.m->Process();
        for (std::uint32_t n = 0; n < MGBlockSize; ++n)
            if (r.m->OutletSignal(0)[n] == value)
                return b * static_cast<long>(MGBlockSize) + n;
    }
    return -1;
}

}  // namespace

TEST(GateMatricesTest, PropertiesAreTheFadeTimeThenTheGatesInputMajor)
{
    Rig rig;
    auto* four = rig.Add<PL4x4Matrix>();
    MGPropertyTable* t = four->GetPropertyTable();
    ASSERT_EQ(t->GetPropertyCount(), 17);
    EXPECT_EQ(four->InletCount(), 4);
    EXPECT_EQ(four->OutletCount(), 4);
    EXPECT_STREQ(t->GetPropertyInfo(0)->Name(), "FadeTime");
    EXPECT_EQ(t->GetPropertyInfo(0)->units, &mgTimeMillisecondsUnits);
    EXPECT_EQ(t->GetPropertyInfo(0)->minimum, 0.0);
    EXPECT_EQ(t->GetPropertyInfo(0)->maximum, 100000.0);
    const char* names[] = {"Gate1_1", "Gate1_2", "Gate1_3", "Gate1_4", "Gate2_1", "Gate2_2", "Gate2_3", "Gate2_4",
                           "Gate3_1", "Gate3_2", "Gate3_3", "Gate3_4", "Gate4_1", "Gate4_2", "Gate4_3", "Gate4_4"};
    for (int k = 0; k < 16; ++k) {
        const MGPropertyInfo* info = t->GetPropertyInfo(k + 1);
        EXPECT_STREQ(info->Name(), names[k]);
        EXPECT_EQ(info->units, &mgAbstractUnits);
        EXPECT_EQ(info->maximum, 1.0);
        EXPECT_TRUE(info->presetFlag);
        EXPECT_EQ(t->GetProperty(k + 1), &four->Gate[k]);
    }
    std::ostringstream os;
    four->WriteState(os);
    EXPECT_EQ(os.str(), "{ 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }");

    auto* eight = rig.Add<PL8x8Matrix>();
    MGPropertyTable* t8 = eight->GetPropertyTable();
    ASSERT_EQ(t8->GetPropertyCount(), 65);
    EXPECT_EQ(eight->InletCount(), 8);
    EXPECT_STREQ(t8->GetPropertyInfo(1)->Name(), "Gate1_1");
    EXPECT_STREQ(t8->GetPropertyInfo(12)->Name(), "Gate2_4");
    EXPECT_STREQ(t8->GetPropertyInfo(64)->Name(), "Gate8_8");
    EXPECT_EQ(t8->FindProperty("Gate5_7"), &eight->Gate[4 * 8 + 6]);
}

TEST(GateMatricesTest, FadePoleAndStep)
{
    // The default 50 ms: a one-pole smoother with its corner at 20 Hz.
    const PLGateFade fifty = PLGateFade::ForFadeTime(50.0);
    EXPECT_NEAR(fifty.a, 0.99715454, 5e-9);
    EXPECT_NEAR(fifty.b, 0.0028454592, 5e-11);

    // No fade: the gain jumps (pole 0, step 1), for a time of 0, for NaN, and
    // wherever the corner 1/t lies at or above half the sample rate
    // (t <= 2/44100 s).
    const double nyquistTime = 2000.0 / 44100.0;  // ms
    for (double ms : {0.0, -0.0, kNaN, nyquistTime, nyquistTime * 0.999, 1e-6, 1e-300, -1e-6}) {
        const PLGateFade f = PLGateFade::ForFadeTime(ms);
        EXPECT_EQ(f.a, 0.0) << ms;
        EXPECT_EQ(f.b, 1.0) << ms;
    }
    // Below the corner the pole lies inside the unit interval and the gain
    // never overshoots; a negative time fades like its magnitude.
    for (double ms : {nyquistTime * 1.001, 0.05, 0.1, 1.0, 50.0, 1000.0, 100000.0, 1e12, kInf}) {
        const PLGateFade f = PLGateFade::ForFadeTime(ms);
        EXPECT_GT(f.a, 0.0) << ms;
        EXPECT_LE(f.a, 1.0) << ms;
        EXPECT_EQ(f.b, 1.0 - f.a) << ms;
        const PLGateFade negative = PLGateFade::ForFadeTime(-ms);
        EXPECT_EQ(negative.a, f.a) << ms;
        double g = 0.0;
        for (int n = 0; n < 1000; ++n) {
            const double next = f.a * g + f.b;
            ASSERT_GE(next, g) << ms;
            ASSERT_LE(next, 1.0) << ms;
            g = next;
        }
    }
}

TEST(GateMatricesTest, DefaultFadeSnapsAfter5657SamplesBothWays)
{
    MatrixRig<4> r;
    r.Gate(1, 1).Set(true);
    // The 5657th sample (index 5656) is the first at exactly full level.
    EXPECT_EQ(FirstSampleAt(r, 1.0f, 23), 5656);
    for (int b = 0; b < 2; ++b)
        r.m->Process();
    EXPECT_EQ(r.m->gains[0], 1.0);

    r.Gate(1, 1).Set(false);
    EXPECT_EQ(FirstSampleAt(r, 0.0f, 23), 5656);
    r.m->Process();
    EXPECT_EQ(r.m->gains[0], 0.0);
}

TEST(GateMatricesTest, ZeroFadeSwitchesAtTheNextBlock)
{
    MatrixRig<4> r;
    r.m->FadeTime.Set(0.0);
    FillNoise(*r.in[1], 5);
    r.m->Process();
    EXPECT_TRUE(BlockIs(r.m->OutletSignal(2), [](auto) { return 0.0f; }));
    r.Gate(2, 3).Set(true);
    r.m->Process();
    EXPECT_TRUE(SameBlock(r.m->OutletSignal(2), *r.in[1]));
    r.Gate(2, 3).Set(false);
    r.m->Process();
    EXPECT_TRUE(BlockIs(r.m->OutletSignal(2), [](auto) { return 0.0f; }));
}

TEST(GateMatricesTest, RoutesAndSumsWithoutScaling)
{
    MatrixRig<4> r;
    r.m->FadeTime.Set(0.0);
    for (int i = 0; i < 4; ++i)
        FillNoise(*r.in[i], 10 + i);
    r.Gate(1, 1).Set(true);
    r.Gate(1, 2).Set(true);
    r.Gate(3, 2).Set(true);
    r.Gate(4, 4).Set(true);
    for (int b = 0; b < 2; ++b) {  // switching, then settled
        r.m->Process();
        EXPECT_TRUE(SameBlock(r.m->OutletSignal(0), *r.in[0]));
        EXPECT_TRUE(BlockIs(r.m->OutletSignal(1), [&](auto n) { return (*r.in[0])[n] + (*r.in[2])[n]; }));
        EXPECT_TRUE(BlockIs(r.m->OutletSignal(2), [](auto) { return 0.0f; }));
        EXPECT_TRUE(SameBlock(r.m->OutletSignal(3), *r.in[3]));
    }
}

TEST(GateMatricesTest, AReversedFadeLeavesFromWhereItWas)
{
    MatrixRig<4> r;
    r.in[0]->Fill(1.0f);
    r.Gate(1, 1).Set(true);
    r.m->Process();
    r.m->Process();
    const double reached = r.m->gains[0];
    EXPECT_GT(reached, 0.7);
    EXPECT_LT(reached, 0.8);
    r.Gate(1, 1).Set(false);
    r.m->Process();
    const double a = r.m->fade.a;
    EXPECT_EQ(r.m->OutletSignal(0)[0], static_cast<float>(a * reached));
    EXPECT_EQ(r.m->OutletSignal(0)[1], static_cast<float>(a * (a * reached)));

    // A new fade time changes the speed from the next block, from the gain
    // reached, without a jump.
    const double before = r.m->gains[0];
    r.m->FadeTime.Set(5.0);
    r.m->Process();
    const double a5 = PLGateFade::ForFadeTime(5.0).a;
    EXPECT_EQ(r.m->OutletSignal(0)[0], static_cast<float>(a5 * before));
}

TEST(GateMatricesTest, GatesSetBeforeTheFirstBlockFadeIn)
{
    MatrixRig<8> r;
    r.Gate(8, 8).Set(true);
    r.in[7]->Fill(1.0f);
    r.m->Process();
    EXPECT_EQ(r.m->OutletSignal(7)[0], static_cast<float>(PLGateFade::ForFadeTime(50.0).b));
    EXPECT_LT(r.m->OutletSignal(7)[255], 0.6f);
}

namespace {

// The routing as stated, sample by sample: for each output, input 0 in
// replace form, then the others in add form; a pair's gain steps before its
// sample and snaps at 0.9999999 and 1e-7.
template <int N>
struct ReferenceMatrix {
    double gains[N * N] = {};

    void Process(const bool* gates, double a, double b, const MGSignal* const* in, std::vector<float>* out)
    {
        for (int j = 0; j < N; ++j) {
            out[j].assign(MGBlockSize, 0.0f);
            for (int i = 0; i < N; ++i) {
                double& g = gains[i * N + j];
                const bool on = gates[i * N + j];
                for (std::uint32_t n = 0; n < MGBlockSize; ++n) {
                    const float x = (*in[i])[n];
                    float& y = out[j][n];
                    if (on && g == 1.0) {
                        y = i == 0 ? x : y + x;
                    } else if (!on && g == 0.0) {
                        if (i == 0)
                            y = 0.0f;
                    } else {
                        if (on) {
                            g = a * g + b;
                            if (g > 0.9999999)
                                g = 1.0;
                        } else {
                            g = a * g;
                            if (g < 1e-7)
                                g = 0.0;
                        }
                        y = i == 0 ? static_cast<float>(x * g) : static_cast<float>(y + x * g);
                    }
                }
            }
        }
    }
};

template <int N>
void CompareWithReference(std::uint32_t seed)
{
    MatrixRig<N> r;
    ReferenceMatrix<N> ref;
    std::vector<float> expected[N];
    bool gates[N * N] = {};
    r.m->FadeTime.Set(20.0);
    for (int block = 0; block < 120; ++block) {
        // Every third block a few gates flip: fades of several blocks run
        // side by side from different gains, some start together from the
        // same gain; the fade time changes once.
        seed = seed * 1103515245u + 12345u;
        if (block % 3 == 0) {
            for (int k = 0; k < 1 + static_cast<int>((seed >> 20) % 5); ++k) {
                seed = seed * 1103515245u + 12345u;
                const int p = static_cast<int>((seed >> 16) % (N * N));
                gates[p] = !gates[p];
                r.m->Gate[p].Set(gates[p]);
            }
        }
        if (block == 60)
            r.m->FadeTime.Set(5.0);
        for (int i = 0; i < N; ++i)
            FillNoise(*r.in[i], seed + static_cast<std::uint32_t>(i));
        r.m->Process();
        const PLGateFade f = PLGateFade::ForFadeTime(block < 60 ? 20.0 : 5.0);
        ref.Process(gates, f.a, f.b, r.in, expected);
        for (int j = 0; j < N; ++j)
            ASSERT_TRUE(BlockIs(r.m->OutletSignal(j), [&](auto n) { return expected[j][n]; }))
                << "block " << block << " output " << j;
    }
    for (int p = 0; p < N * N; ++p)
        EXPECT_EQ(r.m->gains[p], ref.gains[p]) << p;
}

}  // namespace

TEST(GateMatricesTest, MatchesTheRoutingAsStatedSampleForSample)
{
    CompareWithReference<4>(3);
    CompareWithReference<8>(4);
}

TEST(GateMatricesTest, UnconnectedInletsAndHostileFadeTimes)
{
    // Nothing connected: silence, while the pair gains keep moving.
    Rig rig;
    auto* m = rig.Add<PL4x4Matrix>();
    m->Gate[5].Set(true);
    for (int j = 0; j < 4; ++j)
        m->OutletSignal(j).Fill(3.0f);
    m->Process();
    for (int j = 0; j < 4; ++j)
        EXPECT_TRUE(BlockIs(m->OutletSignal(j), [](auto) { return 0.0f; }));
    EXPECT_GT(m->gains[5], 0.0);

    // A fade time from a document that is no number switches at once; an
    // infinite one never moves; no sample is ever other than finite.
    struct Case {
        double ms;
        float firstSample;  // outlet 0 with 1.0 on inlet 0, gate switched on
    };
    const Case cases[] = {{kNaN, 1.0f}, {-0.0, 1.0f}, {kInf, 0.0f}, {-kInf, 0.0f}, {-50.0, 0.0028454592f}};
    for (const Case& c : cases) {
        MatrixRig<4> r;
        r.m->FadeTime.Set(c.ms);
        r.in[0]->Fill(1.0f);
        r.Gate(1, 1).Set(true);
        r.m->Process();
        EXPECT_FLOAT_EQ(r.m->OutletSignal(0)[0], c.firstSample) << c.ms;
        for (int b = 0; b < 30; ++b) {
            r.m->Process();
            for (std::uint32_t n = 0; n < MGBlockSize; ++n) {
                const float y = r.m->OutletSignal(0)[n];
                ASSERT_TRUE(y >= 0.0f && y <= 1.0f) << c.ms;
            }
        }
    }
}
