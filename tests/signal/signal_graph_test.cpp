#include "tests/signal/test_processors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A context whose pipes the test creates; the context deletes them.
struct Graph : ::testing::Test {
    MGDynSigContext ctx;

    template <typename T, typename... Args>
    T* Add(Args&&... args)
    {
        platform::LockGuard g(ctx.lock);
        return ctx.Adopt(std::make_unique<T>(std::forward<Args>(args)...));
    }
    bool Connect(MGDynSigPipe* s, int o, MGDynSigPipe* d, int i)
    {
        platform::LockGuard g(ctx.lock);
        return ctx.Connect(s, o, d, i);
    }
    bool Disconnect(MGDynSigPipe* s, int o, MGDynSigPipe* d, int i)
    {
        platform::LockGuard g(ctx.lock);
        return ctx.Disconnect(s, o, d, i);
    }
    void Delete(MGDynSigPipe* p)
    {
        platform::LockGuard g(ctx.lock);
        ctx.DeletePipe(p);
    }
    std::vector<MGDynSigPipe*> Order() const { return ctx.UpdateList(); }
};

// out = in + feedback inlet, to build loops: inlet 0 input, inlet 1 feedback.
class Adder : public MGSignalProcessor {
public:
    Adder() : MGSignalProcessor(2, 1) {}
    void Process() override { OutletSignal(0).Copy(InletSignal(0)).Add(InletSignal(1)); }
};

}  // namespace

TEST_F(Graph, ChainWithoutTerminalIsNeverProcessedOrReset)
{
    auto* src = Add<ConstSource>(1.0f);
    auto* mid = Add<Pass>();
    EXPECT_TRUE(Connect(src, 0, mid, 0));
    EXPECT_TRUE(Order().empty());
    ctx.ProcessBlock();
    ctx.ResetAll();
    EXPECT_EQ(src->processed, 0);
    EXPECT_EQ(mid->processed, 0);
    EXPECT_EQ(mid->resets, 0);
    EXPECT_FALSE(mid->InProcessingOrder());
}

TEST_F(Graph, TerminalPipesPullTheirSourcesInFirst)
{
    auto* sink = Add<Sink>();
    EXPECT_EQ(Order(), (std::vector<MGDynSigPipe*>{sink}));
    ctx.ProcessBlock();
    EXPECT_EQ(sink->processed, 1);

    auto* src = Add<ConstSource>(0.25f);
    auto* mid = Add<Pass>();
    Connect(src, 0, mid, 0);  // mid is not in the order yet: no rebuild
    EXPECT_EQ(Order().size(), 1u);
    Connect(mid, 0, sink, 0);
    EXPECT_EQ(Order(), (std::vector<MGDynSigPipe*>{src, mid, sink}));
    ctx.ProcessBlock();
    EXPECT_EQ(sink->last[10], 0.25f);
    ctx.ResetAll();
    EXPECT_EQ(src->resets, 1);
    EXPECT_EQ(sink->resets, 1);
}

TEST_F(Graph, OrderIsPostOrderOfTheWalkFromTerminals)
{
    // Two terminals, a shared source, and a diamond.
    auto* t1 = Add<Sink>(2);
    auto* t2 = Add<Sink>();
    auto* s = Add<ConstSource>(1.0f, 2);
    auto* left = Add<Pass>();
    auto* right = Add<Pass>();
    Connect(s, 0, left, 0);
    Connect(s, 1, right, 0);
    Connect(right, 0, t1, 1);
    Connect(left, 0, t1, 0);
    Connect(right, 0, t2, 0);
    EXPECT_EQ(Order(), (std::vector<MGDynSigPipe*>{s, left, right, t1, t2}));
    EXPECT_TRUE(ctx.Limiters().empty());
}

TEST_F(Graph, IndexChecks)
{
    auto* src = Add<ConstSource>(1.0f);
    auto* sink = Add<Sink>();
    EXPECT_FALSE(Connect(src, 1, sink, 0));  // outlet index equal to the count
    EXPECT_FALSE(Connect(src, 0, sink, 1));
    EXPECT_FALSE(Connect(src, -1, sink, 0));
    EXPECT_FALSE(Disconnect(src, 0, sink, -1));
    EXPECT_TRUE(Disconnect(src, 0, sink, 0));  // not connected: still true
    EXPECT_TRUE(sink->GetInlet(0).sources.empty());
}

