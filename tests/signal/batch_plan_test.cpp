// Pipes of one batch kind that are ready together run in one ProcessBatch
// call, and every pipe still reads exactly what the processing order gives it.
#include "platform/threads/mutex.h"
#include "signal/noise_generator.h"
#include "signal/signal_processor.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

const MGBatchKind KindA{"A"};
const MGBatchKind KindB{"B"};

// The batches one graph handed out: the ids of each call's pipes.
using BatchLog = std::vector<std::vector<int>>;

// Its output depends on everything it reads and on its own past, so a pipe
// that ran before one of its sources, or after a pipe that should read its
// previous block, shows in the output. A batch runs its pipes last to first.
class Node final : public MGSignalProcessor {
public:
    Node(int id_, int inletTotal, int outletTotal, const MGBatchKind* kind_, BatchLog* log_)
        : MGSignalProcessor(inletTotal, outletTotal), id(id_), kind(kind_), log(log_)
    {
    }

    const MGBatchKind* BatchKind() const override { return kind; }

    void Process() override
    {
        for (int o = 0; o < OutletCount(); ++o) {
            float* y = OutletSignal(o).Data();
            for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
                float sum = 0.5f * y[i] + 0.001f * static_cast<float>(id + o) + 0.0001f * static_cast<float>(i);
                for (int in = 0; in < InletCount(); ++in)
                    sum += 0.25f * InletSignal(in)[i];
                y[i] = sum;
            }
        }
    }

    void ProcessBatch(MGDynSigPipe* const* pipes, int count) override
    {
        std::vector<int> ids;
        for (int k = 0; k < count; ++k) {
            EXPECT_EQ(pipes[k]->BatchKind(), kind);
            ids.push_back(static_cast<Node*>(pipes[k])->id);
        }
        log->push_back(ids);
        for (int k = count - 1; k >= 0; --k)
            pipes[k]->Process();
    }

    const int id;

private:
    const MGBatchKind* kind;
    BatchLog* log;
};

// A graph of Nodes that the test builds and edits.
struct Graph {
    MGDynSigContext ctx;
    std::vector<Node*> nodes;  // by id; null once deleted
    BatchLog batches;

    Node* Add(int inlets, int outlets, const MGBatchKind* kind = nullptr)
    {
        platform::LockGuard g(ctx.lock);
        Node* n = ctx.Adopt(std::make_unique<Node>(static_cast<int>(nodes.size()), inlets, outlets, kind, &batches));
        nodes.push_back(n);
        return n;
    }
    void Connect(MGDynSigPipe* s, int o, MGDynSigPipe* d, int i)
    {
        platform::LockGuard g(ctx.lock);
        ctx.Connect(s, o, d, i);
    }
    // Ids of the batches of one block.
    BatchLog Block()
    {
        batches.clear();
        ctx.ProcessBlock();
        return batches;
    }
};

}  // namespace

TEST(BatchPlan, ParallelChainsRunAsOneBatchPerKindAndStage)
{
    // Eight sources (A) each through a gain (B) into one mixer: the order
    // alternates source, gain, source, gain...
    Graph g;
    Node* mixer = g.Add(8, 1);
    Node* sink = g.Add(1, 0);
    std::vector<int> sources, gains;
    for (int k = 0; k < 8; ++k) {
        Node* s = g.Add(0, 1, &KindA);
        Node* v = g.Add(1, 1, &KindB);
        sources.push_back(s->id);
        gains.push_back(v->id);
        g.Connect(s, 0, v, 0);
        g.Connect(v, 0, mixer, k);
    }
    g.Connect(mixer, 0, sink, 0);
    const BatchLog batches = g.Block();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0], sources);
    EXPECT_EQ(batches[1], gains);
}

