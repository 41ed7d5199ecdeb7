/*
 * Checks that Close on a virtual MIDI input does not return while callbacks can still run. A
 * driver thread sends controller messages nonstop while the main thread closes the input. Counter
 * counts every message, and separately any message seen after the test sets closed, which would
 * mean a callback ran after Close returned. Its fields are atomics because the callback runs on
 * the driver thread while the test reads them.
 */
#include "platform/midi/virtual_midi_input.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace platform;

namespace {

struct Counter {
    std::atomic<int> messages{0};
    std::atomic<bool> closed{false};
    std::atomic<int> afterClose{0};

    static void Callback(void* context, const MidiInputEvent& event) noexcept
    {
        auto* self = static_cast<Counter*>(context);
        // Only Message events are counted; Opened and other kinds are ignored.
        if (event.kind != MidiInputEvent::Kind::Message)
            return;
        self->messages.fetch_add(1);
        if (self->closed.load())
            self->afterClose.fetch_add(1);
    }
};

}  // namespace

TEST(VirtualMidiInputThreads, NoCallbackRunsAfterCloseReturns)
{
    VirtualMidiInputBackend backend({"Keys"});
    Counter counter;
    std::unique_ptr<MidiInput> input;
    ASSERT_EQ(backend.Open(backend.Devices()[0], &Counter::Callback, &counter, input), MidiResult::Ok);
    ASSERT_EQ(input->Start(), MidiResult::Ok);
    std::atomic<bool> stop{false};
    std::thread driver([&] {
        std::uint32_t t = 0;
        while (!stop.load())
            backend.Send(0, 0xB0, 1, 64, t++);
    });
    // Waiting for 100 messages ensures Close races against live deliveries.
    while (counter.messages.load() < 100)
        std::this_thread::yield();
    ASSERT_EQ(input->Close(), MidiResult::Ok);
    counter.closed = true;
    const int atClose = counter.messages.load();
    // The pause gives a late callback time to show up before the driver stops.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
    driver.join();
    EXPECT_EQ(counter.afterClose.load(), 0);
    // A total unchanged since Close shows that no message got through afterwards.
    EXPECT_EQ(counter.messages.load(), atClose);
}
