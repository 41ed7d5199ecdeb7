#include "signal/comb.h"
#include "signal/delay_line.h"
#include "signal/one_pole.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Reproducible input in [-1, 1).
std::vector<float> Noise(std::size_t n, std::uint32_t seed = 1)
{
    std::vector<float> v(n);
    for (auto& x : v) {
        seed = seed * 1103515245u + 12345u;
        x = static_cast<float>(((seed >> 16) & 0x7FFF) / 16384.0 - 1.0);
    }
    return v;
}

// Feeds input block by block through process(in, out) and collects out.
// With inPlace the output block starts as a copy of the input and is passed
// as both arguments.
std::vector<float> Stream(const std::vector<float>& input,
                          const std::function<void(const MGSignal&, MGSignal&)>& process, bool inPlace = false)
{
    std::vector<float> out;
    MGSignal in, res(0.0f);
    for (std::size_t base = 0; base < input.size(); base += MGBlockSize) {
        for (std::uint32_t i = 0; i < MGBlockSize; ++i)
            in[i] = base + i < input.size() ? input[base + i] : 0.0f;
        if (inPlace) {
            res.Copy(in);
            process(res, res);
        } else {
            res.Fill(0.0f);
            process(in, res);
        }
        for (std::uint32_t i = 0; i < MGBlockSize; ++i)
            out.push_back(res[i]);
    }
    return out;
}

using CombRun = std::function<void(MGComb&, const MGSignal&, MGSignal&)>;

struct CombVariant {
    const char* name;
    CombRun run;
};

const std::vector<CombVariant>& CombVariants()
{
    static const std::vector<CombVariant> v = {
        {"Process", [](MGComb& c, const MGSignal& in, MGSignal& out) { c.Process(in, out); }},
        {"ProcessAdd", [](MGComb& c, const MGSignal& in, MGSignal& out) { c.ProcessAdd(in, out, 1.0f); }},
        {"ProcessBlockDelay", [](MGComb& c, const MGSignal& in, MGSignal& out) { c.ProcessBlockDelay(in, out); }},
    };
    return v;
}

// Straightforward comb with an integral delay d: v[n] = s[n - d],
// s[n] = g * v[n] + x[n], out = v.
std::vector<float> ReferenceComb(const std::vector<float>& x, int d, float g)
{
    std::vector<float> s(x.size()), v(x.size());
    for (std::size_t n = 0; n < x.size(); ++n) {
        v[n] = n >= static_cast<std::size_t>(d) ? s[n - d] : 0.0f;
        s[n] = g * v[n] + x[n];
    }
    return v;
}

}  // namespace

TEST(MGComb, LengthIsWholeBlocksPlusOne)
{
    struct Case {
        double seconds;
        int length;
    };
    const Case cases[] = {
        {0.05, 2304},  // 2205 samples -> 2048 + 256
        {0.1, 4608},   // 4410 -> 4352 + 256
        {256 / 44100.0, 512}, {0.0, 256}, {-1.0, 256}, {kNaN, 256},
    };
    for (const Case& c : cases) {
        MGComb comb(c.seconds);
        MGAllpass allpass(c.seconds);
        EXPECT_EQ(comb.length, c.length) << c.seconds;
        EXPECT_EQ(allpass.length, c.length) << c.seconds;
        EXPECT_EQ(comb.frequency, 440.0);
        EXPECT_EQ(comb.writePosition, 0);
        EXPECT_EQ(comb.delay.stepsLeft, -1);
        for (int i = 0; i <= comb.length; ++i)
            ASSERT_EQ(comb.buffer[i], 0.0f);
    }
}

