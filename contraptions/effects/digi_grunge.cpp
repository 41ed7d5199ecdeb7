#include "contraptions/effects/digi_grunge.h"

#include "contraptions/builtin_contraptions.h"
#include "contraptions/property_values.h"
#include "engine/model/contraption_maker.h"

#include <cmath>
#include <cstdint>

namespace {

// The registered ranges.
constexpr MGPropertyRange InputGainRange{0.0, 2.0};
constexpr MGPropertyRange BitDepthRange{1.0, 24.0};
constexpr MGPropertyRange DecimationRange{1.0, 100.0};

}  // namespace

PLDigiGrunge::PLDigiGrunge() : MGSignalProcessor(1, 1) {}

MGPropertyTable* PLDigiGrunge::GetPropertyTable()
{
    static MGStaticPropertyTable::ClassInfo info;
    if (!info.registered) {
        info.AddProperty(&table, &InputGain, "InputGain", &mgGainUnits, InputGainRange, true);
        info.AddProperty(&table, &BitDepth, "BitDepth", &mgAbstractUnits, BitDepthRange, true);
        info.AddProperty(&table, &Decimation, "Decimation", &mgAbstractUnits, DecimationRange, true);
        info.registered = true;
    }
    table.SetClassInfo(&info);
    return &table;
}

float PLDigiGrunge::Quantise(float x, double inScale, double outScale)
{
    double v = x * inScale;
    if (!(v >= Lowest))
        v = v < Lowest ? Lowest : 0.0;  // NaN gives 0
    else if (v > Highest)
        v = Highest;
    const auto q = static_cast<std::int32_t>(v);
    return static_cast<float>(q * outScale);
}

// A NaN from the stored values is kept to the ranges; a scale that has
// overflowed or vanished leaves an output scale of 0, so the outlet is
// silent rather than non-finite.
void PLDigiGrunge::SetScales()
{
    double scale = std::pow(2.0, BitDepth.Get() - 1.0) * InputGain.Get();
    if (std::isnan(scale))
        scale = std::pow(2.0, PLClampToRange(BitDepth.Get(), BitDepthRange) - 1.0) *
            PLClampToRange(InputGain.Get(), InputGainRange);
    inputScale = scale;
    outputScale = 1.0 / scale;
    if (!std::isfinite(outputScale))
        outputScale = 0.0;
}

void PLDigiGrunge::Process()
{
    // A BitDepth change leaves InputGain's changed bit for the next block.
    if (BitDepth.TestAndClearChanged() || InputGain.TestAndClearChanged())
        SetScales();
    if (Decimation.TestAndClearChanged()) {
        // 0 would divide by zero, NaN would stop the hold for good, and a
        // value below 1 (or below 0) would run the phase away without end;
        // those are kept to the range. Any Decimation up to 1 takes every
        // sample.
        float step = static_cast<float>(1.0 / Decimation.Get());
        if (!(step >= 0.0f && step <= 1.0f))
            step = static_cast<float>(1.0 / PLClampToRange(Decimation.Get(), DecimationRange));
        holdStep = step;
    }

    const double inScale = inputScale, outScale = outputScale;
    const float step = holdStep;
    float phase = holdPhase;
    float held = heldSample;
    const float* x = InletSignal(0).Data();
    float* y = OutletSignal(0).Data();
    for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
        phase += step;
        if (phase >= 1.0f) {
            phase -= 1.0f;
            held = Quantise(x[i], inScale, outScale);
        }
        y[i] = held;
    }
    holdPhase = phase;
    heldSample = held;
}

void PLRegisterDigiGrungeType()
{
    static PLContraptionMakerTemplate<PLDigiGrunge> maker("DigiGrunge", "Effects", 1026);
}
