// Destination cursors and the family of routines that turn frames of a
// sound file's buffer into destination samples: by source format (8-bit,
// 16-bit, float), destination type (16-bit or float), store or add, plain
// copy or linear interpolation, and channel mapping.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "signal/function_table.h"
#include "signal/sample_block.h"
#include "soundfile/wave_format.h"

// One destination channel in an interleaved buffer: writes at pointer, then
// moves it on by stride samples.
template <typename T>
struct PLInterleavedBufferIterator {
    using Sample = T;
    T* pointer;  // the next sample to write
    int stride;  // samples from one frame to the next (the buffer's channel count)

    void Store(T v)
    {
        *pointer = v;
        pointer += stride;
    }
    // old + v, saturated to -32767 .. 32767 (-32768 is never produced).
    void Add(int v)
    {
        int s = *pointer + v;
        s = s > 32767 ? 32767 : (s < -32767 ? -32767 : s);
        *pointer = static_cast<T>(s);
        pointer += stride;
    }
};

// One destination channel that is a whole block or table: writes entry index,
// then index += 1. B is MGSignal or MGFunctionTable.
template <typename B>
struct PLIndexedBufferIterator {
    using Sample = float;
    B* buffer;  // the block or table written
    int index;  // the next entry to write, 0 .. its size - 1

    void Store(float v)
    {
        (*buffer)[static_cast<std::uint32_t>(index)] = v;
        ++index;
    }
};

// How file channels go to destination channels.
enum class PLChannelMapping {
    Direct,      // destination j gets file channel j, for j below both counts
    MonoToTwo,   // one file channel into two destinations: both get it
    StereoToOne  // two file channels into one destination: their mean
};

inline PLChannelMapping PLChooseMapping(int fileChannels, int destChannels)
{
    if (fileChannels == 1 && destChannels == 2)
        return PLChannelMapping::MonoToTwo;
    if (fileChannels == 2 && destChannels == 1)
        return PLChannelMapping::StereoToOne;
    return PLChannelMapping::Direct;
}

// Bytes of one sample of a format code (1, 2 or 4).
constexpr int PLSampleBytes(int format)
{
    return format == PLSampleFormat8 ? 1 : format == PLSampleFormatFloat ? 4 : 2;
}

// The bytes a buffer holds for silence in a format (8-bit data is unsigned
// with 128 as zero).
constexpr unsigned char PLSilenceByte(int format) { return format == PLSampleFormat8 ? 128 : 0; }

// A float sample (1.0 = full scale) as a 16-bit sample: v × 32767 truncated
// toward zero, held within -32767 .. 32767 (-32768 is never produced); NaN
// gives 0.
inline std::int16_t PLToSample16(float v)
{
    const float s = v * 32767.0f;
    if (!(s > -32767.0f))
        return s != s ? 0 : -32767;
    if (s > 32767.0f)
        return 32767;
    return static_cast<std::int16_t>(s);
}

