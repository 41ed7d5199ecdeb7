#include "signal/band_pass_biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The steady amplitude of the filter's answer to a sine of amplitude 1 at
// hz: the peak over the last block of a second.
double Response(double centre, double q, double hz)
{
    BandPassBiquad f;
    f.ClearState();
    f.SetBandPass(centre, q);
    MGSignal in, out;
    double peak = 0.0;
    std::size_t n = 0;
    for (int b = 0; b < 172; ++b) {
        for (std::uint32_t i = 0; i < MGBlockSize; ++i, ++n)
            in[i] = static_cast<float>(std::sin(2.0 * M_PI * hz * static_cast<double>(n) / MGSampleRate));
        f.ProcessBlock(in, out);
        if (b == 171)
            for (std::uint32_t i = 0; i < MGBlockSize; ++i)
                peak = std::max(peak, static_cast<double>(std::fabs(out[i])));
    }
    return peak;
}

}  // namespace

// The peak gain is 1 at the centre, whatever the Q; a higher Q narrows the
// band.
TEST(BandPassBiquad, UnitGainAtTheCentreNarrowerWithHigherQ)
{
    struct Case {
        double centre, q;
    };
    const Case cases[] = {{100.0, 1.0}, {1000.0, 1.0}, {1000.0, 10.8}, {5000.0, 50.0}, {15000.0, 21.0}};
    for (const Case& c : cases) {
        EXPECT_NEAR(Response(c.centre, c.q, c.centre), 1.0, 2e-3) << c.centre << " Q " << c.q;
        EXPECT_LT(Response(c.centre, c.q, c.centre * 2.0), 0.75) << c.centre << " Q " << c.q;
    }
    EXPECT_LT(Response(1000.0, 10.8, 1500.0), Response(1000.0, 1.0, 1500.0) / 5.0);

    BandPassBiquad f;
    f.SetBandPass(1000.0, 2.0);
    const double w = 6.283185307179586 * 1000.0 / 44100.0;
    const double alpha = std::sinh(0.25) * std::sin(w);
    EXPECT_EQ(f.a0, 1.0 + alpha);
    EXPECT_EQ(f.b2, -alpha);
    EXPECT_EQ(f.nb0, alpha / (1.0 + alpha));
    EXPECT_EQ(f.na1, -2.0 * std::cos(w) / (1.0 + alpha));
    EXPECT_EQ(f.na2, (1.0 - alpha) / (1.0 + alpha));
}

// Each output is the sum in double rounded to float; a new tuning keeps the
// state, ClearState drops it; the block runs in place.
TEST(BandPassBiquad, RecurrenceStateAndBlocks)
{
    BandPassBiquad f;
    f.ClearState();
    f.SetBandPass(440.0, 3.0);
    const float xs[] = {1.0f, -0.5f, 0.25f, 0.0f, 0.75f};
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (float x : xs) {
        const float expected = static_cast<float>(f.nb0 * x + f.nb2 * x2 - f.na1 * y1 - f.na2 * y2);
        EXPECT_EQ(f.Tick(x), expected);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = expected;
    }
    EXPECT_EQ(f.x1, 0.75f);
    EXPECT_EQ(f.x2, 0.0f);
    EXPECT_EQ(f.y1, y1);
    f.SetBandPass(880.0, 1.0);
    EXPECT_EQ(f.y1, y1);
    EXPECT_EQ(f.x1, 0.75f);
    f.ClearState();
    EXPECT_EQ(f.Tick(0.0f), 0.0f);

    // A block, in place and separately, against one sample at a time.
    BandPassBiquad a, b, c;
    for (BandPassBiquad* g : {&a, &b, &c}) {
        g->ClearState();
        g->SetBandPass(2000.0, 5.0);
    }
    MGSignal in, out, inPlace;
    for (int block = 0; block < 3; ++block) {
        for (std::uint32_t i = 0; i < MGBlockSize; ++i)
            in[i] = inPlace[i] = static_cast<float>(std::sin(0.3 * (i + block * 256.0)) * 0.8);
        a.ProcessBlock(in, out);
        b.ProcessBlock(inPlace, inPlace);
        for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
            const float y = c.Tick(in[i]);
            ASSERT_EQ(out[i], y) << i;
            ASSERT_EQ(inPlace[i], y) << i;
        }
    }
    EXPECT_EQ(a.y1, c.y1);
    EXPECT_EQ(a.y2, c.y2);
}
