#include "platform/audio/silent_wave_device.h"

#include "platform/threads/thread_priority.h"

#include <chrono>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

namespace platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

// A device that hands back each buffer when the time it would take to play
// (or record) has passed: buffer n ends at the start time plus the frames of
// buffers 0..n at 44,100 Hz, an absolute deadline, so the pace does not
// drift with the driver thread's wake-up delays. When the queue runs dry the
// next buffer starts at the time it arrives.
class SilentWaveDevice final : public WaveDevice {
public:
    SilentWaveDevice(WaveDirection direction_, const WaveOpenParameters& parameters)
        : WaveDevice(direction_, parameters), running(direction_ == WaveDirection::Output)
    {
    }
    ~SilentWaveDevice() override { Close(); }

    WaveResult Begin()
    {
        try {
            driver = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            return WaveResult::NoMemory;
        }
        return WaveResult::Ok;
    }

    WaveResult Start() override EXCLUDES(lock)
    {
        LockGuard guard(lock);
        if (IsClosed())
            return WaveResult::NotOpen;
        if (!running) {
            running = true;
            timelineValid = false;
        }
        wake.NotifyAll();
        return WaveResult::Ok;
    }

    WaveResult Pause() override EXCLUDES(lock)
    {
        LockGuard guard(lock);
        if (IsClosed())
            return WaveResult::NotOpen;
        if (Direction() != WaveDirection::Output)
            return WaveResult::NotSupported;
        running = false;
        timelineValid = false;
        wake.NotifyAll();
        return WaveResult::Ok;
    }

    WaveResult Reset() override EXCLUDES(lock)
    {
        LockGuard guard(lock);
        if (IsClosed())
            return WaveResult::NotOpen;
        HandBackAll(0);
        timelineValid = false;
        if (Direction() == WaveDirection::Input)
            running = false;
        wake.NotifyAll();
        return WaveResult::Ok;
    }

protected:
    void BufferQueued() override REQUIRES(lock) { wake.NotifyAll(); }

    WaveResult Shutdown() override EXCLUDES(lock)
    {
        {
            LockGuard guard(lock);
            quit = true;
            wake.NotifyAll();
        }
        if (driver.joinable())
            driver.join();
        LockGuard guard(lock);
        HandBackAll(0);
        return WaveResult::Ok;
    }

private:
    void Run() noexcept EXCLUDES(lock)
    {
        SetCurrentThreadName(Direction() == WaveDirection::Output ? "ulm-silent-out" : "ulm-silent-in");
        SetCurrentThreadPriority(ThreadPriority::TimeCritical);
        const std::uint32_t frameBytes = static_cast<std::uint32_t>(Channels() * kWaveBytesPerSample);
        LockGuard guard(lock);
        while (!quit) {
            WaveBuffer* buffer = Head();
            if (!running || buffer == nullptr) {
                wake.Wait(lock);
                continue;
            }
            const auto now = SteadyClock::now();
            if (!timelineValid || (ranDry && now > TimeAt(framesDone))) {
                origin = now;
                framesDone = 0;
                timelineValid = true;
            }
            ranDry = false;
            const std::uint64_t frames = buffer->bytes / frameBytes;
            const auto deadline = TimeAt(framesDone + frames);
            if (now < deadline) {
                wake.WaitUntil(lock, deadline);
                continue;  // the queue or the state may have changed meanwhile
            }
            if (Direction() == WaveDirection::Input)
                std::memset(buffer->data, 0, buffer->bytes);
            framesDone += frames;
            HandBackHead(buffer->bytes);
            ranDry = QueueEmpty();
        }
    }

    // The time at which `frames` frames after the origin have passed.
    SteadyClock::time_point TimeAt(std::uint64_t frames) const REQUIRES(lock)
    {
        return origin +
            std::chrono::duration_cast<SteadyClock::duration>(
                   std::chrono::duration<double>(static_cast<double>(frames) / kWaveSampleRate));
    }

    ConditionVariable wake;                           // queue, state or deadline changed
    std::thread driver;                               // hands back buffers at their deadlines
    bool running GUARDED_BY(lock);                    // output: not paused; input: started
    bool quit GUARDED_BY(lock) = false;               // set by Shutdown
    bool timelineValid GUARDED_BY(lock) = false;      // origin and framesDone describe the current run
    bool ranDry GUARDED_BY(lock) = false;             // the queue was empty when the last buffer was handed back
    SteadyClock::time_point origin GUARDED_BY(lock);  // start of the current run
    std::uint64_t framesDone GUARDED_BY(lock) = 0;    // frames handed back since the origin
};

}  // namespace

std::vector<WaveDeviceInfo> SilentWaveBackend::Devices(WaveDirection direction)
{
    WaveDeviceInfo info;
    info.name = direction == WaveDirection::Output ? kSilentOutputName : kSilentInputName;
    info.channels = 2;
    info.backend = this;
    info.id = "silent";
    return {info};
}

WaveResult SilentWaveBackend::Open(const WaveDeviceInfo& info, WaveDirection direction,
                                   const WaveOpenParameters& parameters, std::unique_ptr<WaveDevice>& device)
{
    device.reset();
    if (info.id != "silent")
        return WaveResult::NoDevice;
    if (parameters.channels < 1 || parameters.done == nullptr)
        return WaveResult::BadParameter;
    std::unique_ptr<SilentWaveDevice> opened;
    try {
        opened = std::make_unique<SilentWaveDevice>(direction, parameters);
    } catch (const std::bad_alloc&) {
        return WaveResult::NoMemory;
    }
    const WaveResult result = opened->Begin();
    if (result != WaveResult::Ok)
        return result;
    device = std::move(opened);
    return WaveResult::Ok;
}

}  // namespace platform
