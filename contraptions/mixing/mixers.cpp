#include "contraptions/mixing/mixers.h"

#include "contraptions/builtin_contraptions.h"
#include "contraptions/property_values.h"
#include "engine/model/contraption_maker.h"

#include <charconv>
#include <string>

namespace {

// prefix followed by the decimal index: "Gain_0", "Pan_11".
std::string IndexedName(const char* prefix, int index)
{
    char digits[16];
    const auto r = std::to_chars(digits, digits + sizeof digits, index);
    return std::string(prefix).append(digits, r.ptr);
}

// The registered ranges.
constexpr MGPropertyRange GainRange{0.0, 1.0};  // MasterGain, Gain_i
constexpr MGPropertyRange PanRange{0.0, 1.0};   // Pan_i, left to right

// Gains as the mixers apply them: each input's gain is multiplied by the
// master gain.
double MixerGain(const MGDoubleProperty& p) { return PLBoundedGain(p.Get(), GainRange); }

}  // namespace

// --- mono -----------------------------------------------------------------

template <int N>
MGPropertyTable* PLMonoMixerOf<N>::GetPropertyTable()
{
    static MGStaticPropertyTable::ClassInfo info;
    if (!info.registered) {
        info.AddProperty(&table, &MasterGain, "MasterGain", &mgGainUnits, GainRange, true);
        for (int i = 0; i < N; ++i)
            info.AddProperty(&table, &Gain[i], IndexedName("Gain_", i).c_str(), &mgGainUnits, GainRange, true);
        info.registered = true;
    }
    table.SetClassInfo(&info);
    return &table;
}

template <int N>
void PLMonoMixerOf<N>::Process()
{
    const bool masterChanged = MasterGain.TestAndClearChanged();
    const double master = MixerGain(MasterGain);
    for (int i = 0; i < N; ++i) {
        const bool changed = Gain[i].TestAndClearChanged();
        if (changed || masterChanged)
            ramps[i].SetTarget(MixerGain(Gain[i]) * master);
    }

    MGSignal& out = OutletSignal(0);
    bool first = true;
    for (int i = 0; i < N; ++i) {
        const MGSignal& in = InletSignal(i);
        if (!PLIsConnected(in))
            continue;
        rampBlock.Take(ramps[i]);
        if (first)
            rampBlock.Apply<false>(in, out);
        else
            rampBlock.Apply<true>(in, out);
        first = false;
    }
    if (first)
        out.Fill(0.0f);
}

// --- stereo ---------------------------------------------------------------

template <int N>
MGPropertyTable* PLStereoMixerOf<N>::GetPropertyTable()
{
    static MGStaticPropertyTable::ClassInfo info;
    if (!info.registered) {
        info.AddProperty(&table, &MasterGain, "MasterGain", &mgGainUnits, GainRange, true);
        for (int k = 0; k < N; ++k)
            info.AddProperty(&table, &Gain[k], IndexedName("Gain_", k).c_str(), &mgGainUnits, GainRange, true);
        info.registered = true;
    }
    table.SetClassInfo(&info);
    return &table;
}

template <int N>
void PLStereoMixerOf<N>::Process()
{
    const bool masterChanged = MasterGain.TestAndClearChanged();
    const double master = MixerGain(MasterGain);
    MGSignal& outL = OutletSignal(0);
    MGSignal& outR = OutletSignal(1);
    bool first = true;
    for (int k = 0; k < N; ++k) {
        const bool changed = Gain[k].TestAndClearChanged();
        if (changed || masterChanged)
            ramps[k].SetTarget(MixerGain(Gain[k]) * master);

        const MGSignal& left = InletSignal(2 * k);
        const MGSignal& right = InletSignal(2 * k + 1);
        const bool hasLeft = PLIsConnected(left);
        const bool hasRight = PLIsConnected(right);
        if (!hasLeft && !hasRight)
            continue;
        // A pair with one side connected is a mono source on both outlets.
        const MGSignal& l = hasLeft ? left : right;
        const MGSignal& r = hasRight ? right : left;
        rampBlock.Take(ramps[k]);
        if (first) {
            rampBlock.Apply<false>(l, outL);
            rampBlock.Apply<false>(r, outR);
        } else {
            rampBlock.Apply<true>(l, outL);
            rampBlock.Apply<true>(r, outR);
        }
        first = false;
    }
    if (first) {
        outL.Fill(0.0f);
        outR.Fill(0.0f);
    }
}

// --- pan pot --------------------------------------------------------------

PLPanPotMixer::PLPanPotMixer(int inputs) : MGSignalProcessor(inputs, 2), panTable(PanTableSize)
{
    panTable.FillPanLaw();
    panMap.minimum = 0.0;
    panMap.maximum = 1.0;
    panMap.step = 1.0 / PanTableSize;
    panMap.table = &panTable;
}

template <int N>
PLPanPotMixerOf<N>::PLPanPotMixerOf() : PLPanPotMixer(N)
{
    for (MGDoubleProperty& pan : Pan)
        pan.Set(0.5);
}

