#include "signal/signal_graph.h"

#include "platform/threads/mutex.h"

#include <algorithm>
#include <cmath>

// --- pipe ---------------------------------------------------------------

MGDynSigPipe::MGDynSigPipe(MGDynSigContext* ctx, int inletCount, int outletCount)
    : inlets(static_cast<std::size_t>(std::max(inletCount, 0))),
      outlets(static_cast<std::size_t>(std::max(outletCount, 0)))
{
    for (auto& in : inlets)
        in.signal = &MGSilentSignal();
    for (auto& out : outlets)
        out.signal = std::make_unique<MGSignal>(0.0f);
    if (ctx) {
        context = ctx;
        ctx->AddPipe(this);
    }
}

// The caller holds the graph lock (the analysis cannot name it: the context
// is the pipe's).
MGDynSigPipe::~MGDynSigPipe() NO_THREAD_SAFETY_ANALYSIS
{
    if (context)
        context->RemovePipe(this);
}

void MGDynSigPipe::SetContext(MGDynSigContext* ctx)
{
    if (ctx == context)
        return;
    if (context)
        context->RemovePipe(this);
    context = ctx;
    if (context)
        context->AddPipe(this);
}

bool MGDynSigPipe::InProcessingOrder() const { return context && mark == context->Pass(); }

void MGDynSigPipe::SumInlets()
{
    for (Inlet* in : summingInlets) {
        MGSignal& sum = *in->sum;
        const auto& first = in->sources.front();
        sum.Copy(first.pipe->OutletSignal(first.outlet));
        for (std::size_t k = 1; k < in->sources.size(); ++k)
            sum.Add(in->sources[k].pipe->OutletSignal(in->sources[k].outlet));
    }
}

void MGDynSigPipe::ProcessBatch(MGDynSigPipe* const* pipes, int count)
{
    for (int k = 0; k < count; ++k)
        pipes[k]->Process();
}

// --- feedback guard -----------------------------------------------------

MGDynSigContext::OutletLimiter::OutletLimiter(MGDynSigPipe* pipe_, int outlet_)
    : limiter(1.0f, 2.0f, 0.05, 0.0, 0.05), pipe(pipe_), outlet(outlet_)
{
    // A dither of +-0.001/32768 keeps the loop's filters out of denormals.
    noise.SetSymmetricRange(3.0517578125e-8);
}

void MGDynSigContext::OutletLimiter::Process(MGSignal& signal)
{
    // One NaN or infinity would poison the loop's filters for good.
    float* s = signal.Data();
    for (std::uint32_t i = 0; i < MGBlockSize; ++i)
        if (!std::isfinite(s[i]))
            s[i] = 0.0f;
    noise.AddTo(signal);
    dcBlocker.Process(signal, signal);
    limiter.Process(signal, signal);
}

// --- context ------------------------------------------------------------

MGDynSigContext::MGDynSigContext() = default;

MGDynSigContext::~MGDynSigContext()
{
    destroying = true;
    // A pipe whose owner outlives the context must not call back into it.
    for (MGDynSigPipe* p : allPipes)
        p->context = nullptr;
    while (!ownedPipes.empty())
        ownedPipes.pop_back();
    while (!limiters.empty())
        limiters.pop_back();
}

void MGDynSigContext::DeletePipe(MGDynSigPipe* p)
{
    const auto it = std::find_if(ownedPipes.begin(), ownedPipes.end(), [p](const auto& o) { return o.get() == p; });
    if (it == ownedPipes.end())
        return;
    std::unique_ptr<MGDynSigPipe> owned = std::move(*it);
    ownedPipes.erase(it);
    owned.reset();  // unregisters from its context
}

void MGDynSigContext::AddPipe(MGDynSigPipe* p)
{
    p->context = this;
    allPipes.push_back(p);
    planStale = true;
    plan.Reserve(allPipes.size(), connectionCount);
    if (!p->outlets.empty()) {
        p->mark = pass - 1;  // outside the order until a connection pulls it in
        return;
    }
    p->mark = pass;
    terminalPipes.push_back(p);
    updateList.push_back(p);
}

