/*
 * Checks that PLInterleaveStereoBlock turns one block of left and right floats into interleaved
 * 16-bit samples exactly as PLToSample16 does for each value. The inputs cycle through edge
 * values: signed zeros, full scale and just beyond it, a denormal, the float extremes, infinities
 * and NaNs.
 */
#include "engine/io/stereo_samples.h"
#include "soundfile/sample_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// The block converter is the vector form of PLToSample16: every lane of
// every clone must give the same sample, in left-right order.
TEST(PLInterleaveStereoBlock, GivesPLToSample16OfEverySampleInLeftRightOrder)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float table[] = {0.0f,
                           -0.0f,
                           1.0f,
                           -1.0f,
                           1.5f,
                           -1.5f,
                           0.5f,
                           -0.5f,
                           0.99999f,
                           -0.99999f,
                           1.0f / 32767.0f,
                           -1.0f / 32767.0f,
                           std::nextafter(1.0f, 2.0f),
                           std::nextafter(-1.0f, -2.0f),
                           std::numeric_limits<float>::denorm_min(),
                           std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::lowest(),
                           inf,
                           -inf,
                           std::numeric_limits<float>::quiet_NaN(),
                           -std::numeric_limits<float>::quiet_NaN()};
    // 21 entries, so the values repeat with a period that does not divide the block.
    constexpr std::size_t n = sizeof table / sizeof table[0];
    std::vector<float> left(MGBlockSize);
    std::vector<float> right(MGBlockSize);
    for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
        left[i] = table[i % n];
        // A different stride and a 0.75 scale pair each left value with another right value, so a
        // swapped channel shows up wherever the two differ.
        right[i] = table[(i * 7 + 3) % n] * 0.75f;
    }
    // Prefilled with 12345 rather than zero, so a skipped slot is not mistaken for a converted
    // zero.
    std::vector<std::int16_t> out(2 * MGBlockSize, 12345);
    PLInterleaveStereoBlock(left.data(), right.data(), out.data());
    for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
        EXPECT_EQ(out[2 * i], PLToSample16(left[i])) << "left " << i << ": " << left[i];
        EXPECT_EQ(out[2 * i + 1], PLToSample16(right[i])) << "right " << i << ": " << right[i];
    }
}

}  // namespace
