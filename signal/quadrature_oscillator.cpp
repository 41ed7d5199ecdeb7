#include "signal/quadrature_oscillator.h"

#include "signal/vector_clones.h"

#include <cstring>

namespace {

// GCC's and Clang's vector extension: operations lane by lane, exactly
// those of the scalar recurrence, in whatever vector registers the clone
// being compiled has (16 lanes: one AVX-512 register, two AVX2 or four SSE
// registers). A batch runs in the narrowest of 4, 8 and 16 lanes that holds
// it.
template <int W>
struct LanesOf;
template <>
struct LanesOf<4> {
    using Type = float __attribute__((vector_size(16)));
};
template <>
struct LanesOf<8> {
    using Type = float __attribute__((vector_size(32)));
};
template <>
struct LanesOf<16> {
    using Type = float __attribute__((vector_size(64)));
};
using Lanes4 = LanesOf<4>::Type;

// Rows a, b, c, d (four successive samples of four lanes) become columns
// (four successive samples of each lane).
[[gnu::always_inline]] inline void Transpose(Lanes4& a, Lanes4& b, Lanes4& c, Lanes4& d)
{
    const Lanes4 ab01 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const Lanes4 ab23 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const Lanes4 cd01 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const Lanes4 cd23 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(ab01, cd01, 0, 1, 4, 5);
    b = __builtin_shufflevector(ab01, cd01, 2, 3, 6, 7);
    c = __builtin_shufflevector(ab23, cd23, 0, 1, 4, 5);
    d = __builtin_shufflevector(ab23, cd23, 2, 3, 6, 7);
}

// Four lanes of row r starting at lane 4 * G.
template <int G, typename Row>
[[gnu::always_inline]] inline Lanes4 Quarter(const Row& r)
{
    if constexpr (sizeof(Row) == sizeof(Lanes4))
        return r;
    else
        return __builtin_shufflevector(r, r, 4 * G, 4 * G + 1, 4 * G + 2, 4 * G + 3);
}

// Lanes 4G..4G + 3 of four successive rows out to their blocks at sample n.
template <int G, typename Row>
[[gnu::always_inline]] inline void Store(const Row (&rows)[4], float* const* dest, std::uint32_t n)
{
    Lanes4 a = Quarter<G>(rows[0]), b = Quarter<G>(rows[1]), c = Quarter<G>(rows[2]), d = Quarter<G>(rows[3]);
    Transpose(a, b, c, d);
    std::memcpy(dest[4 * G] + n, &a, sizeof a);
    std::memcpy(dest[4 * G + 1] + n, &b, sizeof b);
    std::memcpy(dest[4 * G + 2] + n, &c, sizeof c);
    std::memcpy(dest[4 * G + 3] + n, &d, sizeof d);
}

// The recurrence in W lanes, four samples at a time, each four samples
// going out (times the lane's gain when Scaled) to the Groups groups of four
// lanes in use while the next ones are computed.
template <int W, int Groups, bool Scaled>
[[gnu::always_inline]] inline void Run(MGQuadratureOscillator* const* oscs, MGSignal* const* outs, int count,
                                       const float* gains)
{
    using Lanes = typename LanesOf<W>::Type;
    Lanes s, c, x, y, g;
    float spare[MGBlockSize];  // where idle lanes of a group in use write
    float* dest[W];
    for (int k = 0; k < W; ++k) {
        const bool used = k < count;
        s[k] = used ? oscs[k]->sinW : 0.0f;
        c[k] = used ? oscs[k]->cosW : 1.0f;
        x[k] = used ? oscs[k]->x : 1.0f;
        y[k] = used ? oscs[k]->y : 0.0f;
        g[k] = used && Scaled ? gains[k] : 1.0f;
        dest[k] = used ? outs[k]->Data() : spare;
    }
    for (std::uint32_t n = 0; n < MGBlockSize; n += 4) {
        Lanes rows[4];
        for (int r = 0; r < 4; ++r) {
            const Lanes nx = c * x - s * y;
            const Lanes ny = s * x + c * y;
            x = nx;
            y = ny;
            if constexpr (Scaled)
                rows[r] = ny * g;
            else
                rows[r] = ny;
        }
        Store<0>(rows, dest, n);
        if constexpr (Groups > 1)
            Store<1>(rows, dest, n);
        if constexpr (Groups > 2)
            Store<2>(rows, dest, n);
        if constexpr (Groups > 3)
            Store<3>(rows, dest, n);
    }
    for (int k = 0; k < count; ++k) {
        oscs[k]->x = x[k];
        oscs[k]->y = y[k];
    }
}

template <bool Scaled>
[[gnu::always_inline]] inline void Dispatch(MGQuadratureOscillator* const* oscs, MGSignal* const* outs, int count,
                                            const float* gains)
{
    switch ((count + 3) / 4) {
    case 1: Run<4, 1, Scaled>(oscs, outs, count, gains); break;
    case 2: Run<8, 2, Scaled>(oscs, outs, count, gains); break;
    case 3: Run<16, 3, Scaled>(oscs, outs, count, gains); break;
    case 4: Run<16, 4, Scaled>(oscs, outs, count, gains); break;
    default: break;
    }
}

}  // namespace

MG_VECTOR_CLONES void MGQuadratureOscillator::GenerateBatch(MGQuadratureOscillator* const* oscs, MGSignal* const* outs,
                                                            int count, const float* gains)
{
    if (gains)
        Dispatch<true>(oscs, outs, count, gains);
    else
        Dispatch<false>(oscs, outs, count, nullptr);
}