// Integral delays with gain 0 reproduce the input exactly, from the very
// first sample on (the guard entry is right from the first write of entry 0)
// and across many wraps of the buffer.
TEST(MGComb, IntegralDelayReproducesInputExactly)
{
    const auto input = Noise(40 * MGBlockSize);
    for (const auto& variant : CombVariants()) {
        for (int d : {1, 2, 100, 255, 256, 257, 2047, 2303}) {
            MGComb comb(0.05);
            comb.delay.SetTarget(d);
            comb.gain.SetTarget(0.0);
            const auto out = Stream(input, [&](const MGSignal& in, MGSignal& o) { variant.run(comb, in, o); });
            for (std::size_t n = 0; n < input.size(); ++n)
                ASSERT_EQ(out[n], n >= static_cast<std::size_t>(d) ? input[n - d] : 0.0f)
                    << variant.name << " delay " << d << " sample " << n;
        }
    }
}

TEST(MGComb, ImpulseAtFirstSampleComesOutAndRecirculates)
{
    std::vector<float> impulse(12 * MGBlockSize, 0.0f);
    impulse[0] = 1.0f;
    for (const auto& variant : CombVariants()) {
        MGComb comb(0.05);
        comb.delay.SetTarget(100.0);
        comb.gain.SetTarget(0.5);
        const auto out = Stream(impulse, [&](const MGSignal& in, MGSignal& o) { variant.run(comb, in, o); });
        EXPECT_EQ(out[100], 1.0f) << variant.name;
        EXPECT_EQ(out[200], 0.5f) << variant.name;
        EXPECT_EQ(out[2300], std::ldexp(1.0f, -22)) << variant.name;
        EXPECT_EQ(out[2400], std::ldexp(1.0f, -23)) << variant.name;  // after the buffer's first wrap
        EXPECT_EQ(out[99], 0.0f) << variant.name;
        EXPECT_EQ(out[101], 0.0f) << variant.name;
    }
}

TEST(MGComb, FeedbackMatchesAStraightforwardComb)
{
    const auto input = Noise(30 * MGBlockSize, 7);
    MGComb comb(0.05);
    comb.delay.SetTarget(37.0);
    comb.gain.SetTarget(0.75);
    const auto out = Stream(input, [&](const MGSignal& in, MGSignal& o) { comb.Process(in, o); });
    const auto ref = ReferenceComb(input, 37, 0.75f);
    for (std::size_t n = 0; n < input.size(); ++n)
        ASSERT_EQ(out[n], ref[n]) << n;
}

TEST(MGComb, HalfSampleDelayReadsTheAverageOfTheTwoNeighbours)
{
    const auto input = Noise(20 * MGBlockSize, 3);
    for (const auto& variant : CombVariants()) {
        MGComb comb(0.05);
        comb.delay.SetTarget(100.5);
        comb.gain.SetTarget(0.0);
        const auto out = Stream(input, [&](const MGSignal& in, MGSignal& o) { variant.run(comb, in, o); });
        for (std::size_t n = 101; n < input.size(); ++n)
            ASSERT_NEAR(out[n], 0.5f * (input[n - 100] + input[n - 101]), 1e-6) << variant.name << " " << n;
    }
}

TEST(MGComb, TuningSetsDelayAndDecay)
{
    MGComb comb(0.05);
    comb.SetFrequency(441.0);
    EXPECT_DOUBLE_EQ(comb.delay.value, 100.0);
    comb.SetDecayTime(0.2);
    const double g = std::pow(0.001, 1.0 / (441.0 * 0.2));
    EXPECT_DOUBLE_EQ(comb.gain.value, g);
    // The echoes fall by 60 dB over the decay time (88.2 periods).
    std::vector<float> impulse(40 * MGBlockSize, 0.0f);
    impulse[0] = 1.0f;
    const auto out = Stream(impulse, [&](const MGSignal& in, MGSignal& o) { comb.Process(in, o); });
    EXPECT_NEAR(out[8900], std::pow(g, 88), 1e-6);
    EXPECT_NEAR(std::pow(g, 88.2), 0.001, 1e-9);
}

