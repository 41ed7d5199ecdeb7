/*
 * Lends each input and output slot's processor to one contraption at a time. A processor is made
 * on its slot's first acquire and kept for later ones. Slot 0 on each side is the sound input or
 * output, made through a factory that the sound types install. Slots 1..7 are aux processors made
 * here, at aux index slot - 1. Acquire marks a slot used and returns its processor, or null when
 * the slot is taken or its processor cannot be made. Release clears the mark and detaches the
 * processor, and for slot 0 also resets its properties. The queries read the same used flags.
 */
#include "engine/io/io_contraption_pool.h"

#include "engine/io/aux_contraptions.h"
#include "engine/model/patch_document.h"

namespace {

// Both start null, so slot 0 on either side cannot be acquired until the sound types install their
// makers.
PLSoundInFactory soundInFactory = nullptr;
PLSoundOutFactory soundOutFactory = nullptr;

// The single pool; GUI thread. The holder itself is never destroyed: the
// pool goes when the document deletes it (DeleteInstance), even when that
// happens while the program exits.
std::unique_ptr<PLIOContraptionPool>& ThePool()
{
    // The holder is allocated and never freed, so it outlives static destruction and
    // DeleteInstance can still reach it while the program exits.
    static auto* const pool = new std::unique_ptr<PLIOContraptionPool>();
    return *pool;
}

// Slots 0..7 for the queries; aux indexes 0..6 for the aux acquire and release.
bool ValidSlot(int slot) { return slot >= 0 && slot < PLIOContraptionPool::SlotCount; }

bool ValidAux(int i) { return i >= 0 && i < PLIOContraptionPool::AuxCount; }

}  // namespace

PLIOContraptionPool& PLIOContraptionPool::Instance()
{
    std::unique_ptr<PLIOContraptionPool>& pool = ThePool();
    // Made on first use, and again after DeleteInstance; each time the teardown is installed so
    // the document's destruction deletes this pool.
    if (!pool) {
        pool.reset(new PLIOContraptionPool);
        // The pool goes with the document that used it.
        PLDocument::SetTeardown(&PLIOContraptionPool::DeleteInstance);
    }
    return *pool;
}

// Destroying the pool frees every processor it made through its unique_ptrs; the next Instance
// builds a fresh, empty pool.
void PLIOContraptionPool::DeleteInstance() { ThePool().reset(); }

void PLIOContraptionPool::SetSoundInFactory(PLSoundInFactory factory) { soundInFactory = factory; }

void PLIOContraptionPool::SetSoundOutFactory(PLSoundOutFactory factory) { soundOutFactory = factory; }

PLIOContraptionPool::PLIOContraptionPool() = default;

PLIOContraptionPool::~PLIOContraptionPool() = default;

bool PLIOContraptionPool::IsInputSlotUsed(int slot) const
{
    if (!ValidSlot(slot))
        return false;
    // Slot 0 reads the sound flag; slot s in 1..7 reads aux index s - 1, e.g. slot 3 reads
    // auxInUsed[2].
    return slot == 0 ? soundInUsed : auxInUsed[slot - 1];
}

bool PLIOContraptionPool::IsOutputSlotUsed(int slot) const
{
    if (!ValidSlot(slot))
        return false;
    return slot == 0 ? soundOutUsed : auxOutUsed[slot - 1];
}

bool PLIOContraptionPool::IsInputSlotActive(int slot) const
{
    if (!IsInputSlotUsed(slot))
        return false;
    const MGSignalProcessor* p =
        slot == 0 ? static_cast<const MGSignalProcessor*>(soundIn.get()) : auxIn[slot - 1].get();
    // Being lent is not enough: the processor must also be in its graph's processing order before
    // the engine gets its buffers.
    return p && p->InProcessingOrder();
}

