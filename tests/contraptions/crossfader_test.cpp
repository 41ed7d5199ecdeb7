/*
 * Checks the crossfader's property table, its fade law and the one-pole smoothers behind its
 * gains. Each test adds a crossfader to a Rig, fills the blocks of the fed inlets, calls Process
 * directly and reads the outlets and the gainA and gainB smoother state. One smoother steps once
 * per sample of the left block and then once per sample of the right, so it advances 512 steps a
 * block.
 */
#include "tests/contraptions/contraption_test_support.h"

#include "contraptions/mixing/crossfader.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Runs blocks until the smoothers have settled.
void Settle(PLCrossfader* x)
{
    // At 512 steps a block, 60 blocks are 30720 steps; with a about 0.99929, the distance left
    // shrinks by about e^-21.9.
    for (int i = 0; i < 60; ++i)
        x->Process();
}

// A settled float smoother stops a little short of its target (b is tiny).
constexpr double Settled = 1e-4;

}  // namespace

TEST(CrossfaderTest, PropertiesAndSmootherCoefficients)
{
    Rig rig;
    auto* x = rig.Add<PLCrossfader>();
    MGPropertyTable* t = x->GetPropertyTable();
    const std::vector<std::string> names = {"MasterGain", "TrimA", "TrimB", "Fade"};
    ASSERT_EQ(t->GetPropertyCount(), 4);
    for (int i = 0; i < 4; ++i) {
        const MGPropertyInfo* info = t->GetPropertyInfo(i);
        EXPECT_EQ(info->Name(), names[i]);
        // The three gains reach 1.5, and Fade reaches only 1.0.
        EXPECT_EQ(info->maximum, i < 3 ? 1.5 : 1.0);
        EXPECT_EQ(info->units,
                  i < 3 ? static_cast<const MGPropertyUnits*>(&mgGainUnits)
                        : static_cast<const MGPropertyUnits*>(&mgAbstractUnits));
        EXPECT_TRUE(info->presetFlag);
    }
    // b is about 1 - a: 1 - 0.99928790 gives 0.00071210.
    EXPECT_EQ(x->gainA.a, 0.99928790f);
    EXPECT_EQ(x->gainA.b, 0.00071209669f);
    EXPECT_EQ(x->gainB.a, x->gainA.a);
    EXPECT_EQ(x->gainA.current, 0.0f);
}

TEST(CrossfaderTest, FadeLaw)
{
    struct Case {
        double fade, a, b;
    };
    // A stays at 1 up to the middle and falls to 0 at 1, while B rises from 0 to 1 over the first
    // half; fade 0.25 gives B 0.5.
    for (const Case& c :
         {Case{0.0, 1.0, 0.0}, Case{0.25, 1.0, 0.5}, Case{0.5, 1.0, 1.0}, Case{0.75, 0.5, 1.0}, Case{1.0, 0.0, 1.0}}) {
        EXPECT_EQ(PLCrossfader::FadeA(c.fade), c.a) << c.fade;
        EXPECT_EQ(PLCrossfader::FadeB(c.fade), c.b) << c.fade;
    }
}

TEST(CrossfaderTest, OneSmootherStepsThroughLeftThenRight)
{
    Rig rig;
    auto* x = rig.Add<PLCrossfader>();
    rig.Feed(x, 0).Fill(1.0f);
    rig.Feed(x, 1).Fill(1.0f);
    x->Process();
    // From silence towards 1.0: the left channel takes steps 1..256, the
    // right channel steps 257..512.
    const float a = x->gainA.a, b = x->gainA.b;
    float g = 0.0f;
    std::vector<float> steps;
    // The same float recursion as the smoother, with first step g = b, so that BlockIs can compare
    // exactly.
    for (int i = 0; i < 512; ++i) {
        g = b * 1.0f + a * g;
        steps.push_back(g);
    }
    EXPECT_TRUE(BlockIs(x->OutletSignal(0), [&](auto i) { return steps[i]; }));
    EXPECT_TRUE(BlockIs(x->OutletSignal(1), [&](auto i) { return steps[256 + i]; }));
}

