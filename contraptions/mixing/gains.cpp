#include "contraptions/mixing/gains.h"

#include "contraptions/builtin_contraptions.h"
#include "contraptions/property_values.h"
#include "engine/model/contraption_maker.h"

#include <cstdint>

namespace {

constexpr MGPropertyRange GainRange{0.0, 4.0};  // registered: up to about +12 dB

}  // namespace

void PLGain::ProcessChannels(int channels)
{
    if (Gain.TestAndClearChanged())
        ramp.SetTarget(PLFiniteGain(Gain.Get(), GainRange));

    if (ramp.stepsLeft <= 0) {
        const float g = static_cast<float>(ramp.value);
        for (int c = 0; c < channels; ++c)
            OutletSignal(c).SetScaled(g, InletSignal(c));
        return;
    }
    double values[MGBlockSize];
    ramp.StepBlock(values);
    for (std::uint32_t n = 0; n < MGBlockSize; ++n)
        gains[n] = static_cast<float>(values[n]);
    for (int c = 0; c < channels; ++c) {
        const float* x = InletSignal(c).Data();
        float* y = OutletSignal(c).Data();
        for (std::uint32_t n = 0; n < MGBlockSize; ++n)
            y[n] = x[n] * gains[n];
    }
}

template <int C>
MGPropertyTable* PLGainOf<C>::GetPropertyTable()
{
    static MGStaticPropertyTable::ClassInfo info;
    if (!info.registered) {
        info.AddProperty(&table, &Gain, "Gain", &mgGainUnits, GainRange, true);
        info.registered = true;
    }
    table.SetClassInfo(&info);
    return &table;
}

template class PLGainOf<1>;
template class PLGainOf<2>;
template class PLGainOf<4>;
template class PLGainOf<8>;

void PLRegisterGainTypes()
{
    static PLContraptionMakerTemplate<PLMGain> mono("MGain", "Mixers", 1029);
    static PLContraptionMakerTemplate<PLSGain> stereo("SGain", "Mixers", 1029);
    static PLContraptionMakerTemplate<PLQGain> quad("QGain", "Mixers", 1029);
    static PLContraptionMakerTemplate<PLOGain> octo("OGain", "Mixers", 1029);
}