TEST(MGComb, ProcessAddWithLevelZeroLeavesOutButRunsFeedback)
{
    const auto input = Noise(12 * MGBlockSize, 5);
    MGComb added(0.05), plain(0.05);
    for (MGComb* c : {&added, &plain}) {
        c->delay.SetTarget(60.0);
        c->gain.SetTarget(0.5);
    }
    MGSignal in, out, ref;
    for (std::size_t base = 0; base < input.size(); base += MGBlockSize) {
        for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
            in[i] = input[base + i];
            out[i] = 0.25f * static_cast<float>(i);
        }
        added.ProcessAdd(in, out, 0.0f);
        plain.Process(in, ref);
        for (std::uint32_t i = 0; i < MGBlockSize; ++i)
            ASSERT_EQ(out[i], 0.25f * static_cast<float>(i));
    }
    EXPECT_EQ(added.writePosition, plain.writePosition);
    for (int i = 0; i <= added.length; ++i)
        ASSERT_EQ(added.buffer[i], plain.buffer[i]) << i;

    // With a level the delayed signal is added, the feedback unchanged.
    MGSignal acc(1.0f);
    added.ProcessAdd(in, acc, 0.5f);
    plain.Process(in, ref);
    for (std::uint32_t i = 0; i < MGBlockSize; ++i)
        ASSERT_EQ(acc[i], 1.0f + 0.5f * ref[i]);
}

TEST(MGComb, BlockDelayTakesTheRampsEndForTheWholeBlock)
{
    const auto input = Noise(6 * MGBlockSize, 9);
    MGComb comb(0.05);
    comb.delay.SetTarget(100.0);
    comb.gain.SetTarget(0.0);
    MGSignal in, out;
    std::vector<float> history;
    for (int block = 0; block < 6; ++block) {
        if (block == 3)
            comb.delay.SetTarget(200.0);
        for (std::uint32_t i = 0; i < MGBlockSize; ++i)
            history.push_back(in[i] = input[block * MGBlockSize + i]);
        comb.ProcessBlockDelay(in, out);
        const std::size_t d = block < 3 ? 100 : 200;
        for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
            const std::size_t n = block * MGBlockSize + i;
            ASSERT_EQ(out[i], n >= d ? history[n - d] : 0.0f) << block << " " << i;
        }
    }
}

TEST(MGComb, PerSampleDelayRampReachesTheTargetAtTheBlockEnd)
{
    MGComb comb(0.05);
    comb.delay.SetTarget(100.0);
    comb.gain.SetTarget(0.0);
    std::vector<float> ramp(4 * MGBlockSize);
    for (std::size_t n = 0; n < ramp.size(); ++n)
        ramp[n] = static_cast<float>(n);
    MGSignal in, out;
    for (int block = 0; block < 4; ++block) {
        if (block == 2)
            comb.delay.SetTarget(164.0);
        for (std::uint32_t i = 0; i < MGBlockSize; ++i)
            in[i] = ramp[block * MGBlockSize + i];
        comb.Process(in, out);
        if (block == 2) {
            // Sample i reads 100 + 64 (i + 1) / 256 behind: the ramp's value.
            for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
                const double d = 100.0 + 64.0 * (i + 1) / 256.0;
                ASSERT_NEAR(out[i], 2 * 256.0 + i - d, 1e-3) << i;
            }
        }
    }
    EXPECT_DOUBLE_EQ(comb.delay.value, 164.0);
}

// out may be in: every variant gives the same result in place.
TEST(MGComb, InPlaceMatchesSeparateBlocks)
{
    const auto input = Noise(12 * MGBlockSize, 11);
    auto setUp = [](auto& c) {
        c.delay.SetTarget(77.25);
        c.gain.SetTarget(0.6);
    };
    for (const auto& variant : CombVariants()) {
        MGComb a(0.05), b(0.05);
        setUp(a);
        setUp(b);
        const auto sep = Stream(input, [&](const MGSignal& in, MGSignal& o) { variant.run(a, in, o); });
        const auto inp = Stream(
            input, [&](const MGSignal& in, MGSignal& o) { variant.run(b, in, o); }, true);
        for (std::size_t n = 0; n < input.size(); ++n) {
            // ProcessAdd adds to what out held: the input itself when in place.
            const float expected = variant.name == std::string("ProcessAdd") ? sep[n] + input[n] : sep[n];
            ASSERT_EQ(inp[n], expected) << variant.name << " " << n;
        }
    }
    MGAllpass a(0.05), b(0.05);
    setUp(a);
    setUp(b);
    const auto sep = Stream(input, [&](const MGSignal& in, MGSignal& o) { a.ProcessBlockDelay(in, o); });
    const auto inp = Stream(
        input, [&](const MGSignal& in, MGSignal& o) { b.ProcessBlockDelay(in, o); }, true);
    for (std::size_t n = 0; n < input.size(); ++n)
        ASSERT_EQ(inp[n], sep[n]) << n;
}

