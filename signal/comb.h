// Feedback comb filter and allpass over one circular buffer with an
// interpolated read.
#pragma once

#include "platform/mgopt.h"
#include "signal/gain_ramps.h"
#include "signal/sample_block.h"
#include "signal/zeroed_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace mg_detail {

// The pieces of the comb and allpass blocks (see MGFeedbackDelay::Span):
// n samples, each reading the delayed value v = newer + (older - newer) * t
// from read[j] (older) and read[j + 1] (newer) and writing back to write[j],
// with the gain gains[j], or g for every sample when gains is null. read[0
// .. n] and write[0 .. n - 1] do not meet; x, y and gains are separate
// blocks. Built with MG_VECTOR_CLONES.
// Comb: y[j] = v; write[j] = gain * v + x[j].
void MGCombPiece(const float* read, float* write, const float* x, float* y, const float* gains, float g, float t,
                 std::uint32_t n);
// Comb adding to its output: y[j] += level * v; write[j] = gain * v + x[j].
void MGCombAddPiece(const float* read, float* write, const float* x, float* y, const float* gains, float g, float t,
                    float level, std::uint32_t n);
// Allpass: write[j] = v * gain + x[j]; y[j] = v * (1 - gain * gain) - x[j].
void MGAllpassPiece(const float* read, float* write, const float* x, float* y, const float* gains, float g, float t,
                    std::uint32_t n);

// Buffer length in samples for a longest delay in seconds: the sample count
// (truncated) rounded down to whole blocks, plus one block, so that the write
// position wraps exactly at a block boundary. 0.05 s gives 2304.
inline int CombLength(double maxDelaySeconds)
{
    constexpr double kMaxSamples = 1 << 28;  // keeps the arithmetic in int range
    double n = maxDelaySeconds * MGSampleRate;
    if (!(n > 0.0))
        n = 0.0;
    else if (n > kMaxSamples)
        n = kMaxSamples;
    const int samples = static_cast<int>(n);
    const int block = static_cast<int>(MGBlockSize);
    return samples / block * block + block;
}

// What the comb and the allpass share: tuning, the two ramps, the buffer and
// the interpolated read behind the write position.
struct MGFeedbackDelay {
    double frequency = 440.0;  // tuning frequency, Hz
    MGVInterp delay;           // delay behind the write position, samples; read clamped to [1, length - 1]
    MGVInterp gain;            // feedback gain (linear); 0.001^(1 / (frequency * T)) decays 60 dB in T s
    int length;                // buffer length, samples; a multiple of MGBlockSize
    int writePosition = 0;     // next entry to write, 0..length; reaches length only at a block start
    MGZeroedFloats buffer;     // length + 1 entries, zero-filled; entry [length] mirrors entry 0

    // Allocates; not for the audio thread.
    explicit MGFeedbackDelay(double maxDelaySeconds)
        : length(CombLength(maxDelaySeconds)), buffer(MGAllocateZeroed(static_cast<std::size_t>(length) + 1))
    {
    }

protected:
    // A read offset: c = floor(d) + 1 entries behind the write position, and
    // the weight t = d - floor(d) on the older of the two entries.
    struct Tap {
        int c;    // 2..length
        float t;  // [0, 1)
    };

    // What one sample does with the delayed value v, its input and its
    // output, and what it writes back.
    enum class Kind {
        Comb,     // out = v; writes gain * v + in
        CombAdd,  // out += level * v; writes gain * v + in
        Allpass,  // out = v * (1 - gain^2) - in; writes v * gain + in
    };

    // A delay in samples, as float, kept to [1, length - 1] so the read
    // never passes the entry about to be written nor the buffer's ends.
    float ClampDelay(double d) const
    {
        const double top = static_cast<double>(length - 1);
        if (!(d >= 1.0))  // also a NaN delay
            d = 1.0;
        else if (d > top)
            d = top;
        return static_cast<float>(d);
    }
    float ClampedDelay() const { return ClampDelay(delay.value); }

    static Tap TapFor(float d)
    {
        const std::int32_t whole = MGTruncate(d);
        return {whole + 1, d - static_cast<float>(whole)};
    }

