#include "contraptions/effects/tuned_combs.h"

#include "contraptions/builtin_contraptions.h"
#include "contraptions/effects/effect_values.h"
#include "engine/model/contraption_maker.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

// The registered ranges that Process keeps values to.
constexpr MGPropertyRange InputGainRange{0.0, 1.0};
constexpr MGPropertyRange ReverbTimeRange{0.02, 10.0};  // seconds
constexpr MGPropertyRange GainRange{0.0, 1.5};

}  // namespace

PL5Combs::PL5Combs() : MGSignalProcessor(1, 1)
{
    // The seed comes from MGTimeSeed (MGNoiseGenerator's constructor).
    dither.SetSymmetricRange(1.0 / (1 << 25));
}

MGPropertyTable* PL5Combs::GetPropertyTable()
{
    static MGStaticPropertyTable::ClassInfo info;
    if (!info.registered) {
        info.AddProperty(&table, &InputGain, "InputGain", &mgGainUnits, InputGainRange, true);
        char name[32];
        for (int k = 0; k < CombCount; ++k) {
            std::snprintf(name, sizeof name, "Frequency_%d", k);
            info.AddProperty(&table, &Frequency[k], name, &mgFrequencyUnits, 16.0, 2000.0, true);
        }
        for (int k = 0; k < CombCount; ++k) {
            std::snprintf(name, sizeof name, "ReverbTime_%d", k);
            info.AddProperty(&table, &ReverbTime[k], name, &mgTimeSecondsUnits, ReverbTimeRange, true);
        }
        for (int k = 0; k < CombCount; ++k) {
            std::snprintf(name, sizeof name, "Gain_%d", k);
            info.AddProperty(&table, &Gain[k], name, &mgGainUnits, GainRange, true);
        }
        info.registered = true;
    }
    table.SetClassInfo(&info);
    return &table;
}

void PL5Combs::Process()
{
    for (int k = 0; k < CombCount; ++k) {
        MGComb& comb = combs[k];
        // A frequency whose period does not fit the comb is held to it.
        if (Frequency[k].TestAndClearChanged()) {
            const PLCombTuning tuning = PLCombTuning::For(Frequency[k].Get(), comb.length - 1);
            comb.frequency = tuning.frequency;
            comb.delay.SetTarget(tuning.delay);
        }
        // A 60 dB decay in the reverb time at the comb's current delay. A
        // time of 0 would divide by zero and a negative one would give a
        // feedback above 1: such times are kept to the range.
        if (ReverbTime[k].TestAndClearChanged()) {
            double t = ReverbTime[k].Get();
            if (!(t > 0.0))
                t = PLClampToRange(t, ReverbTimeRange);
            comb.gain.SetTarget(std::pow(0.001, (1.0 / comb.frequency) / t));
        }
    }

    // input := dither + InputGain x inlet, DC-blocked.
    const auto inputGain = static_cast<float>(PLBoundedGain(InputGain.Get(), InputGainRange));
    input.SetScaled(inputGain, InletSignal(0));
    dcBlocker.ProcessDithered(dither, input, input);

    MGSignal& out = OutletSignal(0);
    combs[0].Process(input, combOut);
    out.SetScaled(OutputGain(inputGain, Gain[0].Get()), combOut);
    for (int k = 1; k < CombCount; ++k)
        combs[k].ProcessAdd(input, out, OutputGain(inputGain, Gain[k].Get()));
}

float PL5Combs::OutputGain(float inputGain, double gain)
{
    // The two gains multiply: where their product passes the loudest
    // gain, the comb's gain is kept to its range.
    const auto g = static_cast<float>(PLBoundedGain(gain, GainRange));
    if (std::fabs(static_cast<double>(inputGain) * g) <= PLLoudestGain)
        return g;
    return static_cast<float>(PLClampToRange(gain, GainRange));
}

void PLRegisterTunedCombsType() { static PLContraptionMakerTemplate<PL5Combs> maker("5Combs", "Filters", 1012); }
