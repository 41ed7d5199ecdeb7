// The wave stream: 16-bit PCM at 44,100 Hz between up to eight input
// devices, up to eight output devices and one process callback.
//
// The output thread is the audio clock of the program: whenever every open
// output device has handed back a buffer, it gives OnProcess the newest input
// frames and the output buffers to fill, and queues the filled buffers on
// every output device. The input thread only gives completed input buffers
// back to their devices, and only those the output thread has finished
// reading: the output thread reads the newest complete buffer, which no
// device holds. Devices come from a platform::WaveDeviceRegistry (the
// machine's, or a test's).
#pragma once

#include "platform/audio/wave_device.h"
#include "platform/clock.h"
#include "platform/threads/mutex.h"
#include "platform/threads/semaphore_set.h"
#include "platform/threads/thread_priority.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// A failed wave device call: the device layer's text for the code, and the
// code itself.
class KVWaveError : public std::runtime_error {
public:
    explicit KVWaveError(int code);
    int Code() const { return code; }

private:
    int code;  // a platform::WaveResult value
};

// A failed call on an input device.
class EWaveInError : public KVWaveError {
public:
    using KVWaveError::KVWaveError;
};

// A failed call on an output device.
class EWaveOutError : public KVWaveError {
public:
    using KVWaveError::KVWaveError;
};

// The buffers of one device slot in one direction: count buffers of
// (channels / 2) * size bytes each, size being the bytes of a stereo buffer,
// so every buffer holds size / 4 frames whatever the channel count.
class KVWaveBufferQueue {
public:
    KVWaveBufferQueue() = default;
    KVWaveBufferQueue(const KVWaveBufferQueue&) = delete;
    KVWaveBufferQueue& operator=(const KVWaveBufferQueue&) = delete;

    // Sets the layout that the next Prepare allocates.
    void Configure(unsigned count, unsigned size, unsigned channels);
    // Allocates the buffers, prepares each for the device and zeroes it.
    // Answers the first failure (the buffers prepared so far stay prepared).
    platform::WaveResult Prepare(platform::WaveDevice& device);
    // Unprepares every buffer from the device (results ignored) and frees them.
    void Unprepare(platform::WaveDevice* device);

    bool HasBuffers() const { return !pointers.empty(); }
    unsigned Count() const { return count; }
    unsigned Size() const { return size; }
    unsigned Channels() const { return channels; }
    unsigned Frames() const { return size / 4; }
    unsigned BufferBytes() const { return channels / 2 * size; }

    std::int16_t* Data(unsigned i) const { return pointers[i]; }
    platform::WaveBuffer& Header(unsigned i) const { return headers[i]; }
    // Whether every buffer has been handed back by its device (every buffer
    // is queued once the stream runs, so one that is not done is on a device).
    bool AllDone() const;

    // Buffer i: frame j of the first 256 gets gain j / 256 on every channel.
    void FadeIn(unsigned i);
    // Buffer i: frame j of the last 256 gets gain 1 - j / 256 on every channel.
    void FadeOut(unsigned i);

private:
    std::unique_ptr<platform::WaveBuffer[]> headers;      // one per buffer
    std::vector<std::unique_ptr<std::int16_t[]>> blocks;  // the data of each buffer
    std::vector<std::int16_t*> pointers;                  // the data of each buffer; empty while none exist
    unsigned count = 0;                                   // buffers, 1..16
    unsigned size = 0;                                    // bytes of a stereo buffer, a multiple of 4, >= 128
    unsigned channels = 0;                                // interleaved channels, even
};

class KVWaveStream {
public:
    static constexpr int kSlots = 8;  // device slots per direction
    // Input buffers per slot beyond InputBufferCount: the devices always have
    // InputBufferCount buffers to fill, while the newest complete one stays
    // with the stream until the output thread has read it.
    static constexpr int kHeldInputBuffers = 1;

    // The process callback (see OnProcess).
    using ProcessEvent = std::function<void(KVWaveStream& sender, const std::int16_t* const* inputs,
                                            std::int16_t* const* outputs, int frames, std::uint32_t playTime)>;

    // Builds both device lists from devices, which must outlive the stream.
    explicit KVWaveStream(platform::WaveDeviceRegistry& devices = platform::SystemWaveDevices());
    // Closes the stream (swallowing any error).
    ~KVWaveStream();
    KVWaveStream(const KVWaveStream&) = delete;
    KVWaveStream& operator=(const KVWaveStream&) = delete;

