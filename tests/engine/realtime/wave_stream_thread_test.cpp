/*
 * Runs KVWaveStream's input and output threads against test devices that the test itself
 * completes, so each test can count OnProcess calls, read queued or played samples and set the
 * backend's clock. Round completes one output buffer, then waits for the output thread to process
 * and refill the queue. CloseWhilePumping keeps completing buffers while another thread closes the
 * stream. The fixture's OnProcess records each call under a mutex, can spend simulated time
 * through processMicros, and can throw once. The last two tests instead run over the silent and
 * ALSA backends in real time.
 */
#include "engine/realtime/wave_stream.h"

#include "platform/audio/alsa_wave_device.h"
#include "platform/audio/silent_wave_device.h"
#include "platform/audio/test_wave_device.h"
#include "platform/threads/mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using platform::TestWaveBackend;
using platform::ThreadPriority;
using platform::WaveDirection;
using platform::WaveResult;
using SteadyClock = std::chrono::steady_clock;

namespace {

// Upper bound for every wait on the stream's threads, so that a hang fails the test instead of
// blocking it.
constexpr auto kTimeout = 5s;
constexpr std::int16_t kLevel = 10000;

// Polls every millisecond. It answers true as soon as the condition holds, and false only once a
// poll finds the deadline passed with the condition still false.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout = kTimeout)
{
    const auto end = SteadyClock::now() + timeout;
    while (!condition()) {
        if (SteadyClock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// What one OnProcess call saw.
struct Call {
    int frames = 0;
    std::uint32_t playTime = 0;
    int inputs = 0;               // non-null input pointers
    int outputs = 0;              // non-null output pointers
    std::int16_t firstInput = 0;  // inputs[0][0] when there is one
    bool outputQueued = false;    // outputs[0] was already queued on its device
    // Lets tests tell the output thread apart from the caller: preroll runs OnProcess on the
    // thread that calls Open.
    std::thread::id thread;
};

// A stream over test devices: input "In" and outputs "Out" and "Quiet Out"
// (volume 0), with an OnProcess that records every call and writes kLevel
// (or the call number, with countingLevels) into every output sample.
class WaveStreamThreads : public ::testing::Test {
protected:
    // The clock is set before Open so playTime values are predictable. 1024 bytes are 256
    // two-channel frames, 256 / 44100 s, which the buffer timing rounds to 6 ms. Output slot 0
    // takes list index 1, "Out"; the fourth argument gives "Quiet Out" volume 0.
    WaveStreamThreads()
        : backend({{"In", 2}}, {{"Out", 2}, {"Quiet Out", 2, WaveResult::Ok, 0}}),
          registry({&backend}, backend.Clock()), stream(registry)
    {
        backend.Clock().SetMilliseconds(1000);
        stream.SetOutputBuffer(4, 1024);  // 256 frames, 6 ms
        stream.SetInputBuffer(4, 1024);
        stream.SetOutputDevices(0, 1);
        stream.SetOnProcess([this](KVWaveStream&, const std::int16_t* const* inputs, std::int16_t* const* outputs,
                                   int frames, std::uint32_t playTime) { Process(inputs, outputs, frames, playTime); });
    }
    // Closes a stream a test left open. The device must be pumped meanwhile or Close would wait
    // out its bound.
    ~WaveStreamThreads() override
    {
        if (stream.Active())
            CloseWhilePumping(false);
    }

    // Runs on the output thread, or on Open's thread during preroll. The call is appended before
    // the clock moves and outputs are written, so `number` is its 1-based position in `calls`.
    void Process(const std::int16_t* const* inputs, std::int16_t* const* outputs, int frames, std::uint32_t playTime)
    {
        Call call;
        call.frames = frames;
        call.playTime = playTime;
        call.thread = std::this_thread::get_id();
        for (int i = 0; i < KVWaveStream::kSlots; ++i) {
            call.inputs += inputs[i] != nullptr;
            call.outputs += outputs[i] != nullptr;
        }
        if (inputs[0])
            call.firstInput = inputs[0][0];
        // Checked before writing, so WithTwoBuffers can see whether the stream queued this buffer
        // before asking for its samples.
        if (auto* device = backend.OpenDevice(WaveDirection::Output, 0); device && outputs[0])
            call.outputQueued = device->IsQueued(outputs[0]);
        int number;
        {
            platform::LockGuard guard(mutex);
            calls.push_back(call);
            number = static_cast<int>(calls.size());
        }
        // Advancing the shared clock inside OnProcess is how a test makes the stream measure a
        // given processing time.
        backend.Clock().AdvanceMicroseconds(processMicros.load());
        const std::int16_t level = countingLevels ? static_cast<std::int16_t>(number) : kLevel;
        for (int i = 0; i < KVWaveStream::kSlots; ++i)
            if (outputs[i])
                std::fill(outputs[i], outputs[i] + frames * stream.OutputDeviceChannels(i), level);
        // The throw comes after the outputs are filled, so the silence the exception test expects
        // has to come from the stream itself.
        if (throwOnce.exchange(false))
            throw std::runtime_error("processing failed");
    }

    std::size_t CallCount()
    {
        platform::LockGuard guard(mutex);
        return calls.size();
    }
    // Callers must already have waited for at least one call, since back() on an empty vector is
    // undefined.
    Call LastCall()
    {
        platform::LockGuard guard(mutex);
        return calls.back();
    }
    // Answers nullptr while the device is not open, which the tests use to see that Close released
    // it.
    platform::TestWaveDevice* Output() { return backend.OpenDevice(WaveDirection::Output, 0); }
    platform::TestWaveDevice* Input() { return backend.OpenDevice(WaveDirection::Input, 0); }

    // Completes the first queued output buffer (at clock time `now`, unless
    // it is 0) and waits until OnProcess has run once more and the queue is
    // full again. Tests that measure processing time leave the clock to
    // OnProcess alone: the output thread may read it just after this returns.
    void Round(std::uint32_t now = 0, std::vector<std::int16_t>* samples = nullptr)
    {
        // The count is taken before the completion, so the wait below can only be satisfied by the
        // call that this completion triggers.
        const std::size_t before = CallCount();
        if (now != 0)
            backend.Clock().SetMilliseconds(now);
        ASSERT_TRUE(backend.CompleteNext(WaveDirection::Output, 0, samples));
        ASSERT_TRUE(WaitUntil([&] { return CallCount() > before; }));
        // Waiting for a full queue ensures the output thread has requeued the buffer before the
        // next Round or check reads the device.
        ASSERT_TRUE(Output()->WaitQueued(stream.OutputBufferCount(), kTimeout));
    }

    // Closes the stream on another thread while this one plays the part of
    // the device; answers the samples of every buffer completed meanwhile
    // (empty ones unless copy is set: with two buffers the stream fills a
    // buffer after queueing it, so the test may not read it then).
    std::vector<std::vector<std::int16_t>> CloseWhilePumping(bool copy = true)
    {
        std::atomic<bool> closed{false};
        // Close waits for queued output to play, so it runs on its own thread while this one keeps
        // completing buffers.
        std::thread closer([&] {
            stream.Close();
            closed = true;
        });
        std::vector<std::vector<std::int16_t>> played;
        while (!closed) {
            std::vector<std::int16_t> samples;
            // CompleteNext fails while nothing is queued; the loop then sleeps briefly and retries
            // until Close finishes.
            if (backend.CompleteNext(WaveDirection::Output, 0, copy ? &samples : nullptr))
                played.push_back(std::move(samples));
            else
                std::this_thread::sleep_for(1ms);
        }
        closer.join();
        return played;
    }

    TestWaveBackend backend;
    platform::WaveDeviceRegistry registry;
    KVWaveStream stream;
    platform::Mutex mutex;
    std::vector<Call> calls GUARDED_BY(mutex);  // every OnProcess call, in order
    // Atomic because the test thread sets it while the output thread reads it inside OnProcess.
    std::atomic<std::uint64_t> processMicros{0};
    // exchange(false) in Process makes exactly one call throw per setting.
    std::atomic<bool> throwOnce{false};
    // Plain bool: tests set it only before Open starts the threads.
    bool countingLevels = false;
};

// Tests compare whole buffers with this; 512 samples are 256 two-channel frames.
std::vector<std::int16_t> Constant(std::size_t samples, std::int16_t value)
{
    return std::vector<std::int16_t>(samples, value);
}

}  // namespace

TEST_F(WaveStreamThreads, OutputThreadProcessesOncePerCompletedBuffer)
{
    stream.SetRampEnds(false);
    ASSERT_TRUE(stream.Open());
    EXPECT_TRUE(stream.Active());
    auto* output = Output();
    ASSERT_NE(output, nullptr);
    EXPECT_FALSE(output->Paused());  // paused while queueing, then started
    EXPECT_EQ(output->QueuedCount(), 4);
    EXPECT_EQ(CallCount(), 0u);
    // The output thread starts at the highest priority; the overload tests watch it drop and
    // return.
    EXPECT_EQ(stream.OutputThreadPriority(), ThreadPriority::TimeCritical);

    for (std::uint32_t n = 0; n < 10; ++n) {
        // Each round sets a distinct clock time, so playTime can be traced: at n = 0 the clock is
        // 2000 and the expected playTime is 2000 + 18 = 2018.
        Round(2000 + 7 * n);
        const Call call = LastCall();
        EXPECT_EQ(CallCount(), n + 1);
        EXPECT_EQ(call.frames, 256);
        // Three buffers still queued ahead of this one, 6 ms each.
        EXPECT_EQ(call.playTime, 2000 + 7 * n + 3 * 6);
        EXPECT_EQ(call.outputs, 1);
        EXPECT_EQ(call.inputs, 0);
        EXPECT_NE(call.thread, std::this_thread::get_id());
    }
    // Four queue calls come from Open and one comes from each of the ten rounds.
    EXPECT_EQ(output->QueueCalls(), 14);
    EXPECT_FALSE(stream.TakeUnderrun());
    // Close returns once all queued output has played: the device had
    // nothing left to hand back unplayed.
    const auto played = CloseWhilePumping();
    // At least the four buffers still queued at Close must have been played back.
    EXPECT_GE(played.size(), 4u);
    EXPECT_EQ(backend.UnplayedBuffers(WaveDirection::Output, 0), 0);
    EXPECT_FALSE(stream.Active());
    EXPECT_EQ(Output(), nullptr);
}

TEST_F(WaveStreamThreads, WithTwoBuffersEachIsQueuedBeforeItIsFilled)
{
    // With two buffers, every recorded call must find its output already queued on the device.
    stream.SetOutputBuffer(2, 1024);
    ASSERT_TRUE(stream.Open());
    for (std::uint32_t n = 0; n < 4; ++n)
        Round(2000 + 6 * n);
    platform::LockGuard guard(mutex);
    for (const Call& call : calls)
        EXPECT_TRUE(call.outputQueued);
}

// One buffer: the device gets it back after each completion (1 + 3 = 4 queue calls) without
// OnProcess ever running.
TEST_F(WaveStreamThreads, WithOneBufferProcessIsNeverCalled)
{
    stream.SetOutputBuffer(1, 1024);
    ASSERT_TRUE(stream.Open());
    for (int n = 0; n < 3; ++n) {
        ASSERT_TRUE(backend.CompleteNext(WaveDirection::Output, 0));
        ASSERT_TRUE(Output()->WaitQueued(1, kTimeout));
    }
    ASSERT_TRUE(WaitUntil([&] { return Output()->QueueCalls() == 4; }));
    EXPECT_EQ(CallCount(), 0u);
}

TEST_F(WaveStreamThreads, RampEndsFadesTheFirstBufferInAndTheLastOneOut)
{
    ASSERT_TRUE(stream.Open());
    std::vector<std::vector<std::int16_t>> played(5);
    for (std::uint32_t n = 0; n < 5; ++n)
        Round(2000 + 6 * n, &played[n]);
    // The four silent buffers of Open play first; the fifth is the first
    // computed one.
    EXPECT_EQ(played[3], Constant(512, 0));
    // The fade-in scales frame j by j / 256 on both channels: frame 128 plays 10000 * 128 / 256 =
    // 5000.
    for (int j = 0; j < 256; ++j)
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ(played[4][static_cast<std::size_t>(2 * j + c)], static_cast<std::int16_t>(kLevel * j / 256)) << j;

    // The queued buffers play, then one more computed after Close, faded out.
    const auto rest = CloseWhilePumping();
    ASSERT_GE(rest.size(), 5u);
    EXPECT_EQ(backend.UnplayedBuffers(WaveDirection::Output, 0), 0);
    // The buffer before the faded one was computed normally, at full level.
    EXPECT_EQ(rest[rest.size() - 2], Constant(512, kLevel));
    const auto& last = rest.back();
    for (int j = 0; j < 256; ++j)
        ASSERT_EQ(last[static_cast<std::size_t>(2 * j + 1)], static_cast<std::int16_t>(kLevel * (1.0 - j / 256.0)))
            << j;
    // Frame 255, channel 0: 10000 * (1 - 255/256) truncates to 39, the same as 10000 / 256.
    EXPECT_EQ(last[510], kLevel / 256);  // 1/256 of full level at the end
}

TEST_F(WaveStreamThreads, WithoutRampEndsTheLastBufferEndsUnfaded)
{
    stream.SetRampEnds(false);
    ASSERT_TRUE(stream.Open());
    for (std::uint32_t n = 0; n < 6; ++n)
        Round(2000 + 6 * n);
    const auto rest = CloseWhilePumping();
    ASSERT_GE(rest.size(), 4u);
    EXPECT_EQ(backend.UnplayedBuffers(WaveDirection::Output, 0), 0);
    // Without ramping, the final buffer played at Close keeps the level OnProcess wrote.
    EXPECT_EQ(rest.back(), Constant(512, kLevel));
}

TEST_F(WaveStreamThreads, CpuLoadIsTheMeanProcessingTimeOverThePeriod)
{
    stream.SetRampEnds(false);
    processMicros = 2900;  // 29 units of 100 us per buffer
    ASSERT_TRUE(stream.Open());
    for (int n = 0; n < 5; ++n)
        Round();
    // The period of 256 frames is 256 / 44100 s, about 58.05 units of 100 us, so 29 units give a
    // load near 0.4996.
    const double expected = 29.0 / (256.0 / 44100.0 * 10000.0);
    // CpuLoad is updated on the output thread after Round returns, so the test waits for it rather
    // than reading it once.
    EXPECT_TRUE(WaitUntil([&] { return std::abs(stream.CpuLoad() - expected) < 1e-9; })) << stream.CpuLoad();
    EXPECT_FALSE(stream.TakeUnderrun());
}

TEST_F(WaveStreamThreads, OverloadLowersThePriorityUntilTheMeanRecovers)
{
    stream.SetRampEnds(false);
    stream.SetOverdrive(false);
    ASSERT_TRUE(stream.Open());
    // Averaged over a window of five, 400 units give 80, which is above the 58-unit period.
    processMicros = 40000;  // 400 units: the mean of five is above one period (58 units)
    Round();
    ASSERT_TRUE(WaitUntil([&] { return stream.OutputThreadPriority() == ThreadPriority::Normal; }));
    EXPECT_TRUE(stream.TakeUnderrun());
    processMicros = 0;
    for (int n = 1; n <= 4; ++n)
        Round();  // the heavy buffer is still among the last five
    EXPECT_EQ(stream.OutputThreadPriority(), ThreadPriority::Normal);
    // This fifth light buffer pushes the heavy one out of the window, so the mean drops to zero
    // and the priority is restored.
    Round();
    EXPECT_TRUE(WaitUntil([&] { return stream.OutputThreadPriority() == ThreadPriority::TimeCritical; }));
}

TEST_F(WaveStreamThreads, OverdriveKeepsThePriorityButCountsTheOverload)
{
    stream.SetRampEnds(false);
    ASSERT_TRUE(stream.Open());
    processMicros = 40000;
    Round();
    processMicros = 0;
    Round();  // runs after the heavy buffer's priority decision
    EXPECT_EQ(stream.OutputThreadPriority(), ThreadPriority::TimeCritical);
    // TakeUnderrun reports the overload once and clears it, so the second read answers false.
    EXPECT_TRUE(stream.TakeUnderrun());
    EXPECT_FALSE(stream.TakeUnderrun());
}

TEST_F(WaveStreamThreads, DevicesThatRanDryGetTheLastBufferRepeated)
{
    stream.SetRampEnds(false);
    countingLevels = true;
    ASSERT_TRUE(stream.Open());
    Round(2000);    // buffer 0 now holds level 1
    stream.Lock();  // keep the output thread from refilling
    bool completed = true;
    // The loop stops at the first completion that fails. Together these four complete the three
    // silent buffers and the level-1 buffer while the output thread cannot run.
    for (int n = 0; n < 4 && completed; ++n)
        completed = backend.CompleteNext(WaveDirection::Output, 0);
    stream.Unlock();
    ASSERT_TRUE(completed);
    ASSERT_TRUE(WaitUntil([&] { return CallCount() == 2; }));
    ASSERT_TRUE(Output()->WaitQueued(4, kTimeout));
    std::vector<std::int16_t> firsts;
    for (int k = 0; k < 4; ++k)
        firsts.push_back(Output()->QueuedSamples(k).at(0));
    // The three slots that ran dry are refilled with a copy of the last computed buffer (level 1);
    // the fourth slot gets the newly computed call 2.
    EXPECT_EQ(firsts, (std::vector<std::int16_t>{1, 1, 1, 2}));
    EXPECT_TRUE(stream.TakeUnderrun());
}

TEST_F(WaveStreamThreads, InputFramesReachProcessAndALargerInputBufferComesInHalves)
{
    stream.SetRampEnds(false);
    // 2048 input bytes are 512 frames, so each input buffer feeds two output buffers.
    stream.SetInputBuffer(4, 2048);  // 512 frames per input buffer, 256 per output buffer
    stream.SetInputDevices(0, 1);
    ASSERT_TRUE(stream.Open());
    auto* input = Input();
    ASSERT_NE(input, nullptr);
    EXPECT_TRUE(input->Started());
    EXPECT_EQ(input->QueuedCount(), 4);

    std::vector<std::int16_t> ramp(1024);
    for (std::size_t k = 0; k < ramp.size(); ++k)
        ramp[k] = static_cast<std::int16_t>(k);
    // 1024 samples fill one whole input buffer, and the sample values make each position readable
    // in OnProcess.
    ASSERT_TRUE(input->FillHead(ramp));
    // Completing the filled input buffer hands its samples to the stream, which gives the buffer
    // back to the device.
    ASSERT_TRUE(backend.CompleteNext(WaveDirection::Input, 0));
    ASSERT_TRUE(input->WaitQueued(4, kTimeout));  // given back to the device

    for (std::uint32_t n = 0; n < 3; ++n)
        Round(2000 + 6 * n);
    platform::LockGuard guard(mutex);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].inputs, 1);
    EXPECT_EQ(calls[0].firstInput, 0);
    EXPECT_EQ(calls[1].firstInput, 512);  // second half: 256 frames of 2 channels on
    EXPECT_EQ(calls[2].firstInput, 0);    // the same buffer again, nothing newer came
}

TEST_F(WaveStreamThreads, OpenSetsADeviceWithVolumeZeroToFull)
{
    stream.SetOutputDevices(1, 2);
    ASSERT_TRUE(stream.Open());
    auto* quiet = backend.OpenDevice(WaveDirection::Output, 1);
    ASSERT_NE(quiet, nullptr);
    // Open raised the volume-0 device to full, and also left the device that was already audible
    // at full.
    EXPECT_EQ(quiet->Volume(), 0xFFFFFFFFu);
    EXPECT_EQ(Output()->Volume(), 0xFFFFFFFFu);
    // Every output device must complete before the thread computes a buffer.
    ASSERT_TRUE(backend.CompleteNext(WaveDirection::Output, 0));
    ASSERT_TRUE(backend.CompleteNext(WaveDirection::Output, 1));
    ASSERT_TRUE(WaitUntil([&] { return CallCount() == 1; }));
    EXPECT_EQ(LastCall().outputs, 2);
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        stream.Close();
        closed = true;
    });
    while (!closed) {
        // Both devices are completed on each pass, since the output thread needs every output
        // device to complete before it processes.
        const bool a = backend.CompleteNext(WaveDirection::Output, 0);
        const bool b = backend.CompleteNext(WaveDirection::Output, 1);
        if (!a && !b)
            std::this_thread::sleep_for(1ms);
    }
    closer.join();
}

