// The signal graph: pipes with inlets and outlets, their processing order
// and the feedback guards that cut every loop.
#pragma once

#include "platform/threads/mutex.h"
#include "platform/threads/thread_annotations.h"
#include "signal/batch_plan.h"
#include "signal/dc_blocker.h"
#include "signal/limiter.h"
#include "signal/noise_generator.h"
#include "signal/sample_block.h"

#include <atomic>
#include <memory>
#include <vector>

class MGDynSigContext;
class PLContraption;

// Names a kind of pipe that one ProcessBatch call can take several of: one
// static object per kind, usually per type (see MGDynSigPipe::BatchKind).
struct MGBatchKind {
    const char* name;  // the kind, for people reading a debugger
};

// The graph lock: re-entrant, so a thread that holds it may take it again.
// Held for a scope by platform::LockGuard.
class CAPABILITY("mutex") MGMutex : public platform::RecursiveMutex {
public:
    void Lock() ACQUIRE() { lock(); }
    void Unlock() RELEASE() { unlock(); }
};

// A node of the signal graph with fixed inlet and outlet counts.
//
// An unconnected inlet reads MGSilentSignal, an inlet with one source reads
// that outlet's block, an inlet with several sources reads their sum.
class MGDynSigPipe {
public:
    struct Inlet {
        // One source of an inlet: an outlet of a pipe.
        struct OutletRef {
            MGDynSigPipe* pipe;  // source pipe
            int outlet;          // its outlet index
        };
        std::vector<OutletRef> sources;  // in connection order
        const MGSignal* signal;          // what the inlet reads
        std::unique_ptr<MGSignal> sum;   // owned sum while it has two or more sources
    };
    struct Outlet {
        // One destination of an outlet: an inlet of a pipe.
        struct InletRef {
            MGDynSigPipe* pipe;  // destination pipe
            int inlet;           // its inlet index
        };
        std::vector<InletRef> destinations;  // in connection order
        std::unique_ptr<MGSignal> signal;    // written by Process; zero when built
    };

    // Builds the inlets (reading silence) and the outlets (zero blocks); with
    // a context, registers with it (caller holds its graph lock). The pipe
    // belongs to whoever made it; MGDynSigContext::Adopt hands it to the
    // context.
    MGDynSigPipe(MGDynSigContext* context, int inletCount, int outletCount);
    // Unregisters from the context (caller holds its graph lock).
    virtual ~MGDynSigPipe();
    MGDynSigPipe(const MGDynSigPipe&) = delete;
    MGDynSigPipe& operator=(const MGDynSigPipe&) = delete;

    // Returns the pipe to its start state. Called under the graph lock.
    virtual void Reset() {}
    // Computes one block of every outlet's signal from the inlets' signals.
    //
    // Real-time contract: runs on the audio thread (or the export's thread)
    // with the graph lock held. No allocation, no locking, no file access, no
    // waiting; never write an inlet's signal.
    virtual void Process() = 0;

    // Batch processing, for types whose pipes can advance side by side (one
    // pipe per vector lane, say). Such a type returns one MGBatchKind for
    // every pipe that one ProcessBatch call can take, and overrides
    // ProcessBatch. Each block the graph then hands it, in one call, the
    // pipes of that kind that are ready at the same point of the block (see
    // MGBatchPlan): each of them still runs after the sources it reads this
    // block and before the pipes that read it one block late through a loop.
    // A type that opts in reads in Process nothing but its inlets, its
    // properties and its own state, and writes nothing but its outlets and
    // its own state. The kind must not change while the pipe is attached.
    virtual const MGBatchKind* BatchKind() const { return nullptr; }
    // Processes pipes[0 .. count - 1], all of this pipe's kind, pipes[0]
    // being this one, with exactly the result that Process on each gives;
    // none of them reads another's outlet. Real-time contract as Process.
    // The default runs Process on each in turn.
    virtual void ProcessBatch(MGDynSigPipe* const* pipes, int count);

