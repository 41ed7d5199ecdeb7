#include "contraptions/effects/risset_filters.h"

#include "contraptions/builtin_contraptions.h"
#include "engine/model/contraption_maker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr double LowestCentre = 1.0;                   // Hz
constexpr double HighestCentre = 0.49 * MGSampleRate;  // Hz, below half the sample rate
constexpr double LowestQ = 0.01;
// The most a filter's output may hold at a block's end: far past every
// level it reaches when swept within the registered ranges, and far enough
// inside the float range that one more block cannot pass it.
constexpr float StateLimit = 1e20f;
constexpr MGPropertyRange FilterQRange{0.0, 1.0};  // registered

// The band-pass filters of one group of voices, one in each lane. Each lane
// computes exactly what BandPassBiquad::Tick does.
struct FilterLanes {
    const float* x = nullptr;  // the filters' input
    alignas(64) double nb0[PLRissetLanes], nb2[PLRissetLanes], na1[PLRissetLanes], na2[PLRissetLanes];
    alignas(64) float x1[PLRissetLanes], x2[PLRissetLanes], y1[PLRissetLanes], y2[PLRissetLanes];

    void Load(int k, const PLRissetFilter& v)
    {
        nb0[k] = v.filter.nb0;
        nb2[k] = v.filter.nb2;
        na1[k] = v.filter.na1;
        na2[k] = v.filter.na2;
        x1[k] = v.filter.x1;
        x2[k] = v.filter.x2;
        y1[k] = v.filter.y1;
        y2[k] = v.filter.y2;
    }
    void Idle(int k)
    {
        nb0[k] = nb2[k] = na1[k] = na2[k] = 0.0;
        x1[k] = x2[k] = y1[k] = y2[k] = 0.0f;
    }
    void Store(int k, PLRissetFilter& v) const
    {
        v.filter.x1 = x1[k];
        v.filter.x2 = x2[k];
        v.filter.y1 = y1[k];
        v.filter.y2 = y2[k];
    }
    float Tick(int k, std::uint32_t i)
    {
        const float xi = x[i];
        const float y = static_cast<float>(nb0[k] * xi + nb2[k] * x2[k] - na1[k] * y1[k] - na2[k] * y2[k]);
        x2[k] = x1[k];
        x1[k] = xi;
        y2[k] = y1[k];
        y1[k] = y;
        return y;
    }
};

}  // namespace

template <bool Add>
void PLRissetFilter::Run(const MGSignal& in, MGSignal& out)
{
    BandPassBiquad f = filter;
    MGVInterp g = gain;
    const float* x = in.Data();
    float* y = out.Data();
    for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
        const float v = f.Tick(x[i]);
        g.Advance();
        y[i] = Add ? static_cast<float>(y[i] + g.value * v) : static_cast<float>(g.value * v);
    }
    filter = f;
    gain = g;
}

template void PLRissetFilter::Run<false>(const MGSignal&, MGSignal&);
template void PLRissetFilter::Run<true>(const MGSignal&, MGSignal&);

PLRissetFilters::PLRissetFilters() : MGSignalProcessor(1, 1)
{
    for (int i = 0; i < PLRissetVoiceCount; ++i)
        ring.voices[i].frequency = 100.0 * (i + 1);
    // The dither's seed comes from MGTimeSeed (MGNoiseGenerator's constructor).
    dither.SetSymmetricRange(3.0517578125e-8);  // 0.001 / 32768
}

MGPropertyTable* PLRissetFilters::GetPropertyTable()
{
    static MGStaticPropertyTable::ClassInfo info;
    if (!info.registered) {
        info.AddProperty(&table, &Rate, "Rate", &mgFrequencyUnits, PLRissetRateRange, true);
        info.AddProperty(&table, &Spacing, "Spacing", &mgTranspositionUnits, PLRissetSpacingRange, true);
        info.AddProperty(&table, &Range, "Range", &mgFrequencyUnits, PLRissetFrequencyRange, true);
        info.AddProperty(&table, &MaxFilters, "MaxFilters", &mgAbstractUnits, PLRissetVoicesRange, true);
        info.AddProperty(&table, &FilterQ, "FilterQ", &mgAbstractUnits, FilterQRange, true);
        info.registered = true;
    }
    table.SetClassInfo(&info);
    return &table;
}

double PLRissetFilters::UsableFilterQ(double stored)
{
    const double first = FirstQ(stored), other = OtherQ(stored);
    if (first >= LowestQ && other >= LowestQ && std::isfinite(first) && std::isfinite(other))
        return stored;
    return PLClampToRange(stored, FilterQRange);
}

double PLRissetFilters::UsableCentre(double f) { return PLClampToRange(f, LowestCentre, HighestCentre); }

void PLRissetFilters::Process()
{
    const int n = ring.Update(Rate.Get(), Spacing.Get(), Range, MaxFilters.Get());
    sounding = n;

    // The input with its dither, DC-blocked.
    dcBlocker.ProcessDithered(dither, InletSignal(0), scratch);

    const double filterQ = UsableFilterQ(FilterQ.Get());
    for (int k = 0; k < n; ++k) {
        PLRissetFilter& v = ring.At(k);
        v.filter.SetBandPass(UsableCentre(v.frequency), k == 0 ? FirstQ(filterQ) : OtherQ(filterQ));
    }
    // Each voice computes exactly what ProcessReplace (the first) and
    // ProcessAdd (the others, in ring order) compute.
    FilterLanes lanes{};
    lanes.x = scratch.Data();
    PLRissetSound(ring, n, lanes, contributions, OutletSignal(0).Data());

    // Each filter is retuned every block. Swept fast and far (rates and
    // ranges well past their registered ones), the jumps between tunings
    // feed its state, block after block, until it would overflow; a state
    // past the limit starts again from silence.
    for (int k = 0; k < n; ++k) {
        BandPassBiquad& f = ring.At(k).filter;
        if (!(std::fabs(f.y1) + std::fabs(f.y2) <= StateLimit))
            f.ClearState();
    }

    // The silent voices start again from nothing.
    for (int k = n; k < PLRissetVoiceCount; ++k) {
        PLRissetFilter& v = ring.At(k);
        v.gain.stepsLeft = 0;
        v.gain.value = 0.0;
        v.filter.ClearState();
    }
}

void PLRegisterRissetFiltersType()
{
    static PLContraptionMakerTemplate<PLRissetFilters> maker("RissetFilters", "Beta", 0);
}
