// The patch's stereo signals and interleaved 16-bit frames, both ways: a
// wave device's channel pair into two signals, and two signals into the
// frames of a WAVE file.
#pragma once

#include "signal/sample_block.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

// One block of the pair at pair (the left sample of the first frame; frames
// are channels samples apart) into left and right, each sample v × 2^-15.
// largestLeft and largestRight: the largest |sample| of each side, for the
// meters.
//
// Real-time contract: no allocation, no lock.
inline void PLReadDevicePair(const std::int16_t* pair, int channels, MGSignal& left, MGSignal& right, int& largestLeft,
                             int& largestRight)
{
    const std::int16_t* p = pair;
    int l0 = 0;
    int r0 = 0;
    for (std::uint32_t i = 0; i < MGBlockSize; ++i, p += channels) {
        const int l = p[0];
        const int r = p[1];
        left[i] = static_cast<float>(l) * (1.0f / 32768.0f);
        right[i] = static_cast<float>(r) * (1.0f / 32768.0f);
        l0 = std::max(l0, std::abs(l));
        r0 = std::max(r0, std::abs(r));
    }
    largestLeft = l0;
    largestRight = r0;
}

// One block of left and right (MGBlockSize samples each) into MGBlockSize
// interleaved stereo frames at out, each sample as PLToSample16 makes it
// (× 32767 truncated toward zero, held within -32767 .. 32767, NaN giving 0).
//
// Real-time contract: no allocation, no lock.
void PLInterleaveStereoBlock(const float* left, const float* right, std::int16_t* out);
