/*
 * Implements the queue shared by every device and the registry that routes calls to backends.
 * Prepare binds a buffer to one device, and Queue appends it to a singly linked list under the
 * device lock and calls the backend's BufferQueued hook. Backends hand buffers back from the head
 * through HandBackHead or HandBackAll, which run the done callback with the lock held. Close calls
 * the backend's Shutdown once, then hands back anything left and marks the device closed.
 */
#include "platform/audio/wave_device.h"

#include "platform/audio/alsa_wave_device.h"
#include "platform/audio/silent_wave_device.h"

#include <algorithm>
#include <charconv>

namespace platform {

std::string WaveErrorText(int code)
{
    // Any int outside the enumerators falls past the switch to the numbered text: 42 gives
    // "Unknown audio device error 42."; 16 characters hold any 32-bit int, which needs at most 11.
    switch (static_cast<WaveResult>(code)) {
    case WaveResult::Ok: return "The operation completed successfully.";
    case WaveResult::Failed: return "The audio device failed for an unknown reason.";
    case WaveResult::NoDevice: return "The audio device does not exist or is no longer connected.";
    case WaveResult::DeviceBusy: return "The audio device is in use by another program.";
    case WaveResult::NotOpen: return "The audio device is not open.";
    case WaveResult::NoMemory: return "There is not enough memory or system resources for the audio device.";
    case WaveResult::BadFormat:
        return "The audio device cannot handle 16-bit PCM at 44,100 Hz with the requested number of channels.";
    case WaveResult::BadParameter: return "An audio buffer or setting passed to the device is not valid.";
    case WaveResult::NotPrepared: return "The audio buffer has not been prepared for the device.";
    case WaveResult::StillQueued: return "The audio buffer is still queued on the device.";
    case WaveResult::NotSupported: return "The audio device does not support this operation.";
    case WaveResult::DriverError: return "The audio driver reported an error.";
    }
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, code).ptr;
    return "Unknown audio device error " + std::string(digits, end) + ".";
}

int ListedChannelCount(unsigned reported)
{
    // Clamps to the maximum, clears the low bit to make the count even, then raises it to at least
    // 2: 7 gives 6, 1 gives 0 and then 2, 100 gives 8.
    const unsigned limited = std::min<unsigned>(reported, kMaxWaveDeviceChannels);
    return std::max(2, static_cast<int>(limited & ~1u));
}

WaveDevice::WaveDevice(WaveDirection direction_, const WaveOpenParameters& parameters)
    : direction(direction_), channels(parameters.channels), done(parameters.done), context(parameters.context)
{
}

WaveResult WaveDevice::Prepare(WaveBuffer& buffer)
{
    LockGuard guard(lock);
    if (closed)
        return WaveResult::NotOpen;
    if (buffer.queued)
        return WaveResult::StillQueued;
    // With 2 channels a frame is 4 bytes, so 6 bytes is refused and 8 accepted.
    const std::uint32_t frameBytes = static_cast<std::uint32_t>(channels * kWaveBytesPerSample);
    if (buffer.data == nullptr || buffer.bytes == 0 || buffer.bytes % frameBytes != 0)
        return WaveResult::BadParameter;
    // A buffer that is not queued may be prepared again for another device, which replaces the
    // earlier binding.
    buffer.preparedFor = this;
    return WaveResult::Ok;
}

WaveResult WaveDevice::Unprepare(WaveBuffer& buffer)
{
    LockGuard guard(lock);
    // Works after Close too, and leaves a binding to another device in place.
    if (buffer.queued)
        return WaveResult::StillQueued;
    if (buffer.preparedFor == this)
        buffer.preparedFor = nullptr;
    return WaveResult::Ok;
}

