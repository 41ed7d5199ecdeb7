#include "soundfile/sample_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using ShortCursor = PLInterleavedBufferIterator<short>;
using BlockCursor = PLIndexedBufferIterator<MGSignal>;

std::vector<unsigned char> Bytes16(const std::vector<short>& s)
{
    std::vector<unsigned char> b(s.size() * 2);
    std::memcpy(b.data(), s.data(), b.size());
    return b;
}

std::vector<unsigned char> BytesFloat(const std::vector<float>& s)
{
    std::vector<unsigned char> b(s.size() * 4);
    std::memcpy(b.data(), s.data(), b.size());
    return b;
}

// Converts one output frame at buffer position pos into d interleaved 16-bit
// channels that start out holding fill.
std::vector<short> OneFrameShort(int format, const std::vector<unsigned char>& buf, int c, int d, double pos,
                                 bool add = false, short fill = 0)
{
    std::vector<short> out(static_cast<std::size_t>(d), fill);
    std::vector<ShortCursor> cur;
    for (int j = 0; j < d; ++j)
        cur.push_back({out.data() + j, d});
    const bool resample = pos != std::floor(pos);
    auto run = add ? PLSelectConversion<ShortCursor, true>(format, resample, c, d)
                   : PLSelectConversion<ShortCursor, false>(format, resample, c, d);
    double p = pos;
    EXPECT_EQ(run(buf.data(), c, p, 1.0, 100.0, cur.data(), d, 1), 1u);
    return out;
}

std::vector<float> OneFrameFloat(int format, const std::vector<unsigned char>& buf, int c, int d, double pos)
{
    std::vector<MGSignal> blocks(static_cast<std::size_t>(d));
    std::vector<BlockCursor> cur;
    for (auto& b : blocks) {
        b.Fill(-99.0f);
        cur.push_back({&b, 0});
    }
    const bool resample = pos != std::floor(pos);
    double p = pos;
    PLSelectConversion<BlockCursor, false>(format, resample, c, d)(buf.data(), c, p, 1.0, 100.0, cur.data(), d, 1);
    std::vector<float> out;
    for (auto& b : blocks)
        out.push_back(b[0]);
    return out;
}

}  // namespace

TEST(SampleConversion, ValuesOfEachSourceFormat)
{
    // 8-bit: unsigned, 128 is zero; × 255 into 16 bits, / 127 into floats.
    const std::vector<unsigned char> u8 = {128, 255, 0, 129};
    const std::pair<int, std::pair<int, float>> eight[] = {
        {0, {0, 0.0f}}, {1, {32385, 1.0f}}, {2, {-32640, -128.0f / 127.0f}}, {3, {255, 1.0f / 127.0f}}};
    for (const auto& [frame, expect] : eight) {
        EXPECT_EQ(OneFrameShort(PLSampleFormat8, u8, 1, 1, frame)[0], expect.first) << frame;
        EXPECT_EQ(OneFrameFloat(PLSampleFormat8, u8, 1, 1, frame)[0], expect.second) << frame;
    }
    EXPECT_NEAR(OneFrameFloat(PLSampleFormat8, u8, 1, 1, 2)[0], -1.0079, 1e-4);

    // 16-bit: as stored; / 32767 (not 32768) into floats.
    const auto s16 = Bytes16({-32768, 32767, 1234});
    EXPECT_EQ(OneFrameShort(PLSampleFormat16, s16, 1, 1, 0)[0], -32768);
    EXPECT_NEAR(OneFrameFloat(PLSampleFormat16, s16, 1, 1, 0)[0], -1.000030518, 1e-9);
    EXPECT_EQ(OneFrameFloat(PLSampleFormat16, s16, 1, 1, 1)[0], 1.0f);
    EXPECT_EQ(OneFrameFloat(PLSampleFormat16, s16, 1, 1, 2)[0], 1234.0f / 32767.0f);

    // Float: × 32767 truncated toward zero, held within ±32767; NaN is 0.
    const auto f32 = BytesFloat({0.5f, -0.25f, 1.5f, -3.0f, std::nanf(""), 0.99999f});
    const std::pair<int, int> floats[] = {{0, 16383}, {1, -8191}, {2, 32767}, {3, -32767}, {4, 0}, {5, 32766}};
    for (const auto& [frame, expect] : floats)
        EXPECT_EQ(OneFrameShort(PLSampleFormatFloat, f32, 1, 1, frame)[0], expect) << frame;
    EXPECT_EQ(OneFrameFloat(PLSampleFormatFloat, f32, 1, 1, 2)[0], 1.5f);
}