    // Opens the mapped devices and starts the threads; true. Throws
    // EWaveInError or EWaveOutError when a device call fails; the stream is
    // then inactive with every device it opened closed again.
    bool Open();
    // Lets the queued output play out (with a final faded buffer when
    // RampEnds is set), ends both threads and closes every device. Waits are
    // bounded: a stalled device delays Close by a few buffer periods at most.
    // Throws EWaveInError or EWaveOutError for a failed reset or close, after
    // everything else has been shut down.
    void Close();

    // The stream lock, for the GUI thread to exchange data with OnProcess.
    // Lock does not nest: one Unlock ends any number of Locks.
    void Lock() ACQUIRE(streamLock);
    void Unlock() RELEASE(streamLock);
    // The stream lock as the thread-safety analysis names it: fields of
    // others that it guards say GUARDED_BY(stream.LockCapability()).
    platform::RecursiveMutex& LockCapability() const RETURN_CAPABILITY(streamLock) { return streamLock; }
    // Tells the analysis that the calling thread holds the stream lock (as
    // OnProcess does).
    void AssertLocked() const ASSERT_CAPABILITY(streamLock) {}

    // Whether an underrun or an overload happened since the last call.
    bool TakeUnderrun();
    // Mean processing time of the last five buffers over the buffer period:
    // 1.0 = the whole period. Any thread.
    double CpuLoad() const;

    // Count clamped to 1..16; size rounded down to a multiple of 4, at least
    // 128. An active stream is closed and reopened when either changes.
    void SetInputBuffer(int count, int size);
    void SetOutputBuffer(int count, int size);

    // The channel count a listed device reports (0 for "(None)" and for an
    // index outside the list).
    int InputDeviceChannelCount(int listIndex) const;
    int OutputDeviceChannelCount(int listIndex) const;

    // Device lists: entry 0 is "(None)", then every device of the registry.
    const std::vector<std::string>& InputDeviceList() const { return input.names; }
    const std::vector<std::string>& OutputDeviceList() const { return output.names; }

    bool Active() const { return active; }
    void SetActive(bool value);
    bool Locked() const { return locked; }
    void SetLocked(bool value);

    int InputBufferCount() const { return input.bufferCount; }
    void SetInputBufferCount(int value) { SetInputBuffer(value, input.bufferSize); }
    int InputBufferSize() const { return input.bufferSize; }
    void SetInputBufferSize(int value) { SetInputBuffer(input.bufferCount, value); }
    int OutputBufferCount() const { return output.bufferCount; }
    void SetOutputBufferCount(int value) { SetOutputBuffer(value, output.bufferSize); }
    int OutputBufferSize() const { return output.bufferSize; }
    void SetOutputBufferSize(int value) { SetOutputBuffer(output.bufferCount, value); }
    // Buffer periods, ms: trunc(frames / 44100 * 1000 + 1).
    int InputBufferPeriod() const { return input.period; }
    int OutputBufferPeriod() const { return output.period; }

    // Per slot 0..7: device list index (0 = none), channels opened on it
    // (even, 2..64; odd counts are rounded up), and the masks (bit i set =
    // slot i may be opened). Changing one closes and reopens an active stream.
    int InputDevices(int slot) const;
    void SetInputDevices(int slot, int listIndex);
    int InputDeviceChannels(int slot) const;
    void SetInputDeviceChannels(int slot, int channels);
    int InputDeviceMask() const { return input.mask; }
    void SetInputDeviceMask(int mask);
    int OutputDevices(int slot) const;
    void SetOutputDevices(int slot, int listIndex);
    int OutputDeviceChannels(int slot) const;
    void SetOutputDeviceChannels(int slot, int channels);
    int OutputDeviceMask() const { return output.mask; }
    void SetOutputDeviceMask(int mask);

    // Fill every output buffer through OnProcess before the devices start.
    bool PrerollUpdates() const { return prerollUpdates.load(); }
    void SetPrerollUpdates(bool value) { prerollUpdates.store(value); }
    // Fade in the first buffer and fade out the last one.
    bool RampEnds() const { return rampEnds.load(); }
    void SetRampEnds(bool value) { rampEnds.store(value); }
    // Keep the output thread time-critical after an overload.
    bool Overdrive() const { return overdrive.load(); }
    void SetOverdrive(bool value) { overdrive.store(value); }