WaveResult WaveDevice::Queue(WaveBuffer& buffer)
{
    LockGuard guard(lock);
    if (closed)
        return WaveResult::NotOpen;
    if (buffer.preparedFor != this)
        return WaveResult::NotPrepared;
    if (buffer.queued)
        return WaveResult::StillQueued;
    // The refusal is asked before any field changes, so a refused buffer keeps its state.
    if (const WaveResult refusal = QueueRefusal(); refusal != WaveResult::Ok)
        return refusal;
    buffer.done.store(false, std::memory_order_release);
    buffer.bytesRecorded = 0;
    buffer.queued = true;
    buffer.next = nullptr;
    // Appends at the tail, so buffers are handed back in queue order.
    if (tail)
        tail->next = &buffer;
    else
        head = &buffer;
    tail = &buffer;
    BufferQueued();
    return WaveResult::Ok;
}

WaveResult WaveDevice::Close()
{
    {
        // The lock is dropped before Shutdown, which takes it itself and may wait for a driver
        // thread that needs it; closed is set only after Shutdown returns, and a second Close
        // answers NotOpen.
        LockGuard guard(lock);
        if (closed)
            return WaveResult::NotOpen;
    }
    const WaveResult result = Shutdown();
    LockGuard guard(lock);
    // Hands back anything Shutdown left queued, so no buffer stays linked to a closed device.
    HandBackAll(0);
    closed = true;
    return result;
}

WaveResult WaveDevice::GetVolume(std::uint32_t& volume)
{
    // Both 16-bit halves at 0xFFFF: full volume on left and right.
    volume = 0xFFFFFFFFu;
    return WaveResult::Ok;
}

WaveResult WaveDevice::SetVolume(std::uint32_t) { return WaveResult::NotSupported; }

void WaveDevice::HandBackHead(std::uint32_t bytesRecorded)
{
    WaveBuffer* buffer = head;
    if (!buffer)
        return;
    head = buffer->next;
    if (!head)
        tail = nullptr;
    buffer->next = nullptr;
    // The buffer is unlinked and marked before done is published with release ordering, so a
    // reader that sees done with an acquire load also sees these fields.
    buffer->queued = false;
    buffer->bytesRecorded = direction == WaveDirection::Input ? bytesRecorded : 0;
    buffer->done.store(true, std::memory_order_release);
    if (done)
        done(context, *buffer);
}

void WaveDevice::HandBackAll(std::uint32_t headBytesRecorded)
{
    // Only the head gets the given count; every later buffer is handed back with 0.
    if (head)
        HandBackHead(headBytesRecorded);
    while (head)
        HandBackHead(0);
}

WaveDeviceRegistry::WaveDeviceRegistry(std::vector<WaveBackend*> backends_, TimeSource& clock_)
    : backends(std::move(backends_)), clock(&clock_)
{
}

std::vector<WaveDeviceInfo> WaveDeviceRegistry::Devices(WaveDirection direction) const
{
    std::vector<WaveDeviceInfo> all;
    for (WaveBackend* backend : backends) {
        std::vector<WaveDeviceInfo> some = backend->Devices(direction);
        for (WaveDeviceInfo& info : some) {
            // The registry sets the backend itself, so Open always routes to the backend that
            // listed the device.
            info.backend = backend;
            all.push_back(std::move(info));
        }
    }
    return all;
}

WaveResult WaveDeviceRegistry::Open(const WaveDeviceInfo& info, WaveDirection direction,
                                    const WaveOpenParameters& parameters, std::unique_ptr<WaveDevice>& device) const
{
    device.reset();
    // Validates before any backend sees the call; an info naming a backend outside this registry
    // answers NoDevice.
    if (info.backend == nullptr || parameters.done == nullptr || parameters.channels < 1 || parameters.channels > 64 ||
        parameters.bufferFrames < 0)
        return WaveResult::BadParameter;
    if (std::find(backends.begin(), backends.end(), info.backend) == backends.end())
        return WaveResult::NoDevice;
    return info.backend->Open(info, direction, parameters, device);
}

WaveDeviceRegistry& SystemWaveDevices()
{
    // Built on the first call; ALSA comes before the silent backend, so its devices are listed
    // first.
    static AlsaWaveBackend alsa;
    static SilentWaveBackend silent;
    static WaveDeviceRegistry registry({&alsa, &silent}, SystemTimeSource());
    return registry;
}

}  // namespace platform
