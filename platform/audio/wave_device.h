// The wave device layer: 16-bit interleaved PCM at 44,100 Hz to and from the
// machine's audio devices, one buffer at a time.
//
// A caller lists the devices of a registry, opens one with a channel count
// and a buffer-done callback, prepares its buffers, queues them, and is told
// once per buffer, in queue order, when the device hands it back. Output
// devices play queued buffers one after another; input devices fill them.
// Every operation answers a WaveResult; WaveErrorText gives its text.
//
// Backends: ALSA PCM (alsa_wave_device.h), the silent device that keeps
// real-time pace (silent_wave_device.h) and the test device whose
// completions the test drives (test_wave_device.h).
#pragma once

#include "platform/clock.h"
#include "platform/threads/mutex.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Sample rate of every device, frames per second.
inline constexpr int kWaveSampleRate = 44100;
// Bytes per sample: signed 16-bit little-endian.
inline constexpr int kWaveBytesPerSample = 2;

enum class WaveDirection {
    Input,   // recording
    Output,  // playback
};

// Result of every device operation; Ok is 0, every other code a failure with
// its own text (WaveErrorText).
enum class WaveResult : int {
    Ok = 0,
    Failed = 1,         // unspecified failure
    NoDevice = 2,       // the device does not exist or has gone
    DeviceBusy = 3,     // another program holds the device
    NotOpen = 4,        // the device has been closed
    NoMemory = 5,       // memory or system resources ran out
    BadFormat = 6,      // 16-bit PCM at 44,100 Hz with that channel count is refused
    BadParameter = 7,   // an argument is out of range (null data, partial frames)
    NotPrepared = 8,    // the buffer was not prepared for this device
    StillQueued = 9,    // the buffer is still queued on the device
    NotSupported = 10,  // the operation does not apply to this device or direction
    DriverError = 11,   // the driver reported a failure while running
};

// The text of a result code: a sentence for every code above, and a generic
// text naming the number for any other.
std::string WaveErrorText(int code);
inline std::string WaveErrorText(WaveResult result) { return WaveErrorText(static_cast<int>(result)); }

// One buffer of samples, owned by the caller. Prepare it for a device before
// queueing it. While it is queued the device reads (output) or writes
// (input) its data; an output device reads it only when the buffers ahead of
// it have nearly played, so a caller may still fill a buffer it has just
// queued behind another one, as long as it finishes within that time.
struct WaveBuffer {
    std::int16_t* data = nullptr;     // interleaved samples
    std::uint32_t bytes = 0;          // length of data in bytes: a whole number of frames
    std::uint32_t user = 0;           // the caller's value (a buffer index); the device never touches it
    std::uint32_t bytesRecorded = 0;  // input: bytes filled when handed back (the device writes it)
    std::atomic<bool> done{false};    // set when the device hands the buffer back, cleared when queued

    // The device's bookkeeping; only the device's own code touches these.
    const void* preparedFor = nullptr;  // the device the buffer is prepared for, null = none
    bool queued = false;                // linked into a device queue
    WaveBuffer* next = nullptr;         // the next buffer in that queue
};

// Called once for every buffer a device hands back, in queue order, with
// `done` already set; for input, bytesRecorded says how much was filled.
//
// Real-time contract: runs on the device's driver thread (or on the thread
// that calls Reset or Close), with the device's lock held. Note the time,
// release a semaphore or set a flag; never block, allocate, throw, or call
// back into any wave device.
using WaveDoneCallback = void (*)(void* context, WaveBuffer& buffer) noexcept;

class WaveBackend;

// One device as a registry lists it.
struct WaveDeviceInfo {
    std::string name;                // shown in the device lists
    int channels = 2;                // channels offered, even, 2..kMaxWaveDeviceChannels
    WaveBackend* backend = nullptr;  // the backend that opens it
    std::string id;                  // the backend's own name for it (an ALSA PCM name)
};

// Highest channel count a device is listed with. Plug-in devices that accept
// almost any count (`default`, plughw) are listed with this many.
inline constexpr int kMaxWaveDeviceChannels = 8;

// The even channel count a device is listed with when it reports `reported`:
// at most kMaxWaveDeviceChannels, at least 2.
int ListedChannelCount(unsigned reported);

// What a device is opened for.
struct WaveOpenParameters {
    int channels = 2;                 // interleaved channels per frame, 1..64
    int bufferFrames = 0;             // frames per buffer the caller will queue, 0 = unknown
    WaveDoneCallback done = nullptr;  // called for every buffer handed back
    void* context = nullptr;          // passed to done
};

// An open device. Closing it (or destroying it) hands back every buffer still
// queued; after Close no callback runs.
//
// Threads: Queue may be called on an audio thread; every other operation
// belongs to one controlling thread at a time.
class WaveDevice {
public:
    virtual ~WaveDevice() = default;
    WaveDevice(const WaveDevice&) = delete;
    WaveDevice& operator=(const WaveDevice&) = delete;

    WaveDirection Direction() const { return direction; }
    int Channels() const { return channels; }

