#include "contraptions/mixing/gate_matrices.h"

#include "contraptions/builtin_contraptions.h"
#include "engine/model/contraption_maker.h"
#include "signal/gain_ramps.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

constexpr double SnapOn = 0.9999999;  // a rising gain above this is 1.0
constexpr double SnapOff = 1e-7;      // a falling gain below this is 0.0

// One block of a fading pair's gain, stepped once before each sample (a
// rising gain snaps to 1.0 above SnapOn, a falling one to 0.0 below
// SnapOff), into curve. Returns the gain after the block's last sample.
double FadeCurve(double g, bool on, const PLGateFade& fade, double (&curve)[MGBlockSize])
{
    const double a = fade.a;
    const double b = fade.b;
    if (on) {
        for (std::uint32_t n = 0; n < MGBlockSize; ++n) {
            g = a * g + b;
            if (g > SnapOn)
                g = 1.0;
            curve[n] = g;
        }
    } else {
        for (std::uint32_t n = 0; n < MGBlockSize; ++n) {
            g = a * g;
            if (g < SnapOff)
                g = 0.0;
            curve[n] = g;
        }
    }
    return g;
}

// out[n] := in[n] x curve[n] (Add: out[n] += in[n] x curve[n]), in double,
// rounded to float.
template <bool Add>
void ApplyCurve(const float* in, float* out, const double (&curve)[MGBlockSize])
{
    for (std::uint32_t n = 0; n < MGBlockSize; ++n)
        out[n] = Add ? static_cast<float>(out[n] + in[n] * curve[n]) : static_cast<float>(in[n] * curve[n]);
}

}  // namespace

PLGateFade PLGateFade::ForFadeTime(double milliseconds)
{
    const double t = 0.001 * milliseconds;
    const double corner = 1.0 / t;  // Hz
    // The smoother's corner must lie below half the sample rate; at or above
    // it (and for a time of 0 or NaN) the gain jumps instead.
    if (t == 0.0 || !(std::fabs(corner) < MGSampleRate * 0.5))
        return {0.0, 1.0};
    const double a = MGOnePoleFeedback(corner * 2.0 * 3.1415926 / MGSampleRate);
    return {a, 1.0 - a};
}

template <int N>
PLGateMatrix<N>::PLGateMatrix() : MGSignalProcessor(N, N)
{
}

template <int N>
MGPropertyTable* PLGateMatrix<N>::GetPropertyTable()
{
    static MGStaticPropertyTable::ClassInfo info;
    if (!info.registered) {
        info.AddProperty(&table, &FadeTime, "FadeTime", &mgTimeMillisecondsUnits, 0.0, 100000.0, true);
        char name[32];
        for (int i = 0; i < N; ++i) {
            for (int j = 0; j < N; ++j) {
                std::snprintf(name, sizeof name, "Gate%d_%d", i + 1, j + 1);
                info.AddProperty(&table, &Gate[i * N + j], name, &mgAbstractUnits, 0.0, 1.0, true);
            }
        }
        info.registered = true;
    }
    table.SetClassInfo(&info);
    return &table;
}

template <int N>
void PLGateMatrix<N>::Process()
{
    if (FadeTime.TestAndClearChanged())
        fade = PLGateFade::ForFadeTime(FadeTime.Get());

    // Pairs that start a block from the same gain in the same direction
    // (gates switched together) share one computed curve.
    double curve[MGBlockSize];
    bool haveCurve = false;
    bool curveOn = false;
    double curveFrom = 0.0, curveTo = 0.0;

    for (int j = 0; j < N; ++j) {
        float* out = OutletSignal(j).Data();
        for (int i = 0; i < N; ++i) {
            const float* in = InletSignal(i).Data();
            const bool add = i > 0;  // input 0 replaces the outlet, the others add to it
            const bool on = Gate[i * N + j].Get();
            double& g = gains[i * N + j];
            if (on && g == 1.0) {
                if (add) {
                    for (std::uint32_t n = 0; n < MGBlockSize; ++n)
                        out[n] += in[n];
                } else {
                    for (std::uint32_t n = 0; n < MGBlockSize; ++n)
                        out[n] = in[n];
                }
                continue;
            }
            if (!on && g == 0.0) {
                if (!add) {
                    for (std::uint32_t n = 0; n < MGBlockSize; ++n)
                        out[n] = 0.0f;
                }
                continue;
            }
            if (!haveCurve || curveOn != on || curveFrom != g) {
                curveFrom = g;
                curveOn = on;
                curveTo = FadeCurve(g, on, fade, curve);
                haveCurve = true;
            }
            g = curveTo;
            if (add)
                ApplyCurve<true>(in, out, curve);
            else
                ApplyCurve<false>(in, out, curve);
        }
    }
}

template class PLGateMatrix<4>;
template class PLGateMatrix<8>;

void PLRegisterGateMatrixTypes()
{
    static PLContraptionMakerTemplate<PL4x4Matrix> four("4x4Matrix", "Mixers", 1023);
    static PLContraptionMakerTemplate<PL8x8Matrix> eight("8x8Matrix", "Mixers", 1023);
}