    const MGSignal& InletSignal(int i) const { return *inlets[i].signal; }
    MGSignal& OutletSignal(int i) { return *outlets[i].signal; }
    int InletCount() const { return static_cast<int>(inlets.size()); }
    int OutletCount() const { return static_cast<int>(outlets.size()); }
    const Inlet& GetInlet(int i) const { return inlets[i]; }
    const Outlet& GetOutlet(int i) const { return outlets[i]; }

    // Moves the pipe to another context (or none): unregisters from the old,
    // registers with the new. Caller holds the graph lock(s) (which the
    // analysis cannot name: the contexts are the pipe's).
    void SetContext(MGDynSigContext* context) NO_THREAD_SAFETY_ANALYSIS;
    MGDynSigContext* GetContext() const { return context; }
    // Whether the pipe is in its context's processing order.
    bool InProcessingOrder() const;

    // Fills the sum of every summing inlet from its sources, in source order.
    void SumInlets();

    // The contraption that holds this processor (not used by the graph).
    PLContraption* owner = nullptr;

private:
    friend class MGDynSigContext;
    friend class MGBatchPlan;

    MGDynSigContext* context = nullptr;  // null while detached
    int mark = 0;                        // == context's pass while in the order
    bool onWalk = false;                 // on the current depth-first walk
    std::vector<Inlet> inlets;
    std::vector<Inlet*> summingInlets;  // inlets with two or more sources, in the order they got there
    std::vector<Outlet> outlets;
    std::uint32_t planStamp = 0;     // the batch plan build that last placed this pipe
    std::uint32_t planPosition = 0;  // its position in that build's order
};

// The graph of one document: its pipes, their order, the feedback guards,
// the graph lock and the tempo clock's fields.
//
// The context lists every registered pipe but owns only those handed to it
// with Adopt; a pipe that its maker keeps (a contraption's processor, a slot
// of the input/output pool) is only observed, and is detached, not deleted,
// when the context goes first.
//
// Structural operations (AddPipe, RemovePipe, Connect, Disconnect,
// RebuildOrder, SetContext, destroying an attached pipe) expect the caller to
// hold the graph lock, so they never overlap ProcessBlock; they allocate and
// belong to the GUI thread. ResetAll and ProcessBlock take the lock
// themselves.
class MGDynSigContext {
public:
    // The guard on the outlet that closes a feedback loop: non-finite samples
    // become 0, then dither, DC blocking and limiting, in place.
    class OutletLimiter {
    public:
        OutletLimiter(MGDynSigPipe* pipe_, int outlet_);
        void Process(MGSignal& signal);

        MGLimiter limiter;
        MGDCBlocker dcBlocker;
        MGNoiseGenerator noise;
        MGDynSigPipe* pipe;  // guarded pipe
        int outlet;          // guarded outlet index
    };

    MGMutex lock;  // the graph lock; first member

    MGDynSigContext();
    // Detaches the registered pipes it does not own, deletes those it owns
    // (last adopted first) and the guards.
    ~MGDynSigContext();
    MGDynSigContext(const MGDynSigContext&) = delete;
    MGDynSigContext& operator=(const MGDynSigContext&) = delete;

    // Takes the pipe over and registers it (SetContext); answers it.
    template <class P>
    P* Adopt(std::unique_ptr<P> pipe) REQUIRES(lock)
    {
        P* p = pipe.get();
        ownedPipes.push_back(std::move(pipe));
        p->SetContext(this);
        return p;
    }
    // Unregisters and deletes a pipe the context owns (nothing for another).
    void DeletePipe(MGDynSigPipe* pipe) REQUIRES(lock);

