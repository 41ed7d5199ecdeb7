/*
 * Registers the Nebuliser's two filter ranges after the grain-delay properties, and gives each new
 * grain a band-pass filter drawn from them. PollGrainFilters rebinds the two noise generators
 * whenever a range changes. StartGrainFilter then draws one centre and one Q per grain, keeps both
 * where the filter is stable, and clears the filter's state.
 */
#include "contraptions/generators/nebuliser.h"

#include "contraptions/builtin_contraptions.h"
#include "engine/model/contraption_maker.h"

#include <cmath>

MGPropertyTable* PLNebuliser::GetPropertyTable()
{
    // The class info is static and flagged once registered, so later calls only bind this
    // instance's table to it.
    static MGStaticPropertyTable::ClassInfo info;
    if (!info.registered) {
        AddGrainDelayProperties(info);
        info.AddProperty(&table, &FilterFrequency, "FilterFrequency", &mgFrequencyUnits, MinFrequency, MaxFrequency,
                         true);
        info.AddProperty(&table, &FilterQ, "FilterQ", &mgAbstractUnits, 0.0, 1.0, true);
        info.registered = true;
    }
    table.SetClassInfo(&info);
    return &table;
}

double PLNebuliser::GrainQ(double q)
{
    // Example: q = 0.1 gives Q = 5.9, but a draw of -0.5 gives Q = -23.5, below LowestQ, so q is
    // clamped to 0 and Q becomes 1.
    const double Q = q * 49.0 + 1.0;
    if (Q >= LowestQ && std::isfinite(Q))
        return Q;
    return PLClampToRange(q, 0.0, 1.0) * 49.0 + 1.0;
}

double PLNebuliser::GrainCentre(double frequency) { return PLClampToRange(frequency, LowestCentre, HighestCentre); }

void PLNebuliser::PollGrainFilters()
{
    // TestAndClearChanged clears the flag, so each spread is re-set once per change rather than
    // every block.
    if (FilterFrequency.TestAndClearChanged())
        PLSpreadOver(frequencySpread, FilterFrequency, MinFrequency, MaxFrequency);
    if (FilterQ.TestAndClearChanged())
        PLSpreadOver(qSpread, FilterQ, 0.0, 1.0);
}

void PLNebuliser::StartGrainFilter(PLNebuliserGrain& g)
{
    const float q = qSpread.Next();
    const float frequency = frequencySpread.Next();
    g.filter.SetBandPass(GrainCentre(frequency), GrainQ(q));
    // The grain's output then starts from a cleared filter, not from whatever state the filter
    // held before.
    g.filter.ClearState();
}

void PLRegisterNebuliserType() { static PLContraptionMakerTemplate<PLNebuliser> maker("Nebuliser", "Beta", 0); }