TEST(MGAllpass, WritesVTimesGPlusInAndOutputsVTimesOneMinusGSquaredMinusIn)
{
    const auto input = Noise(20 * MGBlockSize, 13);
    const int d = 50;
    const float g = 0.7f;
    MGAllpass allpass(0.05);
    allpass.delay.SetTarget(d);
    allpass.gain.SetTarget(g);
    const auto out = Stream(input, [&](const MGSignal& in, MGSignal& o) { allpass.ProcessBlockDelay(in, o); });
    std::vector<float> s(input.size());
    for (std::size_t n = 0; n < input.size(); ++n) {
        const float v = n >= static_cast<std::size_t>(d) ? s[n - d] : 0.0f;
        s[n] = v * g + input[n];
        ASSERT_EQ(out[n], v * (1.0f - g * g) - input[n]) << n;
    }
}

// Delays, gains and write positions an owner should never pass still keep
// every read and write inside the buffer.
TEST(MGComb, HostileDelaysAndPositionsStayInTheBuffer)
{
    const auto input = Noise(4 * MGBlockSize, 17);
    const double delays[] = {0.0, -5.0, 0.3, 0.999, kNaN, kInf, -kInf, 2303.5, 2304.0, 2305.0, 1e9, 1e300};
    for (double d : delays) {
        for (int pos : {0, -1, 7, 2303, 2304, 5000}) {
            MGComb comb(0.05);
            MGAllpass allpass(0.05);
            comb.delay.SetTarget(d);
            comb.gain.SetTarget(0.5);
            allpass.delay.SetTarget(d);
            allpass.gain.SetTarget(0.5);
            comb.writePosition = pos;
            allpass.writePosition = pos;
            auto check = [&](const std::vector<float>& out, const char* what) {
                for (float v : out)
                    ASSERT_TRUE(std::isfinite(v)) << what << " delay " << d << " position " << pos;
            };
            check(Stream(input, [&](const MGSignal& in, MGSignal& o) { comb.Process(in, o); }), "Process");
            check(Stream(input, [&](const MGSignal& in, MGSignal& o) { comb.ProcessAdd(in, o, 1.0f); }), "ProcessAdd");
            comb.delay.SetTarget(-d);
            check(Stream(input, [&](const MGSignal& in, MGSignal& o) { comb.ProcessBlockDelay(in, o); }),
                  "ProcessBlockDelay");
            check(Stream(input, [&](const MGSignal& in, MGSignal& o) { allpass.ProcessBlockDelay(in, o); }), "allpass");
            EXPECT_GE(comb.writePosition, 0);
            EXPECT_LE(comb.writePosition, comb.length);
        }
    }
    // Below one sample the delay reads one sample back.
    MGComb comb(0.05);
    comb.delay.SetTarget(0.0);
    comb.gain.SetTarget(0.0);
    const auto out = Stream(input, [&](const MGSignal& in, MGSignal& o) { comb.Process(in, o); });
    for (std::size_t n = 1; n < input.size(); ++n)
        ASSERT_EQ(out[n], input[n - 1]);
}

