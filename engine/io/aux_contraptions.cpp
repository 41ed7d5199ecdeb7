#include "engine/io/aux_contraptions.h"

#include "engine/io/io_contraption_pool.h"

namespace {

constexpr const char* IOCategory = "Input / Output";
constexpr int AuxHelpContext = 1024;

}  // namespace

PLAuxInMaker::PLAuxInMaker(const char* typeName_, int slot_)
    : PLContraptionMaker(typeName_, IOCategory, AuxHelpContext, true), slot(slot_)
{
}

bool PLAuxInMaker::CanCreate() { return !PLIOContraptionPool::Instance().IsInputSlotUsed(slot); }

std::unique_ptr<PLContraption> PLAuxInMaker::Create(std::string_view requestedName)
{
    PLIOContraptionPool& pool = PLIOContraptionPool::Instance();
    MGSignalProcessor* processor = pool.AcquireAuxIn(slot - 1);
    if (!processor)
        return nullptr;
    try {
        return std::make_unique<PLAuxInContraption>(this, requestedName, pool, *processor, slot);
    } catch (...) {
        pool.ReleaseAuxIn(slot - 1);
        throw;
    }
}

PLAuxOutMaker::PLAuxOutMaker(const char* typeName_, int slot_)
    : PLContraptionMaker(typeName_, IOCategory, AuxHelpContext, true), slot(slot_)
{
}

bool PLAuxOutMaker::CanCreate() { return !PLIOContraptionPool::Instance().IsOutputSlotUsed(slot); }

std::unique_ptr<PLContraption> PLAuxOutMaker::Create(std::string_view requestedName)
{
    PLIOContraptionPool& pool = PLIOContraptionPool::Instance();
    MGSignalProcessor* processor = pool.AcquireAuxOut(slot - 1);
    if (!processor)
        return nullptr;
    try {
        return std::make_unique<PLAuxOutContraption>(this, requestedName, pool, *processor, slot);
    } catch (...) {
        pool.ReleaseAuxOut(slot - 1);
        throw;
    }
}

PLAuxInContraption::PLAuxInContraption(PLContraptionMaker* maker_, std::string_view requestedName,
                                       PLIOContraptionPool& lender, MGSignalProcessor& lent, int slot_)
    : PLContraption(maker_, requestedName, lent), pool(&lender), slot(slot_)
{
}

PLAuxInContraption::~PLAuxInContraption() { pool->ReleaseAuxIn(slot - 1); }

PLAuxOutContraption::PLAuxOutContraption(PLContraptionMaker* maker_, std::string_view requestedName,
                                         PLIOContraptionPool& lender, MGSignalProcessor& lent, int slot_)
    : PLContraption(maker_, requestedName, lent), pool(&lender), slot(slot_)
{
}

PLAuxOutContraption::~PLAuxOutContraption() { pool->ReleaseAuxOut(slot - 1); }

void PLRegisterAuxTypes()
{
    // The makers register themselves as they are made; they live for the run.
    static PLAuxOutMaker auxOutMakers[] = {
        {"AuxOut1", 1}, {"AuxOut2", 2}, {"AuxOut3", 3}, {"AuxOut4", 4}, {"AuxOut5", 5}, {"AuxOut6", 6}, {"AuxOut7", 7},
    };
    static PLAuxInMaker auxInMakers[] = {
        {"AuxIn1", 1}, {"AuxIn2", 2}, {"AuxIn3", 3}, {"AuxIn4", 4}, {"AuxIn5", 5}, {"AuxIn6", 6}, {"AuxIn7", 7},
    };
    (void)auxOutMakers;
    (void)auxInMakers;
}