bool PLIOContraptionPool::GetInputBuffers(int slot, MGSignal*& left, MGSignal*& right) const
{
    if (!IsInputSlotActive(slot)) {
        left = right = nullptr;
        return false;
    }
    // Recorded when the slot's processor was made, and unchanged while the pool keeps it.
    left = inputLeft[slot];
    right = inputRight[slot];
    return true;
}

bool PLIOContraptionPool::GetOutputBuffers(int slot, const MGSignal*& left, const MGSignal*& right) const
{
    // Cleared first, so a refused slot always hands back two nulls.
    left = right = nullptr;
    if (!IsOutputSlotUsed(slot))
        return false;
    if (slot == 0) {
        // Slot 0 lets the sound output processor choose its signals; an aux output gives its own
        // Left and Right.
        soundOut->GetOutputBuffers(left, right);
    } else {
        left = &auxOut[slot - 1]->Left();
        right = &auxOut[slot - 1]->Right();
    }
    return true;
}

MGSignalProcessor* PLIOContraptionPool::AcquireSoundIn()
{
    if (soundInUsed)
        return nullptr;
    if (!soundIn) {
        // With no factory, or a factory that returns null, the slot stays unused and soundIn stays
        // null, so a later acquire tries again.
        if (!soundInFactory || !(soundIn = soundInFactory()))
            return nullptr;
        // Outlet pointers are taken once, when the processor is made, and reused on every later
        // acquire.
        inputLeft[0] = &soundIn->OutletSignal(0);
        inputRight[0] = &soundIn->OutletSignal(1);
    }
    soundInUsed = true;
    return soundIn.get();
}

void PLIOContraptionPool::ReleaseSoundIn()
{
    if (!soundInUsed)
        return;
    soundInUsed = false;
    // The processor is kept but detached and reset, so the next contraption that acquires slot 0
    // starts from the start values.
    soundIn->SetContext(nullptr);
    soundIn->ResetProperties();
}

MGSignalProcessor* PLIOContraptionPool::AcquireAuxIn(int i)
{
    if (!ValidAux(i) || auxInUsed[i])
        return nullptr;
    if (!auxIn[i]) {
        auxIn[i] = std::make_unique<PLAuxIn>();
        inputLeft[i + 1] = &auxIn[i]->OutletSignal(0);
        inputRight[i + 1] = &auxIn[i]->OutletSignal(1);
    }
    auxInUsed[i] = true;
    return auxIn[i].get();
}

void PLIOContraptionPool::ReleaseAuxIn(int i)
{
    if (!ValidAux(i) || !auxInUsed[i])
        return;
    auxInUsed[i] = false;
    // Aux inputs are only detached; unlike slot 0 their state is not reset.
    auxIn[i]->SetContext(nullptr);
}

MGSignalProcessor* PLIOContraptionPool::AcquireSoundOut()
{
    if (soundOutUsed)
        return nullptr;
    if (!soundOut) {
        if (!soundOutFactory || !(soundOut = soundOutFactory()))
            return nullptr;
        // The sound output gets the pool so it can watch the pool's sound input.
        soundOut->SetPool(this);
    }
    soundOutUsed = true;
    return soundOut.get();
}

void PLIOContraptionPool::ReleaseSoundOut()
{
    if (!soundOutUsed)
        return;
    soundOutUsed = false;
    soundOut->SetContext(nullptr);
    soundOut->ResetProperties();
}

MGSignalProcessor* PLIOContraptionPool::AcquireAuxOut(int i)
{
    if (!ValidAux(i) || auxOutUsed[i])
        return nullptr;
    if (!auxOut[i])
        auxOut[i] = std::make_unique<PLAuxOut>();
    auxOutUsed[i] = true;
    return auxOut[i].get();
}

void PLIOContraptionPool::ReleaseAuxOut(int i)
{
    if (!ValidAux(i) || !auxOutUsed[i])
        return;
    auxOutUsed[i] = false;
    auxOut[i]->SetContext(nullptr);
}
