// The order in which a graph's block runs its pipes, with the pipes of one
// batch kind that are ready together gathered into one step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class MGDynSigPipe;
struct MGBatchKind;

// Built from the processing order (a list in which every pipe follows the
// sources it reads this block, and precedes the pipes that read it one
// block late through a feedback loop). Walking the order, the first pipe
// not yet run is always ready; when it has a batch kind, every other pipe
// of that kind that is ready at this point joins it in one step. A pipe is
// ready when the pipes it must follow have run: its sources earlier in the
// order, and the pipes that read it through a loop. Pipes without a kind
// keep their order; pipes with one move forward to the first step of their
// kind they are ready for. Every connection keeps its direction, so each
// pipe reads exactly what the processing order gives it.
class MGBatchPlan {
public:
    // One step: pipes [first, first + count) of Pipes(); with count > 1
    // they share one batch kind and none reads another.
    struct Step {
        std::uint32_t first;
        std::uint32_t count;
    };

    // Makes room for an order of up to pipes pipes with up to connections
    // connections between them, so that Build does not allocate. GUI thread.
    void Reserve(std::size_t pipes, std::size_t connections);
    // Rebuilds the plan from order. Allocates nothing when Reserve covered
    // the graph; runs in time linear in the pipes and their connections.
    void Build(const std::vector<MGDynSigPipe*>& order);

    const std::vector<Step>& Steps() const { return steps; }
    MGDynSigPipe* const* Pipes() const { return pipes.data(); }
    // The number of pipes the plan runs: the length of the order it was built from.
    std::size_t PipeCount() const { return pipes.size(); }

private:
    static constexpr int MaxKinds = 32;  // distinct batch kinds gathered; further kinds run alone

    int KindIndex(const MGBatchKind* kind);

    std::vector<MGDynSigPipe*> pipes;  // in the order they run
    std::vector<Step> steps;

    // Scratch of Build, indexed by position in the order.
    std::vector<int> kindOf;                // index into kinds, -1 for none
    std::vector<std::uint32_t> waitingFor;  // pipes still to run before this one
    std::vector<std::uint32_t> firstAfter;  // start of its run-after list in after
    std::vector<std::uint32_t> after;       // the pipes that wait for it, by position
    std::vector<std::uint8_t> done;
    std::vector<std::uint32_t> ready;  // per kind, a region of its ready pipes
    const MGBatchKind* kinds[MaxKinds] = {};
    std::uint32_t kindCount = 0;
    std::uint32_t readyBegin[MaxKinds] = {};  // where each kind's region starts
    std::uint32_t readyHead[MaxKinds] = {};   // first ready pipe not yet taken
    std::uint32_t readyTail[MaxKinds] = {};   // one past the last ready pipe
    std::uint32_t stamp = 0;                  // marks the pipes of the current build
};
