/*
 * Checks that property values written on one thread reach a processor whose Process runs on
 * another thread inside ctx.ProcessBlock, and that adopting, connecting and deleting pipes under
 * ctx.lock can interleave with that loop. Polling registers its three properties once, in a static
 * ClassInfo shared by all instances. On each Process it tests and clears a property's change flag
 * before reading it, keeping the last value seen and whether a range pair came apart. Both tests
 * stop the audio thread with a release store that its acquire load pairs with, then check the
 * results after join.
 */
#include "tests/signal/test_processors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Polls its properties like every processor: test and clear, then read.
class Polling : public MGSignalProcessor {
public:
    // One inlet and no outlets, like Sink, so the pipe is terminal and is processed without any
    // connection.
    Polling() : MGSignalProcessor(1, 0) {}
    MGStaticPropertyTable table;
    MGDoubleProperty level{0.0};
    MGRangeProperty span{0.0f, 1.0f};
    MGBoolProperty on{false};
    MGPropertyTable* GetPropertyTable() override
    {
        static MGStaticPropertyTable::ClassInfo info;
        if (!info.registered) {
            info.AddProperty(&table, &level, "Level", &mgVolumeUnits, 0, 1, true);
            info.AddProperty(&table, &span, "Span", &mgFractionUnits, 0, 1, true);
            info.AddProperty(&table, &on, "On", &mgAbstractUnits, 0, 0, true);
            info.registered = true;
        }
        table.SetClassInfo(&info);
        return &table;
    }
    void Process() override
    {
        if (level.TestAndClearChanged())
            seenLevel = level.Get();
        if (span.TestAndClearChanged()) {
            float lo = 0.0f, hi = 0.0f;
            span.Get(lo, hi);
            // Every write sets hi to lo + 1, so any other pair means Get mixed halves of two
            // different writes.
            if (hi != lo + 1.0f)  // written together, never torn
                torn = true;
            seenLow = lo;
        }
        if (on.TestAndClearChanged())
            seenOn = on.Get();
    }
    double seenLevel = 0.0;
    float seenLow = 0.0f;
    bool seenOn = false;
    bool torn = false;
};

}  // namespace

TEST(PropertyHandOver, WritesFromOneThreadReachTheAudioThread)
{
    MGDynSigContext ctx;
    Polling* p = nullptr;
    {
        platform::LockGuard g(ctx.lock);
        p = ctx.Adopt(std::make_unique<Polling>());
    }
    p->GetPropertyTable();
    std::atomic<bool> done{false};
    std::thread audio([&] {
        while (!done.load(std::memory_order_acquire))
            ctx.ProcessBlock();
        ctx.ProcessBlock();  // the block after the last write sees it
    });
    constexpr int kWrites = 20000;
    for (int i = 1; i <= kWrites; ++i) {
        p->level.Set(i);
        p->span.Set(static_cast<float>(i), static_cast<float>(i) + 1.0f);
        p->on.Set(i % 2 == 0);
    }
    done.store(true, std::memory_order_release);
    audio.join();
    EXPECT_FALSE(p->torn);
    // The last loop pass wrote 20000 to each property, and 20000 is even, so on ends true.
    EXPECT_EQ(p->seenLevel, kWrites);
    EXPECT_EQ(p->seenLow, static_cast<float>(kWrites));
    EXPECT_TRUE(p->seenOn);
}

TEST(PropertyHandOver, StructuralEditsUnderTheLockWhileProcessing)
{
    MGDynSigContext ctx;
    Sink* sink = nullptr;
    {
        platform::LockGuard g(ctx.lock);
        sink = ctx.Adopt(std::make_unique<Sink>());
    }
    std::atomic<bool> done{false};
    std::thread audio([&] {
        while (!done.load(std::memory_order_acquire))
            ctx.ProcessBlock();
    });
    for (int i = 0; i < 500; ++i) {
        platform::LockGuard g(ctx.lock);
        auto* src = ctx.Adopt(std::make_unique<ConstSource>(1.0f));
        ctx.Connect(src, 0, sink, 0);
        if (i % 2)
            ctx.DeletePipe(src);
    }
    done.store(true, std::memory_order_release);
    audio.join();
    ctx.ProcessBlock();
    // Odd i deletes its source, so 250 of the 500 constant 1.0 sources stay connected, and inlet 0
    // sums them to 250.
    EXPECT_EQ(sink->last[0], 250.0f);
}