    // The value d samples behind write position w (0 <= w < length): linear
    // between buffer[w - c] and the newer buffer[w - c + 1], index wrapped by
    // length; at an integral d exactly buffer[w - d].
    float Read(int w, Tap tap) const
    {
        int i = w - tap.c;
        if (i < 0)
            i += length;
        const float older = buffer[i];
        const float newer = buffer[i + 1];
        return newer + (older - newer) * tap.t;
    }

    // The write position for this block's first sample. A position at the
    // end (or one a block would run past) starts over at 0.
    int BlockStart() const
    {
        const int w = writePosition;
        return (w < 0 || w > length - static_cast<int>(MGBlockSize)) ? 0 : w;
    }

    // One block. The input is read before the output is written, sample by
    // sample, so in and out may be the same signal. The gain ramp advances
    // per sample; the delay ramp per sample (perSampleDelay) or once before
    // the block. Samples whose delay moves run one by one; the others run in
    // pieces without a recurrence (see Span), with every ramp's state in
    // locals.
    template <Kind K>
    void RunBlock(const MGSignal& in, MGSignal& out, float level, bool perSampleDelay)
    {
        const float* x = in.Data();
        float* y = out.Data();
        float inputCopy[MGBlockSize];
        if (x == y) {
            std::copy_n(x, MGBlockSize, inputCopy);
            x = inputCopy;
        }

        // The gain of every sample while the ramp moves, else one gain.
        float gains[MGBlockSize];
        const bool gainMoves = gain.stepsLeft > 0;
        if (gainMoves) {
            const double s = gain.step;
            double v = gain.value;
            int left = gain.stepsLeft;
            for (std::uint32_t k = 0; k < MGBlockSize; ++k) {
                if (left > 0) {
                    v += s;
                    --left;
                }
                gains[k] = static_cast<float>(v);
            }
            gain.value = v;
            gain.stepsLeft = left;
        }
        const float g = static_cast<float>(gain.value);
        const float* gk = gainMoves ? gains : nullptr;

        float* b = buffer.get();
        const int w = BlockStart();
        std::uint32_t k = 0;
        if (perSampleDelay && delay.stepsLeft > 0) {
            const std::uint32_t moving = std::min(static_cast<std::uint32_t>(delay.stepsLeft), MGBlockSize);
            const double s = delay.step;
            double v = delay.value;
            for (; k < moving; ++k) {
                v += s;
                Sample<K>(b, length, w + static_cast<int>(k), x[k], y[k], TapFor(ClampDelay(v)), gk ? gk[k] : g, level);
                if (w + static_cast<int>(k) == 0)
                    b[length] = b[0];  // the guard mirrors entry 0 from its first write on
            }
            delay.value = v;
            delay.stepsLeft -= static_cast<int>(moving);
        } else if (!perSampleDelay) {
            delay.AdvanceBlock();
        }
        const Tap tap = TapFor(ClampedDelay());
        if (k == 0 && w == 0) {
            Sample<K>(b, length, 0, x[0], y[0], tap, gk ? gk[0] : g, level);
            b[length] = b[0];
            k = 1;
        }
        Span<K>(w, k, tap, x, y, gk, g, level);
        writePosition = w + static_cast<int>(MGBlockSize);
    }

private:
    // One sample written at entry w of the buffer b of len entries (plus
    // its guard), reading at the tap.
    template <Kind K>
    static void Sample(float* b, int len, int w, float input, float& output, Tap tap, float g, float level)
    {
        int i = w - tap.c;
        if (i < 0)
            i += len;
        const float older = b[i];
        const float newer = b[i + 1];
        const float v = newer + (older - newer) * tap.t;
        float s;
        if constexpr (K == Kind::Allpass) {
            s = v * g + input;
            output = v * (1.0f - g * g) - input;
        } else {
            if constexpr (K == Kind::CombAdd)
                output += level * v;
            else
                output = v;
            s = g * v + input;
        }
        b[w] = s;
    }

