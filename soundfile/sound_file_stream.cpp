/*
 * Streams a sound file's frames through a fixed 64 KB buffer into destination cursors, converting
 * format and channels and resampling by a step. The constructor checks the format record, sizes
 * the buffer in whole frames, opens the file, and keeps a full copy of the data when it fits the
 * buffer. Refill loads buffer frames 0..lastFrame from the file or that copy, padding with silence
 * and restarting when looping. Transfer drains the buffer through a selected conversion run and
 * calls Refill each time readPos reaches lastFrame. Seek and Rewind reset framesLoaded, streamPos
 * and firstFill, which Refill reads to decide whether to carry a frame over.
 */
#include "soundfile/sound_file_stream.h"

#include <cmath>
#include <cstring>
#include <limits>

template <typename Iterator>
PLSoundfileStream<Iterator>::PLSoundfileStream(const char* path, const SoundfileFormatInfo& info)
    : channels(info.channels), frameCount(info.frameCount), dataOffset(info.dataOffset), fileRate(info.sampleRate),
      format(info.format)
{
    // A record is refused when its format is not 8-bit, 16-bit or float, its channel count is
    // outside 1..PLMaxSoundfileChannels, or its rate is zero, negative, infinite or NaN.
    const bool readable = (format == PLSampleFormat8 || format == PLSampleFormat16 || format == PLSampleFormatFloat) &&
        channels >= 1 && channels <= PLMaxSoundfileChannels && fileRate > 0.0 && std::isfinite(fileRate);
    if (!readable) {
        // Not a file this stream can read: silence of one 16-bit channel.
        format = PLSampleFormat16;
        channels = 1;
        frameCount = 0;
    }
    buffer = std::make_unique<unsigned char[]>(BufferBytes);
    sampleBytes = PLSampleBytes(format);
    frameBytes = sampleBytes * channels;
    // The buffer holds a whole number of frames; 16-bit stereo has frameBytes 4, giving 65536 / 4
    // − 1 = 16383.
    lastFrame = BufferBytes / static_cast<std::uint32_t>(frameBytes) - 1;
    // Only regular files open: a FIFO would block the audio thread.
    if (readable && path && file.OpenForReading(path)) {
        file.AdviseSequential();
        // A failed seek closes the file, so the stream plays silence rather than reading from the
        // wrong offset.
        if (!file.Seek(dataOffset))
            file.Close();
    }
    // Data that fits in the buffer is kept whole: what the file does not
    // hold is silence, as LoadFrames makes it.
    const std::uint64_t dataBytes = static_cast<std::uint64_t>(frameCount) * static_cast<std::uint64_t>(frameBytes);
    if (file.IsOpen() && dataBytes <= BufferBytes) {
        const auto bytes = static_cast<std::size_t>(dataBytes);
        // At least one byte is allocated, so whole is non-null and the file counts as held whole
        // even with zero frames.
        whole = std::make_unique_for_overwrite<unsigned char[]>(bytes > 0 ? bytes : 1);
        const std::size_t got = file.Read(whole.get(), bytes);
        if (got < bytes)
            std::memset(whole.get() + got, PLSilenceByte(format), bytes - got);
    }
    // The first load of a run fills frame 0 from the data instead of carrying a frame over from a
    // previous buffer.
    firstFill = true;
    Refill();
}

template <typename Iterator>
PLSoundfileStream<Iterator>::~PLSoundfileStream() = default;