namespace plconv {

// A source sample as a 16-bit destination value: 8-bit v × 255 (-32640 ..
// 32385), 16-bit as stored, float as PLToSample16.
template <int Format>
inline int ToShort(const unsigned char* p)
{
    if constexpr (Format == PLSampleFormat8) {
        return (static_cast<int>(*p) - 128) * 255;
    } else if constexpr (Format == PLSampleFormat16) {
        std::int16_t v;
        std::memcpy(&v, p, 2);
        return v;
    } else {
        float v;
        std::memcpy(&v, p, 4);
        return PLToSample16(v);
    }
}

// A source sample as a float destination value: 8-bit v / 127, 16-bit
// v / 32767 (not 32768), float as stored.
template <int Format>
inline float ToFloat(const unsigned char* p)
{
    if constexpr (Format == PLSampleFormat8) {
        return static_cast<float>(static_cast<int>(*p) - 128) / 127.0f;
    } else if constexpr (Format == PLSampleFormat16) {
        std::int16_t v;
        std::memcpy(&v, p, 2);
        return static_cast<float>(v) / 32767.0f;
    } else {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
}

// The value of one file channel: a points at the sample in frame i, b at the
// same channel in frame i + 1 (used only when resampling), f = position − i.
template <typename Sample, int Format, bool Resample>
inline auto Value(const unsigned char* a, const unsigned char* b, double f)
{
    if constexpr (sizeof(Sample) == 2) {
        const int va = ToShort<Format>(a);
        if constexpr (Resample) {
            const int vb = ToShort<Format>(b);
            return static_cast<int>(va + (vb - va) * f);
        } else {
            (void)b;
            (void)f;
            return va;
        }
    } else {
        const float va = ToFloat<Format>(a);
        if constexpr (Resample) {
            const float vb = ToFloat<Format>(b);
            return static_cast<float>(va + (static_cast<double>(vb) - va) * f);
        } else {
            (void)b;
            (void)f;
            return va;
        }
    }
}

template <bool AddMode, typename Iter, typename V>
inline void Put(Iter& cursor, V v)
{
    using Sample = typename Iter::Sample;
    if constexpr (AddMode) {
        static_assert(sizeof(Sample) == 2, "add mode is for 16-bit destinations only");
        cursor.Add(v);
    } else if constexpr (sizeof(Sample) == 2) {
        cursor.Store(static_cast<Sample>(v));
    } else {
        cursor.Store(v);
    }
}

}  // namespace plconv

// Converts output frames from buffer into cursors while fewer than frames are
// done and readPos < end; readPos advances by step per frame (step 1 without
// resampling). Frame i = readPos truncated is read, and frame i + 1 too when
// resampling, so end must leave frame i + 1 inside the buffer. Returns the
// frames produced. Every cursor that is written moves on by that many frames.
//
// Real-time: no allocation, no locking; the only test per frame is the end
// of the run.
template <typename Iter, int Format, bool AddMode, bool Resample, PLChannelMapping Mapping>
std::uint32_t PLConvertRun(const unsigned char* buffer, int channels, double& readPos, double step, double end,
                           Iter* cursors, int destChannels, std::uint32_t frames)
{
    using Sample = typename Iter::Sample;
    constexpr int sampleBytes = PLSampleBytes(Format);
    const std::size_t frameBytes = static_cast<std::size_t>(sampleBytes) * static_cast<std::size_t>(channels);
    const int direct = channels < destChannels ? channels : destChannels;
    const bool zeroRest = !AddMode && channels > 1 && channels < destChannels;
    double p = readPos;
    std::uint32_t n = 0;
    for (; n < frames && p < end; ++n, p += step) {
        const auto i = static_cast<std::size_t>(p);
        const double f = p - static_cast<double>(i);
        const unsigned char* a = buffer + i * frameBytes;
        const unsigned char* b = a + frameBytes;
        if constexpr (Mapping == PLChannelMapping::MonoToTwo) {
            const auto v = plconv::Value<Sample, Format, Resample>(a, b, f);
            plconv::Put<AddMode>(cursors[0], v);
            plconv::Put<AddMode>(cursors[1], v);
        } else if constexpr (Mapping == PLChannelMapping::StereoToOne) {
            const auto l = plconv::Value<Sample, Format, Resample>(a, b, f);
            const auto r = plconv::Value<Sample, Format, Resample>(a + sampleBytes, b + sampleBytes, f);
            if constexpr (sizeof(Sample) == 2)
                plconv::Put<AddMode>(cursors[0], (l + r) / 2);  // (L + R) × 0.5 truncated toward zero
            else
                plconv::Put<AddMode>(cursors[0], (l + r) * 0.5f);
        } else {
            for (int j = 0; j < direct; ++j)
                plconv::Put<AddMode>(
                    cursors[j], plconv::Value<Sample, Format, Resample>(a + j * sampleBytes, b + j * sampleBytes, f));
            if (zeroRest)
                for (int j = channels; j < destChannels; ++j)
                    cursors[j].Store(Sample(0));
        }
    }
    readPos = p;
    return n;
}

template <typename Iter>
using PLConvertRunFn = std::uint32_t (*)(const unsigned char*, int, double&, double, double, Iter*, int, std::uint32_t);

namespace plconv {

template <typename Iter, int Format, bool AddMode, bool Resample>
PLConvertRunFn<Iter> ByMapping(PLChannelMapping m)
{
    switch (m) {
    case PLChannelMapping::MonoToTwo:
        return &PLConvertRun<Iter, Format, AddMode, Resample, PLChannelMapping::MonoToTwo>;
    case PLChannelMapping::StereoToOne:
        return &PLConvertRun<Iter, Format, AddMode, Resample, PLChannelMapping::StereoToOne>;
    default: return &PLConvertRun<Iter, Format, AddMode, Resample, PLChannelMapping::Direct>;
    }
}

template <typename Iter, bool AddMode, bool Resample>
PLConvertRunFn<Iter> ByFormat(int format, PLChannelMapping m)
{
    switch (format) {
    case PLSampleFormat8: return ByMapping<Iter, PLSampleFormat8, AddMode, Resample>(m);
    case PLSampleFormatFloat: return ByMapping<Iter, PLSampleFormatFloat, AddMode, Resample>(m);
    default: return ByMapping<Iter, PLSampleFormat16, AddMode, Resample>(m);
    }
}

}  // namespace plconv

// The member of the family for a file format, a mapping of fileChannels onto
// destChannels, store or add, and resampling or not. Chosen once per read,
// before the runs.
template <typename Iter, bool AddMode>
PLConvertRunFn<Iter> PLSelectConversion(int format, bool resample, int fileChannels, int destChannels)
{
    const PLChannelMapping m = PLChooseMapping(fileChannels, destChannels);
    return resample ? plconv::ByFormat<Iter, AddMode, true>(format, m)
                    : plconv::ByFormat<Iter, AddMode, false>(format, m);
}
