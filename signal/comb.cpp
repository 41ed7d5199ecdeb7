/*
 * Implements the three pieces declared in comb.h. Each exported function is built with
 * MG_VECTOR_CLONES and calls Run with its piece kind. Run picks one of two compiled loops:
 * per-sample gains or one constant gain. Loop interpolates the delayed value, then forms the
 * output and the write-back, with the pointers marked __restrict so the compiler may vectorise.
 */
#include "signal/comb.h"

#include "signal/vector_clones.h"

namespace {

enum class PieceKind { Comb, CombAdd, Allpass };

template <PieceKind K, bool GainMoves>
[[gnu::always_inline]] inline void Loop(const float* __restrict read, float* __restrict write,
                                        const float* __restrict x, float* __restrict y, const float* __restrict gains,
                                        float g, float t, float level, std::uint32_t n)
{
    // Computed once outside the loop; it is used only when the gain is steady.
    const float h = 1.0f - g * g;  // the allpass's output weight at a steady gain
    for (std::uint32_t j = 0; j < n; ++j) {
        const float older = read[j];
        const float newer = read[j + 1];
        // For example, with t = 0.25, older = 2 and newer = 4: v = 4 + (2 - 4) * 0.25 = 3.5.
        const float v = newer + (older - newer) * t;
        const float gj = GainMoves ? gains[j] : g;
        if constexpr (K == PieceKind::Allpass) {
            write[j] = v * gj + x[j];
            // With a moving gain, the weight is recomputed from each sample's own gain.
            y[j] = v * (GainMoves ? 1.0f - gj * gj : h) - x[j];
        } else {
            if constexpr (K == PieceKind::CombAdd)
                y[j] += level * v;
            else
                y[j] = v;
            write[j] = gj * v + x[j];
        }
    }
}

template <PieceKind K>
[[gnu::always_inline]] inline void Run(const float* read, float* write, const float* x, float* y, const float* gains,
                                       float g, float t, float level, std::uint32_t n)
{
    // A null gains selects the constant-gain loop, so the steady case reads no gain array.
    if (gains)
        Loop<K, true>(read, write, x, y, gains, g, t, level, n);
    else
        Loop<K, false>(read, write, x, y, nullptr, g, t, level, n);
}

}  // namespace

namespace mg_detail {

MG_VECTOR_CLONES void MGCombPiece(const float* read, float* write, const float* x, float* y, const float* gains,
                                  float g, float t, std::uint32_t n)
{
    // Comb never reads level, so 0 is passed.
    Run<PieceKind::Comb>(read, write, x, y, gains, g, t, 0.0f, n);
}

MG_VECTOR_CLONES void MGCombAddPiece(const float* read, float* write, const float* x, float* y, const float* gains,
                                     float g, float t, float level, std::uint32_t n)
{
    Run<PieceKind::CombAdd>(read, write, x, y, gains, g, t, level, n);
}

MG_VECTOR_CLONES void MGAllpassPiece(const float* read, float* write, const float* x, float* y, const float* gains,
                                     float g, float t, std::uint32_t n)
{
    Run<PieceKind::Allpass>(read, write, x, y, gains, g, t, 0.0f, n);
}

}  // namespace mg_detail
