#include "signal/noise_generator.h"

#include "signal/vector_clones.h"

#include <atomic>
#include <cstring>
#include <ctime>

namespace {
// Bit 32 set: a fixed seed is in force; low 32 bits: its seconds value.
std::atomic<std::uint64_t> fixedSeed{0};
constexpr std::uint64_t kFixed = std::uint64_t{1} << 32;
}  // namespace

std::uint32_t MGTimeSeed()
{
    const std::uint64_t fixed = fixedSeed.load(std::memory_order_relaxed);
    const std::uint64_t seconds =
        (fixed & kFixed) ? (fixed & 0xFFFFFFFFu) : static_cast<std::uint64_t>(std::time(nullptr));
    return static_cast<std::uint32_t>((seconds & 0x7FFFu) << 16);
}

void MGSetFixedTimeSeed(std::uint32_t seconds) { fixedSeed.store(kFixed | seconds, std::memory_order_relaxed); }

void MGClearFixedTimeSeed() { fixedSeed.store(0, std::memory_order_relaxed); }

namespace {

struct Jump {
    std::uint32_t a = 1;  // multiplier of MGNoiseGenerator::Lanes steps
    std::uint32_t c = 0;  // increment of MGNoiseGenerator::Lanes steps
};

constexpr Jump LanesJump()
{
    Jump j;
    for (int k = 0; k < MGNoiseGenerator::Lanes; ++k) {
        j.a = j.a * MGNoiseGenerator::Multiplier;
        j.c = j.c * MGNoiseGenerator::Multiplier + MGNoiseGenerator::Increment;
    }
    return j;
}

// Eight lanes in GCC's and Clang's vector extension; every operation is
// lane by lane, the one Next does.
using Seeds = std::uint32_t __attribute__((vector_size(32)));
using Bits = std::int32_t __attribute__((vector_size(32)));
using Doubles = double __attribute__((vector_size(64)));
using Floats = float __attribute__((vector_size(32)));
static_assert(MGNoiseGenerator::Lanes == 8);

template <bool Add>
[[gnu::always_inline]] inline void Run(MGNoiseGenerator& n, float* __restrict y)
{
    static_assert(MGBlockSize % MGNoiseGenerator::Lanes == 0);
    constexpr Jump jump = LanesJump();
    Seeds s;
    s[0] = n.seed;
    for (int k = 1; k < MGNoiseGenerator::Lanes; ++k)
        s[k] = s[k - 1] * MGNoiseGenerator::Multiplier + MGNoiseGenerator::Increment;
    const double scale = n.scale;
    const double offset = n.offset;
    for (std::uint32_t i = 0; i < MGBlockSize; i += MGNoiseGenerator::Lanes) {
        const Bits bits = __builtin_convertvector((s >> 16) & 0x7FFFu, Bits);
        const Doubles r = __builtin_convertvector(bits, Doubles) * (1.0 / 32768.0);
        Floats v = __builtin_convertvector(r * scale + offset, Floats);
        if constexpr (Add) {
            Floats old;
            std::memcpy(&old, y + i, sizeof old);
            v = old + v;
        }
        std::memcpy(y + i, &v, sizeof v);
        s = s * jump.a + jump.c;
    }
    n.seed = s[0];
}

}  // namespace

MG_VECTOR_CLONES void MGNoiseGenerator::Generate(MGSignal& out) { Run<false>(*this, out.Data()); }

MG_VECTOR_CLONES void MGNoiseGenerator::AddTo(MGSignal& signal) { Run<true>(*this, signal.Data()); }
