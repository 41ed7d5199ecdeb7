/*
 * Checks block arithmetic on MGSignal, function tables that keep one guard entry after their last
 * point, linear lookup with MGInterpLookup, truncation with MGTruncate, and MGMappedTable, which
 * maps a value range onto table positions with clamped ends.
 */
#include "platform/mgopt.h"
#include "signal/function_table.h"
#include "signal/mapped_table.h"
#include "signal/sample_block.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(MGSignal, BlockOperationsChainOverTheWholeBlock)
{
    MGSignal a(1.0f), b(2.0f);
    for (std::uint32_t i = 0; i < MGBlockSize; ++i)
        b[i] = static_cast<float>(i);
    // With a = 1 and b[i] = i, each sample becomes (1 + i) · 0.5 + 2i; each call returns the
    // signal, so the calls chain.
    a.Add(b).Scale(0.5f).AddScaled(b, 2.0f);
    for (std::uint32_t i = 0; i < MGBlockSize; ++i)
        EXPECT_FLOAT_EQ(a[i], (1.0f + static_cast<float>(i)) * 0.5f + 2.0f * static_cast<float>(i)) << i;
    // AddScaled takes the factor first here and the signal first above; SetScaled then overwrites
    // a with 3 · b, so a[255] = 765.
    a.AddScaled(-1.0f, b).SetScaled(3.0f, b);
    EXPECT_FLOAT_EQ(a[255], 765.0f);
    a.Copy(b).Fill(0.0f);
    EXPECT_EQ(a[17], 0.0f);
    EXPECT_EQ(MGSilentSignal()[0], 0.0f);
    EXPECT_EQ(MGSilentSignal()[MGBlockSize - 1], 0.0f);
}

TEST(MGFunctionTable, NewTableIsZeroIncludingTheGuard)
{
    MGFunctionTable t(8);
    for (std::uint32_t i = 0; i <= 8; ++i)
        EXPECT_EQ(t[i], 0.0f);
}

TEST(MGFunctionTable, NormalizeKeepsSignAndLeavesZeroTablesAlone)
{
    MGFunctionTable zero(4);
    zero.Normalize(1.0f);
    for (std::uint32_t i = 0; i <= 4; ++i)
        EXPECT_EQ(zero[i], 0.0f);

    MGFunctionTable neg(4);
    for (std::uint32_t i = 0; i < 4; ++i)
        neg[i] = -0.5f;
    neg.Normalize(0.8f);
    for (std::uint32_t i = 0; i <= 4; ++i)
        EXPECT_FLOAT_EQ(neg[i], -0.8f);

    MGFunctionTable t(4);
    t[0] = 0.25f;
    t[1] = -2.0f;
    t[3] = 1.0f;
    t[4] = 99.0f;  // the guard does not count
    // The peak magnitude among entries 0 to 3 is 2, so every entry scales by 0.5: t[1] = -1, t[3]
    // = 0.5, and the guard then equals the new t[0] of 0.125.
    t.Normalize(1.0f);
    EXPECT_FLOAT_EQ(t[1], -1.0f);
    EXPECT_FLOAT_EQ(t[3], 0.5f);
    EXPECT_FLOAT_EQ(t[4], t[0]);
}

TEST(MGFunctionTable, AddSineUsesTheRoundedPiAndRepeats)
{
    MGFunctionTable t(4);
    // The expectations convert the 90 degree phase with the seven-digit pi 3.1415926 and add 0.25
    // to each entry. Entry 1 sits a quarter cycle on, and the guard repeats entry 0.
    t.AddSine(1.0f, 1.0f, 90.0f, 0.25f);
    EXPECT_FLOAT_EQ(t[0], static_cast<float>(std::sin(90 * (1.0 / 180) * 3.1415926) + 0.25));
    EXPECT_FLOAT_EQ(t[1], static_cast<float>(std::sin(0.25 * 3.1415926 * 2 + 0.5 * 3.1415926) + 0.25));
    EXPECT_EQ(t[4], t[0]);
}

TEST(MGFunctionTable, PanLawOfFourPoints)
{
    MGFunctionTable t(4);
    t.FillPanLaw();
    EXPECT_NEAR(t[0], 1.0, 1e-6);
    EXPECT_NEAR(t[1], 1.2071, 1e-4);
    EXPECT_NEAR(t[2], 1.0, 1e-6);
    EXPECT_NEAR(t[3], 0.5, 1e-6);
    EXPECT_NEAR(t[4], 2.7e-8, 1e-8);
    EXPECT_GT(t[4], 0.0f);
}

TEST(MGFunctionTable, GuardHoldRepeatsTheLastPoint)
{
    MGFunctionTable t(3);
    t[2] = 0.7f;
    t.SetGuardHold();
    EXPECT_EQ(t[3], 0.7f);
}

TEST(MGInterpLookup, InterpolatesLinearlyAndHitsEntriesExactly)
{
    const float table[] = {0.0f, 1.0f, 3.0f, 0.0f};  // 3 points + guard
    EXPECT_EQ(MGInterpLookup(table, 0.0f), 0.0f);
    EXPECT_EQ(MGInterpLookup(table, 1.0f), 1.0f);
    // 1.25 gives 1 + 0.25 · (3 − 1) = 1.5, and 2.5 gives 3 + 0.5 · (0 − 3) = 1.5.
    EXPECT_FLOAT_EQ(MGInterpLookup(table, 1.25f), 1.5f);
    EXPECT_FLOAT_EQ(MGInterpLookup(table, 2.5f), 1.5f);
    EXPECT_EQ(MGInterpLookup(table, 3.0f), 0.0f);  // the guard, nothing past it
}

TEST(MGTruncate, TruncatesTowardZero)
{
    EXPECT_EQ(MGTruncate(0.0f), 0);
    EXPECT_EQ(MGTruncate(2.999f), 2);
    EXPECT_EQ(MGTruncate(101.5f), 101);
}

TEST(MGMappedTable, MapsTheRangeOntoTheTableWithClampedEnds)
{
    MGFunctionTable t(4);
    for (std::uint32_t i = 0; i <= 4; ++i)
        t[i] = static_cast<float>(i * 10);
    const MGMappedTable map{0.0, 1.0, 1.0 / 4, &t};
    EXPECT_EQ(map.Lookup(-0.5), 0.0f);
    EXPECT_EQ(map.Lookup(std::nan("")), 0.0f);
    // With 0..1 spread over four points, 0.5 lands on index 2 (20) and 0.375 on 1.5, halfway
    // between 10 and 20. A value below the range or NaN gives entry 0, and one above it gives the
    // guard.
    EXPECT_EQ(map.Lookup(0.5), 20.0f);
    EXPECT_FLOAT_EQ(map.Lookup(0.375), 15.0f);
    EXPECT_EQ(map.Lookup(1.0), 40.0f);  // the guard
    EXPECT_EQ(map.Lookup(7.0), 40.0f);
}
