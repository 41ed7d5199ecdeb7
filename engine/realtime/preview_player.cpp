/*
 * Plays a preview stream into the output buffers of a wave stream's device slots. When the stream
 * ends, it reports once the window to notify. Start installs a stream and window, Play reads one
 * block per call, and Stop hands the stream back. PLMapPreviewOutputs chooses which devices fill
 * the slots.
 */
#include "engine/realtime/preview_player.h"

#include "signal/sample_block.h"

#include <algorithm>
#include <utility>

bool PLPreviewPlayer::ReadFormat(const char* path, const SoundfileFormatInfo* info, SoundfileFormatInfo& format,
                                 std::string* failure)
{
    std::string reason;
    // A given format is used as is; the file is read only when none is given.
    format = info ? *info : SoundfileFormatInfo();
    if (!info && path)
        ReadWaveFormat(path, format, &reason);
    if (!path || !*path || !format.valid) {
        if (failure)
            *failure = reason.empty() ? "The file is not a WAVE file that can be played." : reason;
        return false;
    }
    return true;
}

void PLPreviewPlayer::Start(std::unique_ptr<Stream> stream_, std::uintptr_t window_)
{
    stream = std::move(stream_);
    window = window_;
    finished = false;
}

std::unique_ptr<PLPreviewPlayer::Stream> PLPreviewPlayer::Stop()
{
    window = 0;
    finished = false;
    return std::move(stream);
}

std::uintptr_t PLPreviewPlayer::Play(const KVWaveStream& devices, std::int16_t* const* outputs, int frames, bool add)
{
    if (!stream || finished || frames <= 0)
        return 0;
    // One cursor per channel of every output buffer, in slot and channel order.
    PLInterleavedBufferIterator<short> cursors[KVWaveStream::kSlots * 64];
    int n = 0;
    for (int m = 0; m < KVWaveStream::kSlots; ++m) {
        if (!outputs[m])
            continue;
        const int channels = devices.OutputDeviceChannels(m);
        for (int c = 0; c < channels && n < KVWaveStream::kSlots * 64; ++c)
            cursors[n++] = PLInterleavedBufferIterator<short>{outputs[m] + c, channels};
    }
    if (n == 0)
        return 0;
    // With add, the stream is mixed into what the buffers already hold; otherwise it overwrites
    // them.
    if (add)
        stream->ReadAdd(cursors, n, static_cast<std::uint32_t>(frames), MGSampleRate);
    else
        stream->Read(cursors, n, static_cast<std::uint32_t>(frames), MGSampleRate);
    if (!stream->AtEnd())
        return 0;
    finished = true;
    // The exchange returns the window and zeroes it, and finished makes later calls return 0, so
    // the end is reported by exactly one call.
    return std::exchange(window, 0);
}

int PLMapPreviewOutputs(KVWaveStream& stream, const int (&devices)[KVWaveStream::kSlots], int channels)
{
    int assigned = 0;
    int slots = 0;
    for (int i = 0; i < KVWaveStream::kSlots && assigned < channels; ++i) {
        const int d = devices[i];
        if (d == 0)
            continue;
        // A zero entry is skipped, and a device already placed in an earlier slot is not placed
        // again.
        bool taken = false;  // a device is opened once
        for (int m = 0; m < slots && !taken; ++m)
            taken = stream.OutputDevices(m) == d;
        if (taken)
            continue;
        // Channels are handed out until the request is met: with devices {3, 0, 3, 5}, a request
        // of 4, and 2 channels on device 3, slot 0 gets device 3 with 2 channels and slot 1 gets
        // device 5 with 2.
        const int opened = std::min(stream.OutputDeviceChannelCount(d), channels - assigned);
        stream.SetOutputDevices(slots, d);
        stream.SetOutputDeviceChannels(slots, opened);
        ++slots;
        assigned += opened;
    }
    for (int m = slots; m < KVWaveStream::kSlots; ++m)
        stream.SetOutputDevices(m, 0);
    // One mask bit per filled slot: two slots give 0b11.
    stream.SetOutputDeviceMask((1 << slots) - 1);
    return slots;
}