template <int N>
MGPropertyTable* PLPanPotMixerOf<N>::GetPropertyTable()
{
    static MGStaticPropertyTable::ClassInfo info;
    if (!info.registered) {
        info.AddProperty(&table, &MasterGain, "MasterGain", &mgGainUnits, GainRange, true);
        for (int i = 0; i < N; ++i) {
            info.AddProperty(&table, &Gain[i], IndexedName("Gain_", i).c_str(), &mgGainUnits, GainRange, true);
            info.AddProperty(&table, &Pan[i], IndexedName("Pan_", i).c_str(), &mgPanningUnits, PanRange, true);
        }
        info.registered = true;
    }
    table.SetClassInfo(&info);
    return &table;
}

template <int N>
void PLPanPotMixerOf<N>::Process()
{
    const bool masterChanged = MasterGain.TestAndClearChanged();
    const double master = MixerGain(MasterGain);
    for (int i = 0; i < N; ++i) {
        const bool gainChanged = Gain[i].TestAndClearChanged();
        const bool panChanged = Pan[i].TestAndClearChanged();
        if (gainChanged || panChanged || masterChanged) {
            const double g = MixerGain(Gain[i]) * master;
            // The table ends hold positions outside 0..1; keeping the pan to
            // that range reads the same ends and keeps NaN off the table.
            const double pan = PLClampToRange(Pan[i].Get(), PanRange);
            leftRamps[i].SetTarget(panMap.Lookup(pan) * g);
            rightRamps[i].SetTarget(panMap.Lookup(1.0 - pan) * g);
        }
    }

    MGSignal& outL = OutletSignal(0);
    MGSignal& outR = OutletSignal(1);
    bool first = true;
    for (int i = 0; i < N; ++i) {
        const MGSignal& in = InletSignal(i);
        if (!PLIsConnected(in))
            continue;
        if (first) {
            rampBlock.Take(leftRamps[i]);
            rampBlock.Apply<false>(in, outL);
            rampBlock.Take(rightRamps[i]);
            rampBlock.Apply<false>(in, outR);
        } else {
            rampBlock.Take(leftRamps[i]);
            rampBlock.Apply<true>(in, outL);
            rampBlock.Take(rightRamps[i]);
            rampBlock.Apply<true>(in, outR);
        }
        first = false;
    }
    if (first) {
        outL.Fill(0.0f);
        outR.Fill(0.0f);
    }
}

template class PLMonoMixerOf<2>;
template class PLMonoMixerOf<3>;
template class PLMonoMixerOf<4>;
template class PLMonoMixerOf<6>;
template class PLMonoMixerOf<8>;
template class PLMonoMixerOf<12>;
template class PLStereoMixerOf<2>;
template class PLStereoMixerOf<3>;
template class PLStereoMixerOf<4>;
template class PLStereoMixerOf<6>;
template class PLStereoMixerOf<8>;
template class PLStereoMixerOf<12>;
template class PLPanPotMixerOf<2>;
template class PLPanPotMixerOf<3>;
template class PLPanPotMixerOf<4>;
template class PLPanPotMixerOf<6>;
template class PLPanPotMixerOf<8>;
template class PLPanPotMixerOf<12>;

// --- registration ---------------------------------------------------------

void PLRegisterMixerTypes()
{
    static PLContraptionMakerTemplate<PLM2Mixer> m2("M2Mixer", "Mixers", 1016);
    static PLContraptionMakerTemplate<PLM3Mixer> m3("M3Mixer", "Mixers", 1016);
    static PLContraptionMakerTemplate<PLM4Mixer> m4("M4Mixer", "Mixers", 1016);
    static PLContraptionMakerTemplate<PLM6Mixer> m6("M6Mixer", "Mixers", 1016);
    static PLContraptionMakerTemplate<PLM8Mixer> m8("M8Mixer", "Mixers", 1016);
    static PLContraptionMakerTemplate<PLM12Mixer> m12("M12Mixer", "Mixers", 1016);
    static PLContraptionMakerTemplate<PLS2Mixer> s2("S2Mixer", "Mixers", 1014);
    static PLContraptionMakerTemplate<PLS3Mixer> s3("S3Mixer", "Mixers", 1014);
    static PLContraptionMakerTemplate<PLS4Mixer> s4("S4Mixer", "Mixers", 1014);
    static PLContraptionMakerTemplate<PLS6Mixer> s6("S6Mixer", "Mixers", 1014);
    static PLContraptionMakerTemplate<PLS8Mixer> s8("S8Mixer", "Mixers", 1014);
    static PLContraptionMakerTemplate<PLS12Mixer> s12("S12Mixer", "Mixers", 1014);
    static PLContraptionMakerTemplate<PLP2Mixer> p2("P2Mixer", "Mixers", 1015);
    static PLContraptionMakerTemplate<PLP3Mixer> p3("P3Mixer", "Mixers", 1015);
    static PLContraptionMakerTemplate<PLP4Mixer> p4("P4Mixer", "Mixers", 1015);
    static PLContraptionMakerTemplate<PLP6Mixer> p6("P6Mixer", "Mixers", 1015);
    static PLContraptionMakerTemplate<PLP8Mixer> p8("P8Mixer", "Mixers", 1015);
    static PLContraptionMakerTemplate<PLP12Mixer> p12("P12Mixer", "Mixers", 1015);
}
