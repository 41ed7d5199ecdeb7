/*
 * Tests the mixing utilities on a rig that adds processors and feeds their inlets with noise. A
 * buss sums whichever inlets are connected and writes silence when none are. The gains apply their
 * first value at once, ramp each later change linearly over one 256-sample block, and cap values
 * past the range. Invert negates its input, and two inverters in a chain give the input back.
 */
#include "tests/contraptions/contraption_test_support.h"

#include "contraptions/mixing/busses.h"
#include "contraptions/mixing/gains.h"
#include "contraptions/mixing/invert.h"

#include <limits>

TEST(BussesTest, MonoBussCopiesAndAddsConnectedInlets)
{
    Rig rig;
    // The buss is made with four inlets, so inlet 3 below is its last one.
    auto* b = rig.Add<PLMonoBuss>(4);
    // The outlet is filled with 5 first, so the zero check proves that Process overwrites it when
    // no inlet is connected.
    b->OutletSignal(0).Fill(5.0f);
    b->Process();
    EXPECT_TRUE(BlockIs(b->OutletSignal(0), [](auto) { return 0.0f; }));

    MGSignal& d = rig.Feed(b, 3);
    FillNoise(d, 1);
    b->Process();
    // With one connected inlet, the output equals that input exactly.
    EXPECT_TRUE(SameBlock(b->OutletSignal(0), d));

    MGSignal& a = rig.Feed(b, 1);
    FillNoise(a, 2);
    b->Process();
    EXPECT_TRUE(BlockIs(b->OutletSignal(0), [&](auto i) { return a[i] + d[i]; }));
}

TEST(BussesTest, StereoBussPairsAndHalfConnectedPairs)
{
    Rig rig;
    auto* s = rig.Add<PLStereoBuss>(4);
    // Inlet 1 is the right half of the first stereo pair.
    MGSignal& r0 = rig.Feed(s, 1);
    FillNoise(r0, 3);
    s->Process();
    // A right input alone is heard unchanged on both outlets.
    EXPECT_TRUE(SameBlock(s->OutletSignal(0), r0));
    EXPECT_TRUE(SameBlock(s->OutletSignal(1), r0));

    MGSignal& l0 = rig.Feed(s, 0);
    // Inlet 2 is the left half of the second pair, with its right half unconnected, so it is added
    // to both outlets.
    MGSignal& x = rig.Feed(s, 2);
    FillNoise(l0, 4);
    FillNoise(x, 5);
    s->Process();
    EXPECT_TRUE(BlockIs(s->OutletSignal(0), [&](auto i) { return l0[i] + x[i]; }));
    EXPECT_TRUE(BlockIs(s->OutletSignal(1), [&](auto i) { return r0[i] + x[i]; }));

    auto* empty = rig.Add<PLStereoBuss>(24);
    empty->OutletSignal(0).Fill(1.0f);
    empty->OutletSignal(1).Fill(1.0f);
    empty->Process();
    EXPECT_TRUE(BlockIs(empty->OutletSignal(0), [](auto) { return 0.0f; }));
    EXPECT_TRUE(BlockIs(empty->OutletSignal(1), [](auto) { return 0.0f; }));
}

TEST(GainsTest, RegistrationPerClass)
{
    Rig rig;
    auto* m = rig.Add<PLMGain>();
    auto* o = rig.Add<PLOGain>();
    EXPECT_EQ(o->InletCount(), 8);
    EXPECT_EQ(o->OutletCount(), 8);
    for (MGSignalProcessor* p : {static_cast<MGSignalProcessor*>(m), static_cast<MGSignalProcessor*>(o)}) {
        MGPropertyTable* t = p->GetPropertyTable();
        ASSERT_EQ(t->GetPropertyCount(), 1);
        const MGPropertyInfo* info = t->GetPropertyInfo(0);
        EXPECT_STREQ(info->Name(), "Gain");
        EXPECT_EQ(info->units, &mgGainUnits);
        EXPECT_EQ(info->minimum, 0.0);
        EXPECT_EQ(info->maximum, 4.0);
        EXPECT_TRUE(info->presetFlag);
    }
    // Both gain classes expose the same single property, but each keeps its own class info.
    EXPECT_NE(static_cast<MGStaticPropertyTable*>(m->GetPropertyTable())->GetClassInfo(),
              static_cast<MGStaticPropertyTable*>(o->GetPropertyTable())->GetClassInfo());
}

