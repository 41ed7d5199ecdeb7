/*
 * Tests the wave device layer against a silent backend and an ALSA backend limited to its "null"
 * PCM. Each test builds a registry over one backend and opens the first listed device for a
 * direction. The open parameters ask for stereo and route completions to a Completions collector.
 * The test then prepares and queues buffers and drives the device with Pause, Start, Reset or
 * Close. It checks which buffers came back, in what order, when and with how many recorded bytes.
 * Completions is written from the driver's thread under its mutex and read by the test thread
 * through WaitFor and copying accessors.
 */
#include "platform/audio/alsa_wave_device.h"
#include "platform/audio/silent_wave_device.h"
#include "platform/audio/wave_device.h"
#include "platform/threads/mutex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

namespace {

// Collects completions from a driver thread.
struct Completions {
    Mutex mutex;
    ConditionVariable arrived;
    // users, times and recorded are appended together in Done, so index k of each describes the
    // same completion.
    std::vector<std::uint32_t> users GUARDED_BY(mutex);
    std::vector<SteadyClock::time_point> times GUARDED_BY(mutex);
    std::vector<std::uint32_t> recorded GUARDED_BY(mutex);

    // Installed as the open parameters' done callback with this collector as context, so it runs
    // on the driver's thread. It records the buffer's user tag, arrival time and recorded byte
    // count under the mutex, then wakes every waiter.
    static void Done(void* context, WaveBuffer& buffer) noexcept
    {
        auto* self = static_cast<Completions*>(context);
        LockGuard guard(self->mutex);
        self->users.push_back(buffer.user);
        self->times.push_back(SteadyClock::now());
        self->recorded.push_back(buffer.bytesRecorded);
        self->arrived.NotifyAll();
    }
    // Waits until at least n completions have arrived or the timeout passes, and reports whether n
    // arrived. The deadline is absolute, so wakeups that leave the count short do not stretch the
    // total wait.
    bool WaitFor(std::size_t n, std::chrono::milliseconds timeout)
    {
        const auto deadline = SteadyClock::now() + timeout;
        LockGuard guard(mutex);
        // The loop ends once n completions are in or WaitUntil returns false. The result is read
        // from the count, not from inTime, so a completion that lands just as time runs out still
        // counts.
        for (bool inTime = true; users.size() < n && inTime;)
            inTime = arrived.WaitUntil(mutex, deadline);
        return users.size() >= n;
    }
    std::size_t Count()
    {
        LockGuard guard(mutex);
        return users.size();
    }
    // Copies of what has arrived so far.
    std::vector<std::uint32_t> Users()
    {
        LockGuard guard(mutex);
        return users;
    }
    std::vector<SteadyClock::time_point> Times()
    {
        LockGuard guard(mutex);
        return times;
    }
    std::vector<std::uint32_t> Recorded()
    {
        LockGuard guard(mutex);
        return recorded;
    }
};

// Owns count blocks of frames * channels int16 samples set to fill, with one WaveBuffer header per
// block pointing into it. bytes is samples times 2, so 2048 frames of stereo give 4096 samples and
// 8192 bytes. user is the block's index, which lets completions name their buffer. The inner
// vectors are never resized after construction, because the headers hold their data pointers.
struct Buffers {
    Buffers(int count, int frames, int channels, std::int16_t fill = 0) : data(static_cast<std::size_t>(count))
    {
        headers = std::make_unique<WaveBuffer[]>(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            auto& block = data[static_cast<std::size_t>(i)];
            block.assign(static_cast<std::size_t>(frames * channels), fill);
            headers[i].data = block.data();
            headers[i].bytes = static_cast<std::uint32_t>(block.size() * 2);
            headers[i].user = static_cast<std::uint32_t>(i);
        }
    }
    WaveBuffer& operator[](int i) { return headers[i]; }
    std::vector<std::vector<std::int16_t>> data;
    std::unique_ptr<WaveBuffer[]> headers;
};

// Uses EXPECT rather than ASSERT, since gtest's fatal assertions cannot return a value. With no
// device listed it returns null, and the caller's ASSERT_NE then stops the test.
std::unique_ptr<WaveDevice> Open(WaveDeviceRegistry& registry, WaveDirection direction, Completions& completions,
                                 int bufferFrames)
{
    const auto devices = registry.Devices(direction);
    EXPECT_FALSE(devices.empty());
    if (devices.empty())
        return nullptr;
    WaveOpenParameters parameters;
    parameters.channels = 2;
    parameters.bufferFrames = bufferFrames;
    parameters.done = &Completions::Done;
    parameters.context = &completions;
    std::unique_ptr<WaveDevice> device;
    EXPECT_EQ(registry.Open(devices[0], direction, parameters, device), WaveResult::Ok);
    return device;
}

// Prepares and then queues buffers 0 to count - 1 in index order. A failed ASSERT here returns
// only from this helper, not from the calling test.
void QueueAll(WaveDevice& device, Buffers& buffers, int count)
{
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(device.Prepare(buffers[i]), WaveResult::Ok);
        ASSERT_EQ(device.Queue(buffers[i]), WaveResult::Ok);
    }
}

}  // namespace