TEST_F(Graph, InletsSumSeveralSourcesAndFallBack)
{
    auto* a = Add<ConstSource>(1.0f);
    auto* b = Add<ConstSource>(2.0f);
    auto* sink = Add<Sink>();
    Connect(a, 0, sink, 0);
    EXPECT_EQ(&sink->InletSignal(0), &a->OutletSignal(0));
    Connect(b, 0, sink, 0);
    ctx.ProcessBlock();
    EXPECT_EQ(sink->last[0], 3.0f);
    Connect(b, 0, sink, 0);  // the same connection twice sums twice
    ctx.ProcessBlock();
    EXPECT_EQ(sink->last[0], 5.0f);
    Disconnect(b, 0, sink, 0);
    Disconnect(a, 0, sink, 0);
    EXPECT_EQ(&sink->InletSignal(0), &b->OutletSignal(0));  // reads the other source directly
    Disconnect(b, 0, sink, 0);
    EXPECT_EQ(&sink->InletSignal(0), &MGSilentSignal());
    ctx.ProcessBlock();
    EXPECT_EQ(sink->last[0], 0.0f);
    // The sources left the order once nothing read them.
    EXPECT_EQ(Order(), (std::vector<MGDynSigPipe*>{sink}));
}

TEST_F(Graph, FeedbackLoopGetsOneLimiterAndArrivesOneBlockLate)
{
    // src -> adder(0); adder -> pass; pass -> adder(1); adder -> sink
    auto* src = Add<ConstSource>(0.125f);
    auto* adder = Add<Adder>();
    auto* pass = Add<Pass>();
    auto* sink = Add<Sink>();
    Connect(src, 0, adder, 0);
    Connect(adder, 0, sink, 0);
    Connect(adder, 0, pass, 0);
    Connect(pass, 0, adder, 1);
    ASSERT_EQ(ctx.Limiters().size(), 1u);
    const auto* guard = ctx.Limiters()[0].get();
    EXPECT_EQ(guard->pipe, adder);  // the walk meets adder -> pass while adder is on it
    EXPECT_EQ(guard->outlet, 0);
    EXPECT_EQ(Order(), (std::vector<MGDynSigPipe*>{src, pass, adder, sink}));

    ctx.ProcessBlock();
    EXPECT_EQ(sink->last[0], 0.125f);  // the loop's first pass brings silence
    ctx.ProcessBlock();
    // One block late, through the guard (dither, DC blocker): about doubled.
    EXPECT_NEAR(sink->last[0], 0.25f, 0.001f);
    // Growing without bound is stopped by the guard's limiter.
    for (int i = 0; i < 2000; ++i)
        ctx.ProcessBlock();
    for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
        ASSERT_TRUE(std::isfinite(sink->last[i]));
        ASSERT_LE(std::fabs(pass->OutletSignal(0)[i]), 2.0f);
    }
}

TEST_F(Graph, LoopGuardSurvivesReconnectionWithItsState)
{
    // sink <- a, a -> b -> a: the walk closes the loop on a -> b.
    auto* a = Add<Pass>();
    auto* b = Add<Pass>();
    auto* sink = Add<Sink>();
    Connect(a, 0, sink, 0);
    Connect(a, 0, b, 0);
    Connect(b, 0, a, 0);
    ASSERT_EQ(ctx.Limiters().size(), 1u);
    auto* guard = ctx.Limiters()[0].get();
    EXPECT_EQ(guard->pipe, a);
    guard->dcBlocker.y1 = 0.5f;  // some state

    // a keeps its connection to the sink: removing the loop edge leaves the
    // order and the guard alone until the next rebuild...
    const auto order = Order();
    Disconnect(a, 0, b, 0);
    EXPECT_EQ(Order(), order);
    ASSERT_EQ(ctx.Limiters().size(), 1u);
    // ...and reconnecting it finds the same guard again, state and all.
    Connect(a, 0, b, 0);
    ASSERT_EQ(ctx.Limiters().size(), 1u);
    EXPECT_EQ(ctx.Limiters()[0].get(), guard);
    EXPECT_EQ(guard->dcBlocker.y1, 0.5f);

    // A rebuild that no longer finds the loop drops the guard.
    Disconnect(b, 0, a, 0);  // b has no destination left: rebuild
    EXPECT_TRUE(ctx.Limiters().empty());
    EXPECT_EQ(Order(), (std::vector<MGDynSigPipe*>{a, sink}));
}

