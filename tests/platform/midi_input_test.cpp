/*
 * Tests the MIDI input layer: the text for each error code, the mapping of sequencer events to
 * three-byte MIDI messages, the ALSA backend on a machine without a sequencer, and the virtual
 * backend. Received is handed to Open as the context pointer, and its static Callback appends each
 * delivered event so tests can inspect kinds, times and bytes afterwards. Map turns one event into
 * a vector of the messages it yields.
 */
#include "platform/midi/alsa_midi_input.h"
#include "platform/midi/midi_input.h"
#include "platform/midi/virtual_midi_input.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include <unistd.h>

using namespace platform;

namespace {

struct Received {
    std::vector<MidiInputEvent> events;

    // Backends call this with the context pointer given to Open, which is cast back to the
    // Received that owns the vector.
    static void Callback(void* context, const MidiInputEvent& event) noexcept
    {
        static_cast<Received*>(context)->events.push_back(event);
    }
};

// The two slots fit the most any event yields in these tests, a 14-bit controller's MSB and LSB
// pair; the returned count n trims the unused slot.
std::vector<MidiMessageBytes> Map(SequencerEvent event)
{
    MidiMessageBytes out[2];
    const int n = MidiMessagesFromSequencerEvent(event, out);
    return std::vector<MidiMessageBytes>(out, out + n);
}

// Only type, channel, param and value are set here; note and velocity are left at their defaults
// and set by the caller when needed.
SequencerEvent Event(SequencerEvent::Type type, int channel = 0, unsigned param = 0, int value = 0)
{
    SequencerEvent e;
    e.type = type;
    e.channel = static_cast<std::uint8_t>(channel);
    e.param = param;
    e.value = value;
    return e;
}

}  // namespace

TEST(MidiErrorText, EveryCodeHasItsOwnText)
{
    std::set<std::string> texts;
    // Codes run from 0 through DriverError. If the set held fewer texts than codes, two codes
    // would share a text.
    for (int code = 0; code <= static_cast<int>(MidiResult::DriverError); ++code)
        texts.insert(MidiErrorText(code));
    EXPECT_EQ(texts.size(), static_cast<std::size_t>(MidiResult::DriverError) + 1);
    EXPECT_EQ(MidiErrorText(99), "Unknown MIDI input error 99.");
}

TEST(SequencerMapping, EventsBecomeThreeByteMessages)
{
    using T = SequencerEvent::Type;
    using M = std::vector<MidiMessageBytes>;
    EXPECT_EQ(Map(Event(T::Controller, 3, 7, 100)), (M{{0xB3, 7, 100}}));
    // Program change and channel pressure carry one data byte, so the third byte is zero. The
    // status is 0xC0 plus channel 15, which gives 0xCF.
    EXPECT_EQ(Map(Event(T::ProgramChange, 15, 0, 42)), (M{{0xCF, 42, 0}}));
    EXPECT_EQ(Map(Event(T::ChannelPressure, 0, 0, 127)), (M{{0xD0, 127, 0}}));
    // Pitch bend is offset by 8192 and split into a 7-bit LSB and then the MSB. So 0 becomes
    // 0x2000, giving 0x00 and 0x40; -8192 becomes 0; and 8191 becomes 16383, giving 0x7F and 0x7F.
    EXPECT_EQ(Map(Event(T::PitchBend, 1, 0, 0)), (M{{0xE1, 0x00, 0x40}}));
    EXPECT_EQ(Map(Event(T::PitchBend, 1, 0, -8192)), (M{{0xE1, 0x00, 0x00}}));
    EXPECT_EQ(Map(Event(T::PitchBend, 1, 0, 8191)), (M{{0xE1, 0x7F, 0x7F}}));
    EXPECT_EQ(Map(Event(T::SongPosition, 0, 0, 4)), (M{{0xF2, 4, 0}}));
    // Song position is split the same way: 300 gives an LSB of 44 (300 & 0x7F) and an MSB of 2
    // (300 >> 7).
    EXPECT_EQ(Map(Event(T::SongPosition, 0, 0, 300)), (M{{0xF2, 300 & 0x7F, 300 >> 7}}));
    EXPECT_EQ(Map(Event(T::Clock)), (M{{0xF8, 0, 0}}));
    EXPECT_EQ(Map(Event(T::Start)), (M{{0xFA, 0, 0}}));
    EXPECT_EQ(Map(Event(T::Continue)), (M{{0xFB, 0, 0}}));
    EXPECT_EQ(Map(Event(T::Stop)), (M{{0xFC, 0, 0}}));
    // An Other event yields no message at all.
    EXPECT_TRUE(Map(Event(T::Other)).empty());

    SequencerEvent note = Event(T::NoteOn, 9);
    note.note = 36;
    note.velocity = 90;
    // The status is 0x90 plus channel 9, which gives 0x99; note off uses a base of 0x80, giving
    // 0x89.
    EXPECT_EQ(Map(note), (M{{0x99, 36, 90}}));
    note.type = T::NoteOff;
    EXPECT_EQ(Map(note), (M{{0x89, 36, 90}}));
}

