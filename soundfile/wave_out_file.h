// A 16-bit PCM WAVE file held open for writing and reading in frames.
#pragma once

#include "platform/files/atomic_file_writer.h"
#include "platform/files/file.h"

#include <cstdint>
#include <memory>
#include <string>

// A frame is channels interleaved signed 16-bit little-endian samples.
//
// A new file starts with a 44-byte header ("RIFF", "WAVE", a 16-byte "fmt "
// chunk, "data") whose two size fields stay 0 until UpdateHeader. With create
// true the file is always made anew through a platform::AtomicFileWriter: it
// is written under a temporary name in the same folder and renamed over path
// by Close (or the destructor), so an earlier file of that name survives a
// failed or discarded write whole. With create false an existing file is
// opened for update when it is 16-bit PCM with exactly this rate and channel
// count and a 16-byte format chunk; any other existing file is refused and
// left untouched; a missing one is created in place.
//
// Errors are kept, not thrown: Write returns the frames that reached the file
// and a failure sets Failed(); UpdateHeader and Close check every write, flush
// and close, and the header never counts frames that are not in the file. A
// failure keeps only its step and error number; ErrorText makes the text.
// One owner at a time; no locks. The sound output contraption calls Read,
// Write and UpdateHeader on the audio thread: they do file I/O and nothing
// else (no allocation).
class PLWaveOutFile {
public:
    // sampleRate in Hz (> 0); channels 1 .. 65535. Afterwards test IsOpen();
    // an object that did not open is deleted by its owner.
    PLWaveOutFile(const char* path, int sampleRate, std::uint16_t channels, bool create);
    // Close() when open.
    ~PLWaveOutFile();
    PLWaveOutFile(const PLWaveOutFile&) = delete;
    PLWaveOutFile& operator=(const PLWaveOutFile&) = delete;

    bool IsOpen() const { return file != nullptr; }
    // The frame where the next Read or Write happens.
    std::uint32_t Position() const { return position; }
    // Frames the data chunk holds.
    std::uint32_t FrameCount() const { return frameCount; }
    int SampleRate() const { return sampleRate; }
    int Channels() const { return channels; }
    // True once a write, flush, read or close has failed; ErrorText says how.
    bool Failed() const { return failed; }
    std::string ErrorText() const;
    // The system's error number of the first failure (errno), or 0 when
    // the failure had none (ErrorText then says it all).
    int ErrorNumber() const { return failedStep ? failedError : reasonError; }

    // Moves to frame, clamped to FrameCount().
    void Seek(std::uint32_t frame);
    // Empties the file: a fresh header and no frames. Only when it holds
    // frames; the object is no longer open if the file cannot be made anew.
    void Clear();
    // Reads up to frames frames at Position() into buffer (frames × channels
    // samples); the frames after those read are zeroed. Returns frames read.
    int Read(short* buffer, std::uint32_t frames);
    // Writes frames frames from buffer at Position(); returns the frames that
    // reached the file (fewer on a full disk or at the 4 GB limit of the
    // format, with Failed() set). The header is not touched.
    std::uint32_t Write(const short* buffer, std::uint32_t frames);
    // Writes the RIFF size (file length − 8) and the data size (FrameCount()
    // × channels × 2). False when that failed.
    bool UpdateHeader();
    // UpdateHeader, flush and close; a file created anew is then renamed over
    // its path. False (with Failed() set) when any step failed; a new file is
    // then removed and the earlier file of that name kept.
    bool Close();
    // Closes without keeping a file created anew (the earlier file of that
    // name, if any, stays as it was); a file opened for update is closed as
    // by Close().
    void Discard();

private:
    bool WriteFreshHeader();
    bool OpenExisting();
    // Notes the first failure: what (a literal) and the error number (0:
    // none, what says it all). Allocates nothing, for the audio thread.
    void Fail(const char* what, int error);
    bool SeekTo(std::uint32_t frame);
    std::uint64_t FrameBytes() const { return static_cast<std::uint64_t>(channels) * 2; }

    std::uint32_t position = 0;      // current frame, 0 .. frameCount
    std::uint32_t frameCount = 0;    // frames in the data chunk
    std::string fileName;            // the path as given
    int sampleRate;                  // Hz
    int channels;                    // 1 .. 65535
    std::uint64_t riffSizePos = 0;   // byte offset of the RIFF size field
    std::uint64_t dataSizePos = 0;   // byte offset of the data size field
    std::uint64_t dataStartPos = 0;  // byte offset of the first sample

    std::unique_ptr<platform::AtomicFileWriter> replacement;  // a file made anew: its writer; null otherwise
    platform::File updated;                                   // a file opened (or created) in place
    platform::File* file = nullptr;  // the open file: replacement's output or `updated`; null while not open
    bool truncatePending = false;    // chunks after the data chunk are cut before the first write
    bool failed = false;
    const char* failedStep = nullptr;  // the first failure's step (a literal); null when the reason says it
    int failedError = 0;               // its error number, 0 = none
    std::string reason;                // the atomic writer's reason for a failed Begin or Commit
    int reasonError = 0;               // and its error number
};