    // Samples k..MGBlockSize - 1 at one tap, the block's first sample writing
    // entry w. They are cut where the read index wraps and into pieces in
    // which no sample reads an entry written in the same piece: an unwrapped
    // read lies c - 1 or more entries behind the write, a wrapped one
    // length - c or more ahead of it. Each piece is then a plain loop that
    // vectorises; a piece that would be very short runs sample by sample.
    template <Kind K>
    void Span(int w, std::uint32_t k, Tap tap, const float* x, float* y, const float* gains, float g, float level)
    {
        constexpr std::uint32_t ShortestPiece = 8;
        float* b = buffer.get();
        while (k < MGBlockSize) {
            const int wk = w + static_cast<int>(k);
            int i = wk - tap.c;
            std::uint32_t longest;
            if (i < 0) {
                i += length;
                longest = static_cast<std::uint32_t>(std::min(tap.c - wk, length - tap.c));
            } else {
                longest = static_cast<std::uint32_t>(tap.c - 1);
            }
            std::uint32_t n = std::min(longest, MGBlockSize - k);
            if (n >= 32 && n < MGBlockSize - k)
                n &= ~15u;  // whole vectors, the ragged end left to the last piece
            if (n < ShortestPiece) {
                const std::uint32_t end = k + std::max(n, 1u);
                for (; k < end; ++k)
                    Sample<K>(b, length, w + static_cast<int>(k), x[k], y[k], tap, gains ? gains[k] : g, level);
                continue;
            }
            Piece<K>(b + i, b + wk, x + k, y + k, gains ? gains + k : nullptr, g, tap.t, level, n);
            k += n;
        }
    }

    template <Kind K>
    static void Piece(const float* read, float* write, const float* x, float* y, const float* gains, float g, float t,
                      float level, std::uint32_t n)
    {
        if constexpr (K == Kind::Comb)
            MGCombPiece(read, write, x, y, gains, g, t, n);
        else if constexpr (K == Kind::CombAdd)
            MGCombAddPiece(read, write, x, y, gains, g, t, level, n);
        else
            MGAllpassPiece(read, write, x, y, gains, g, t, n);
    }
};

}  // namespace mg_detail

// Feedback comb: out is the signal delay samples back; in + gain * out is
// written. Real-time safe: no allocation, no locking; the wrap is handled once
// per block. In and out may be the same signal.
struct MGComb : mg_detail::MGFeedbackDelay {
    // Longest delay in seconds; callers keep the delay below length samples.
    explicit MGComb(double maxDelaySeconds) : MGFeedbackDelay(maxDelaySeconds) {}

    // Tunes to f Hz: the delay ramps to MGSampleRate / f samples.
    void SetFrequency(double f)
    {
        frequency = f;
        delay.SetTarget(MGSampleRate / f);
    }

    // The feedback that decays by 60 dB in t seconds at the current frequency.
    void SetDecayTime(double t) { gain.SetTarget(std::pow(0.001, 1.0 / (frequency * t))); }

    // Delay and gain ramp per sample; out = the delayed signal.
    void Process(const MGSignal& in, MGSignal& out) { RunBlock<Kind::Comb>(in, out, 0.0f, true); }

    // As Process, but out += level * the delayed signal. The level does not
    // enter the feedback.
    void ProcessAdd(const MGSignal& in, MGSignal& out, float level) { RunBlock<Kind::CombAdd>(in, out, level, true); }

    // As Process, with the delay advanced once per block and the read offset
    // fixed for the block (slowly moving delays); the gain ramps per sample.
    void ProcessBlockDelay(const MGSignal& in, MGSignal& out) { RunBlock<Kind::Comb>(in, out, 0.0f, false); }
};

// Allpass of the same construction: v is the delayed signal, v * g + in is
// written, v * (1 - g * g) - in is the output. The owner sets the delay and
// gain ramps directly. Real-time safe. In and out may be the same signal.
struct MGAllpass : mg_detail::MGFeedbackDelay {
    // Longest delay in seconds; callers keep the delay below length samples.
    explicit MGAllpass(double maxDelaySeconds) : MGFeedbackDelay(maxDelaySeconds) {}

    // The delay advanced once per block, the gain per sample.
    void ProcessBlockDelay(const MGSignal& in, MGSignal& out) { RunBlock<Kind::Allpass>(in, out, 0.0f, false); }
};
