// The auxiliary input and output types AuxIn1..AuxIn7 and AuxOut1..AuxOut7:
// input and output slots 1..7 of the pool.
#pragma once

#include "engine/io/io_contraption_pool.h"
#include "engine/model/contraption.h"
#include "engine/model/contraption_maker.h"

// 0 inlets, 2 outlets (left, right), no properties; the engine writes the
// outlet signals before each block.
class PLAuxIn final : public MGSignalProcessor {
public:
    PLAuxIn() : MGSignalProcessor(0, 2) {}
    void Process() override {}
};

// 2 inlets (left, right), 0 outlets, no properties. Each block keeps a copy
// of what arrived, which the engine sends to the slot's device pair.
class PLAuxOut final : public MGSignalProcessor {
public:
    PLAuxOut() : MGSignalProcessor(2, 0), left(0.0f), right(0.0f) {}
    // Real-time contract: audio thread, graph lock held; copies two blocks.
    void Process() override
    {
        left.Copy(InletSignal(0));
        right.Copy(InletSignal(1));
    }
    const MGSignal& Left() const { return left; }
    const MGSignal& Right() const { return right; }

private:
    MGSignal left;   // inlet 0 of the last block; silence before the first
    MGSignal right;  // inlet 1 of the last block
};

class PLAuxInMaker final : public PLContraptionMaker {
public:
    // slot 1..7; typeName "AuxIn1".."AuxIn7" (kept by reference)
    PLAuxInMaker(const char* typeName, int slot_);
    bool CanCreate() override;
    std::unique_ptr<PLContraption> Create(std::string_view requestedName) override;
    int GetSlot() const { return slot; }

private:
    int slot;  // input slot 1..7
};

class PLAuxOutMaker final : public PLContraptionMaker {
public:
    // slot 1..7; typeName "AuxOut1".."AuxOut7" (kept by reference)
    PLAuxOutMaker(const char* typeName, int slot_);
    bool CanCreate() override;
    std::unique_ptr<PLContraption> Create(std::string_view requestedName) override;
    int GetSlot() const { return slot; }

private:
    int slot;  // output slot 1..7
};

// Gives its slot back to the pool that lent it before the base destructor
// runs; the pool outlives it.
class PLAuxInContraption final : public PLContraption {
public:
    PLAuxInContraption(PLContraptionMaker* maker, std::string_view requestedName, PLIOContraptionPool& lender,
                       MGSignalProcessor& lent, int slot_);
    ~PLAuxInContraption() override;
    int GetSlot() const { return slot; }

private:
    PLIOContraptionPool* pool;  // the lender; not owned
    int slot;                   // input slot 1..7
};

class PLAuxOutContraption final : public PLContraption {
public:
    PLAuxOutContraption(PLContraptionMaker* maker, std::string_view requestedName, PLIOContraptionPool& lender,
                        MGSignalProcessor& lent, int slot_);
    ~PLAuxOutContraption() override;
    int GetSlot() const { return slot; }

private:
    PLIOContraptionPool* pool;  // the lender; not owned
    int slot;                   // output slot 1..7
};

// Registers "AuxOut1".."AuxOut7", then "AuxIn1".."AuxIn7" (Input / Output,
// help 1024; the name is the type name), once; later calls do nothing. GUI
// thread, before any document is read.
void PLRegisterAuxTypes();
