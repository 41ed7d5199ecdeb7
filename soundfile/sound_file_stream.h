// Reads a WAVE file's samples through a 64 KB buffer into destination
// cursors, converting and, when asked, resampling with linear interpolation;
// loops with an optional gap of silence, seeks, and reports its position.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

#include "platform/files/file.h"
#include "soundfile/sample_conversion.h"
#include "soundfile/wave_format.h"

// Iterator is one of the destination cursors of sample_conversion.h; the
// instances built are PLInterleavedBufferIterator<short> (preview and
// whole-file players), PLIndexedBufferIterator<MGSignal> (sound input) and
// PLIndexedBufferIterator<MGFunctionTable> (whole-file tables).
//
// Buffer: frames 0 .. lastFrame of file data. Except at the start of a run
// (construction, Seek, loop restart) frame 0 is a copy of the previous
// buffer's frame lastFrame, so interpolation across a refill needs no look-
// ahead. The reader uses positions 0 up to, not including, lastFrame.
//
// A file whose data fits in the buffer is read whole once, when the stream
// is made; its loop passes and seeks copy from that copy, so a short loop
// costs no read per pass.
//
// Made, used and deleted by one owner; no locks. Construction allocates and
// opens the file (not on the audio thread). Read, ReadAdd, Seek, AtEnd,
// Position, SetLoop and SetLoopGap allocate nothing; Read, ReadAdd and Seek
// read the file (at most one 64 KB read per lastFrame frames of file data
// plus one per loop pass) unless it is held whole, which the design allows
// on the audio thread.
template <typename Iterator>
class PLSoundfileStream {
public:
    // Steps above this (file frames per output frame) are held to it, so
    // that no read refills the buffer more than a few times per frame.
    static constexpr double MaxStep = 64.0;

    // info: a record that ReadWaveFormat found valid. A file that cannot be
    // opened, or a record that does not describe a readable file, gives a
    // stream of silence whose AtEnd still follows the position.
    PLSoundfileStream(const char* path, const SoundfileFormatInfo& info);
    ~PLSoundfileStream();
    PLSoundfileStream(const PLSoundfileStream&) = delete;
    PLSoundfileStream& operator=(const PLSoundfileStream&) = delete;

    // Writes frames frames into cursors [0 .. destChannels-1], replacing what
    // they point to, and moves each cursor it writes on by frames. rate: the
    // output rate in Hz; 0 (or the file's own rate) copies frames one to one,
    // any other rate resamples by linear interpolation (step = file rate /
    // rate). Channels: mono into two gives both, stereo into one gives the
    // mean, otherwise channel j into cursor j (store zeroes the cursors past
    // a file of 2 or more channels).
    void Read(Iterator* cursors, int destChannels, std::uint32_t frames, double rate);
    // The same, adding to what the cursors hold, saturated to -32767..32767.
    // (A template only so that streams of float destinations lack it.)
    template <typename It = Iterator>
    requires(std::is_same_v<It, Iterator> &&
             sizeof(typename It::Sample) == 2) void ReadAdd(It* cursors, int destChannels, std::uint32_t frames,
                                                            double rate)
    {
        Transfer<true>(cursors, destChannels, frames, rate);
    }

    // True when the position has reached the frame count.
    bool AtEnd() const { return streamPos >= static_cast<double>(frameCount); }
    // The position in file frames, truncated to a whole frame.
    std::uint32_t Position() const;
    // Restarts reading at file frame frame; a frame at or past the end starts
    // in the end-of-data state, the frames past the end counting as silence
    // already produced.
    void Seek(std::uint32_t frame);
    // Take effect at the next end of data.
    void SetLoop(bool on) { loop = on; }
    void SetLoopGap(std::uint32_t frames) { loopGap = frames; }

private:
    template <bool AddMode>
    void Transfer(Iterator* cursors, int destChannels, std::uint32_t frames, double rate);
    void Refill();
    void Rewind();
    void FillSilence(std::uint32_t from, std::uint32_t count);
    void LoadFrames(std::uint32_t to, std::uint32_t count);
    void CountLoaded(std::uint32_t n);

    bool loop = false;                        // at the end: loopGap frames of silence, then frame 0 again
    std::uint32_t loopGap = 0;                // frames of silence between loop passes
    std::uint32_t lastFrame;                  // 65536 / frameBytes − 1
    int channels;                             // file channels, 1 .. 256
    int sampleBytes;                          // 1, 2 or 4
    int frameBytes;                           // sampleBytes × channels
    double readPos = 0.0;                     // read position in the buffer, frames, 0 .. lastFrame
    double streamPos = 0.0;                   // position in file frames, advanced by every read
    std::uint32_t framesLoaded = 0;           // file frames loaded in this pass, then silence frames since the end
    std::uint32_t frameCount;                 // frames in the data chunk
    std::uint32_t dataOffset;                 // byte offset of the data in the file
    double fileRate;                          // the file's frames per second
    int format;                               // PLSampleFormat8, 16 or Float
    platform::File file;                      // the WAVE file; not open when it could not be opened
    bool firstFill = true;                    // the next load starts a run: no carried frame
    std::unique_ptr<unsigned char[]> buffer;  // BufferBytes bytes
    std::unique_ptr<unsigned char[]> whole;   // all frameCount frames of a file that fits the buffer, else null
    static constexpr std::uint32_t BufferBytes = 65536;
};
