#include "platform/threads/spsc_ring.h"

#include <gtest/gtest.h>

#include <vector>

using platform::SpscRing;

TEST(SpscRing, HoldsOneValueLessThanItsSlotsAndKeepsTheirOrderAcrossTheWrap)
{
    SpscRing<int> ring(4);
    EXPECT_EQ(ring.Slots(), 4u);
    EXPECT_TRUE(ring.Empty());
    EXPECT_EQ(ring.Front(), nullptr);
    std::vector<int> taken;
    int next = 0;
    for (int round = 0; round < 5; ++round) {
        while (ring.Push(next))
            ++next;
        EXPECT_EQ(ring.Count(), 3u);  // full: the next value was refused
        int v = 0;
        ASSERT_TRUE(ring.Pop(v));
        taken.push_back(v);
        ASSERT_NE(ring.Front(), nullptr);
        taken.push_back(*ring.Front());
        ring.PopFront();
    }
    int v = 0;
    while (ring.Pop(v))
        taken.push_back(v);
    ASSERT_EQ(taken.size(), static_cast<std::size_t>(next));
    for (int i = 0; i < next; ++i)
        EXPECT_EQ(taken[static_cast<std::size_t>(i)], i);
    EXPECT_FALSE(ring.Pop(v));
    ring.PopFront();  // nothing to let go
    EXPECT_TRUE(ring.Empty());
}

TEST(SpscRing, ClearLetsEveryWaitingValueGo)
{
    SpscRing<int> ring(8);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(ring.Push(i));
    int v = 0;
    ASSERT_TRUE(ring.Pop(v));
    ring.Clear();
    EXPECT_TRUE(ring.Empty());
    for (int i = 0; i < 7; ++i)  // the whole ring is free again
        EXPECT_TRUE(ring.Push(10 + i));
    EXPECT_FALSE(ring.Push(99));
    ASSERT_TRUE(ring.Pop(v));
    EXPECT_EQ(v, 10);
}

TEST(SpscRing, FewerThanTwoSlotsGiveTwo)
{
    SpscRing<int> ring(0);
    EXPECT_EQ(ring.Slots(), 2u);
    EXPECT_TRUE(ring.Push(1));
    EXPECT_FALSE(ring.Push(2));
}
