/*
 * Checks how the MIDI control server turns raw channel messages into keyed events, queues them
 * with time stamps in a bounded ring, and hands them to registered clients when DispatchUntil
 * reaches their time. A key packs the status byte (type and channel) above the controller or data
 * number, so 0xB007 is controller 7 on channel 0; controllers 0..63 also feed a 14-bit key of type
 * 0xF0. Listener and Recorder gather what every key receives into one log, so a test can compare
 * the order of delivery. Learning is checked through a plain function that records each post in a
 * global list.
 */
#include "engine/model/midi_control_server.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Records every value it receives, with its own key.
class Recorder final : public PLMidiControlClient {
public:
    // Registers with the server through the base constructor; the log is shared, so several
    // recorders interleave their entries in delivery order.
    Recorder(PLMidiControlServer& server_, std::vector<std::pair<int, int>>& log_)
        : PLMidiControlClient(&server_), log(log_)
    {
    }
    ~Recorder() override { Detach(); }
    // Pairs the key this client is set to with the value, so a test sees which source produced
    // each entry.
    void OnValue(int value) override { log.emplace_back(GetKey(), value); }
    std::vector<std::pair<int, int>>& log;
};

// One recorder per key of interest: dispatching shows what was queued, in
// order.
struct Listener {
    explicit Listener(PLMidiControlServer& server_) : server(server_) {}
    void Listen(int type, int channel, int number)
    {
        // Each Recorder is held by unique_ptr, so it keeps its address as the vector grows;
        // clients is declared after log, so the recorders are destroyed first and never outlive
        // the log they write to.
        clients.push_back(std::make_unique<Recorder>(server, log));
        clients.back()->SetSource(type, channel, number);
    }
    PLMidiControlServer& server;
    std::vector<std::pair<int, int>> log;
    std::vector<std::unique_ptr<Recorder>> clients;
};

// RecordPost is a plain function, so the posts it sees are kept in this global; the learn test
// clears it before arming.
std::vector<std::pair<uintptr_t, int>> posted;
void RecordPost(std::uintptr_t window, MidiControlKey key) { posted.emplace_back(window, key); }

}  // namespace

TEST(MidiControlServer, ControlChangesQueueSevenAndFourteenBitEvents)
{
    PLMidiControlServer server;
    Listener l(server);
    // Listens to controller 7 as a 7-bit source, to the 14-bit source built from 7 and 39, and to
    // controller 39 alone.
    l.Listen(0xB0, 0, 7);
    l.Listen(0xF0, 0, 7);
    l.Listen(0xB0, 0, 39);
    // Controller 7 queues a 7-bit event (100 << 7 = 12800) and a 14-bit event with 100 as its high
    // seven bits; controller 39 is the low half of 7 (39 - 32), so it queues its own 7-bit event,
    // 5 << 7 = 640, and the 14-bit event again as 12800 + 5 = 12805.
    server.ReceiveMidiAt(10, 0xB0, 7, 100);
    server.ReceiveMidiAt(10, 0xB0, 39, 5);
    EXPECT_EQ(server.QueuedCount(), 4u);
    server.DispatchUntil(10);
    const std::vector<std::pair<int, int>> expected = {
        {0xB007, 12800}, {0xF007, 12800}, {0xB027, 640}, {0xF007, 12805}};
    EXPECT_EQ(l.log, expected);
    EXPECT_EQ(server.QueuedCount(), 0u);
}

TEST(MidiControlServer, WhichMessagesQueueWhat)
{
    struct Case {
        std::uint8_t status, data1, data2;
        std::vector<std::pair<int, int>> events;  // key, value
    };
    // Every value is scaled to 14 bits: program 5 gives 5 << 7 = 640, pressure 9 gives 1152, and
    // pitch bend takes data2 as the high and data1 as the low seven bits, 64 << 7 = 8192.
    const Case cases[] = {
        {0xB3, 100, 1, {}},                  // controllers 98..127: nothing
        {0xBF, 70, 127, {{0xBF46, 16256}}},  // 64..97: the 7-bit event only
        {0xC2, 5, 0, {{0xC200, 640}}},       // program change
        {0xD1, 9, 0, {{0xD100, 1152}}},      // channel pressure
        {0xE4, 0, 64, {{0xE400, 8192}}},     // pitch bend
        {0x90, 60, 100, {}},                 // note on
        {0xF8, 0, 0, {}},                    // system message
    };
    for (const Case& c : cases) {
        PLMidiControlServer server;
        Listener l(server);
        for (const auto& e : c.events)
            l.Listen(e.first >> 8 & 0xF0, e.first >> 8 & 0x0F, e.first & 0xFF);
        server.ReceiveMidiAt(0, c.status, c.data1, c.data2);
        EXPECT_EQ(server.QueuedCount(), c.events.size()) << std::hex << int(c.status);
        server.DispatchUntil(0);
        EXPECT_EQ(l.log, c.events) << std::hex << int(c.status);
    }
}

