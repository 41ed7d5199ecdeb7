// The parametric equalisers: a high shelf, a low shelf and two peaking
// (bell) sections in series on a mono signal or a stereo pair, behind a very
// small input noise and a DC blocker. A section's coefficients change at the
// start of the block after one of its properties changed.
#pragma once

#include "signal/dc_blocker.h"
#include "signal/noise_generator.h"
#include "signal/property_table.h"
#include "signal/sample_block.h"
#include "signal/signal_processor.h"

// A second-order peaking section built on an all-pass:
// H(z) = 0.5 (1 + G) + 0.5 (1 - G) AP(z), with
// AP(z) = (g + c (1 + g) z^-1 + z^-2) / (1 + c (1 + g) z^-1 + g z^-2):
// gain G at the centre frequency, 1 far from it, width set by g.
// Coefficients in double, states in float.
struct PLPeakingFilter {
    double g = 0.99995;   // all-pass coefficient from the bandwidth, (1 - t) / (1 + t), t = tan(pi bw / rate)
    double c = 0.999999;  // -cos(w0) of the centre frequency
    double G = 10.0;      // linear gain at the centre, 10^(dB / 20)
    double k0 = 0.0;      // numerator coefficients, from g, c and G
    double k1 = 0.0;
    double k2 = 0.0;
    double gLoop = 0.0;  // the copy of g the sample loop reads
    float x1 = 0.0f;     // last two inputs and outputs
    float x2 = 0.0f;
    float y1 = 0.0f;
    float y2 = 0.0f;

    PLPeakingFilter() { Update(); }

    // Each sets one of g, c, G from a property value, then Update.
    void SetCentreFrequency(double hz);
    void SetBandwidth(double hz);
    void SetGain(double decibels);
    // k0, k1, k2 and the copy of g from g, c and G.
    void Update();
    // Whether the coefficients are finite and the poles lie inside the unit
    // circle, so the section neither overflows nor rings on for ever.
    bool Sound() const;
    // The coefficients of another section; the states stay.
    void CopyCoefficients(const PLPeakingFilter& from);

    // One sample: y = k0 x + (x1 - y1) k1 + k2 x2 - g y2, rounded to float.
    float Tick(float x)
    {
        const float y = static_cast<float>(k0 * x + (x1 - y1) * k1 + k2 * x2 - gLoop * y2);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// A second-order shelf: the low shelf has gain A x A = 10^(dB / 20) at 0 Hz
// and 1 at half the sample rate, the high shelf the reverse (its damping
// term carries an extra factor A). Coefficients divided by a0, in double;
// states in float.
struct PLShelvingFilter {
    bool high;                         // a high shelf; otherwise a low one
    double A = 1.0;                    // 10^(dB / 40)
    double beta = 1.4142135623730951;  // sqrt(A x A + 1 - (A - 1) x (A - 1)), that is sqrt(2 A)
    double cw;                         // cos and sin of the cut-off, w = 2 pi f / rate; 440 Hz until set
    double sw;
    double b0 = 1.0;  // coefficients divided by a0
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    float x1 = 0.0f;  // last two inputs and outputs
    float x2 = 0.0f;
    float y1 = 0.0f;
    float y2 = 0.0f;

    explicit PLShelvingFilter(bool high_);

    // Each sets cw and sw, or A and beta, from a property value, then Update.
    void SetCutoffFrequency(double hz);
    void SetGain(double decibels);
    // The five coefficients from A, beta, cw and sw.
    void Update();
    // Whether the coefficients are finite and the poles lie inside the unit
    // circle.
    bool Sound() const;
    // The coefficients of another shelf of the same kind; the states stay.
    void CopyCoefficients(const PLShelvingFilter& from);

    // One sample: y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2, rounded to float.
    float Tick(float x)
    {
        const float y = static_cast<float>(b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The filters of one channel, in the order a sample passes them.
struct PLParametricChannel {
    MGDCBlocker dcBlocker;
    PLShelvingFilter highShelf{true};
    PLShelvingFilter lowShelf{false};
    PLPeakingFilter peaking1;
    PLPeakingFilter peaking2;

    // The coefficients of another channel's sections; the states stay.
    void CopyCoefficients(const PLParametricChannel& from);
    // One sample: DC blocker, high shelf, low shelf, peaking 1, peaking 2.
    float Tick(float x) { return peaking2.Tick(peaking1.Tick(lowShelf.Tick(highShelf.Tick(dcBlocker.Tick(x))))); }
};

// "MParaEQ": 1 inlet, 1 outlet. The ten properties below, all stored; one
// registry serves this class and PLStereoParametric.
class PLMonoParametric : public MGSignalProcessor {
public:
    PLMonoParametric();

    MGPropertyTable* GetPropertyTable() override;
    // Real-time contract: audio thread, graph lock held; no allocation.
    void Process() override;

    MGDoubleProperty HSCutoffFrequency{10000.0};  // Hz, 500..18000
    MGDoubleProperty HSGain{0.0};                 // dB, -30..30
    MGDoubleProperty BP1CenterFrequency{1000.0};  // Hz, 20..18000
    MGDoubleProperty BP1Bandwidth{20.0};          // Hz, 85..2000 (the default lies below the range)
    MGDoubleProperty BP1Gain{0.0};                // dB, -30..30
    MGDoubleProperty BP2CenterFrequency{500.0};   // Hz, 20..18000
    MGDoubleProperty BP2Bandwidth{20.0};          // Hz, 85..2000
    MGDoubleProperty BP2Gain{0.0};                // dB, -30..30
    MGDoubleProperty LSCutoffFrequency{100.0};    // Hz, 20..10000
    MGDoubleProperty LSGain{0.0};                 // dB, -30..30

    PLParametricChannel channel;  // the (left) channel's filters
    MGNoiseGenerator noise;       // uniform in [-0.001/32768, 0.001/32768), added to the input

protected:
    explicit PLMonoParametric(int channels);

    // Recomputes the sections of channel whose properties changed (clearing
    // their changed bits); true when any did.
    bool UpdateCoefficients();
    // One block of a channel: out (holding the noise) + in through its
    // filters into out.
    static void Filter(PLParametricChannel& c, const MGSignal& in, MGSignal& out);

private:
    MGStaticPropertyTable table;
};

// "SParaEQ": inlets and outlets 0 (left) and 1 (right); the left channel
// runs on the base's filters, the right on its own, always with the same
// coefficients. The one noise source feeds both: left, then right.
class PLStereoParametric final : public PLMonoParametric {
public:
    PLStereoParametric();

    // Real-time contract: audio thread, graph lock held; no allocation.
    void Process() override;

    PLParametricChannel right;  // the right channel's filters
};
