// The sound-file dialog's preview as the real-time engine plays it: one
// WAVE file read through a sound-file stream into the output devices'
// buffers, mixed into running audio or filling them on its own, and the
// output devices a preview opens when it plays on its own.
#pragma once

#include "engine/realtime/wave_stream.h"
#include "soundfile/sample_conversion.h"
#include "soundfile/sound_file_stream.h"
#include "soundfile/wave_format.h"

#include <cstdint>
#include <memory>
#include <string>

// The file being previewed and the window to tell when it has played to its
// end. The engine holds one under the wave stream's lock: the GUI thread
// starts and stops it, the output thread plays it.
class PLPreviewPlayer {
public:
    using Stream = PLSoundfileStream<PLInterleavedBufferIterator<short>>;

    // The format of the file a preview plays: info when given, else what
    // ReadWaveFormat reads from path. False for an empty path or a file that
    // is no readable WAVE, with the reason in failure. GUI thread (it may
    // open the file).
    static bool ReadFormat(const char* path, const SoundfileFormatInfo* info, SoundfileFormatInfo& format,
                           std::string* failure);

    // Plays stream from its start; window (0 = nobody) is told when it has
    // played to its end. GUI thread, stream lock held.
    void Start(std::unique_ptr<Stream> stream, std::uintptr_t window);
    // Ends the preview and hands the stream back, for the caller to delete
    // once it has let the lock go. GUI thread, stream lock held.
    std::unique_ptr<Stream> Stop();

    // Reads frames frames of the file into every channel of every non-null
    // output buffer (channel counts as devices gives them), adding to what
    // they hold when add, else replacing it. Nothing once the file has ended.
    // Returns the window to tell that the preview has just ended, once; 0
    // otherwise.
    //
    // Real-time contract: output thread, stream lock held. Allocates
    // nothing; reads the file, as the design allows for the preview.
    std::uintptr_t Play(const KVWaveStream& devices, std::int16_t* const* outputs, int frames, bool add);

private:
    std::unique_ptr<Stream> stream;  // null when no preview plays
    std::uintptr_t window = 0;       // told when the preview ends; 0 = nobody
    bool finished = false;           // the stream reached its end (it is deleted by Stop, never while playing)
};

// Opens the output devices of a preview that plays on its own: walking the
// pool's output slots in order while fewer than channels are taken, each
// slot's device (list index in devices, 0 = none) that is not yet taken
// gets the next stream slot with min(its channel count, the channels still
// needed). Sets the stream's output devices, channel counts and mask;
// returns the stream slots used (0 when no slot names a device). GUI
// thread, stream closed.
int PLMapPreviewOutputs(KVWaveStream& stream, const int (&devices)[KVWaveStream::kSlots], int channels);
