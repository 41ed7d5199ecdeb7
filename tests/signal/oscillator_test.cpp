#include "signal/oscillator.h"
#include "signal/voice_allocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A periodic table of n points holding 10, 11, 12, ... with the guard = entry 0.
MGFunctionTable CountingTable(std::uint32_t n)
{
    MGFunctionTable t(n);
    for (std::uint32_t i = 0; i < n; ++i)
        t[i] = 10.0f + static_cast<float>(i);
    t[n] = t[0];
    return t;
}

struct Voice {
    int id = 0;
    bool finished = false;
};

// Ids of the voices in the active list, in order.
std::vector<int> ActiveIds(const MGVoiceAllocator<Voice>& pool)
{
    std::vector<int> ids;
    for (int i = 0; i < pool.activeCount; ++i)
        ids.push_back(pool.activeList[i]->id);
    return ids;
}

// Ids on the free stack, bottom first.
std::vector<int> FreeIds(const MGVoiceAllocator<Voice>& pool)
{
    std::vector<int> ids;
    for (int i = 0; i <= pool.freeTop; ++i)
        ids.push_back(pool.freeStack[i]->id);
    return ids;
}

void ExpectInvariant(const MGVoiceAllocator<Voice>& pool)
{
    EXPECT_EQ(pool.activeCount + pool.freeTop + 1, pool.capacity);
}

}  // namespace

TEST(MGOscillator, QuarterTableIncrementsVisitEveryQuarterAndReadPhaseNAsTheGuard)
{
    auto table = CountingTable(8);
    MGOscillator osc;
    osc.table = &table;
    osc.increment = 8 / 4;
    const float expected[] = {10, 12, 14, 16, 10, 12, 14, 16, 10};
    for (float e : expected)
        EXPECT_EQ(osc.Tick(), e);
    EXPECT_EQ(osc.phase, 2.0);

    // Between entries the lookup interpolates.
    osc.phase = 0.0;
    osc.increment = 0.5;
    EXPECT_EQ(osc.Tick(), 10.0f);
    EXPECT_EQ(osc.Tick(), 10.5f);
    osc.phase = 7.5;
    EXPECT_EQ(osc.Tick(), 13.5f);  // halfway between entry 7 (17) and the guard (10)
    EXPECT_EQ(osc.phase, 8.0);     // exactly N stays
}

TEST(MGOscillator, SetPhaseTakesCycles)
{
    auto table = CountingTable(8);
    MGOscillator osc;
    osc.table = &table;
    struct Case {
        double p;
        double phase;
    };
    const Case cases[] = {
        {2.25, 2.0},
        {1.0, 8.0},
        {2.0, 8.0},
        {0.5, 4.0},
        {0.0, 0.0},
        // A negative phase counts back from the end instead of indexing
        // before the table; what is not a number starts at 0.
        {-0.25, 6.0},
        {-1.0, 0.0},
        {-3.75, 2.0},
        {kNaN, 0.0},
        {kInf, 0.0},
        {-kInf, 0.0},
    };
    for (const Case& c : cases) {
        osc.SetPhase(c.p);
        EXPECT_EQ(osc.phase, c.phase) << c.p;
    }
    osc.SetPhase(1e300);
    EXPECT_GE(osc.phase, 0.0);
    EXPECT_LE(osc.phase, 8.0);
}

// Increments an owner should never set still keep the phase in [0, N] and
// never hang the tick.
TEST(MGOscillator, HostileIncrementsKeepThePhaseInTheTable)
{
    auto table = CountingTable(1024);
    for (double inc : {1e12, 1e300, kInf, -kInf, kNaN, -3.0, -1e12, 1024.0, 2048.5}) {
        MGOscillator osc;
        osc.table = &table;
        osc.increment = inc;
        for (int i = 0; i < 1000; ++i) {
            const float v = osc.Tick();
            ASSERT_TRUE(v >= 10.0f && v <= 1033.0f) << inc;
            ASSERT_TRUE(osc.phase >= 0.0 && osc.phase <= 1024.0) << inc << " " << osc.phase;
        }
    }
    // A negative increment runs the table backwards.
    MGOscillator osc;
    osc.table = &table;
    osc.increment = -1.0;
    EXPECT_EQ(osc.Tick(), 10.0f);
    EXPECT_EQ(osc.phase, 1023.0);
    EXPECT_EQ(osc.Tick(), 1033.0f);
}