    // The process callback: (sender, inputs, outputs, frames, playTime).
    // inputs[i] is null for an input slot without an open device, otherwise
    // it points at `frames` interleaved frames with that slot's channel
    // count; outputs[i] likewise, and the callback must write all `frames`
    // frames there. playTime is the clock time (ms) at which the first frame
    // of the output is expected to play; 0 during the preroll.
    //
    // Real-time contract: runs on the output thread with the stream lock held
    // (during the preroll, on the thread calling Open). No allocation, no
    // file access, no waiting on the GUI; the only lock it may take is the
    // graph lock (and, inside that, the MIDI control server's). An exception
    // it throws is caught: the buffer is silenced and counted as an underrun.
    const ProcessEvent& OnProcess() const { return onProcess; }
    // Sets the callback under the stream lock.
    void SetOnProcess(ProcessEvent callback);

    // The clock of the stream's devices: play times and completions are in
    // its milliseconds.
    platform::TimeSource& Clock() const { return devices->Clock(); }
    // The priority the output thread has asked for last.
    platform::ThreadPriority OutputThreadPriority() const { return outputPriority.load(); }
    // The result code of the last device call (a platform::WaveResult value).
    int LastResult() const { return lastResult.load(); }

private:
    // Bookkeeping of one thread's end, so Close can wait for it with a bound.
    class ThreadEnd {
    public:
        void Begin() EXCLUDES(mutex);
        void Finish() EXCLUDES(mutex);
        bool WaitFor(int ms) EXCLUDES(mutex);

    private:
        platform::Mutex mutex;
        platform::ConditionVariable finished;  // `ended` was set
        bool ended GUARDED_BY(mutex) = true;   // no thread is running, or it has finished
    };

    // What the input driver callback needs: the semaphore to release.
    struct InputSignal {
        KVWaveStream* stream = nullptr;  // owner
        int semaphore = 0;               // index in the input semaphores, 0..7
    };
    // What the output driver callback needs: the semaphore to release and
    // the time of the last completed buffer.
    struct Completion {
        KVWaveStream* stream = nullptr;                // owner
        int semaphore = 0;                             // index in the output semaphores, 0..7
        std::atomic<std::uint32_t> time{0x7FFFFFFFu};  // clock ms of the last completion
    };

    // The settings, devices and buffers of one direction, input or output.
    // Written by the GUI thread only, and read by the stream's threads only
    // while they run (they start after and end before every change).
    struct Direction {
        int bufferCount = 0;                                   // buffers per device, 1..16
        int bufferSize = 0;                                    // bytes of a stereo buffer, multiple of 4, >= 128
        int period = 0;                                        // buffer period, ms
        std::vector<std::string> names;                        // device list: "(None)", then the registry's devices
        std::vector<platform::WaveDeviceInfo> infos;           // the devices, parallel to the names
        int devices[kSlots] = {};                              // device list index per slot, 0 = none
        int channels[kSlots] = {};                             // channels opened per slot, even, 2..64
        int mask = -1;                                         // bit i set = slot i may be opened
        std::unique_ptr<platform::WaveDevice> device[kSlots];  // open device per slot, null when none
        platform::SemaphoreSet semaphores;                     // semaphore k counts buffers of the k-th device opened
        int opened = 0;                                        // devices open, 0..8
        KVWaveBufferQueue queues[kSlots];                      // buffers per slot

        // Bit k set for each of the k devices opened.
        std::uint32_t OpenedMask() const { return (1u << opened) - 1u; }
        // Entry 0 "(None)", then every device the registry lists.
        void ListDevices(platform::WaveDeviceRegistry& registry, platform::WaveDirection direction);
        // The channel count a listed device reports; 0 outside the list.
        int ChannelCountOf(int listIndex) const;
    };

    // Driver callbacks: release the instance's semaphore (and, for output,
    // note the completion time). Real-time contract: as platform::WaveDoneCallback.
    static void WaveInProc(void* context, platform::WaveBuffer& buffer) noexcept;
    static void WaveOutProc(void* context, platform::WaveBuffer& buffer) noexcept;

