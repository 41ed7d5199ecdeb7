// A wave backend for tests: devices that hand back buffers only when the test
// says so, and a clock that moves only when the test moves it.
//
// Completions run on the thread that calls CompleteNext (the test's thread
// stands in for the driver thread), or on the thread that calls Reset or
// Close.
#pragma once

#include "platform/audio/wave_device.h"

#include <chrono>
#include <condition_variable>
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
                    std::unique_ptr<WaveDevice>& device) override;

    // The clock to build the registry with.
    ManualTimeSource& Clock() { return clock; }

    // The open device made from config `index` of that direction, or null. The
    // pointer stays valid until the device's owner destroys it.
    TestWaveDevice* OpenDevice(WaveDirection direction, int index);
    // Waits (up to timeout) until that device is open; null on time-out.
    TestWaveDevice* WaitOpenDevice(WaveDirection direction, int index, std::chrono::milliseconds timeout);
    // How many times a device of that direction has been opened.
    int OpenCount(WaveDirection direction) const;
    // Buffers that devices made from config `index` handed back unplayed
    // (through Reset or Close rather than CompleteNext), counted when each
    // device is destroyed.
    int UnplayedBuffers(WaveDirection direction, int index) const;
    // TestWaveDevice::CompleteNext on that device if it is open (false when
    // it is not). Safe while another thread closes and destroys the device.
    bool CompleteNext(WaveDirection direction, int index, std::vector<std::int16_t>* samples = nullptr);

private:
    friend class TestWaveDevice;
    void Forget(TestWaveDevice* device, int unplayedBuffers);

    ManualTimeSource clock;
    std::vector<TestWaveDeviceConfig> configs[2];  // by direction: inputs, outputs
    mutable std::mutex mutex;                      // guards the tables below
    std::condition_variable changed;
    std::vector<TestWaveDevice*> open[2];  // open device per config, by direction
    std::vector<int> unplayed[2];          // per config, by direction
    int opens[2] = {0, 0};
};

class TestWaveDevice final : public WaveDevice {
public:
    ~TestWaveDevice() override;

    // Hands back the first queued buffer (for input, with all its bytes
    // recorded); with samples, copies its data there first. False when
    // nothing is queued.
    bool CompleteNext(std::vector<std::int16_t>* samples = nullptr);
    // Buffers queued now.
    int QueuedCount() const;
    // Waits until at least n buffers are queued; false on time-out.
    bool WaitQueued(int n, std::chrono::milliseconds timeout) const;
    // Whether this buffer's data is queued on the device now.
    bool IsQueued(const std::int16_t* data) const;
    // A copy of the samples of the k-th queued buffer (0 = first); empty when
    // there is none.
    std::vector<std::int16_t> QueuedSamples(int k) const;
    // Copies samples into the first queued (input) buffer (as many as fit,
    // the rest zero); false when none is queued.
    bool FillHead(const std::vector<std::int16_t>& samples);
    // Queue calls made so far.
    int QueueCalls() const;

    bool Paused() const;   // output held by Pause
    bool Started() const;  // input started (Start since the last Reset)
    int ResetCalls() const;
    std::uint32_t Volume() const;
    // Makes later Queue calls fail with result (Ok = succeed again).
    void FailQueue(WaveResult result);

    WaveResult Start() override;
    WaveResult Pause() override;
    WaveResult Reset() override;
    WaveResult GetVolume(std::uint32_t& volume) override;
    WaveResult SetVolume(std::uint32_t volume) override;

protected:
    WaveResult QueueRefusal() const override { return queueFailure; }
    void BufferQueued() override;
    WaveResult Shutdown() override;

private:
    friend class TestWaveBackend;
    TestWaveDevice(TestWaveBackend& backend, WaveDirection direction, const WaveOpenParameters& parameters,
                   std::uint32_t volume);

    TestWaveBackend* backend;
    mutable std::condition_variable queuedChanged;
    bool paused = false;                       // under lock
    bool started = false;                      // under lock
    int resets = 0;                            // under lock
    int queueCalls = 0;                        // under lock
    int unplayed = 0;                          // buffers handed back by Reset or Close (under lock)
    std::uint32_t volume;                      // under lock
    WaveResult queueFailure = WaveResult::Ok;  // under lock
};

}  // namespace platform
