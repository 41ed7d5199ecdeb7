#include "tests/engine/realtime_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using platform::WaveDirection;

namespace {

// Input device frames carry a ramp: frame n holds 1000 + n % Period on the
// left and its negative on the right. Period is a whole number of buffers, so
// every input buffer starts at a multiple of its frame count.
constexpr int Frames = 1024;  // per buffer, input and output (4096 bytes)
constexpr int Period = 28 * Frames;

std::int16_t RampAt(long frame) { return static_cast<std::int16_t>(1000 + frame % Period); }

std::vector<std::int16_t> InputBuffer(long sequence)
{
    std::vector<std::int16_t> samples(2 * Frames);
    for (int j = 0; j < Frames; ++j) {
        const std::int16_t v = RampAt(sequence * Frames + j);
        samples[static_cast<std::size_t>(2 * j)] = v;
        samples[static_cast<std::size_t>(2 * j + 1)] = static_cast<std::int16_t>(-v);
    }
    return samples;
}

// Whether an output buffer is one whole input buffer. A device sample v
// reaches the device again as v - 1 (v > 0) or v + 1 (v < 0): 2^-15 in,
// 32767 and truncation out. Silence (before the first input) counts as
// whole.
bool IsWholeInputBuffer(const std::vector<std::int16_t>& out)
{
    bool silent = true;
    for (std::int16_t s : out)
        silent = silent && s == 0;
    if (silent)
        return true;
    const int first = out[0] + 1;
    if ((first - 1000) % Frames != 0)
        return false;
    for (int j = 0; j < Frames; ++j) {
        const int left = out[static_cast<std::size_t>(2 * j)] + 1;
        const int right = out[static_cast<std::size_t>(2 * j + 1)] - 1;
        if (left != 1000 + (first - 1000 + j) % Period || right != -left)
            return false;
    }
    return true;
}

class SoundInFromDeviceThreads : public RealTimeFixture {};

}  // namespace

// The device fills input buffers as fast as the stream gives them back while
// the output thread reads them: every buffer must reach the output whole,
// never overwritten while it is read (ThreadSanitizer watches the buffers).
TEST_F(SoundInFromDeviceThreads, SamplesFromTheInputDeviceArriveWhole)
{
    MakeEngine(false, 4 * Frames, 4);
    for (int i = 0; i < TRealTimeEngine::kSlots; ++i) {
        engine->SetInDevice(i, 0);
        engine->SetOutDevice(i, 0);
    }
    engine->SetInDevice(0, LineIn);
    engine->SetOutDevice(0, Speakers);
    PLContraption* in = Make("SoundIn");
    PLContraption* out = Make("SoundOut");
    document->Connect(in, 0, out, 0);
    document->Connect(in, 1, out, 1);
    ASSERT_TRUE(engine->StartAudio());
    ASSERT_NE(backend.OpenDevice(WaveDirection::Input, 0), nullptr);

    std::atomic<bool> running{true};
    std::atomic<long> inputBuffers{0};
    std::thread inputDevice([&] {
        long sequence = 0;
        while (running.load()) {
            platform::TestWaveDevice* device = backend.OpenDevice(WaveDirection::Input, 0);
            if (device && device->FillHead(InputBuffer(sequence)) && device->CompleteNext()) {
                ++sequence;
                inputBuffers.store(sequence);
            } else {
                std::this_thread::yield();
            }
        }
    });

    int played = 0;
    int broken = 0;
    int withInput = 0;
    const auto end = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < end) {
        std::vector<std::int16_t> samples;
        if (!backend.CompleteNext(WaveDirection::Output, 0, &samples)) {
            std::this_thread::yield();
            continue;
        }
        // The four buffers queued at the start are silent; the first one
        // computed fades in.
        if (++played > 5) {
            if (!IsWholeInputBuffer(samples))
                ++broken;
            else if (samples[0] != 0)
                ++withInput;
        }
        // The device never runs dry (which would repeat a buffer).
        if (!backend.OpenDevice(WaveDirection::Output, 0)->WaitQueued(4, 5s)) {
            ADD_FAILURE() << "the output thread stopped refilling the device";
            break;
        }
    }
    running = false;
    inputDevice.join();

    EXPECT_EQ(broken, 0);
    EXPECT_GT(withInput, 100);
    EXPECT_GT(inputBuffers.load(), 100);
}