TEST_F(Graph, SelfLoopIsGuardedAndRemovingAGuardedPipeDropsItsGuard)
{
    auto* a = Add<Adder>();
    auto* sink = Add<Sink>();
    Connect(a, 0, sink, 0);
    Connect(a, 0, a, 1);
    ASSERT_EQ(ctx.Limiters().size(), 1u);
    EXPECT_EQ(ctx.Limiters()[0]->pipe, a);

    // b -> c -> b loop, where b also feeds the sink; deleting c's partner
    // leaves no guard on a deleted pipe.
    auto* b = Add<Pass>();
    auto* c = Add<Pass>(1, 2);
    auto* d = Add<Sink>();
    Connect(b, 0, sink, 0);
    Connect(b, 0, c, 0);
    Connect(c, 0, b, 0);
    Connect(c, 1, d, 0);
    ASSERT_EQ(ctx.Limiters().size(), 2u);
    Delete(c);
    for (const auto& l : ctx.Limiters())
        EXPECT_NE(l->pipe, static_cast<MGDynSigPipe*>(c));
    ctx.ProcessBlock();
    Delete(a);
    EXPECT_TRUE(ctx.Limiters().empty());
    ctx.ProcessBlock();
    Delete(sink);
    EXPECT_EQ(Order(), (std::vector<MGDynSigPipe*>{d}));
}

TEST_F(Graph, GuardTurnsNonFiniteSamplesIntoSilence)
{
    auto* src = Add<ConstSource>(std::numeric_limits<float>::quiet_NaN());
    auto* adder = Add<Adder>();
    auto* sink = Add<Sink>();
    Connect(src, 0, adder, 0);
    Connect(adder, 0, sink, 0);
    Connect(adder, 0, adder, 1);
    for (int i = 0; i < 3; ++i)
        ctx.ProcessBlock();
    src->value = 0.5f;
    ctx.ProcessBlock();
    ctx.ProcessBlock();
    // The loop recovered: the guarded outlet held no NaN into the next pass.
    EXPECT_TRUE(std::isfinite(sink->last[100]));
    EXPECT_NEAR(sink->last[100], 1.0f, 0.01f);
}

TEST_F(Graph, ClockAdvancesWhileRunning)
{
    EXPECT_EQ(ctx.SamplesPerTick.load(), 918.75);
    ctx.ProcessBlock();
    EXPECT_EQ(ctx.ClockPosition.load(), 0.0);
    ctx.ClockRunning = true;
    ctx.ProcessBlock();
    ctx.ProcessBlock();
    EXPECT_DOUBLE_EQ(ctx.ClockPosition.load(), 2 * 256 / 918.75);
}

TEST_F(Graph, PipesMoveBetweenContexts)
{
    auto* src = Add<ConstSource>(1.0f);
    auto* sink = Add<Sink>();
    Connect(src, 0, sink, 0);
    {
        platform::LockGuard g(ctx.lock);
        sink->SetContext(nullptr);
    }
    EXPECT_TRUE(Order().empty());
    EXPECT_EQ(&sink->InletSignal(0), &MGSilentSignal());
    EXPECT_EQ(ctx.AllPipes().size(), 1u);
    MGDynSigContext other;
    {
        platform::LockGuard g(other.lock);
        sink->SetContext(&other);
    }
    EXPECT_EQ(other.UpdateList().size(), 1u);
}

TEST(MGDynSigContext, DestructorDeletesThePipesItOwnsAndDetachesTheOthers)
{
    static int destroyed = 0;
    struct Counted : Pass {
        ~Counted() override { ++destroyed; }
    };
    auto kept = std::make_unique<Sink>();  // its maker keeps it
    {
        MGDynSigContext ctx;
        platform::LockGuard g(ctx.lock);
        auto* a = ctx.Adopt(std::make_unique<Counted>());
        auto* b = ctx.Adopt(std::make_unique<Counted>());
        kept->SetContext(&ctx);
        ctx.Connect(a, 0, b, 0);
        ctx.Connect(b, 0, a, 0);
        ctx.Connect(b, 0, kept.get(), 0);
        ctx.ProcessBlock();
    }
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(kept->GetContext(), nullptr);
    kept.reset();  // does not reach the context that is gone
}
