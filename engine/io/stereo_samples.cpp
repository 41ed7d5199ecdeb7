#include "engine/io/stereo_samples.h"

#include "signal/vector_clones.h"

#include <cstring>

// Eight samples of each channel at a time in GCC's and Clang's vector
// extension; the same operations as PLToSample16, so the same results.
MG_VECTOR_CLONES void PLInterleaveStereoBlock(const float* left, const float* right, std::int16_t* out)
{
    using Floats = float __attribute__((vector_size(32)));
    using Ints = std::int32_t __attribute__((vector_size(32)));
    using Shorts = std::int16_t __attribute__((vector_size(16)));
    using Pairs = std::int16_t __attribute__((vector_size(32)));
    auto convert = [](const float* from) {
        Floats s;
        std::memcpy(&s, from, sizeof s);
        s = s * 32767.0f;
        s = s > 32767.0f ? 32767.0f : s;
        s = s < -32767.0f ? -32767.0f : s;
        s = s == s ? s : 0.0f;  // NaN
        return __builtin_convertvector(__builtin_convertvector(s, Ints), Shorts);
    };
    for (std::uint32_t i = 0; i < MGBlockSize; i += 8) {
        const Pairs both = __builtin_shufflevector(convert(left + i), convert(right + i), 0, 8, 1, 9, 2, 10, 3, 11, 4,
                                                   12, 5, 13, 6, 14, 7, 15);
        std::memcpy(out + 2 * i, &both, sizeof both);
    }
}