TEST(CrossfaderTest, SettledOutputs)
{
    Rig rig;
    auto* x = rig.Add<PLCrossfader>();
    MGSignal& al = rig.Feed(x, 0);
    MGSignal& ar = rig.Feed(x, 1);
    MGSignal& bl = rig.Feed(x, 2);
    MGSignal& br = rig.Feed(x, 3);
    FillNoise(al, 1);
    FillNoise(ar, 2);
    FillNoise(bl, 3);
    FillNoise(br, 4);
    x->TrimA.Set(0.5);
    x->TrimB.Set(1.5);
    x->MasterGain.Set(0.8);

    Settle(x);  // Fade 0: A alone at TrimA x MasterGain
    // 0.5 x 0.8 = 0.4.
    EXPECT_NEAR(x->OutletSignal(0)[10], al[10] * 0.4, Settled);
    EXPECT_NEAR(x->OutletSignal(1)[10], ar[10] * 0.4, Settled);

    x->Fade.Set(1.0);
    Settle(x);
    EXPECT_EQ(x->gainA.current, 0.0f);  // snapped to zero
    // TrimB 1.5 x 0.8 = 1.2.
    EXPECT_NEAR(x->OutletSignal(0)[20], bl[20] * 1.2, Settled);
    EXPECT_NEAR(x->OutletSignal(1)[20], br[20] * 1.2, Settled);

    x->Fade.Set(0.75);
    Settle(x);
    // Fade 0.75: A at 0.5 x 0.5 x 0.8 = 0.2, plus B at 1.2.
    EXPECT_NEAR(x->OutletSignal(0)[30], al[30] * 0.2 + bl[30] * 1.2, Settled);

    // A fade past its range (from a document) is kept to it.
    x->Fade.Set(1e300);
    Settle(x);
    // 1e300 is kept to 1, so B plays alone.
    EXPECT_NEAR(x->OutletSignal(1)[40], br[40] * 1.2, Settled);
    x->Fade.Set(std::numeric_limits<double>::quiet_NaN());
    Settle(x);
    // A NaN fade acts as 0: A alone at 0.4 again.
    EXPECT_NEAR(x->OutletSignal(1)[40], ar[40] * 0.4, Settled);
}

TEST(CrossfaderTest, HalfConnectedSourceFeedsBothOutletsAndMiddleAddsBoth)
{
    Rig rig;
    auto* x = rig.Add<PLCrossfader>();
    // Only A's right inlet is fed; at fade 0 both outlets carry it at unit gain.
    MGSignal& ar = rig.Feed(x, 1);
    ar.Fill(0.5f);
    Settle(x);
    EXPECT_EQ(x->OutletSignal(0)[100], x->OutletSignal(1)[100]);
    EXPECT_NEAR(x->OutletSignal(0)[100], 0.5, Settled);

    auto* y = rig.Add<PLCrossfader>();
    MGSignal& bl = rig.Feed(y, 2);
    bl.Fill(0.25f);
    rig.Feed(y, 0).Fill(0.25f);
    // Fade 0.5 gives A and B gain 1, so the fed left inlets add to 0.25 + 0.25; the right outlet
    // takes the same sum, as no right inlet is fed.
    y->Fade.Set(0.5);
    Settle(y);
    EXPECT_NEAR(y->OutletSignal(0)[0], 0.5, Settled);  // twice the input
    EXPECT_NEAR(y->OutletSignal(1)[255], 0.5, Settled);

    auto* z = rig.Add<PLCrossfader>();
    // With no inlet fed, the outlets are silent.
    z->Process();
    EXPECT_TRUE(BlockIs(z->OutletSignal(0), [](auto) { return 0.0f; }));
    EXPECT_GT(z->gainA.current, 0.0f);  // the smoother advances regardless
}

TEST(CrossfaderTest, MasterStepDecaysAndSnapsToZero)
{
    Rig rig;
    auto* x = rig.Add<PLCrossfader>();
    rig.Feed(x, 0).Fill(1.0f);
    Settle(x);
    x->MasterGain.Set(0.0);
    x->Process();
    EXPECT_GT(x->OutletSignal(0)[255], 0.5f);  // a glide, not a step
    int blocks = 1;
    float previous = x->gainA.current;
    // The 200-block cap ends the loop if the gain never snaps.
    while (x->gainA.current != 0.0f && blocks < 200) {
        x->Process();
        ++blocks;
        // Until it snaps, each pass ends above 1e-7.
        if (x->gainA.current != 0.0f) {
            EXPECT_GE(x->gainA.current, 1e-7f);
        }
        EXPECT_LE(x->gainA.current, previous);
        previous = x->gainA.current;
    }
    EXPECT_EQ(x->gainA.current, 0.0f);
    // More than five blocks shows a gradual decay rather than a jump.
    EXPECT_GT(blocks, 5);
}