TEST(MidiControlServer, LearnPostsOneSourceOnceToTheArmedWindow)
{
    PLMidiControlServer server;
    server.SetLearnPoster(RecordPost);
    posted.clear();
    // Controller 10 is posted as 14-bit key 0xF00A and the next message finds learning disarmed;
    // controller 40 is the low half of 8, so it posts 0xF008; controller 80 posts its 7-bit key
    // 0xB050.
    server.ArmLearn(42);
    server.ReceiveMidiAt(0, 0xB0, 10, 1);  // controllers 0..63 are learned as 14-bit sources
    server.ReceiveMidiAt(0, 0xB0, 11, 1);  // one-shot
    server.ArmLearn(43);
    server.ReceiveMidiAt(0, 0xB0, 40, 1);
    server.ArmLearn(44);
    server.ReceiveMidiAt(0, 0xB0, 80, 1);
    server.ArmLearn(45);
    server.ReceiveMidiAt(0, 0xB2, 100, 1);  // ignored entirely: no post, still armed
    server.DisarmLearn();
    server.ReceiveMidiAt(0, 0xC0, 1, 0);
    const std::vector<std::pair<uintptr_t, int>> expected = {{42, 0xF00A}, {43, 0xF008}, {44, 0xB050}};
    EXPECT_EQ(posted, expected);
}

TEST(MidiControlServer, FullRingDropsUntilAnEventIsDispatched)
{
    PLMidiControlServer server;
    Listener l(server);
    l.Listen(0xC0, 0, 0);
    // Event times run 0..2099 and the ring keeps at most 1999 of them; later arrivals are dropped
    // rather than written over the oldest.
    for (int i = 0; i < 2100; ++i)
        server.ReceiveMidiAt(static_cast<std::uint32_t>(i), 0xC0, static_cast<std::uint8_t>(i & 0x7F), 0);
    EXPECT_EQ(server.QueuedCount(), 1999u);
    server.DispatchUntil(0);  // delivers the first
    // One slot is free again, so this event is queued after event 1998 and the count is back at
    // 1999.
    server.ReceiveMidiAt(5000, 0xC0, 1, 0);
    EXPECT_EQ(server.QueuedCount(), 1999u);
    server.DispatchUntil(5000);
    ASSERT_EQ(l.log.size(), 2000u);
    EXPECT_EQ(l.log[1998].second, (1998 & 0x7F) << 7);  // the 1999th event queued
    EXPECT_EQ(l.log.back().second, 1 << 7);             // then the one queued after the dispatch
}

TEST(MidiControlServer, DispatchStopsAtTheFirstEventNotDueAcrossTheClockWrap)
{
    PLMidiControlServer server;
    Listener l(server);
    l.Listen(0xD0, 0, 0);
    const std::uint32_t t = 0xFFFFFFF0u;  // just before the 32-bit clock wraps
    server.ReceiveMidiAt(t, 0xD0, 1, 0);
    server.ReceiveMidiAt(t + 1, 0xD0, 2, 0);
    server.ReceiveMidiAt(t, 0xD0, 3, 0);         // behind a later one: waits for it
    server.ReceiveMidiAt(t + 0x20, 0xD0, 4, 0);  // after the wrap
    // Delivery follows queue order and stops at the first event not yet due, so the third event,
    // stamped t, waits behind the one stamped t + 1.
    server.DispatchUntil(t);
    EXPECT_EQ(l.log.size(), 1u);
    server.DispatchUntil(t + 1);
    EXPECT_EQ(l.log.size(), 3u);
    // t + 0x20 wraps to 0x10 in 32 bits; at t + 0x1F (0x0F) the last event is not due, at 0x10 it
    // is.
    server.DispatchUntil(t + 0x1F);
    EXPECT_EQ(l.log.size(), 3u);
    server.DispatchUntil(t + 0x20);  // 0x10 after the wrap
    EXPECT_EQ(l.log.size(), 4u);
}

TEST(MidiControlServer, ClientsOfAKeyReceiveInRegistrationOrderAndFollowTheirSource)
{
    PLMidiControlServer server;
    std::vector<std::pair<int, int>> log;
    // Both recorders share one log, so two entries mean each client of the key got the event.
    Recorder a(server, log), b(server, log);
    a.SetSource(0xB0, 1, 20);
    b.SetSource(0xB0, 1, 20);
    server.ReceiveMidiAt(0, 0xB1, 20, 1);
    server.DispatchUntil(0);
    EXPECT_EQ(log.size(), 2u);

    log.clear();
    a.SetSource(0xB0, 1, 21);  // the old key no longer reaches a
    b.SetSource(0, 1, 20);     // type 0: keeps channel and number, receives nothing
    server.ReceiveMidiAt(0, 0xB1, 20, 1);
    server.ReceiveMidiAt(0, 0xB1, 21, 2);
    server.DispatchUntil(0);
    // Only a, now on controller 21, receives: key 0xB1 << 8 | 21 = 0xB115, value 2 << 7 = 256.
    const std::vector<std::pair<int, int>> expected = {{0xB115, 256}};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(b.GetChannel(), 1);
    EXPECT_EQ(b.GetNumber(), 20);
}

TEST(MidiControlServer, ClearQueueDropsWhatIsWaiting)
{
    PLMidiControlServer server;
    Listener l(server);
    l.Listen(0xC0, 0, 0);
    server.ReceiveMidiAt(0, 0xC0, 1, 0);
    // Stamped 100, so it would be due at the dispatch below; ClearQueue drops it anyway.
    server.ReceiveMidiAt(100, 0xC0, 2, 0);
    server.ClearQueue();
    EXPECT_EQ(server.QueuedCount(), 0u);
    server.DispatchUntil(1000);
    EXPECT_TRUE(l.log.empty());
    // The queue takes new events again after clearing.
    server.ReceiveMidiAt(0, 0xC0, 3, 0);
    server.DispatchUntil(0);
    EXPECT_EQ(l.log.size(), 1u);
}