    // Readies a buffer for this device: data not null, bytes a non-zero whole
    // number of frames (BadParameter otherwise); StillQueued while queued.
    WaveResult Prepare(WaveBuffer& buffer) EXCLUDES(lock);
    // Releases a buffer from this device; StillQueued while it is queued.
    WaveResult Unprepare(WaveBuffer& buffer) EXCLUDES(lock);

    // Output: plays the buffer after those already queued. Input: records
    // into it after those already queued. Clears `done`.
    // Real-time contract: callable on an audio thread; takes the device lock
    // briefly, never allocates, never waits for the hardware.
    WaveResult Queue(WaveBuffer& buffer) EXCLUDES(lock);

    // Input: starts recording into the queued buffers. Output: resumes
    // playback held by Pause. An output device plays as soon as it is opened.
    virtual WaveResult Start() EXCLUDES(lock) = 0;
    // Output: holds playback; queued buffers wait. NotSupported on input.
    virtual WaveResult Pause() EXCLUDES(lock) = 0;
    // Stops the device and hands back every queued buffer, done, in queue
    // order, before it returns. An input device stops recording until the
    // next Start; an output device keeps its paused or playing state.
    virtual WaveResult Reset() EXCLUDES(lock) = 0;
    // Hands back every queued buffer (as Reset) and releases the device.
    // Every later operation answers NotOpen.
    WaveResult Close() EXCLUDES(lock);

    // Output volume: left channel in the low 16 bits, right in the high 16,
    // 0xFFFF = full. Devices without a volume of their own read full and
    // answer NotSupported to a change.
    virtual WaveResult GetVolume(std::uint32_t& volume) EXCLUDES(lock);
    virtual WaveResult SetVolume(std::uint32_t volume) EXCLUDES(lock);

protected:
    WaveDevice(WaveDirection direction, const WaveOpenParameters& parameters);

    // Called by Queue with the lock held before it links a buffer: anything
    // but Ok refuses the buffer with that result (a device that failed).
    virtual WaveResult QueueRefusal() const REQUIRES(lock) { return WaveResult::Ok; }
    // Called by Queue after the buffer was linked, with the lock held: wake
    // the driver.
    virtual void BufferQueued() REQUIRES(lock) {}
    // Called once by Close: stop the driver, hand back every queued buffer
    // and release the system's device. No callback may run afterwards.
    virtual WaveResult Shutdown() EXCLUDES(lock) = 0;

    // The first queued buffer, or null.
    WaveBuffer* Head() const REQUIRES(lock) { return head; }
    bool QueueEmpty() const REQUIRES(lock) { return head == nullptr; }
    // Unlinks the first queued buffer, marks it done and calls the callback.
    // For input, bytesRecorded is stored first.
    void HandBackHead(std::uint32_t bytesRecorded) REQUIRES(lock);
    // Hands back every queued buffer in order (input buffers with
    // bytesRecorded of the head as given, the rest empty).
    void HandBackAll(std::uint32_t headBytesRecorded) REQUIRES(lock);

    bool IsClosed() const REQUIRES(lock) { return closed; }

    // Guards the queue (with the bookkeeping fields of the queued buffers),
    // `closed` and the backends' shared state; held while the callback runs.
    mutable Mutex lock;

private:
    const WaveDirection direction;
    const int channels;
    WaveDoneCallback done;
    void* context;
    WaveBuffer* head GUARDED_BY(lock) = nullptr;  // first queued buffer
    WaveBuffer* tail GUARDED_BY(lock) = nullptr;  // last queued buffer
    bool closed GUARDED_BY(lock) = false;         // set by Close
};

// A source of devices: enumerates what it offers and opens them.
class WaveBackend {
public:
    virtual ~WaveBackend() = default;
    // Devices that take 16-bit stereo at 44,100 Hz, in the backend's order.
    virtual std::vector<WaveDeviceInfo> Devices(WaveDirection direction) = 0;
    // Opens one of this backend's devices. On success device holds it and the
    // answer is Ok; otherwise device stays empty.
    virtual WaveResult Open(const WaveDeviceInfo& info, WaveDirection direction, const WaveOpenParameters& parameters,
                            std::unique_ptr<WaveDevice>& device) = 0;
};

// The devices a program sees: the devices of several backends in order, and
// the time base their completions are stamped with.
class WaveDeviceRegistry {
public:
    // The backends must outlive the registry.
    WaveDeviceRegistry(std::vector<WaveBackend*> backends, TimeSource& clock);

    // Every backend's devices, backend by backend.
    std::vector<WaveDeviceInfo> Devices(WaveDirection direction) const;
    // Opens a device listed by Devices (through its backend). BadParameter for
    // an info without a backend or with a bad channel count or callback.
    WaveResult Open(const WaveDeviceInfo& info, WaveDirection direction, const WaveOpenParameters& parameters,
                    std::unique_ptr<WaveDevice>& device) const;
    // The clock of these devices: the millisecond time of play times and
    // completions, and the counter for processing time.
    TimeSource& Clock() const { return *clock; }

private:
    std::vector<WaveBackend*> backends;
    TimeSource* clock;
};

// The machine's devices: ALSA (`default` and the hardware devices) first,
// then the silent device, which is always there; the system clock.
WaveDeviceRegistry& SystemWaveDevices();

}  // namespace platform
