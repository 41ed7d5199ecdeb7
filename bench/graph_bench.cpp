// One ProcessBlock of a graph of 100 small pipes with one feedback loop:
// the fixed cost of the graph walk, the summing inlets and the guard.
#include "signal/signal_processor.h"

#include <benchmark/benchmark.h>

namespace {

// out = in * 0.5 + in2 (a small pipe with two inlets)
class SmallPipe : public MGSignalProcessor {
public:
    SmallPipe() : MGSignalProcessor(2, 1) {}
    void Process() override { OutletSignal(0).SetScaled(0.5f, InletSignal(0)).Add(InletSignal(1)); }
};

class Source : public MGSignalProcessor {
public:
    Source() : MGSignalProcessor(0, 1) {}
    void Process() override { OutletSignal(0).Fill(0.25f); }
};

class Sink : public MGSignalProcessor {
public:
    Sink() : MGSignalProcessor(1, 0) {}
    void Process() override { benchmark::DoNotOptimize(InletSignal(0)[0]); }
};

void BM_GraphProcessBlock100(benchmark::State& state)
{
    MGDynSigContext ctx;
    platform::LockGuard guard(ctx.lock);
    auto* src = ctx.Adopt(std::make_unique<Source>());
    std::vector<SmallPipe*> pipes;
    for (int i = 0; i < 98; ++i)
        pipes.push_back(ctx.Adopt(std::make_unique<SmallPipe>()));
    auto* sink = ctx.Adopt(std::make_unique<Sink>());
    // Four parallel chains from the source to the sink; every tenth pipe
    // also takes the source on its second inlet, so some inlets sum.
    for (int i = 0; i < 98; ++i) {
        MGDynSigPipe* from = (i < 4) ? static_cast<MGDynSigPipe*>(src) : pipes[i - 4];
        ctx.Connect(from, 0, pipes[i], 0);
        if (i % 10 == 9)
            ctx.Connect(src, 0, pipes[i], 1);
    }
    for (int i = 94; i < 98; ++i)
        ctx.Connect(pipes[i], 0, sink, 0);
    // One feedback loop: the end of the first chain back into its start.
    ctx.Connect(pipes[96], 0, pipes[0], 1);
    if (ctx.UpdateList().size() != 100 || ctx.Limiters().size() != 1)
        state.SkipWithError("graph not built as intended");
    for (auto _ : state)
        ctx.ProcessBlock();
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_GraphProcessBlock100);

}  // namespace
