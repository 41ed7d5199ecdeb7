#include "platform/threads/spsc_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

using platform::SpscRing;

namespace {

// A value whose parts must arrive together.
struct Message {
    std::uint32_t number = 0;
    std::uint32_t check = 0;  // ~number
    double half = 0.0;        // number / 2
};

}  // namespace

TEST(SpscRingThreads, EveryValueArrivesWholeAndInOrder)
{
    constexpr std::uint32_t Count = 200000;
    SpscRing<Message> ring(16);  // small, so both sides meet full and empty often
    std::thread producer([&] {
        for (std::uint32_t n = 0; n < Count; ++n) {
            const Message m{n, ~n, n / 2.0};
            while (!ring.Push(m))
                std::this_thread::yield();
        }
    });
    std::uint32_t expected = 0;
    bool whole = true;
    while (expected < Count) {
        Message m;
        if (!ring.Pop(m)) {
            std::this_thread::yield();
            continue;
        }
        whole = whole && m.number == expected && m.check == ~expected && m.half == expected / 2.0;
        ++expected;
    }
    producer.join();
    EXPECT_TRUE(whole);
    EXPECT_TRUE(ring.Empty());
}

TEST(SpscRingThreads, TheConsumerClearsWhileTheProducerPushes)
{
    SpscRing<std::uint32_t> ring(8);
    std::atomic<bool> running{true};
    std::thread producer([&] {
        std::uint32_t n = 0;
        while (running.load())
            if (ring.Push(n))
                ++n;
    });
    // What is taken after a Clear is still in order: the values pushed later.
    std::uint32_t last = 0;
    bool ordered = true;
    for (int round = 0; round < 20000; ++round) {
        if (round % 7 == 0)
            ring.Clear();
        std::uint32_t v = 0;
        if (ring.Pop(v)) {
            ordered = ordered && v >= last;
            last = v;
        }
    }
    running = false;
    producer.join();
    EXPECT_TRUE(ordered);
    EXPECT_LT(ring.Count(), ring.Slots());
}
