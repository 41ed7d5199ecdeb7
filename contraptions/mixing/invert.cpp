#include "contraptions/mixing/invert.h"

#include "contraptions/builtin_contraptions.h"
#include "engine/model/contraption_maker.h"

#include <cstdint>

MGPropertyTable* PLInvert::GetPropertyTable()
{
    static MGStaticPropertyTable::ClassInfo info;
    info.registered = true;
    table.SetClassInfo(&info);
    return &table;
}

void PLInvert::Process()
{
    const float* x = InletSignal(0).Data();
    float* y = OutletSignal(0).Data();
    for (std::uint32_t n = 0; n < MGBlockSize; ++n)
        y[n] = -x[n];
}

void PLRegisterInvertType() { static PLFormlessContraptionMakerTemplate<PLInvert> maker("Invert", "Mixers", 1028); }
