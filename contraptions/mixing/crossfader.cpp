#include "contraptions/mixing/crossfader.h"

#include "contraptions/builtin_contraptions.h"
#include "contraptions/mixing/ramp_block.h"
#include "contraptions/property_values.h"
#include "engine/model/contraption_maker.h"

namespace {

// 2 pi x 5 Hz, the smoothers' cutoff.
constexpr double SmootherAngularCutoff = 31.415926;

// The registered ranges.
constexpr MGPropertyRange GainRange{0.0, 1.5};  // MasterGain, TrimA, TrimB
constexpr MGPropertyRange FadeRange{0.0, 1.0};

// Gains as the crossfader applies them: each trim is multiplied by the
// master gain.
double TrimGain(const MGDoubleProperty& p) { return PLBoundedGain(p.Get(), GainRange); }

}  // namespace

PLCrossfader::PLCrossfader() : MGSignalProcessor(4, 2)
{
    gainA.SetAngularCutoff(SmootherAngularCutoff);
    gainB.SetAngularCutoff(SmootherAngularCutoff);
}

MGPropertyTable* PLCrossfader::GetPropertyTable()
{
    static MGStaticPropertyTable::ClassInfo info;
    if (!info.registered) {
        info.AddProperty(&table, &MasterGain, "MasterGain", &mgGainUnits, GainRange, true);
        info.AddProperty(&table, &TrimA, "TrimA", &mgGainUnits, GainRange, true);
        info.AddProperty(&table, &TrimB, "TrimB", &mgGainUnits, GainRange, true);
        info.AddProperty(&table, &Fade, "Fade", &mgAbstractUnits, FadeRange, true);
        info.registered = true;
    }
    table.SetClassInfo(&info);
    return &table;
}

void PLCrossfader::Process()
{
    // A source with one side connected plays that side on both outlets.
    auto pick = [this](int side, int other) -> const MGSignal& {
        const MGSignal& s = InletSignal(side);
        return PLIsConnected(s) ? s : InletSignal(other);
    };
    const MGSignal& aLeft = pick(0, 1);
    const MGSignal& aRight = pick(1, 0);
    const MGSignal& bLeft = pick(2, 3);
    const MGSignal& bRight = pick(3, 2);

    // Past 0..1 the law would run to any size; the fade is kept to its range.
    const double fade = PLClampToRange(Fade.Get(), FadeRange);
    const double master = TrimGain(MasterGain);
    MGSignal& outL = OutletSignal(0);
    MGSignal& outR = OutletSignal(1);

    gainA.SetTarget(static_cast<float>(FadeA(fade) * TrimGain(TrimA) * master));
    gainA.Scale(aLeft, outL);
    gainA.Scale(aRight, outR);

    gainB.SetTarget(static_cast<float>(FadeB(fade) * TrimGain(TrimB) * master));
    gainB.ScaleAdd(bLeft, outL);
    gainB.ScaleAdd(bRight, outR);
}

void PLRegisterCrossfaderType() { static PLContraptionMakerTemplate<PLCrossfader> maker("Crossfader", "Mixers", 1017); }