TEST(MGDelayLine, LengthHasTwoSpareBlocksAndTheGuardFollowsEntryZero)
{
    MGDelayLine line(1.0);
    EXPECT_EQ(line.length, 44544);
    EXPECT_EQ(MGDelayLine(11.0).length, 485376);
    EXPECT_EQ(MGDelayLine(0.0).length, 512);
    EXPECT_EQ(MGDelayLine(kNaN).length, 512);
    EXPECT_EQ(line.writePosition, 0);

    MGSignal block;
    for (std::uint32_t i = 0; i < MGBlockSize; ++i)
        block[i] = 0.5f + static_cast<float>(i);
    line.Write(block);
    EXPECT_EQ(line.buffer[line.length], line.buffer[0]);
    EXPECT_EQ(line.buffer[line.length], 0.5f);
    EXPECT_EQ(line.buffer[255], 255.5f);
    EXPECT_EQ(line.writePosition, 256);

    // The position wraps to 0 after the last block; the next pass renews the guard.
    for (int k = 1; k < line.length / 256; ++k)
        line.Write(block.Fill(1.0f));
    EXPECT_EQ(line.writePosition, 0);
    EXPECT_EQ(line.buffer[line.length], 0.5f);
    line.Write(block.Fill(-2.0f));
    EXPECT_EQ(line.buffer[line.length], -2.0f);

    line.Clear();
    for (int i = 0; i <= line.length; ++i)
        ASSERT_EQ(line.buffer[i], 0.0f);
}

namespace {

// A delay line that has been fed the sample numbers 0, 1, 2, ... as values
// (exact in float), total samples in all.
struct NumberedLine {
    MGDelayLine line{1.0};
    int total = 0;

    explicit NumberedLine(int blocks)
    {
        MGSignal block;
        for (int b = 0; b < blocks; ++b) {
            for (std::uint32_t i = 0; i < MGBlockSize; ++i)
                block[i] = static_cast<float>(total++);
            line.Write(block);
        }
    }
};

}  // namespace

TEST(MGDelayLine, VarispeedReadsRelativeToTheNextWrite)
{
    struct Case {
        double ratio;
        int blocksWritten;
    };
    // 200 blocks have wrapped the buffer; 260 leave the write position at
    // 22016, so that a read 0.5 s back starts 34 samples before the buffer's
    // end and crosses it (through the guard).
    const Case cases[] = {{1.0, 200}, {2.0, 200}, {0.5, 200}, {1.0, 260}, {0.5, 260}, {1.75, 260}};
    for (const Case& c : cases) {
        NumberedLine fed(c.blocksWritten);
        double delay = 0.5;
        MGSignal out;
        fed.line.ReadVarispeed(out, delay, c.ratio);
        for (std::uint32_t k = 0; k < MGBlockSize; ++k)
            ASSERT_NEAR(out[k], fed.total - 22050 + k * c.ratio, 0.01)
                << "ratio " << c.ratio << " blocks " << c.blocksWritten << " sample " << k;
        EXPECT_DOUBLE_EQ(delay, 0.5 - (c.ratio - 1.0) * 256.0 / 44100.0) << c.ratio;
    }
    NumberedLine fed(200);
    double delay = 0.5;
    MGSignal out;
    fed.line.ReadVarispeed(out, delay, 1.0);
    EXPECT_EQ(out[0], static_cast<float>(fed.total - 22050));  // exact at integral positions
    EXPECT_EQ(delay, 0.5);
}