TEST_F(WaveStreamThreads, WithoutAnOutputDeviceCloseStillEndsTheInputThread)
{
    stream.SetOutputDevices(0, 0);
    stream.SetInputDevices(0, 1);
    ASSERT_TRUE(stream.Open());
    ASSERT_NE(Input(), nullptr);
    const auto start = SteadyClock::now();
    stream.Close();
    // With no output thread to stop, Close must still end the input thread within the bound.
    EXPECT_LT(SteadyClock::now() - start, 2s);
    EXPECT_FALSE(stream.Active());
    EXPECT_EQ(Input(), nullptr);
}

TEST_F(WaveStreamThreads, CloseOnAStalledDeviceReturnsWithinABound)
{
    stream.SetInputDevices(0, 1);
    ASSERT_TRUE(stream.Open());
    const auto start = SteadyClock::now();
    stream.Close();  // nothing ever completes
    EXPECT_LT(SteadyClock::now() - start, 2s);
    EXPECT_FALSE(stream.Active());
    // All four output buffers are still unplayed: Close took them back from a device that never
    // completed them.
    EXPECT_EQ(backend.UnplayedBuffers(WaveDirection::Output, 0), 4);  // taken back from the device
    EXPECT_EQ(Output(), nullptr);
    EXPECT_EQ(Input(), nullptr);
}