TEST(SilentWaveDevice, HandsBackOutputAtRealTimePaceOnAbsoluteDeadlines)
{
    SilentWaveBackend silent;
    WaveDeviceRegistry registry({&silent}, SystemTimeSource());
    Completions completions;
    Buffers buffers(4, 2048, 2);  // 46.4 ms each
    auto device = Open(registry, WaveDirection::Output, completions, 2048);
    ASSERT_NE(device, nullptr);
    const auto start = SteadyClock::now();
    QueueAll(*device, buffers, 4);
    ASSERT_TRUE(completions.WaitFor(4, 2s));
    const std::vector<std::uint32_t> users = completions.Users();
    const std::vector<SteadyClock::time_point> times = completions.Times();
    // The length of one buffer at 44100 frames a second; buffer k may complete no earlier than (k
    // + 1) of these after the first queue.
    const auto buffer = std::chrono::duration<double>(2048.0 / 44100.0);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(users[static_cast<std::size_t>(k)], static_cast<std::uint32_t>(k));
        // Never before its frames would have played.
        EXPECT_GE(times[static_cast<std::size_t>(k)] - start, (k + 1) * buffer) << k;
    }
    // The last of four buffers is due at about 4 * 46.4 = 185.8 ms; 500 ms of slack allows for
    // scheduling delay.
    EXPECT_LT(times[3] - start, 4 * buffer + 500ms);
    EXPECT_EQ(device->Close(), WaveResult::Ok);
}

TEST(SilentWaveDevice, PauseHoldsOutputUntilStartAndResetReturnsEverything)
{
    SilentWaveBackend silent;
    WaveDeviceRegistry registry({&silent}, SystemTimeSource());
    Completions completions;
    Buffers buffers(3, 441, 2);  // 10 ms each
    auto device = Open(registry, WaveDirection::Output, completions, 441);
    ASSERT_NE(device, nullptr);
    // Pausing before queueing keeps the 10 ms buffers from playing; waiting 60 ms shows that none
    // came back while paused.
    ASSERT_EQ(device->Pause(), WaveResult::Ok);
    QueueAll(*device, buffers, 3);
    EXPECT_FALSE(completions.WaitFor(1, 60ms));
    ASSERT_EQ(device->Start(), WaveResult::Ok);
    ASSERT_TRUE(completions.WaitFor(1, 1s));
    // Called after the first completion, Reset must hand back every buffer still queued through
    // the callback before it returns, so all three are counted at once.
    EXPECT_EQ(device->Reset(), WaveResult::Ok);
    EXPECT_EQ(completions.Count(), 3u);
    EXPECT_TRUE(buffers[2].done.load());
}