TEST(MGDelayLine, ReadVarispeedWrapsDelaysOutsideTheLineAndKeepsHostileRatiosInIt)
{
    NumberedLine fed(190);
    const double len = fed.line.length;
    struct Case {
        double delay;
        double readAs;  // the delay the read uses
    };
    // A negative delay or one past the line reads around the buffer; only a
    // non-finite one reads as 0.
    const Case cases[] = {{-1.0, -1.0}, {-1e300, -1e300}, {kNaN, 0.0},
                          {kInf, 0.0},  {-kInf, 0.0},     {1e9, 1e9},
                          {2.0, 2.0},   {0.0, 0.0},       {-256.0 / 44100, -256.0 / 44100},
                          {1.01, 1.01}};
    for (const Case& c : cases) {
        double delay = c.delay;
        MGSignal out;
        fed.line.ReadVarispeed(out, delay, 1.0);
        EXPECT_DOUBLE_EQ(delay, c.readAs) << c.delay;
        double p = std::fmod(fed.line.writePosition - c.readAs * 44100.0, len);
        if (p < 0.0)
            p += len;
        for (std::uint32_t k = 0; k < MGBlockSize; k += 85) {
            const double at = std::fmod(p + k, len);
            const float expected = fed.line.buffer[static_cast<int>(at)] +
                (fed.line.buffer[static_cast<int>(at) + 1] - fed.line.buffer[static_cast<int>(at)]) *
                    static_cast<float>(at - std::floor(at));
            ASSERT_NEAR(out[k], expected, std::fabs(expected) * 1e-6 + 0.01) << c.delay << " sample " << k;
        }
    }
    // A frozen reader: the line is no longer written and the reader's delay
    // falls by one block per block, below 0 and on around the line.
    {
        double delay = 0.01;
        MGSignal out;
        const int w = fed.line.writePosition;
        for (int block = 0; block < 200; ++block) {
            const double start = w - delay * 44100.0;
            fed.line.ReadVarispeed(out, delay, 2.0);
            double p = std::fmod(start, len);
            if (p < 0.0)
                p += len;
            ASSERT_NEAR(out[0], fed.line.buffer[std::lround(p)], 1e-3) << block;
        }
        EXPECT_LT(delay, -1.0);
    }
    for (double ratio : {1e9, -1e9, -3.0, -0.5, 1e-300, 44544.0, -44544.0, 44543.5, kNaN, kInf, -kInf, 1e300}) {
        for (double d : {0.0, 0.25, -3.0, 20.0}) {
            double delay = d;
            MGSignal out;
            for (int block = 0; block < 4; ++block) {
                fed.line.ReadVarispeed(out, delay, ratio);
                for (std::uint32_t k = 0; k < MGBlockSize; ++k)
                    ASSERT_TRUE(std::isfinite(out[k])) << ratio;
            }
        }
    }
    // A non-finite ratio reads at normal speed and leaves the delay.
    double delay = 0.25;
    MGSignal out;
    fed.line.ReadVarispeed(out, delay, kNaN);
    EXPECT_EQ(delay, 0.25);
    EXPECT_EQ(out[1] - out[0], 1.0f);
    // A write position an owner broke starts over at 0.
    fed.line.writePosition = 44544 - 100;
    fed.line.ReadVarispeed(out, delay, 1.0);
    fed.line.Write(out);
    EXPECT_EQ(fed.line.writePosition, 256);
}

TEST(MGDelayLine, FixedReadInterpolatesOneBlockBehindTheNextWrite)
{
    // Noise in the buffer, so that each sample shows its own interpolation.
    MGDelayLine line(1.0);
    const auto input = Noise(260 * MGBlockSize, 9);
    MGSignal block;
    auto feed = [&](int blocks) {
        for (int b = 0; b < blocks; ++b) {
            for (std::uint32_t i = 0; i < MGBlockSize; ++i)
                block[i] = input[(static_cast<std::size_t>(b) * MGBlockSize + i) % input.size()];
            line.Write(block);
        }
    };
    // The read as stated: position, truncation, fraction, one step per sample.
    auto reference = [&](double seconds, std::uint32_t k) {
        double p = line.writePosition - seconds * 44100.0;
        while (p < 0.0)
            p += line.length;
        int i = static_cast<int>(p);
        const double frac = p - i;
        i = (i + static_cast<int>(k)) % line.length;
        return static_cast<float>(line.buffer[i] + (line.buffer[i + 1] - line.buffer[i]) * frac);
    };
    struct Case {
        int blocksWritten;
        double seconds;
    };
    // 260 blocks leave the write position at 22016: 0.5 s back starts 34
    // samples before the buffer's end and crosses it through the guard.
    const Case cases[] = {{200, 0.5}, {260, 0.5}, {260, 0.2}, {174, 0.02}, {180, 2.0 / 3.0}, {174, 0.0101}};
    for (const Case& c : cases) {
        line.Clear();
        line.writePosition = 0;
        feed(c.blocksWritten);
        MGSignal out;
        line.Read(out, c.seconds);
        for (std::uint32_t k = 0; k < MGBlockSize; ++k)
            ASSERT_EQ(out[k], reference(c.seconds, k)) << c.blocksWritten << " blocks, " << c.seconds << " s, " << k;
    }

    // At a whole number of samples the read is the sample written that long ago.
    NumberedLine fed(200);
    MGSignal out;
    fed.line.Read(out, 0.5);
    for (std::uint32_t k = 0; k < MGBlockSize; ++k)
        ASSERT_EQ(out[k], static_cast<float>(fed.total - 22050 + static_cast<int>(k))) << k;
}

