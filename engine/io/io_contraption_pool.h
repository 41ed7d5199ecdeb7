// The sixteen input and output slots through which the patch reaches the
// sound devices, and the processors that belong to them.
#pragma once

#include "signal/signal_processor.h"

#include <memory>

class PLAuxIn;
class PLAuxOut;
class PLIOContraptionPool;

// What the sound input type's processor gives the pool: input slot 0.
// 0 inlets, 2 outlets (left, right), which the engine fills before each
// block.
class PLSoundInSlotProcessor : public MGSignalProcessor {
public:
    PLSoundInSlotProcessor() : MGSignalProcessor(0, 2) {}
    // Back to the start values, input file closed. Called when the slot is
    // released (GUI thread, graph lock held).
    virtual void ResetProperties() = 0;
};

// What the sound output type's processor gives the pool: output slot 0.
// 2 inlets (left, right), 0 outlets.
class PLSoundOutSlotProcessor : public MGSignalProcessor {
public:
    PLSoundOutSlotProcessor() : MGSignalProcessor(2, 0) {}
    // Back to the start values, file closed. Called when the slot is
    // released (GUI thread, graph lock held).
    virtual void ResetProperties() = 0;
    // The two signals the engine sends to the device pair after a block.
    // Audio thread, graph lock held.
    virtual void GetOutputBuffers(const MGSignal*& left, const MGSignal*& right) = 0;

    // The pool that keeps it (it watches the pool's sound input); set by the
    // pool when it makes the processor.
    void SetPool(const PLIOContraptionPool* keeper) { pool = keeper; }

protected:
    const PLIOContraptionPool* Pool() const { return pool; }

private:
    const PLIOContraptionPool* pool = nullptr;  // not owned
};

// Makes the processor of a sound slot (detached from any graph).
using PLSoundInFactory = std::unique_ptr<PLSoundInSlotProcessor> (*)();
using PLSoundOutFactory = std::unique_ptr<PLSoundOutSlotProcessor> (*)();

// Owns the processors of the input and output slots and lends each to at
// most one contraption at a time; a slot's processor is made on its first
// acquire and kept until the pool goes (the document deletes it).
//
// Slots are 0..7 for the queries; aux indexes 0..6 (slot - 1) for the aux
// acquire and release.
//
// Threads: Instance, DeleteInstance, acquire and release run on the GUI
// thread, acquire and release under the graph lock (makers and contraption
// destructors). The real-time engine reads the slots on the audio thread
// under the same lock, through the pool it took when it was given the
// document: the audio thread never calls Instance.
class PLIOContraptionPool {
public:
    static constexpr int SlotCount = 8;
    static constexpr int AuxCount = 7;

    // The single pool, made on first use. GUI thread.
    static PLIOContraptionPool& Instance();
    // Deletes the pool and every processor it made. Every document's
    // destruction calls it (Instance installs it as the document's
    // teardown). GUI thread.
    static void DeleteInstance();

    // Installed by the sound input and output types so that slot 0 can be
    // filled; without them, slot 0 cannot be acquired.
    static void SetSoundInFactory(PLSoundInFactory factory);
    static void SetSoundOutFactory(PLSoundOutFactory factory);

    ~PLIOContraptionPool();
    PLIOContraptionPool(const PLIOContraptionPool&) = delete;
    PLIOContraptionPool& operator=(const PLIOContraptionPool&) = delete;

    bool IsInputSlotUsed(int slot) const;
    bool IsOutputSlotUsed(int slot) const;
    // Lent and in its graph's processing order (something downstream
    // reaches a terminal pipe).
    bool IsInputSlotActive(int slot) const;
    // An active input slot's two signals, for the engine to fill; otherwise
    // two nulls and false.
    bool GetInputBuffers(int slot, MGSignal*& left, MGSignal*& right) const;
    // A lent output slot's two signals after a block; otherwise two nulls
    // and false.
    bool GetOutputBuffers(int slot, const MGSignal*& left, const MGSignal*& right) const;
    PLSoundInSlotProcessor* GetSoundIn() const { return soundInUsed ? soundIn.get() : nullptr; }
    PLSoundOutSlotProcessor* GetSoundOut() const { return soundOutUsed ? soundOut.get() : nullptr; }

    // Null when the slot is in use (or slot 0 has no factory).
    MGSignalProcessor* AcquireSoundIn();
    void ReleaseSoundIn();
    MGSignalProcessor* AcquireAuxIn(int i);
    void ReleaseAuxIn(int i);
    MGSignalProcessor* AcquireSoundOut();
    void ReleaseSoundOut();
    MGSignalProcessor* AcquireAuxOut(int i);
    void ReleaseAuxOut(int i);

private:
    PLIOContraptionPool();

    std::unique_ptr<PLSoundInSlotProcessor> soundIn;  // made on first acquire
    bool soundInUsed = false;
    std::unique_ptr<PLAuxIn> auxIn[AuxCount];  // aux input i = input slot i + 1
    bool auxInUsed[AuxCount] = {};
    MGSignal* inputLeft[SlotCount] = {};  // outlet signals of input slot s's processor
    MGSignal* inputRight[SlotCount] = {};
    std::unique_ptr<PLSoundOutSlotProcessor> soundOut;
    bool soundOutUsed = false;
    std::unique_ptr<PLAuxOut> auxOut[AuxCount];  // aux output i = output slot i + 1
    bool auxOutUsed[AuxCount] = {};
};
