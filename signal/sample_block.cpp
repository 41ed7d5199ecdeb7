#include "signal/sample_block.h"

#include "signal/vector_clones.h"

#include <new>

namespace {

// 32-byte alignment lets the block loops use full-width vector loads.
constexpr std::align_val_t kSignalAlignment{32};

float* AllocateBlock() { return static_cast<float*>(::operator new[](MGBlockSize * sizeof(float), kSignalAlignment)); }

}  // namespace

MGSignal::MGSignal() : samples(AllocateBlock()) {}

MGSignal::MGSignal(float v) : samples(AllocateBlock()) { Fill(v); }

MGSignal::~MGSignal() { ::operator delete[](samples, kSignalAlignment); }

// The loops live in helpers built with MG_VECTOR_CLONES; the two-pointer
// ones have restrict-qualified parameters: without them the compiler keeps a
// scalar loop behind a run-time overlap check. A block combined with itself
// takes the one-pointer loops instead.
namespace {

MG_VECTOR_CLONES void CopyBlock(float* __restrict dst, const float* __restrict src)
{
    for (std::uint32_t i = 0; i < MGBlockSize; ++i)
        dst[i] = src[i];
}

MG_VECTOR_CLONES void AddBlock(float* __restrict dst, const float* __restrict src)
{
    for (std::uint32_t i = 0; i < MGBlockSize; ++i)
        dst[i] = dst[i] + src[i];
}

MG_VECTOR_CLONES void AddScaledBlock(float* __restrict dst, const float* __restrict src, float g)
{
    for (std::uint32_t i = 0; i < MGBlockSize; ++i)
        dst[i] = dst[i] + src[i] * g;
}

MG_VECTOR_CLONES void SetScaledBlock(float* __restrict dst, const float* __restrict src, float g)
{
    for (std::uint32_t i = 0; i < MGBlockSize; ++i)
        dst[i] = src[i] * g;
}

MG_VECTOR_CLONES void ScaleBlock(float* dst, float g)
{
    for (std::uint32_t i = 0; i < MGBlockSize; ++i)
        dst[i] = dst[i] * g;
}

MG_VECTOR_CLONES void FillBlock(float* dst, float v)
{
    for (std::uint32_t i = 0; i < MGBlockSize; ++i)
        dst[i] = v;
}

// a[i] = a[i] + a[i] * g
MG_VECTOR_CLONES void AddScaledSelf(float* dst, float g)
{
    for (std::uint32_t i = 0; i < MGBlockSize; ++i)
        dst[i] = dst[i] + dst[i] * g;
}

}  // namespace

MGSignal& MGSignal::Copy(const MGSignal& b)
{
    if (b.samples != samples)
        CopyBlock(samples, b.samples);
    return *this;
}

MGSignal& MGSignal::Fill(float v)
{
    FillBlock(samples, v);
    return *this;
}

MGSignal& MGSignal::Add(const MGSignal& b)
{
    if (b.samples == samples)
        return Scale(2.0f);
    AddBlock(samples, b.samples);
    return *this;
}

MGSignal& MGSignal::Scale(float g)
{
    ScaleBlock(samples, g);
    return *this;
}

MGSignal& MGSignal::AddScaled(const MGSignal& b, float g)
{
    if (b.samples == samples) {
        AddScaledSelf(samples, g);
        return *this;
    }
    AddScaledBlock(samples, b.samples, g);
    return *this;
}

MGSignal& MGSignal::SetScaled(float g, const MGSignal& b)
{
    if (b.samples == samples)
        return Scale(g);
    SetScaledBlock(samples, b.samples, g);
    return *this;
}

const MGSignal& MGSilentSignal()
{
    static const MGSignal silence(0.0f);
    return silence;
}