TEST(MGDelayLine, FixedReadKeepsHostileDelaysInTheBuffer)
{
    NumberedLine fed(190);
    const double maxDelay = fed.line.MaxReadDelay();
    struct Case {
        double delay;
        double readAs;  // the delay the read uses
    };
    const Case cases[] = {{-1.0, 0.0},  {-1e300, 0.0},   {kNaN, 0.0},     {kInf, 0.0},
                          {-kInf, 0.0}, {1e9, maxDelay}, {2.1, maxDelay}, {maxDelay, maxDelay}};
    for (const Case& c : cases) {
        MGSignal out, expected;
        fed.line.Read(out, c.delay);
        fed.line.Read(expected, c.readAs);
        EXPECT_TRUE(std::equal(out.Data(), out.Data() + MGBlockSize, expected.Data())) << c.delay;
        long p = fed.line.writePosition - std::lround(c.readAs * 44100.0);
        if (p < 0)
            p += fed.line.length;
        EXPECT_EQ(out[0], fed.line.buffer[p]) << c.delay;
    }
    // A write position an owner broke reads as 0.
    fed.line.writePosition = -5;
    MGSignal out;
    fed.line.Read(out, 0.01);
    EXPECT_EQ(out[0], fed.line.buffer[fed.line.length - 441]);
}

