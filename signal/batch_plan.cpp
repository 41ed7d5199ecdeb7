#include "signal/batch_plan.h"

#include "signal/signal_graph.h"

#include <algorithm>

namespace {

// Grows v's capacity to at least n, geometrically.
template <typename T>
void Grow(std::vector<T>& v, std::size_t n)
{
    if (v.capacity() < n)
        v.reserve(std::max(n, 2 * v.capacity()));
}

}  // namespace

void MGBatchPlan::Reserve(std::size_t pipeCount, std::size_t connections)
{
    Grow(pipes, pipeCount);
    Grow(steps, pipeCount);
    Grow(kindOf, pipeCount);
    Grow(waitingFor, pipeCount);
    Grow(firstAfter, pipeCount + 1);
    Grow(done, pipeCount);
    Grow(ready, pipeCount);
    Grow(after, connections);
}

int MGBatchPlan::KindIndex(const MGBatchKind* kind)
{
    if (!kind)
        return -1;
    for (std::uint32_t k = 0; k < kindCount; ++k)
        if (kinds[k] == kind)
            return static_cast<int>(k);
    if (kindCount == MaxKinds)
        return -1;
    kinds[kindCount] = kind;
    return static_cast<int>(kindCount++);
}

void MGBatchPlan::Build(const std::vector<MGDynSigPipe*>& order)
{
    const std::uint32_t n = static_cast<std::uint32_t>(order.size());
    pipes.clear();
    steps.clear();
    kindCount = 0;
    ++stamp;
    kindOf.assign(n, -1);
    bool anyKind = false;
    for (std::uint32_t i = 0; i < n; ++i) {
        MGDynSigPipe* p = order[i];
        p->planStamp = stamp;
        p->planPosition = i;
        kindOf[i] = KindIndex(p->BatchKind());
        anyKind = anyKind || kindOf[i] >= 0;
    }
    if (!anyKind) {
        pipes.assign(order.begin(), order.end());
        for (std::uint32_t i = 0; i < n; ++i)
            steps.push_back({i, 1});
        return;
    }

    // Every connection between two pipes of the order makes the later one
    // wait for the earlier one, whichever way the signal flows.
    waitingFor.assign(n, 0);
    firstAfter.assign(n + 1, 0);
    auto forEachEdge = [&](auto&& edge) {
        for (std::uint32_t i = 0; i < n; ++i) {
            const MGDynSigPipe* p = order[i];
            for (int in = 0; in < p->InletCount(); ++in)
                for (const auto& source : p->GetInlet(in).sources) {
                    const MGDynSigPipe* s = source.pipe;
                    if (s == p || s->planStamp != stamp)
                        continue;  // a pipe reading itself, or a source outside the order
                    const std::uint32_t j = s->planPosition;
                    edge(std::min(i, j), std::max(i, j));
                }
        }
    };
    forEachEdge([&](std::uint32_t earlier, std::uint32_t later) {
        ++firstAfter[earlier + 1];
        ++waitingFor[later];
    });
    for (std::uint32_t i = 0; i < n; ++i)
        firstAfter[i + 1] += firstAfter[i];
    after.resize(firstAfter[n]);
    {
        // firstAfter[i] counts up while filling and is put back after.
        forEachEdge([&](std::uint32_t earlier, std::uint32_t later) { after[firstAfter[earlier]++] = later; });
        for (std::uint32_t i = n; i > 0; --i)
            firstAfter[i] = firstAfter[i - 1];
        firstAfter[0] = 0;
    }

    // One region of the ready list per kind, as long as its number of pipes.
    std::uint32_t members[MaxKinds] = {};
    for (std::uint32_t i = 0; i < n; ++i)
        if (kindOf[i] >= 0)
            ++members[kindOf[i]];
    std::uint32_t begin = 0;
    for (std::uint32_t k = 0; k < kindCount; ++k) {
        readyBegin[k] = readyHead[k] = readyTail[k] = begin;
        begin += members[k];
    }
    ready.resize(begin);
    auto becomeReady = [&](std::uint32_t i) {
        if (kindOf[i] >= 0)
            ready[readyTail[kindOf[i]]++] = i;
    };
    for (std::uint32_t i = 0; i < n; ++i)
        if (waitingFor[i] == 0)
            becomeReady(i);

    done.assign(n, 0);
    auto run = [&](std::uint32_t i) {
        done[i] = 1;
        pipes.push_back(order[i]);
        for (std::uint32_t e = firstAfter[i]; e < firstAfter[i + 1]; ++e)
            if (--waitingFor[after[e]] == 0)
                becomeReady(after[e]);
    };
    for (std::uint32_t next = 0; next < n; ++next) {
        if (done[next])
            continue;
        // Everything before next has run, so next waits for nothing.
        const std::uint32_t first = static_cast<std::uint32_t>(pipes.size());
        const int kind = kindOf[next];
        if (kind < 0) {
            run(next);
        } else {
            // Take the kind's ready pipes as they stand: those that become
            // ready while these run wait for a later step.
            const std::uint32_t head = readyHead[kind];
            const std::uint32_t tail = readyTail[kind];
            readyHead[kind] = tail;
            for (std::uint32_t r = head; r < tail; ++r)
                run(ready[r]);
        }
        steps.push_back({first, static_cast<std::uint32_t>(pipes.size()) - first});
    }
}