TEST(SequencerMapping, FourteenBitControllersSplitIntoMsbAndLsb)
{
    using T = SequencerEvent::Type;
    using M = std::vector<MidiMessageBytes>;
    // 0x1234 = MSB 0x24, LSB 0x34 on controllers 1 and 33.
    EXPECT_EQ(Map(Event(T::Controller14, 2, 1, 0x1234)), (M{{0xB2, 1, 0x24}, {0xB2, 33, 0x34}}));
    // The full value 16383 gives 127 for both halves. Controller 31 pairs with 63, so the LSB
    // controller is the number plus 32.
    EXPECT_EQ(Map(Event(T::Controller14, 0, 31, 16383)), (M{{0xB0, 31, 127}, {0xB0, 63, 127}}));
    // Numbers above 31 have no LSB partner: one 7-bit message.
    EXPECT_EQ(Map(Event(T::Controller14, 0, 40, 0x1234)), (M{{0xB0, 40, 0x34}}));
}

TEST(SequencerInput, NoSequencerMeansNoDevicesAndNoFailure)
{
    // The test needs a machine without an ALSA sequencer, so it is skipped wherever that device
    // node exists.
    if (::access("/dev/snd/seq", F_OK) == 0)
        GTEST_SKIP() << "this machine has an ALSA sequencer";
    AlsaMidiInputBackend backend;
    EXPECT_TRUE(backend.Devices().empty());
    EXPECT_TRUE(SystemMidiInputs().Devices().empty());
    Received received;
    std::unique_ptr<MidiInput> input;
    MidiInputDeviceInfo info{"gone", &backend, "128:0"};
    // Opening any device must fail with NoDevice and leave the output pointer null.
    EXPECT_EQ(backend.Open(info, &Received::Callback, &received, input), MidiResult::NoDevice);
    EXPECT_EQ(input, nullptr);
}

TEST(VirtualMidiInput, DeliversTimedMessagesOnlyWhileOpenAndStarted)
{
    ManualTimeSource clock;
    // The fixed clock makes the Opened event's time predictable: 5000.
    clock.SetMilliseconds(5000);
    VirtualMidiInputBackend backend({"Keys", "Clock"}, clock);
    const auto devices = backend.Devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[1].name, "Clock");

    Received received;
    std::unique_ptr<MidiInput> input;
    ASSERT_EQ(backend.Open(devices[1], &Received::Callback, &received, input), MidiResult::Ok);
    ASSERT_EQ(received.events.size(), 1u);
    EXPECT_EQ(received.events[0].kind, MidiInputEvent::Kind::Opened);
    EXPECT_EQ(received.events[0].time, 5000u);

    // Before Start, Send answers false and nothing is delivered.
    EXPECT_FALSE(backend.Send(1, 0xF8, 0, 0, 3));  // not started
    ASSERT_EQ(input->Start(), MidiResult::Ok);
    EXPECT_TRUE(backend.Send(1, 0xF8, 0, 0, 21));
    EXPECT_TRUE(backend.Send(1, 0xB0, 7, 99, 42));
    EXPECT_FALSE(backend.Send(0, 0xF8, 0, 0, 50));  // another device, not open
    ASSERT_EQ(received.events.size(), 3u);
    EXPECT_EQ(received.events[2].kind, MidiInputEvent::Kind::Message);
    EXPECT_EQ(received.events[2].message, (MidiMessageBytes{0xB0, 7, 99}));
    EXPECT_EQ(received.events[2].time, 42u);

    ASSERT_EQ(input->Stop(), MidiResult::Ok);
    // After Stop, sends are refused until Start is called again.
    EXPECT_FALSE(backend.Send(1, 0xF8, 0, 0, 60));
    ASSERT_EQ(input->Start(), MidiResult::Ok);
    // SendFailure reaches the open, started input as a Failed event.
    EXPECT_TRUE(backend.SendFailure(1));
    EXPECT_EQ(received.events.back().kind, MidiInputEvent::Kind::Failed);

    ASSERT_EQ(input->Close(), MidiResult::Ok);
    EXPECT_FALSE(backend.IsOpen(1));
    EXPECT_FALSE(backend.Send(1, 0xF8, 0, 0, 70));
    EXPECT_EQ(input->Start(), MidiResult::NotOpen);
    // Close adds no event here: Opened, two messages and Failed make four.
    EXPECT_EQ(received.events.size(), 4u);
}

TEST(VirtualMidiInput, OpenFailuresAreReported)
{
    VirtualMidiInputBackend backend({"Keys"});
    Received received;
    std::unique_ptr<MidiInput> first;
    std::unique_ptr<MidiInput> second;
    const auto device = backend.Devices()[0];
    // A null callback is refused with BadParameter.
    EXPECT_EQ(backend.Open(device, nullptr, nullptr, first), MidiResult::BadParameter);
    ASSERT_EQ(backend.Open(device, &Received::Callback, &received, first), MidiResult::Ok);
    // A device that is already open answers DeviceBusy to a second Open.
    EXPECT_EQ(backend.Open(device, &Received::Callback, &received, second), MidiResult::DeviceBusy);
    first.reset();  // destroying closes
    // After SetOpenResult, Open of device 0 answers NoDevice and leaves the output pointer null.
    backend.SetOpenResult(0, MidiResult::NoDevice);
    EXPECT_EQ(backend.Open(device, &Received::Callback, &received, second), MidiResult::NoDevice);
    EXPECT_EQ(second, nullptr);
}