// The tap read counts back from the write position, after the block was
// written: 256 samples back is the block's first sample.
TEST(MGDelayLine, ReadSampleCountsBackFromTheWritePosition)
{
    NumberedLine fed(200);  // wrapped; the write position is 200 x 256 mod 44544
    const int w = fed.line.writePosition;
    const double len = fed.line.length;
    struct Case {
        double samples;   // delay in samples
        double expected;  // the sample number read
    };
    const Case cases[] = {
        {256.0, fed.total - 256.0},        // the first sample of the last block
        {1.0, fed.total - 1.0},            // its last sample
        {100.5, fed.total - 100.5},        // halfway between two samples
        {w + 0.25, fed.total - w - 0.25},  // across the buffer's start, through the guard
        {44000.0, fed.total - 44000.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(fed.line.ReadSample(c.samples / 44100.0), c.expected, 0.01) << c.samples;

    // A delay past the line reads it modulo its length, wrapped at once
    // however far back it lies; no delay reads outside the buffer.
    EXPECT_NEAR(fed.line.ReadSample((len + 300.0) / 44100.0), fed.total - 300.0, 0.01);
    EXPECT_NEAR(fed.line.ReadSample((1000.0 * len + 300.0) / 44100.0), fed.total - 300.0, 0.01);
    EXPECT_NEAR(fed.line.ReadSample(-300.0 / 44100.0), fed.total - len + 300.0, 0.01);
    for (double d : {kNaN, kInf, -kInf, 1e300, -1e300, 1e-300})
        EXPECT_TRUE(std::isfinite(fed.line.ReadSample(d))) << d;
    EXPECT_EQ(fed.line.ReadSample(kNaN), fed.line.buffer[0]);
}

TEST(MGOnePole, LowpassAndHighpassFollowTheirRecurrences)
{
    MGOnePole lp;
    lp.SetCutoff(1000.0);
    const auto c = MGOnePoleCoefficients::ForCutoff(1000.0);
    EXPECT_EQ(lp.a, c.a);
    EXPECT_EQ(lp.b, c.b);
    MGOnePole hp = lp;

    const auto input = Noise(4 * MGBlockSize, 21);
    const auto low = Stream(input, [&](const MGSignal& in, MGSignal& o) { lp.Lowpass(in, o); });
    const auto high = Stream(input, [&](const MGSignal& in, MGSignal& o) { hp.Highpass(in, o); });
    float yl = 0.0f, yh = 0.0f;
    for (std::size_t n = 0; n < input.size(); ++n) {
        yl = c.b * input[n] + c.a * yl;
        ASSERT_EQ(low[n], yl) << n;
        const float o = c.a * (yh + input[n]);
        ASSERT_EQ(high[n], o) << n;
        yh = o - input[n];
    }
    EXPECT_EQ(lp.y, yl);
    EXPECT_EQ(hp.y, yh);

    // In place gives the same.
    MGOnePole lp2, hp2;
    lp2.SetCutoff(1000.0);
    hp2.SetCutoff(1000.0);
    EXPECT_EQ(Stream(
                  input, [&](const MGSignal& in, MGSignal& o) { lp2.Lowpass(in, o); }, true),
              low);
    EXPECT_EQ(Stream(
                  input, [&](const MGSignal& in, MGSignal& o) { hp2.Highpass(in, o); }, true),
              high);

    // A constant settles at 1 through the low-pass and decays through the high-pass.
    MGOnePole l3, h3;
    l3.SetCutoff(1000.0);
    h3.SetCutoff(1000.0);
    MGSignal one(1.0f), low3, high3;
    for (int i = 0; i < 20; ++i) {
        l3.Lowpass(one, low3);
        h3.Highpass(one, high3);
    }
    EXPECT_NEAR(low3[255], 1.0f, 1e-5);
    EXPECT_NEAR(high3[255], 0.0f, 1e-5);
}

TEST(MGFlushToZero, ClearsOnlyValuesStrictlyInsideTheThreshold)
{
    MGFlushToZero flush;
    flush.threshold = 1e-6f;
    const float cases[][2] = {
        {5e-7f, 0.0f}, {-5e-7f, 0.0f}, {1e-6f, 1e-6f}, {-1e-6f, -1e-6f},
        {0.5f, 0.5f},  {1e-40f, 0.0f}, {0.0f, 0.0f},   {2e-6f, 2e-6f},
    };
    MGSignal s(0.0f);
    for (std::uint32_t i = 0; i < std::size(cases); ++i)
        s[i] = cases[i][0];
    flush.Process(s);
    for (std::uint32_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(s[i], cases[i][1]) << cases[i][0];
}

// Lines and combs start silent however their memory was used before: a
// buffer made where an earlier, written one was freed is all zero, for sizes
// from one entry to many pages.
TEST(MGAllocateZeroed, BuffersAreZeroWhereverTheMemoryComesFrom)
{
    for (std::size_t n : {std::size_t{1}, std::size_t{1023}, std::size_t{1025}, std::size_t{44545}, std::size_t{92929},
                          std::size_t{1} << 22}) {
        for (int round = 0; round < 3; ++round) {
            MGZeroedFloats p = MGAllocateZeroed(n);
            ASSERT_TRUE(p);
            EXPECT_TRUE(std::all_of(p.get(), p.get() + n, [](float v) { return v == 0.0f; })) << n;
            std::fill_n(p.get(), n, 1.5f);  // what the next round's memory may hold
        }
    }
    MGDelayLine line{2.1};
    EXPECT_TRUE(std::all_of(line.buffer.get(), line.buffer.get() + line.length + 1, [](float v) { return v == 0.0f; }));
    MGComb comb{0.5};
    EXPECT_TRUE(std::all_of(comb.buffer.get(), comb.buffer.get() + comb.length + 1, [](float v) { return v == 0.0f; }));
}