TEST(GainsTest, FirstValueJumpsLaterOnesRampOverOneBlockOnEveryChannel)
{
    Rig rig;
    auto* q = rig.Add<PLQGain>();
    MGSignal* in[4];
    for (int c = 0; c < 4; ++c) {
        in[c] = &rig.Feed(q, c);
        FillNoise(*in[c], 10 + c);
    }
    // A value set before the first block applies with no ramp.
    q->Gain.Set(1.0);  // before the first block: no ramp
    q->Process();
    for (int c = 0; c < 4; ++c)
        EXPECT_TRUE(SameBlock(q->OutletSignal(c), *in[c]));

    q->Gain.Set(0.5);
    q->Process();
    for (int c = 0; c < 4; ++c) {
        // The ramp from 1 to 0.5 gives sample i the gain 1 − 0.5(i+1)/256. So sample 0 gets
        // 0.998046875 and sample 255 ends at exactly 0.5.
        EXPECT_EQ(q->OutletSignal(c)[0], in[c]->Data()[0] * static_cast<float>(1.0 - 0.5 / 256));
        EXPECT_EQ(q->OutletSignal(c)[255], in[c]->Data()[255] * 0.5f);
        EXPECT_TRUE(BlockIs(q->OutletSignal(c),
                            [&](auto i) { return (*in[c])[i] * static_cast<float>(1.0 - 0.5 * (i + 1) / 256); }));
    }

    // A change in mid-ramp starts a new ramp from where the old one got to.
    q->Gain.Set(4.0);
    q->Process();
    q->Gain.Set(0.0);
    q->Process();
    // The ramp to 4 finished in the last block. The next ramp starts from 4 on sample 0: 4 − 4/256
    // = 3.984375.
    EXPECT_EQ(q->OutletSignal(2)[0], (*in[2])[0] * static_cast<float>(4.0 - 4.0 / 256));
    q->Process();
    // Once that ramp has finished, the next block holds a steady 0.
    EXPECT_TRUE(BlockIs(q->OutletSignal(1), [](auto) { return 0.0f; }));
}

TEST(GainsTest, NewGainIsSilentAndLargeValuesApply)
{
    Rig rig;
    auto* s = rig.Add<PLSGain>();
    MGSignal& left = rig.Feed(s, 0);
    FillNoise(left, 20);
    // A new gain defaults to 0, so its output is silent.
    s->Process();
    EXPECT_TRUE(BlockIs(s->OutletSignal(0), [](auto) { return 0.0f; }));
    EXPECT_TRUE(BlockIs(s->OutletSignal(1), [](auto) { return 0.0f; }));  // unconnected

    auto* m = rig.Add<PLMGain>();
    MGSignal& x = rig.Feed(m, 0);
    FillNoise(x, 21);
    // A value of 6 is applied as stored, even though it is past the 0 to 4 range.
    m->Gain.Set(6.0);  // past the range, from a document
    m->Process();
    EXPECT_TRUE(BlockIs(m->OutletSignal(0), [&](auto i) { return x[i] * 6.0f; }));
    m->Gain.Set(std::numeric_limits<double>::infinity());  // kept to the range
    m->Process();
    // Infinity is capped at 4. The first Process ramps toward it, so the second is needed to see
    // the steady gain.
    m->Process();
    EXPECT_TRUE(BlockIs(m->OutletSignal(0), [&](auto i) { return x[i] * 4.0f; }));
}

TEST(InvertTest, NegatesAndTwiceIsTheInput)
{
    Rig rig;
    auto* a = rig.Add<PLInvert>();
    auto* b = rig.Add<PLInvert>();
    MGSignal& in = rig.Feed(a, 0);
    FillNoise(in, 30);
    {
        // The connection is made while holding the context's lock.
        platform::LockGuard guard(rig.context.lock);
        rig.context.Connect(a, 0, b, 0);
    }
    a->Process();
    // a is processed before b, so b reads a's output from this block.
    b->Process();
    EXPECT_TRUE(BlockIs(a->OutletSignal(0), [&](auto i) { return -in[i]; }));
    EXPECT_TRUE(SameBlock(b->OutletSignal(0), in));

    auto* silent = rig.Add<PLInvert>();
    silent->Process();
    EXPECT_TRUE(BlockIs(silent->OutletSignal(0), [](auto) { return 0.0f; }));
    EXPECT_EQ(silent->GetPropertyTable()->GetPropertyCount(), 0);
}