TEST_F(WaveStreamThreads, PrerollFillsEveryBufferBeforeTheDevicesStart)
{
    stream.SetPrerollUpdates(true);
    ASSERT_TRUE(stream.Open());
    {
        platform::LockGuard guard(mutex);
        ASSERT_EQ(calls.size(), 4u);
        for (const Call& call : calls) {
            // Preroll calls run inside Open, before the devices start, with playTime 0.
            EXPECT_EQ(call.playTime, 0u);
            EXPECT_EQ(call.thread, std::this_thread::get_id());
        }
    }
    const auto first = Output()->QueuedSamples(0);
    // Sample 256 is frame 128, channel 0; the fade-in gives it 10000 * 128 / 256 = 5000.
    EXPECT_EQ(first[2 * 128], kLevel / 2);  // faded in
    EXPECT_EQ(Output()->QueuedSamples(1), Constant(512, kLevel));
    Round(2000);
    // Index 3 is the buffer refilled by this round, after preroll, and it plays at full level.
    EXPECT_EQ(Output()->QueuedSamples(3), Constant(512, kLevel));  // no second fade-in
}

TEST_F(WaveStreamThreads, AnExceptionFromProcessSilencesThatBufferAndCountsAsUnderrun)
{
    stream.SetRampEnds(false);
    ASSERT_TRUE(stream.Open());
    throwOnce = true;
    Round(2000);
    // The refilled buffer is silent even though OnProcess wrote kLevel before throwing.
    EXPECT_EQ(Output()->QueuedSamples(3), Constant(512, 0));
    EXPECT_TRUE(stream.TakeUnderrun());
    Round(2006);
    EXPECT_EQ(Output()->QueuedSamples(3), Constant(512, kLevel));
}