    void AddPipe(MGDynSigPipe* pipe) REQUIRES(lock);
    void RemovePipe(MGDynSigPipe* pipe) REQUIRES(lock);
    // Connects outlet o of s to inlet i of d; false (nothing changes) for an
    // index out of range. Connecting the same pair twice sums it twice.
    bool Connect(MGDynSigPipe* s, int o, MGDynSigPipe* d, int i) REQUIRES(lock);
    // Removes one such connection; false only for an index out of range.
    bool Disconnect(MGDynSigPipe* s, int o, MGDynSigPipe* d, int i) REQUIRES(lock);
    // Recomputes the processing order and the feedback guards.
    void RebuildOrder() REQUIRES(lock);
    // Between DeferOrder and ResumeOrder (which nest), a change that would
    // rebuild the order only notes it; the order is rebuilt once the changes
    // noted outnumber the pipes (so that a long run of them costs linear time)
    // and at the last ResumeOrder. Pipes and connections only added meanwhile
    // end in the order they would have given one by one; until then the
    // order may lag behind them, never holding a pipe that is gone. For a
    // document being read or cleared; caller holds the graph lock for each
    // call, not necessarily from the one to the other.
    void DeferOrder() REQUIRES(lock);
    void ResumeOrder() REQUIRES(lock);
    // Resets every pipe in the processing order, under the lock.
    void ResetAll();
    // Processes one block of every pipe in the order (pipes of one batch
    // kind that are ready together in one call), then the guards, then
    // advances the clock. Audio thread (or the export); takes the lock.
    void ProcessBlock();

    int Pass() const { return pass; }
    // The lists, read with the graph lock held or while no other thread
    // changes the graph.
    const std::vector<MGDynSigPipe*>& UpdateList() const { return updateList; }
    const std::vector<MGDynSigPipe*>& AllPipes() const { return allPipes; }
    const std::vector<MGDynSigPipe*>& TerminalPipes() const { return terminalPipes; }
    const std::vector<std::unique_ptr<OutletLimiter>>& Limiters() const { return limiters; }

    // Tempo clock. Each field is read and written indivisibly; several
    // fields that must agree change under the graph lock.
    std::atomic<double> ClockPosition{0.0};                 // song position, ticks (24 per beat)
    std::atomic<double> SamplesPerTick{MGSampleRate / 48};  // samples per tick; 918.75 = 120 bpm
    std::atomic<bool> ClockRunning{false};                  // transport running

private:
    // One pipe on the walk of a rebuild, with the source to look at next.
    struct WalkStep {
        MGDynSigPipe* pipe;
        std::size_t inlet;   // inlet index
        std::size_t source;  // index among that inlet's sources
    };

    void Visit(MGDynSigPipe* start) REQUIRES(lock);
    // Puts p on the walk.
    void Enter(MGDynSigPipe* p) REQUIRES(lock);
    void GuardOutlet(MGDynSigPipe* s, int o) REQUIRES(lock);
    // Rebuilds the order now, or notes that it is due while deferred.
    void OrderChanged() REQUIRES(lock);

    // The graph's structure: changed by the GUI thread with the graph lock
    // held, read by ProcessBlock under it. `pass` is not marked: the GUI
    // thread alone writes it, and reads it (InProcessingOrder) without the
    // lock.
    bool destroying = false;
    int pass = 0;
    std::vector<MGDynSigPipe*> terminalPipes GUARDED_BY(lock);  // pipes without outlets, registration order
    std::vector<MGDynSigPipe*> updateList GUARDED_BY(lock);     // the processing order
    std::vector<MGDynSigPipe*> allPipes GUARDED_BY(lock);       // registration order
    std::vector<std::unique_ptr<MGDynSigPipe>> ownedPipes GUARDED_BY(lock);  // handed over by Adopt, in that order
    std::vector<std::unique_ptr<OutletLimiter>> limiters GUARDED_BY(lock);
    std::vector<std::unique_ptr<OutletLimiter>> oldLimiters GUARDED_BY(lock);  // scratch during a rebuild
    std::vector<WalkStep> walk GUARDED_BY(lock);                               // scratch during a rebuild
    int deferrals GUARDED_BY(lock) = 0;                                        // DeferOrder calls not yet resumed
    bool orderPending GUARDED_BY(lock) = false;                                // a rebuild is due
    std::size_t pendingChanges GUARDED_BY(lock) = 0;                           // changes noted since the last rebuild

    // How ProcessBlock runs the update list. Every change of the update list
    // or of the connections sets planStale; the next block rebuilds the plan
    // in the room that the structural operations reserved for it.
    MGBatchPlan plan GUARDED_BY(lock);
    bool planStale GUARDED_BY(lock) = true;
    std::size_t connectionCount GUARDED_BY(lock) = 0;  // sources over all inlets of all registered pipes
};
