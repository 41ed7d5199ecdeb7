// The granular delay: the delay-line granulator whose every grain passes a
// band-pass filter of its own, its centre and Q drawn per grain.
#pragma once

#include "contraptions/generators/dl_granulator.h"

// "Nebuliser" (Beta, help context 0): the properties of the delay-line granulator
// (dl_granulator.h), then "FilterFrequency" (Hz 20..18000) and "FilterQ"
// (0..1; a grain filter's Q is FilterQ x 49 + 1), both stored. A centre is
// kept inside 1 Hz .. 0.49 x the sample rate, and a Q below 0.01 (or one
// that is no number) is taken from FilterQ kept to 0..1: outside those the
// filter is not stable.
class PLNebuliser final : public PLGrainDelay<PLNebuliserGrain> {
public:
    static constexpr double MinFrequency = 20.0, MaxFrequency = 18000.0;
    static constexpr double LowestCentre = 1.0;                   // Hz
    static constexpr double HighestCentre = 0.49 * MGSampleRate;  // Hz, below half the sample rate
    static constexpr double LowestQ = 0.01;

    MGPropertyTable* GetPropertyTable() override;

    // The Q of a grain filter for a FilterQ draw q: q x 49 + 1.
    static double GrainQ(double q);
    // The centre of a grain filter for a FilterFrequency draw.
    static double GrainCentre(double frequency);

    MGRangeProperty FilterFrequency{100.0f, 2000.0f};  // Hz
    MGRangeProperty FilterQ{0.02f, 0.1f};              // normalised Q, 0..1

    MGNoiseGenerator frequencySpread, qSpread;  // bound to the two ranges

private:
    void PollGrainFilters() override;
    void StartGrainFilter(PLNebuliserGrain& g) override;
};