namespace {

// Removes p from a list that holds it at most once, searching from the end:
// pipes mostly leave in the reverse of the order they came.
void EraseFromList(std::vector<MGDynSigPipe*>& list, MGDynSigPipe* p)
{
    const auto it = std::find(list.rbegin(), list.rend(), p);
    if (it != list.rend())
        list.erase(std::next(it).base());
}

}  // namespace

void MGDynSigContext::RemovePipe(MGDynSigPipe* p)
{
    if (destroying)
        return;
    planStale = true;
    EraseFromList(allPipes, p);
    if (p->mark == pass)
        EraseFromList(updateList, p);
    p->mark = pass - 1;

    for (int i = 0; i < p->InletCount(); ++i)
        while (!p->inlets[i].sources.empty()) {
            const auto src = p->inlets[i].sources.back();
            Disconnect(src.pipe, src.outlet, p, i);
        }
    for (int o = 0; o < p->OutletCount(); ++o)
        while (!p->outlets[o].destinations.empty()) {
            const auto dst = p->outlets[o].destinations.back();
            Disconnect(p, o, dst.pipe, dst.inlet);
        }

    // A rebuild on the way (one noted in a deferral, or one that ran while
    // p still had destinations) may have taken p in again.
    if (p->mark == pass) {
        EraseFromList(updateList, p);
        p->mark = pass - 1;
    }
    if (p->outlets.empty()) {
        EraseFromList(terminalPipes, p);
        OrderChanged();
    } else if (std::any_of(limiters.begin(), limiters.end(), [p](const auto& l) { return l->pipe == p; })) {
        // A guard must not outlive the pipe it guards.
        RebuildOrder();
    }
}

bool MGDynSigContext::Connect(MGDynSigPipe* s, int o, MGDynSigPipe* d, int i)
{
    if (o < 0 || o >= s->OutletCount() || i < 0 || i >= d->InletCount())
        return false;
    auto& inlet = d->inlets[i];
    const bool wasSumming = inlet.sources.size() >= 2;
    s->outlets[o].destinations.push_back({d, i});
    inlet.sources.push_back({s, o});
    planStale = true;
    plan.Reserve(allPipes.size(), ++connectionCount);
    if (!wasSumming) {
        if (inlet.sources.size() == 1) {
            inlet.signal = s->outlets[o].signal.get();
        } else {
            inlet.sum = std::make_unique<MGSignal>(0.0f);
            inlet.signal = inlet.sum.get();
            d->summingInlets.push_back(&inlet);
        }
    }
    if (d->mark == pass)
        OrderChanged();
    return true;
}

bool MGDynSigContext::Disconnect(MGDynSigPipe* s, int o, MGDynSigPipe* d, int i)
{
    if (o < 0 || o >= s->OutletCount() || i < 0 || i >= d->InletCount())
        return false;
    auto& dests = s->outlets[o].destinations;
    const auto dit =
        std::find_if(dests.begin(), dests.end(), [&](const auto& r) { return r.pipe == d && r.inlet == i; });
    if (dit != dests.end())
        dests.erase(dit);

    auto& inlet = d->inlets[i];
    auto& srcs = inlet.sources;
    const auto sit =
        std::find_if(srcs.begin(), srcs.end(), [&](const auto& r) { return r.pipe == s && r.outlet == o; });
    if (sit != srcs.end()) {
        srcs.erase(sit);
        planStale = true;
        --connectionCount;
        if (srcs.size() < 2) {
            if (srcs.empty()) {
                inlet.signal = &MGSilentSignal();
            } else {
                inlet.signal = srcs.front().pipe->outlets[srcs.front().outlet].signal.get();
            }
            inlet.sum.reset();
            auto& summing = d->summingInlets;
            summing.erase(std::remove(summing.begin(), summing.end(), &inlet), summing.end());
        }
    }

    if (s->mark == pass &&
        std::all_of(s->outlets.begin(), s->outlets.end(), [](const auto& out) { return out.destinations.empty(); }))
        OrderChanged();
    return true;
}