TEST_F(WaveStreamThreads, AnInputDeviceThatRefusesBuffersDoesNotStopTheOutput)
{
    stream.SetRampEnds(false);
    stream.SetInputDevices(0, 1);
    ASSERT_TRUE(stream.Open());
    Input()->FailQueue(WaveResult::DriverError);
    ASSERT_TRUE(backend.CompleteNext(WaveDirection::Input, 0));
    for (std::uint32_t n = 0; n < 3; ++n)
        Round(2000 + 6 * n);
    // The completed input buffer was refused when requeued, leaving three on the device while
    // output goes on.
    EXPECT_EQ(Input()->QueuedCount(), 3);
    // OnProcess still gets an input pointer after the device refuses the buffer.
    EXPECT_EQ(LastCall().inputs, 1);
    EXPECT_NO_THROW(CloseWhilePumping());
}

TEST(WaveStreamRealTime, SilentDeviceRunsInRealTimeWithoutDropouts)
{
    platform::SilentWaveBackend silent;
    // SystemTimeSource makes the stream follow real time, unlike the test clock above.
    platform::WaveDeviceRegistry registry({&silent}, platform::SystemTimeSource());
    KVWaveStream stream(registry);
    ASSERT_EQ(stream.OutputDeviceList().back(), "Silent Output");
    stream.SetOutputDevices(0, 1);
    stream.SetInputDevices(0, 1);
    std::atomic<int> calls{0};
    std::atomic<int> withInput{0};
    std::atomic<int> otherFrames{0};
    stream.SetOnProcess(
        [&](KVWaveStream&, const std::int16_t* const* inputs, std::int16_t* const* outputs, int frames, std::uint32_t) {
            calls.fetch_add(1);
            withInput.fetch_add(inputs[0] != nullptr);
            otherFrames.fetch_add(frames != 4096);
            std::fill(outputs[0], outputs[0] + 2 * frames, std::int16_t{1000});
        });
    ASSERT_TRUE(stream.Open());
    std::this_thread::sleep_for(3s);
    const double load = stream.CpuLoad();
    const bool dropout = stream.TakeUnderrun();
    stream.Close();
    // 4096-frame buffers: about 32 in three seconds.
    EXPECT_GE(calls.load(), 25);
    EXPECT_LE(calls.load(), 40);
    EXPECT_EQ(withInput.load(), calls.load());
    // The default buffer of 16384 bytes gives 4096 frames, about 92.9 ms, so three seconds hold
    // about 32 buffers.
    EXPECT_EQ(otherFrames.load(), 0);  // 4 x 16384 bytes: 4096 frames per call
    EXPECT_FALSE(dropout);
    EXPECT_GE(load, 0.0);
    EXPECT_LT(load, 1.0);
}

TEST(WaveStreamAlsa, PlaysThroughTheNullPcm)
{
    platform::AlsaWaveBackend alsa({"null"});
    platform::WaveDeviceRegistry registry({&alsa}, platform::SystemTimeSource());
    KVWaveStream stream(registry);
    // Only the no-device entry listed means the null PCM did not open, so the test skips instead
    // of failing.
    if (stream.OutputDeviceList().size() < 2)
        GTEST_SKIP() << "ALSA's null PCM does not open on this machine";
    // 2048 bytes are 512 frames per buffer.
    stream.SetOutputBuffer(4, 2048);
    stream.SetOutputDevices(0, 1);
    std::atomic<int> calls{0};
    stream.SetOnProcess(
        [&](KVWaveStream&, const std::int16_t* const*, std::int16_t* const* outputs, int frames, std::uint32_t) {
            calls.fetch_add(1);
            std::fill(outputs[0], outputs[0] + 2 * frames, std::int16_t{1000});
        });
    ASSERT_TRUE(stream.Open());
    EXPECT_TRUE(WaitUntil([&] { return calls.load() >= 5; }));
    stream.Close();
    EXPECT_FALSE(stream.Active());
}