TEST(SampleConversion, Interpolation)
{
    // 100 then 200: at 0.75 → 175, at 0.999 → 199.9 truncated to 199.
    const auto s16 = Bytes16({100, 200, -100, -200});
    EXPECT_EQ(OneFrameShort(PLSampleFormat16, s16, 1, 1, 0.75)[0], 175);
    EXPECT_EQ(OneFrameShort(PLSampleFormat16, s16, 1, 1, 0.999)[0], 199);
    // Toward zero for negative values: -100 + (-100 × 0.999) = -199.9 → -199.
    EXPECT_EQ(OneFrameShort(PLSampleFormat16, s16, 1, 1, 2.999)[0], -199);
    // Floats: a and b rounded to float first, then a + (b − a) × f.
    const float a = 100.0f / 32767.0f, b = 200.0f / 32767.0f;
    EXPECT_EQ(OneFrameFloat(PLSampleFormat16, s16, 1, 1, 0.25)[0], static_cast<float>(a + (double(b) - a) * 0.25));
    // 8-bit 128 → 255: 0 → 32385 × 0.5 = 16192.5 → 16192.
    const std::vector<unsigned char> u8 = {128, 255};
    EXPECT_EQ(OneFrameShort(PLSampleFormat8, u8, 1, 1, 0.5)[0], 16192);
}

TEST(SampleConversion, ChannelMapping)
{
    // Stereo into one: the mean, truncated toward zero for 16 bits.
    const auto stereo = Bytes16({-3, 0, 1000, 3001});
    EXPECT_EQ(OneFrameShort(PLSampleFormat16, stereo, 2, 1, 0)[0], -1);
    EXPECT_EQ(OneFrameShort(PLSampleFormat16, stereo, 2, 1, 1)[0], 2000);
    EXPECT_EQ(OneFrameFloat(PLSampleFormat16, stereo, 2, 1, 1)[0], (1000.0f / 32767.0f + 3001.0f / 32767.0f) * 0.5f);
    // Mono into two: both.
    const auto mono = Bytes16({-77});
    EXPECT_EQ(OneFrameShort(PLSampleFormat16, mono, 1, 2, 0), (std::vector<short>{-77, -77}));
    // Mono into three or more: the first only (store leaves the rest).
    EXPECT_EQ(OneFrameShort(PLSampleFormat16, mono, 1, 3, 0, false, 5), (std::vector<short>{-77, 5, 5}));
    // Three channels into four: 0 to 2 copied, 3 zeroed.
    const auto three = Bytes16({1, 2, 3});
    EXPECT_EQ(OneFrameShort(PLSampleFormat16, three, 3, 4, 0, false, 9), (std::vector<short>{1, 2, 3, 0}));
    EXPECT_EQ(OneFrameFloat(PLSampleFormat16, three, 3, 4, 0)[3], 0.0f);
    // Three channels into two: the first two.
    EXPECT_EQ(OneFrameShort(PLSampleFormat16, three, 3, 2, 0), (std::vector<short>{1, 2}));
    // Adding leaves destinations without a file channel as they are.
    EXPECT_EQ(OneFrameShort(PLSampleFormat16, three, 3, 4, 0, true, 9), (std::vector<short>{10, 11, 12, 9}));
}

TEST(SampleConversion, AddSaturates)
{
    const auto s16 = Bytes16({30000, -30000, -32768});
    EXPECT_EQ(OneFrameShort(PLSampleFormat16, s16, 1, 1, 0, true, 10000)[0], 32767);
    EXPECT_EQ(OneFrameShort(PLSampleFormat16, s16, 1, 1, 1, true, -10000)[0], -32767);
    // -32768 is never produced, even from a file sample of -32768.
    EXPECT_EQ(OneFrameShort(PLSampleFormat16, s16, 1, 1, 2, true, 0)[0], -32767);
    EXPECT_EQ(OneFrameShort(PLSampleFormat16, s16, 1, 2, 0, true, 1000), (std::vector<short>{31000, 31000}));
}

TEST(SampleConversion, RunsStopAtTheEndAndMoveTheCursors)
{
    // Four mono frames 0, 10, 20, 30 at step 0.5 up to end 3: positions 0,
    // 0.5, ..., 2.5 give 0 5 10 15 20 25 and the run stops at 3.0.
    const auto s16 = Bytes16({0, 10, 20, 30});
    std::vector<short> out(10, -1);
    ShortCursor cur{out.data(), 1};
    double pos = 0.0;
    const auto n =
        PLSelectConversion<ShortCursor, false>(PLSampleFormat16, true, 1, 1)(s16.data(), 1, pos, 0.5, 3.0, &cur, 1, 10);
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(pos, 3.0);
    EXPECT_EQ(cur.pointer, out.data() + 6);
    EXPECT_EQ(out, (std::vector<short>{0, 5, 10, 15, 20, 25, -1, -1, -1, -1}));
    // A table cursor moves its index.
    MGFunctionTable table(4);
    PLIndexedBufferIterator<MGFunctionTable> tcur{&table, 1};
    pos = 0.0;
    PLSelectConversion<PLIndexedBufferIterator<MGFunctionTable>, false>(PLSampleFormat16, false, 1,
                                                                        1)(s16.data(), 1, pos, 1.0, 4.0, &tcur, 1, 3);
    EXPECT_EQ(tcur.index, 4);
    EXPECT_EQ(table[3], 20.0f / 32767.0f);
}