void MGDynSigContext::DeferOrder() { ++deferrals; }

void MGDynSigContext::ResumeOrder()
{
    if (deferrals > 0 && --deferrals == 0 && orderPending)
        RebuildOrder();
}

void MGDynSigContext::OrderChanged()
{
    if (deferrals == 0) {
        RebuildOrder();
        return;
    }
    // A rebuild costs a walk of the graph: one after as many changes as there
    // are pipes keeps a long run of changes linear in all.
    orderPending = true;
    if (++pendingChanges > allPipes.size())
        RebuildOrder();
}

void MGDynSigContext::RebuildOrder()
{
    orderPending = false;
    pendingChanges = 0;
    planStale = true;
    ++pass;
    updateList.clear();
    for (auto& l : limiters)
        oldLimiters.push_back(std::move(l));
    limiters.clear();
    for (MGDynSigPipe* t : terminalPipes)
        Visit(t);
    while (!oldLimiters.empty())
        oldLimiters.pop_back();  // those no walk took back, last first
}

void MGDynSigContext::Visit(MGDynSigPipe* start)
{
    // Depth first, with the walk on a stack of its own rather than the
    // thread's (a chain may be tens of thousands of pipes long): a pipe's
    // sources in inlet order, each inlet's in connection order, then the
    // pipe itself.
    Enter(start);
    while (!walk.empty()) {
        WalkStep& step = walk.back();
        MGDynSigPipe* p = step.pipe;
        if (step.inlet == p->inlets.size()) {
            updateList.push_back(p);
            p->onWalk = false;
            walk.pop_back();
            continue;
        }
        const auto& sources = p->inlets[step.inlet].sources;
        if (step.source == sources.size()) {
            ++step.inlet;
            step.source = 0;
            continue;
        }
        const auto src = sources[step.source++];
        if (src.pipe->mark != pass)
            Enter(src.pipe);  // step may move with the stack: not used after this
        else if (src.pipe->onWalk)
            GuardOutlet(src.pipe, src.outlet);  // this edge closes a loop
    }
}

void MGDynSigContext::Enter(MGDynSigPipe* p)
{
    p->onWalk = true;
    p->mark = pass;
    walk.push_back({p, 0, 0});
}

void MGDynSigContext::GuardOutlet(MGDynSigPipe* s, int o)
{
    const auto same = [&](const std::unique_ptr<OutletLimiter>& l) { return l && l->pipe == s && l->outlet == o; };
    if (std::any_of(limiters.begin(), limiters.end(), same))
        return;
    const auto old = std::find_if(oldLimiters.begin(), oldLimiters.end(), same);
    if (old != oldLimiters.end())
        limiters.push_back(std::move(*old));  // keeps its state
    else
        limiters.push_back(std::make_unique<OutletLimiter>(s, o));
}

void MGDynSigContext::ResetAll()
{
    platform::LockGuard guard(lock);
    for (MGDynSigPipe* p : updateList)
        p->Reset();
}

void MGDynSigContext::ProcessBlock()
{
    platform::LockGuard guard(lock);
    if (planStale || plan.PipeCount() != updateList.size()) {
        plan.Build(updateList);
        planStale = false;
    }
    MGDynSigPipe* const* pipes = plan.Pipes();
    for (const MGBatchPlan::Step& step : plan.Steps()) {
        MGDynSigPipe* const* group = pipes + step.first;
        for (std::uint32_t k = 0; k < step.count; ++k)
            group[k]->SumInlets();
        if (step.count == 1)
            group[0]->Process();
        else
            group[0]->ProcessBatch(group, static_cast<int>(step.count));
    }
    for (auto& l : limiters)
        l->Process(l->pipe->OutletSignal(l->outlet));
    if (ClockRunning.load(std::memory_order_relaxed))
        ClockPosition.store(ClockPosition.load(std::memory_order_relaxed) +
                                MGBlockSize / SamplesPerTick.load(std::memory_order_relaxed),
                            std::memory_order_relaxed);
}