TEST(BatchPlan, APipeNeverSharesABatchWithWhatItReads)
{
    Graph g;
    // A chain of three A pipes beside a lone A source; the source joins the
    // chain's first pipe, the chain's pipes run one by one.
    Node* sink = g.Add(2, 0);
    Node* a1 = g.Add(0, 1, &KindA);
    Node* a2 = g.Add(1, 1, &KindA);
    Node* a3 = g.Add(1, 1, &KindA);
    Node* lone = g.Add(0, 1, &KindA);
    g.Connect(a1, 0, a2, 0);
    g.Connect(a2, 0, a3, 0);
    g.Connect(a3, 0, sink, 0);
    g.Connect(lone, 0, sink, 1);
    const BatchLog chain = g.Block();
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0], (std::vector<int>{a1->id, lone->id}));
}

// Random graphs with loops, self loops, several kinds and pipes without
// one, edited between blocks: with batching, every outlet of every block is
// the same, bit for bit, as in the same graph without it.
TEST(BatchPlan, RandomGraphsGiveWhatTheOrderGivesWithoutBatches)
{
    MGSetFixedTimeSeed(1);  // the feedback guards' dither
    int batched = 0;
    for (std::uint32_t seed = 1; seed <= 24; ++seed) {
        std::uint32_t r = seed;
        auto random = [&r](std::uint32_t n) {
            r = r * 1103515245u + 12345u;
            return ((r >> 8) & 0xFFFFFu) % n;
        };
        Graph with, without;
        const MGBatchKind* kinds[] = {&KindA, &KindB, nullptr};
        const int count = 12 + static_cast<int>(random(40));
        for (int k = 0; k < count; ++k) {
            const int inlets = static_cast<int>(random(3));
            const int outlets = random(6) == 0 ? 0 : 1 + static_cast<int>(random(2));
            with.Add(inlets, outlets, kinds[random(3)]);
            without.Add(inlets, outlets);
        }
        auto connectRandomly = [&](int connections) {
            for (int c = 0; c < connections; ++c) {
                const std::uint32_t s = random(static_cast<std::uint32_t>(count));
                const std::uint32_t d = random(static_cast<std::uint32_t>(count));
                if (!with.nodes[s] || !with.nodes[d] || with.nodes[s]->OutletCount() == 0 ||
                    with.nodes[d]->InletCount() == 0)
                    continue;
                const int o = static_cast<int>(random(static_cast<std::uint32_t>(with.nodes[s]->OutletCount())));
                const int i = static_cast<int>(random(static_cast<std::uint32_t>(with.nodes[d]->InletCount())));
                with.Connect(with.nodes[s], o, with.nodes[d], i);
                without.Connect(without.nodes[s], o, without.nodes[d], i);
            }
        };
        connectRandomly(2 * count);
        for (int block = 0; block < 12; ++block) {
            if (block % 3 == 2) {
                connectRandomly(3);
                const std::uint32_t victim = random(static_cast<std::uint32_t>(count));
                if (with.nodes[victim]) {
                    platform::LockGuard withLock(with.ctx.lock);
                    platform::LockGuard withoutLock(without.ctx.lock);
                    with.ctx.DeletePipe(with.nodes[victim]);
                    without.ctx.DeletePipe(without.nodes[victim]);
                    with.nodes[victim] = without.nodes[victim] = nullptr;
                }
            }
            batched += static_cast<int>(with.Block().size());
            without.Block();
            for (int k = 0; k < count; ++k) {
                if (!with.nodes[k])
                    continue;
                for (int o = 0; o < with.nodes[k]->OutletCount(); ++o)
                    for (std::uint32_t i = 0; i < MGBlockSize; ++i)
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(with.nodes[k]->OutletSignal(o)[i]),
                                  std::bit_cast<std::uint32_t>(without.nodes[k]->OutletSignal(o)[i]))
                            << "seed " << seed << ", block " << block << ", pipe " << k << ", outlet " << o;
            }
        }
    }
    MGClearFixedTimeSeed();
    EXPECT_GT(batched, 24);  // the graphs did put several pipes in one call
}