template <typename Iterator>
std::uint32_t PLSoundfileStream<Iterator>::Position() const
{
    // Negative and NaN positions both fail this test and give 0.
    if (!(streamPos > 0.0))
        return 0;
    if (streamPos >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(streamPos);
}

template <typename Iterator>
void PLSoundfileStream<Iterator>::Read(Iterator* cursors, int destChannels, std::uint32_t frames, double rate)
{
    Transfer<false>(cursors, destChannels, frames, rate);
}

template <typename Iterator>
template <bool AddMode>
void PLSoundfileStream<Iterator>::Transfer(Iterator* cursors, int destChannels, std::uint32_t frames, double rate)
{
    double step = 1.0;
    // Rate 0 or the file's own rate keeps step 1; a 44100 Hz file read at 22050 Hz gives step 2.
    if (rate > 0.0 && rate != fileRate) {
        const double s = fileRate / rate;
        if (s > 0.0)  // NaN keeps 1
            step = s < MaxStep ? s : MaxStep;
    }
    if (destChannels < 0)
        destChannels = 0;
    const PLConvertRunFn<Iterator> run =
        PLSelectConversion<Iterator, AddMode>(format, step != 1.0, channels, destChannels);
    const double end = static_cast<double>(lastFrame);
    std::uint32_t remaining = frames;
    while (remaining > 0) {
        // run is given end, moves readPos and returns how many output frames it wrote; once
        // readPos reaches end, the buffer is refilled before the next run.
        remaining -= run(buffer.get(), channels, readPos, step, end, cursors, destChannels, remaining);
        if (readPos >= end) {
            Refill();
            // The new buffer's frame 0 is the old frame lastFrame, so position end maps to 0; with
            // lastFrame 16383, readPos 16383.5 becomes 0.5, between the carried frame and the
            // first new one.
            readPos -= end;
        }
    }
    // streamPos counts file frames consumed, not output frames, so AtEnd and Position follow the
    // file.
    streamPos += static_cast<double>(frames) * step;
}

template <typename Iterator>
void PLSoundfileStream<Iterator>::Seek(std::uint32_t frame)
{
    // A file held whole needs no file seek, because LoadFrames copies from whole at framesLoaded.
    if (file.IsOpen() && !whole)
        file.Seek(dataOffset + static_cast<std::uint64_t>(frame) * static_cast<std::uint64_t>(frameBytes));
    framesLoaded = frame;
    streamPos = frame;
    firstFill = true;
    // A frame at or past frameCount makes Refill start in its end-of-data branch, with the excess
    // counted toward the loop gap.
    Refill();
    readPos = 0.0;
}

template <typename Iterator>
void PLSoundfileStream<Iterator>::Rewind()
{
    // readPos is left alone because Rewind is also called from inside Refill, in the middle of a
    // buffer.
    if (!whole)
        file.Seek(dataOffset);
    streamPos = 0.0;
    framesLoaded = 0;
    firstFill = true;
}

template <typename Iterator>
void PLSoundfileStream<Iterator>::FillSilence(std::uint32_t from, std::uint32_t count)
{
    std::memset(buffer.get() + static_cast<std::size_t>(from) * frameBytes, PLSilenceByte(format),
                static_cast<std::size_t>(count) * frameBytes);
}

// Adds n to framesLoaded, stopping at the largest count rather than wrapping
// round into the data again.
template <typename Iterator>
void PLSoundfileStream<Iterator>::CountLoaded(std::uint32_t n)
{
    const std::uint32_t room = std::numeric_limits<std::uint32_t>::max() - framesLoaded;
    // For example, framesLoaded 4294967290 plus 10 stops at 4294967295.
    framesLoaded += n < room ? n : room;
}

// Reads count frames, from frame framesLoaded on, into buffer frames to, to +
// count - 1; whatever the file does not hold (it may have shrunk since it was
// examined) is silence.
template <typename Iterator>
void PLSoundfileStream<Iterator>::LoadFrames(std::uint32_t to, std::uint32_t count)
{
    unsigned char* p = buffer.get() + static_cast<std::size_t>(to) * frameBytes;
    const std::size_t want = static_cast<std::size_t>(count) * frameBytes;
    if (whole) {
        // framesLoaded is not advanced here; each caller follows with CountLoaded.
        std::memcpy(p, whole.get() + static_cast<std::size_t>(framesLoaded) * frameBytes, want);
        return;
    }
    const std::size_t got = file.Read(p, want);
    if (got < want)
        std::memset(p + got, PLSilenceByte(format), want - got);
}

template <typename Iterator>
void PLSoundfileStream<Iterator>::Refill()
{
    if (!file.IsOpen()) {
        FillSilence(0, lastFrame + 1);
        return;
    }
    std::uint32_t w = 0;
    while (w < lastFrame) {
        if (framesLoaded >= frameCount) {
            // A file without frames never rewinds: it would find nothing to
            // read, forever.
            if (loop && frameCount > 0) {
                // r is how many gap frames are still to come: loopGap minus the silence already
                // counted past frameCount. With frameCount 1000, loopGap 200 and lastFrame 16383,
                // after 1000 frames load at w 0, r is 200: frames 1000..1199 become silence,
                // Rewind runs, and loading resumes at w 1200.
                const std::int64_t r =
                    static_cast<std::int64_t>(loopGap) - (static_cast<std::int64_t>(framesLoaded) - frameCount);
                if (r <= 0) {
                    Rewind();
                } else if (r < static_cast<std::int64_t>(lastFrame - w)) {
                    FillSilence(w, static_cast<std::uint32_t>(r));
                    Rewind();
                    w += static_cast<std::uint32_t>(r);
                } else {
                    FillSilence(w, lastFrame - w + 1);
                    // Frame lastFrame is written but not counted, because the next Refill writes
                    // it again as its frame 0 and counts it then.
                    CountLoaded(lastFrame - w);
                    w = lastFrame;
                }
            } else {
                FillSilence(w, lastFrame - w + 1);
                CountLoaded(lastFrame - w);
                w = lastFrame;
            }
        }
        // continue rechecks the while condition, which ends the loop once w has reached lastFrame.
        if (w >= lastFrame || framesLoaded >= frameCount)
            continue;
        if (firstFill) {
            firstFill = false;
        } else if (w == 0) {
            // The last frame of the previous buffer is carried into frame 0 so that interpolation
            // across the boundary has both neighbours; it was counted already, so loading resumes
            // at w 1.
            std::memcpy(buffer.get(), buffer.get() + static_cast<std::size_t>(lastFrame) * frameBytes,
                        static_cast<std::size_t>(frameBytes));
            w = 1;
        }
        const std::uint32_t left = frameCount - framesLoaded;
        if (left > lastFrame - w) {
            LoadFrames(w, lastFrame - w + 1);
            // Frame lastFrame is counted here because the next Refill carries it over rather than
            // reloading it.
            CountLoaded(lastFrame - w + 1);
            w = lastFrame;
        } else {
            LoadFrames(w, left);
            if (left == lastFrame - w)
                FillSilence(lastFrame, 1);
            CountLoaded(left);
            w += left;
        }
    }
}

template class PLSoundfileStream<PLInterleavedBufferIterator<short>>;
// ReadAdd in the header calls Transfer<true>, and an explicit class instantiation does not
// instantiate member templates, so Transfer<true> is named here for the interleaved short cursor.
template void PLSoundfileStream<PLInterleavedBufferIterator<short>>::Transfer<true>(PLInterleavedBufferIterator<short>*,
                                                                                    int, std::uint32_t, double);
template class PLSoundfileStream<PLIndexedBufferIterator<MGSignal>>;
template class PLSoundfileStream<PLIndexedBufferIterator<MGFunctionTable>>;
