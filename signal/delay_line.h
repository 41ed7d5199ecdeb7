// Circular block delay with a varispeed read.
#pragma once

#include "platform/mgopt.h"
#include "signal/sample_block.h"
#include "signal/zeroed_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

// Blocks are appended whole; the buffer holds two spare blocks beyond the
// longest delay and a guard entry that mirrors entry 0 for interpolated
// reads across the end. Real-time safe after construction.
struct MGDelayLine {
    int length;             // buffer length, samples; a multiple of MGBlockSize (1 s gives 44544)
    int writePosition = 0;  // where the next block goes, 0..length - MGBlockSize
    MGZeroedFloats buffer;  // length + 1 entries, zero-filled; entry [length] mirrors entry 0

    // Longest delay in seconds. Allocates; not for the audio thread.
    explicit MGDelayLine(double maxDelaySeconds)
        : length(LengthFor(maxDelaySeconds)), buffer(MGAllocateZeroed(static_cast<std::size_t>(length) + 1))
    {
    }

    // Appends one block.
    void Write(const MGSignal& block)
    {
        int w = writePosition;
        if (w < 0 || w > length - static_cast<int>(MGBlockSize))
            w = 0;
        std::copy_n(block.Data(), MGBlockSize, buffer.get() + w);
        if (w == 0)
            buffer[length] = buffer[0];
        w += static_cast<int>(MGBlockSize);
        writePosition = w >= length ? 0 : w;
    }

    // Zeroes all length + 1 entries.
    void Clear() { std::fill_n(buffer.get(), static_cast<std::size_t>(length) + 1, 0.0f); }

    // The sample seconds behind the write position, interpolated between the
    // two nearest entries: a tap that reads after the block was written, so
    // seconds = MGBlockSize / MGSampleRate is the first sample of that block.
    // A position before the start of the buffer wraps once by its length (so
    // a delay of more than the line reads the line modulo its length); a
    // non-finite one reads entry 0. Real-time safe.
    float ReadSample(double seconds) const
    {
        const double len = static_cast<double>(length);
        double index = writePosition - seconds * MGSampleRate;
        if (index < 0.0 || index > len) {
            index = std::fmod(index, len);
            if (index < 0.0)
                index += len;
        }
        if (!(index >= 0.0 && index <= len))
            index = 0.0;
        return MGInterpLookup(buffer.get(), static_cast<float>(index));
    }

    // The longest delay Read reads, seconds: one block short of the buffer,
    // so that a block read at ratio 1 never meets the block being written.
    double MaxReadDelay() const { return (length - static_cast<int>(MGBlockSize)) / MGSampleRate; }

    // Reads one block delaySeconds behind the position where the next block
    // will be written (so owners read before they write): with p that
    // position less delaySeconds * MGSampleRate (wrapped into the buffer),
    // i = trunc(p) and frac = p - i, sample k is
    // buffer[i] + (buffer[i + 1] - buffer[i]) * frac with i advancing by one
    // per sample and wrapping at length (buffer[length] is the guard). A
    // delay outside [0, MaxReadDelay()] is read at the nearest end (a
    // non-finite one at 0). Real-time safe.
    void Read(MGSignal& out, double delaySeconds) const
    {
        double d = std::isfinite(delaySeconds) ? delaySeconds : 0.0;
        d = std::clamp(d, 0.0, MaxReadDelay());
        int w = writePosition;
        if (w < 0 || w >= length)
            w = 0;
        double p = w - d * MGSampleRate;
        while (p < 0.0)
            p += length;
        int i = static_cast<int>(p);
        if (i >= length)  // p a hair below length rounds up to it
            i -= length;
        const double frac = p - std::trunc(p);

        // The block crosses the end of the buffer at most once: two runs
        // without a wrap test, each one the compiler can vectorise.
        const float* b = buffer.get();
        float* y = out.Data();
        const int first = std::min(static_cast<int>(MGBlockSize), length - i);
        auto run = [frac](const float* __restrict from, float* __restrict to, int n) {
            for (int k = 0; k < n; ++k)
                to[k] = static_cast<float>(from[k] + (from[k + 1] - from[k]) * frac);
        };
        run(b + i, y, first);
        run(b, y + first, static_cast<int>(MGBlockSize) - first);
    }

    // Reads one block starting delaySeconds behind the position where the next
    // block will be written (so owners read before they write), stepping
    // ratio samples per output sample. delaySeconds becomes the delay for the
    // next block: lower by (ratio - 1) blocks' time, so a ratio above 1
    // catches up with the writes and one below 1 falls behind. The start
    // position is wrapped into the line whatever the delay: a negative delay
    // (a reader that has caught up with a line no longer written) or one
    // longer than the line reads around the buffer. A non-finite delay reads
    // as 0 and a non-finite ratio as 1. Real-time safe.
    void ReadVarispeed(MGSignal& out, double& delaySeconds, double ratio)
    {
        double d = delaySeconds;
        if (!std::isfinite(d))
            d = 0.0;
        if (!std::isfinite(ratio))
            ratio = 1.0;
        delaySeconds = d - (ratio - 1.0) * (MGBlockSize / MGSampleRate);

        const double len = static_cast<double>(length);
        // One step per sample; whole turns of the buffer change no position.
        const double step = std::fmod(ratio, len);
        int w = writePosition;
        if (w < 0 || w >= length)
            w = 0;
        double p = w - d * MGSampleRate;
        if (p < 0.0 || p >= len) {
            // fmod is exact: within one turn of the line this gives
            // p + length or p - length.
            p = std::fmod(p, len);
            if (p < 0.0)
                p += len;
            if (p >= len)
                p -= len;
        }

        const float* b = buffer.get();
        float* y = out.Data();
        for (std::uint32_t k = 0; k < MGBlockSize; ++k) {
            y[k] = MGInterpLookup(b, static_cast<float>(p));
            p += step;
            p = p >= len ? p - len : p;
            p = p < 0.0 ? p + len : p;
        }
    }

private:
    static int LengthFor(double maxDelaySeconds)
    {
        constexpr double kMaxSamples = 1 << 28;  // keeps the arithmetic in int range
        double n = maxDelaySeconds * MGSampleRate;
        if (!(n > 0.0))
            n = 0.0;
        else if (n > kMaxSamples)
            n = kMaxSamples;
        const int block = static_cast<int>(MGBlockSize);
        return static_cast<int>(n) / block * block + 2 * block;
    }
};