TEST(MGVoiceAllocator, HandsOutTheLastVoiceFirstAndReleasesAtTheCursor)
{
    Voice voices[3];
    for (int i = 0; i < 3; ++i)
        voices[i].id = i;
    MGVoiceAllocator<Voice> pool(voices, 3);
    EXPECT_EQ(pool.capacity, 3);
    EXPECT_EQ(pool.freeTop, 2);
    ExpectInvariant(pool);

    EXPECT_EQ(pool.Acquire(), &voices[2]);
    EXPECT_EQ(pool.cursor, 0);
    EXPECT_EQ(pool.Acquire(), &voices[1]);
    EXPECT_EQ(pool.cursor, 1);
    EXPECT_EQ(pool.Acquire(), &voices[0]);
    EXPECT_EQ(pool.cursor, 2);
    EXPECT_EQ(pool.Acquire(), nullptr);
    EXPECT_EQ(ActiveIds(pool), (std::vector<int>{2, 1, 0}));
    ExpectInvariant(pool);

    pool.cursor = 0;
    pool.ReleaseCurrent();
    EXPECT_EQ(ActiveIds(pool), (std::vector<int>{0, 1}));
    EXPECT_EQ(FreeIds(pool), (std::vector<int>{2}));
    EXPECT_EQ(pool.cursor, -1);  // the next step of an iteration visits the moved voice
    ExpectInvariant(pool);

    // A cursor that is not on an active voice releases nothing.
    for (int c : {-1, 2, 100}) {
        pool.cursor = c;
        pool.ReleaseCurrent();
        EXPECT_EQ(ActiveIds(pool), (std::vector<int>{0, 1}));
    }

    EXPECT_EQ(pool.Acquire(), &voices[2]);
    EXPECT_EQ(ActiveIds(pool), (std::vector<int>{0, 1, 2}));
}

TEST(MGVoiceAllocator, ReleaseAllLeavesTheFirstActiveVoiceOnTop)
{
    Voice voices[3];
    for (int i = 0; i < 3; ++i)
        voices[i].id = i;
    MGVoiceAllocator<Voice> pool(voices, 3);
    while (pool.Acquire()) {
    }
    pool.ReleaseAll();
    EXPECT_EQ(pool.activeCount, 0);
    EXPECT_EQ(FreeIds(pool), (std::vector<int>{0, 1, 2}));
    ExpectInvariant(pool);
    EXPECT_EQ(pool.Acquire(), &voices[2]);

    MGVoiceAllocator<Voice> empty(voices, 0);
    EXPECT_EQ(empty.Acquire(), nullptr);
    empty.ReleaseAll();
    ExpectInvariant(empty);
}

// The iteration the processors write: every active voice is handled once
// while finished ones are released on the way.
TEST(MGVoiceAllocator, IterationVisitsEveryVoiceOnceWhileReleasing)
{
    Voice voices[6];
    for (int i = 0; i < 6; ++i)
        voices[i].id = i;
    MGVoiceAllocator<Voice> pool(voices, 6);
    for (int i = 0; i < 5; ++i)
        pool.Acquire();  // active 5, 4, 3, 2, 1
    voices[5].finished = true;
    voices[1].finished = true;  // the last one: moved onto itself
    voices[3].finished = true;

    std::vector<int> visited;
    for (pool.cursor = 0; pool.cursor < pool.activeCount; ++pool.cursor) {
        Voice* v = pool.activeList[pool.cursor];
        visited.push_back(v->id);
        if (v->finished)
            pool.ReleaseCurrent();
    }
    std::sort(visited.begin(), visited.end());
    EXPECT_EQ(visited, (std::vector<int>{1, 2, 3, 4, 5}));
    auto active = ActiveIds(pool);
    std::sort(active.begin(), active.end());
    EXPECT_EQ(active, (std::vector<int>{2, 4}));
    ExpectInvariant(pool);
}