TEST(SilentWaveDevice, InputRecordsSilenceOnceStarted)
{
    SilentWaveBackend silent;
    WaveDeviceRegistry registry({&silent}, SystemTimeSource());
    Completions completions;
    // The fill value 0x5555 is nonzero, so a buffer left unwritten would fail the silence check
    // below.
    Buffers buffers(2, 441, 2, 0x5555);
    auto device = Open(registry, WaveDirection::Input, completions, 441);
    ASSERT_NE(device, nullptr);
    QueueAll(*device, buffers, 2);
    EXPECT_FALSE(completions.WaitFor(1, 40ms));  // not started
    ASSERT_EQ(device->Start(), WaveResult::Ok);
    ASSERT_TRUE(completions.WaitFor(2, 1s));
    // A stereo int16 frame is 4 bytes, so a full buffer of 441 frames records 441 * 4 = 1764
    // bytes.
    EXPECT_EQ(completions.Recorded(), (std::vector<std::uint32_t>{441 * 4, 441 * 4}));
    EXPECT_EQ(buffers.data[1], std::vector<std::int16_t>(441 * 2, 0));
    EXPECT_EQ(device->Close(), WaveResult::Ok);
}

TEST(AlsaWaveDevice, NullPcmOpensPlaysAndCloses)
{
    // The backend is given only the "null" PCM name, so that is the one device it can list.
    AlsaWaveBackend alsa({"null"});
    const auto outputs = alsa.Devices(WaveDirection::Output);
    if (outputs.empty())
        GTEST_SKIP() << "ALSA's null PCM does not open on this machine";
    EXPECT_EQ(outputs[0].name, "null");
    EXPECT_EQ(outputs[0].channels, kMaxWaveDeviceChannels);  // it reports any count

    WaveDeviceRegistry registry({&alsa}, SystemTimeSource());
    Completions completions;
    Buffers buffers(4, 512, 2, 1000);
    auto device = Open(registry, WaveDirection::Output, completions, 512);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->Pause(), WaveResult::Ok);
    QueueAll(*device, buffers, 4);
    ASSERT_EQ(device->Start(), WaveResult::Ok);
    ASSERT_TRUE(completions.WaitFor(4, 5s));
    EXPECT_EQ(completions.Users(), (std::vector<std::uint32_t>{0, 1, 2, 3}));
    // Buffer 0 is queued again after it completed; Close must return it through the callback and
    // set its done flag.
    ASSERT_EQ(device->Queue(buffers[0]), WaveResult::Ok);
    EXPECT_EQ(device->Close(), WaveResult::Ok);
    EXPECT_TRUE(buffers[0].done.load());
}

TEST(AlsaWaveDevice, NullPcmRecords)
{
    AlsaWaveBackend alsa({"null"});
    if (alsa.Devices(WaveDirection::Input).empty())
        GTEST_SKIP() << "ALSA's null PCM does not open for capture on this machine";
    WaveDeviceRegistry registry({&alsa}, SystemTimeSource());
    Completions completions;
    Buffers buffers(2, 256, 2);
    auto device = Open(registry, WaveDirection::Input, completions, 256);
    ASSERT_NE(device, nullptr);
    QueueAll(*device, buffers, 2);
    ASSERT_EQ(device->Start(), WaveResult::Ok);
    ASSERT_TRUE(completions.WaitFor(2, 5s));
    // 256 frames of stereo int16 give 256 * 4 = 1024 bytes.
    EXPECT_EQ(completions.Recorded()[0], 256u * 4u);
    EXPECT_EQ(device->Reset(), WaveResult::Ok);
    EXPECT_EQ(device->Close(), WaveResult::Ok);
}

TEST(AlsaWaveDevice, MissingPcmIsNotListedAndFailsToOpen)
{
    // The backend lists no device for a PCM name that does not open.
    AlsaWaveBackend alsa({"ulmatra_no_such_pcm"});
    EXPECT_TRUE(alsa.Devices(WaveDirection::Output).empty());
    WaveDeviceRegistry registry({&alsa}, SystemTimeSource());
    // The device info is built by hand for the missing PCM, so Open is reached without a listing.
    // Open must return NoDevice and leave the device pointer null.
    WaveDeviceInfo info{"gone", 2, &alsa, "ulmatra_no_such_pcm"};
    WaveOpenParameters parameters;
    parameters.done = &Completions::Done;
    std::unique_ptr<WaveDevice> device;
    EXPECT_EQ(registry.Open(info, WaveDirection::Output, parameters, device), WaveResult::NoDevice);
    EXPECT_EQ(device, nullptr);
}
