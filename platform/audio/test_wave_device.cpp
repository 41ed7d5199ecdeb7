/*
 * Implements the test backend and its devices: Open creates a TestWaveDevice and records it in a
 * per-config table, the test finds it through OpenDevice or WaitOpenDevice and drives completions
 * through CompleteNext, and the device's destructor removes it from the table again through
 * Forget. Two locks are used: the backend's mutex for the tables and each device's own lock for
 * its queue and counters. The backend's calls take the mutex first and the device lock inside it,
 * while the device never holds its lock when it calls into the backend, so the two orders cannot
 * deadlock. Buffers handed back by Reset or Shutdown are counted on the device and added to the
 * backend's per-config total when it is destroyed.
 */
#include "platform/audio/test_wave_device.h"

#include <algorithm>

namespace platform {

namespace {

// Index 0 holds inputs and 1 outputs, matching how the constructor fills configs.
int DirectionIndex(WaveDirection direction) { return direction == WaveDirection::Output ? 1 : 0; }

}  // namespace

TestWaveBackend::TestWaveBackend(std::vector<TestWaveDeviceConfig> inputs, std::vector<TestWaveDeviceConfig> outputs)
{
    configs[0] = std::move(inputs);
    configs[1] = std::move(outputs);
    // Each config starts closed (a null entry) with no unplayed buffers; these tables are sized
    // only here, one slot per config.
    for (int d = 0; d < 2; ++d) {
        open[d].assign(configs[d].size(), nullptr);
        unplayed[d].assign(configs[d].size(), 0);
    }
}

TestWaveBackend::~TestWaveBackend()
{
    // Clears the back-pointer of every device still open, so a device destroyed after the backend
    // does not call Forget on it.
    LockGuard guard(mutex);
    for (auto& table : open)
        for (TestWaveDevice* device : table)
            if (device)
                device->backend = nullptr;
}

std::vector<WaveDeviceInfo> TestWaveBackend::Devices(WaveDirection direction)
{
    std::vector<WaveDeviceInfo> list;
    const auto& table = configs[DirectionIndex(direction)];
    for (std::size_t i = 0; i < table.size(); ++i) {
        WaveDeviceInfo info;
        info.name = table[i].name;
        info.channels = table[i].channels;
        info.backend = this;
        // The id is the config's position in its direction's list; Open parses it back.
        info.id = std::to_string(i);
        list.push_back(std::move(info));
    }
    return list;
}

WaveResult TestWaveBackend::Open(const WaveDeviceInfo& info, WaveDirection direction,
                                 const WaveOpenParameters& parameters, std::unique_ptr<WaveDevice>& device)
{
    device.reset();
    const int d = DirectionIndex(direction);
    std::size_t index = 0;
    try {
        // A non-numeric id throws and answers NoDevice; the id is read before the mutex is taken.
        index = std::stoul(info.id);
    } catch (...) {
        return WaveResult::NoDevice;
    }
    LockGuard guard(mutex);
    // Checks run in this order: unknown index, a configured failure, a device of that config
    // already open, then a missing callback; a device is made only when all pass.
    if (index >= configs[d].size())
        return WaveResult::NoDevice;
    if (configs[d][index].openResult != WaveResult::Ok)
        return configs[d][index].openResult;
    if (open[d][index] != nullptr)
        return WaveResult::DeviceBusy;
    if (parameters.done == nullptr)
        return WaveResult::BadParameter;
    // The table keeps a raw pointer while the caller's unique_ptr owns the device; the device's
    // destructor clears the entry through Forget.
    auto* opened = new TestWaveDevice(*this, direction, parameters, configs[d][index].volume);
    open[d][index] = opened;
    ++opens[d];
    device.reset(opened);
    // Wakes WaitOpenDevice callers so they re-check their entry.
    changed.NotifyAll();
    return WaveResult::Ok;
}

TestWaveDevice* TestWaveBackend::OpenDevice(WaveDirection direction, int index)
{
    LockGuard guard(mutex);
    const auto& table = open[DirectionIndex(direction)];
    if (index < 0 || index >= static_cast<int>(table.size()))
        return nullptr;
    return table[index];
}

TestWaveDevice* TestWaveBackend::WaitOpenDevice(WaveDirection direction, int index, std::chrono::milliseconds timeout)
{
    const auto deadline = ConditionVariable::Clock::now() + timeout;
    LockGuard guard(mutex);
    const auto& table = open[DirectionIndex(direction)];
    if (index < 0 || index >= static_cast<int>(table.size()))
        return nullptr;
    // Waits until the entry is set or the wait reports the deadline passed; the entry is read once
    // more afterwards, so the answer is null only if it is still empty then.
    for (bool inTime = true; table[index] == nullptr && inTime;)
        inTime = changed.WaitUntil(mutex, deadline);
    return table[index];
}

int TestWaveBackend::OpenCount(WaveDirection direction) const
{
    LockGuard guard(mutex);
    return opens[DirectionIndex(direction)];
}

bool TestWaveBackend::CompleteNext(WaveDirection direction, int index, std::vector<std::int16_t>* samples)
{
    // The backend mutex is held through the device call, so a destructor on another thread blocks
    // in Forget until this returns and the device stays alive meanwhile.
    LockGuard guard(mutex);
    const auto& table = open[DirectionIndex(direction)];
    if (index < 0 || index >= static_cast<int>(table.size()) || table[index] == nullptr)
        return false;
    return table[index]->CompleteNext(samples);
}

int TestWaveBackend::UnplayedBuffers(WaveDirection direction, int index) const
{
    LockGuard guard(mutex);
    const auto& table = unplayed[DirectionIndex(direction)];
    // An index out of range reads as zero.
    return index >= 0 && index < static_cast<int>(table.size()) ? table[static_cast<std::size_t>(index)] : 0;
}

void TestWaveBackend::Forget(TestWaveDevice* device, int unplayedBuffers)
{
    LockGuard guard(mutex);
    // Scans both directions, since the device does not know its config index; every matching entry
    // is cleared and credited with the count.
    for (int d = 0; d < 2; ++d)
        for (std::size_t i = 0; i < open[d].size(); ++i)
            if (open[d][i] == device) {
                open[d][i] = nullptr;
                unplayed[d][i] += unplayedBuffers;
            }
    changed.NotifyAll();
}

TestWaveDevice::TestWaveDevice(TestWaveBackend& backend_, WaveDirection direction_,
                               const WaveOpenParameters& parameters, std::uint32_t volume_)
    : WaveDevice(direction_, parameters), backend(&backend_), volume(volume_)
{
}

TestWaveDevice::~TestWaveDevice()
{
    // Close runs Shutdown first, so every still-queued buffer is already counted in unplayed when
    // it is read below.
    Close();
    TestWaveBackend* owner;
    int notPlayed;
    {
        // The device lock is released before Forget takes the backend mutex, keeping the
        // mutex-then-lock order the backend's calls use.
        LockGuard guard(lock);
        owner = backend;
        notPlayed = unplayed;
    }
    // A null backend means the backend was destroyed first.
    if (owner)
        owner->Forget(this, notPlayed);
}

bool TestWaveDevice::CompleteNext(std::vector<std::int16_t>* samples)
{
    LockGuard guard(lock);
    WaveBuffer* buffer = Head();
    if (buffer == nullptr)
        return false;
    // Copies bytes / 2 samples, for example 8 samples from a 16-byte buffer, before the buffer is
    // handed back.
    if (samples)
        samples->assign(buffer->data, buffer->data + buffer->bytes / kWaveBytesPerSample);
    // Passing the full byte count marks an input buffer as completely recorded; HandBackHead
    // stores 0 for output.
    HandBackHead(buffer->bytes);
    queuedChanged.NotifyAll();
    return true;
}

int TestWaveDevice::QueuedCount() const
{
    LockGuard guard(lock);
    int n = 0;
    for (const WaveBuffer* b = Head(); b; b = b->next)
        ++n;
    return n;
}

bool TestWaveDevice::WaitQueued(int n, std::chrono::milliseconds timeout) const
{
    const auto deadline = ConditionVariable::Clock::now() + timeout;
    LockGuard guard(lock);
    // The first pass counts without waiting; after a wait that ran out, the count is checked once
    // more before giving up, so a buffer queued right at the deadline still counts. An n of 0 or
    // less answers true at once.
    for (bool inTime = true;; inTime = queuedChanged.WaitUntil(lock, deadline)) {
        int count = 0;
        for (const WaveBuffer* b = Head(); b; b = b->next)
            ++count;
        if (count >= n)
            return true;
        if (!inTime)
            return false;
    }
}

bool TestWaveDevice::IsQueued(const std::int16_t* data) const
{
    LockGuard guard(lock);
    for (const WaveBuffer* b = Head(); b; b = b->next)
        if (b->data == data)
            return true;
    return false;
}

std::vector<std::int16_t> TestWaveDevice::QueuedSamples(int k) const
{
    LockGuard guard(lock);
    const WaveBuffer* b = Head();
    // A negative k stays at the head; a k past the last buffer leaves b null and answers empty.
    for (int i = 0; b && i < k; ++i)
        b = b->next;
    if (!b)
        return {};
    return std::vector<std::int16_t>(b->data, b->data + b->bytes / kWaveBytesPerSample);
}

bool TestWaveDevice::FillHead(const std::vector<std::int16_t>& samples)
{
    LockGuard guard(lock);
    WaveBuffer* b = Head();
    if (!b)
        return false;
    // For a 4-sample buffer, 6 given samples copy the first 4; 1 given sample copies it and zeroes
    // the other 3.
    const std::size_t n = b->bytes / kWaveBytesPerSample;
    const std::size_t copied = std::min(n, samples.size());
    std::copy(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(copied), b->data);
    std::fill(b->data + copied, b->data + n, std::int16_t{0});
    return true;
}

int TestWaveDevice::QueueCalls() const
{
    LockGuard guard(lock);
    return queueCalls;
}

bool TestWaveDevice::Paused() const
{
    LockGuard guard(lock);
    return paused;
}

bool TestWaveDevice::Started() const
{
    LockGuard guard(lock);
    return started;
}

int TestWaveDevice::ResetCalls() const
{
    LockGuard guard(lock);
    return resets;
}

std::uint32_t TestWaveDevice::Volume() const
{
    LockGuard guard(lock);
    return volume;
}

void TestWaveDevice::FailQueue(WaveResult result)
{
    LockGuard guard(lock);
    // Queue asks QueueRefusal, which returns this value, before it links a buffer.
    queueFailure = result;
}

WaveResult TestWaveDevice::Start()
{
    LockGuard guard(lock);
    if (IsClosed())
        return WaveResult::NotOpen;
    // Start only clears paused or sets started, so it succeeds in either direction.
    if (Direction() == WaveDirection::Output)
        paused = false;
    else
        started = true;
    return WaveResult::Ok;
}

WaveResult TestWaveDevice::Pause()
{
    LockGuard guard(lock);
    if (IsClosed())
        return WaveResult::NotOpen;
    if (Direction() != WaveDirection::Output)
        return WaveResult::NotSupported;
    paused = true;
    return WaveResult::Ok;
}

WaveResult TestWaveDevice::Reset()
{
    LockGuard guard(lock);
    if (IsClosed())
        return WaveResult::NotOpen;
    ++resets;
    // Buffers still queued are counted as unplayed before HandBackAll empties the queue; an output
    // device's paused flag is left as it was.
    for (const WaveBuffer* b = Head(); b; b = b->next)
        ++unplayed;
    HandBackAll(0);
    if (Direction() == WaveDirection::Input)
        started = false;
    queuedChanged.NotifyAll();
    return WaveResult::Ok;
}

WaveResult TestWaveDevice::GetVolume(std::uint32_t& value)
{
    LockGuard guard(lock);
    if (IsClosed())
        return WaveResult::NotOpen;
    if (Direction() != WaveDirection::Output)
        return WaveResult::NotSupported;
    value = volume;
    return WaveResult::Ok;
}

WaveResult TestWaveDevice::SetVolume(std::uint32_t value)
{
    LockGuard guard(lock);
    if (IsClosed())
        return WaveResult::NotOpen;
    if (Direction() != WaveDirection::Output)
        return WaveResult::NotSupported;
    volume = value;
    return WaveResult::Ok;
}

void TestWaveDevice::BufferQueued()
{
    // Runs inside Queue with the lock held, after the buffer was linked, so refused buffers are
    // not counted.
    ++queueCalls;
    queuedChanged.NotifyAll();
}

WaveResult TestWaveDevice::Shutdown()
{
    LockGuard guard(lock);
    // Same counting as Reset; the HandBackAll that Close runs afterwards finds the queue empty.
    for (const WaveBuffer* b = Head(); b; b = b->next)
        ++unplayed;
    HandBackAll(0);
    queuedChanged.NotifyAll();
    return WaveResult::Ok;
}

}  // namespace platform
