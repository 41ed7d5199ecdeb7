// A wave backend for tests: devices that hand back buffers only when the test
// says so, and a clock that moves only when the test moves it.
//
// Completions run on the thread that calls CompleteNext (the test's thread
// stands in for the driver thread), or on the thread that calls Reset or
// Close.
#pragma once

#include "platform/audio/wave_device.h"

#include <chrono>
#include <string>
#include <vector>

namespace platform {

// One device the test backend lists.
struct TestWaveDeviceConfig {
    std::string name;                        // listed name
    int channels = 2;                        // listed channel count
    WaveResult openResult = WaveResult::Ok;  // what opening it answers
    std::uint32_t volume = 0xFFFFFFFFu;      // volume it has when opened
};

class TestWaveDevice;

class TestWaveBackend : public WaveBackend {
public:
    TestWaveBackend(std::vector<TestWaveDeviceConfig> inputs, std::vector<TestWaveDeviceConfig> outputs);
    ~TestWaveBackend() override;

    std::vector<WaveDeviceInfo> Devices(WaveDirection direction) override;
    WaveResult Open(const WaveDeviceInfo& info, WaveDirection direction, const WaveOpenParameters& parameters,
                    std::unique_ptr<WaveDevice>& device) override EXCLUDES(mutex);

    // The clock to build the registry with.
    ManualTimeSource& Clock() { return clock; }

    // The open device made from config `index` of that direction, or null. The
    // pointer stays valid until the device's owner destroys it.
    TestWaveDevice* OpenDevice(WaveDirection direction, int index) EXCLUDES(mutex);
    // Waits (up to timeout) until that device is open; null on time-out.
    TestWaveDevice* WaitOpenDevice(WaveDirection direction, int index, std::chrono::milliseconds timeout)
        EXCLUDES(mutex);
    // How many times a device of that direction has been opened.
    int OpenCount(WaveDirection direction) const EXCLUDES(mutex);
    // Buffers that devices made from config `index` handed back unplayed
    // (through Reset or Close rather than CompleteNext), counted when each
    // device is destroyed.
    int UnplayedBuffers(WaveDirection direction, int index) const EXCLUDES(mutex);
    // TestWaveDevice::CompleteNext on that device if it is open (false when
    // it is not). Safe while another thread closes and destroys the device.
    bool CompleteNext(WaveDirection direction, int index, std::vector<std::int16_t>* samples = nullptr) EXCLUDES(mutex);

private:
    friend class TestWaveDevice;
    void Forget(TestWaveDevice* device, int unplayedBuffers) EXCLUDES(mutex);

    ManualTimeSource clock;
    std::vector<TestWaveDeviceConfig> configs[2];  // by direction: inputs, outputs
    mutable Mutex mutex;
    ConditionVariable changed;                               // a device was opened or forgotten
    std::vector<TestWaveDevice*> open[2] GUARDED_BY(mutex);  // open device per config, by direction
    std::vector<int> unplayed[2] GUARDED_BY(mutex);          // per config, by direction
    int opens[2] GUARDED_BY(mutex) = {0, 0};                 // devices opened, by direction
};

class TestWaveDevice final : public WaveDevice {
public:
    ~TestWaveDevice() override;

    // Hands back the first queued buffer (for input, with all its bytes
    // recorded); with samples, copies its data there first. False when
    // nothing is queued.
    bool CompleteNext(std::vector<std::int16_t>* samples = nullptr) EXCLUDES(lock);
    // Buffers queued now.
    int QueuedCount() const EXCLUDES(lock);
    // Waits until at least n buffers are queued; false on time-out.
    bool WaitQueued(int n, std::chrono::milliseconds timeout) const EXCLUDES(lock);
    // Whether this buffer's data is queued on the device now.
    bool IsQueued(const std::int16_t* data) const EXCLUDES(lock);
    // A copy of the samples of the k-th queued buffer (0 = first); empty when
    // there is none.
    std::vector<std::int16_t> QueuedSamples(int k) const EXCLUDES(lock);
    // Copies samples into the first queued (input) buffer (as many as fit,
    // the rest zero); false when none is queued.
    bool FillHead(const std::vector<std::int16_t>& samples) EXCLUDES(lock);
    // Queue calls made so far.
    int QueueCalls() const EXCLUDES(lock);

    bool Paused() const EXCLUDES(lock);   // output held by Pause
    bool Started() const EXCLUDES(lock);  // input started (Start since the last Reset)
    int ResetCalls() const EXCLUDES(lock);
    std::uint32_t Volume() const EXCLUDES(lock);
    // Makes later Queue calls fail with result (Ok = succeed again).
    void FailQueue(WaveResult result) EXCLUDES(lock);

    WaveResult Start() override EXCLUDES(lock);
    WaveResult Pause() override EXCLUDES(lock);
    WaveResult Reset() override EXCLUDES(lock);
    WaveResult GetVolume(std::uint32_t& volume) override EXCLUDES(lock);
    WaveResult SetVolume(std::uint32_t volume) override EXCLUDES(lock);

protected:
    WaveResult QueueRefusal() const override REQUIRES(lock) { return queueFailure; }
    void BufferQueued() override REQUIRES(lock);
    WaveResult Shutdown() override EXCLUDES(lock);

private:
    friend class TestWaveBackend;
    TestWaveDevice(TestWaveBackend& backend, WaveDirection direction, const WaveOpenParameters& parameters,
                   std::uint32_t volume);

    TestWaveBackend* backend;                                   // that made the device; null once it is destroyed
    mutable ConditionVariable queuedChanged;                    // a buffer was queued or handed back
    bool paused GUARDED_BY(lock) = false;                       // output held by Pause
    bool started GUARDED_BY(lock) = false;                      // input started
    int resets GUARDED_BY(lock) = 0;                            // Reset calls
    int queueCalls GUARDED_BY(lock) = 0;                        // buffers queued
    int unplayed GUARDED_BY(lock) = 0;                          // buffers handed back by Reset or Close
    std::uint32_t volume GUARDED_BY(lock);                      // as set by SetVolume
    WaveResult queueFailure GUARDED_BY(lock) = WaveResult::Ok;  // what Queue answers
};

}  // namespace platform