    // Unlock where the GUI thread may hold the lock through Lock (Close).
    void ReleaseGuiLock();
    void SetBuffer(Direction& direction, int count, int size);
    void SetDevices(Direction& direction, int slot, int listIndex);
    void SetDeviceChannels(Direction& direction, int slot, int channels);
    void SetDeviceMask(Direction& direction, int mask);
    // Keeps result as the last result; throws EWaveInError (input) or
    // EWaveOutError (output) when the device call failed.
    void Check(platform::WaveResult result, platform::WaveDirection direction);
    void OpenDevices();
    void StartThreads();
    void Abandon();
    void CloseDevicesUnchecked();
    void OutputThreadMain() noexcept;
    // The output thread's loop, and its steps (output thread).
    void OutputLoop();
    // Waits until every output device has handed back a buffer; false when
    // the thread is to drain and end.
    bool WaitForOutputBuffer(int waitMs, bool& drain);
    // Counts the buffers that came back meanwhile (extra); when all of them
    // did, the devices ran dry and the last buffer is repeated to refill
    // them. Answers the extra buffers still to be counted.
    int CatchUpWithTheDevices() REQUIRES(streamLock);
    // When the current input buffer is used up, the newest one is read next.
    void SelectInputBuffer() REQUIRES(streamLock);
    // Calls OnProcess for buffer fillIndex (or silences it), fades it as
    // asked and queues it.
    void ComputeBuffer(int frames, std::uint32_t playTime) REQUIRES(streamLock);
    // Notes the processing time; answers the mean load of the last five
    // buffers (1.0 = a whole period).
    double NoteProcessingTime(std::uint64_t start, int frames);
    // After an overload, counts it, gives way for a moment and (unless
    // Overdrive) lowers the thread's priority; otherwise restores it.
    void Pace(double load, int frames);
    void Drain();
    void InputThreadMain() noexcept;
    void InputLoop();
    // The input buffer that completed last (the spare one before any has).
    unsigned NewestInputBuffer() const REQUIRES(streamLock);
    // Gives the devices back every complete input buffer, in order, that is
    // older than the newest and not being read; false when a device refused
    // one. Input thread.
    bool ReturnInputBuffers() REQUIRES(streamLock);
    void QueueOutputs(unsigned index);
    void CallProcess(const std::int16_t* const* inputs, std::int16_t* const* outputs, int frames,
                     std::uint32_t playTime) REQUIRES(streamLock);
    template <typename Store>
    void Reconfigure(Store store);

    platform::WaveDeviceRegistry* devices;  // where the devices come from

    // 1. state (GUI thread)
    bool active = false;  // Open succeeded and Close has not run
    bool locked = false;  // the GUI thread holds the stream lock through Lock
    // 2.-5. the two directions
    Direction input;
    Direction output;
    // 6. options (any thread)
    std::atomic<bool> prerollUpdates{false};  // fill every buffer through OnProcess before the start
    std::atomic<bool> rampEnds{true};         // fade the first buffer in and the last one out
    std::atomic<bool> overdrive{true};        // stay time-critical after an overload
    // 7. the stream lock (first in the program's lock order) and the callback
    mutable platform::RecursiveMutex streamLock;
    ProcessEvent onProcess GUARDED_BY(streamLock);
    // 8. the result code of the last device call (any thread)
    std::atomic<int> lastResult{0};
    // 9.-10. input callbacks and reading state
    InputSignal inputSignals[kSlots];  // callback instance of the k-th input device opened
    // Input buffers by sequence number: buffer s % (InputBufferCount + 1)
    // holds the s-th buffer the devices filled.
    std::int64_t inputsCompleted GUARDED_BY(streamLock) = 0;  // buffers every input device has handed back
    std::int64_t inputsReturned GUARDED_BY(streamLock) = 0;   // sequence number the next buffer given back gets
    unsigned readIndex GUARDED_BY(streamLock) = 0;            // input buffer being read (output thread writes)
    int bytesLeft GUARDED_BY(streamLock) = 0;        // bytes of that buffer not yet handed on (output thread writes)
    const std::int16_t* inputPointers[kSlots] = {};  // output thread: read position per slot, null = no device
    std::thread inputThread;
    ThreadEnd inputEnd;
    // 11.-12. output completions and state
    Completion completions[kSlots];      // callback instance of the k-th output device opened
    int buffersQueued = 0;               // output thread: buffers on the devices, 0..count
    unsigned fillIndex = 0;              // output thread: next output buffer to compute
    bool fadeInPending = false;          // output thread: the next computed buffer fades in
    std::atomic<int> fadeOutRequest{0};  // 1 = Close asks for one last, faded buffer
    std::thread outputThread;
    ThreadEnd outputEnd;
    std::atomic<platform::ThreadPriority> outputPriority{platform::ThreadPriority::Normal};  // last asked for
    // 13. processing times, counters, run flag (any thread)
    std::atomic<std::uint32_t> processingTimes[5];  // units of 100 us, zero at construction
    unsigned processingIndex = 0;                   // output thread: next ring entry, 0..4
    std::uint64_t counterFrequency = 0;             // clock counter ticks per second, 0 = none
    std::atomic<int> underruns{0};                  // underruns and overloads since TakeUnderrun
    std::atomic<int> run{0};                        // 1 while the threads should run
};
