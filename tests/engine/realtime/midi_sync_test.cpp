/*
 * Tests a MIDI input fed by a virtual backend on a hand-set millisecond clock, then the engine's
 * controllers and sync inputs and its chase of an external MIDI clock. The first fixture opens one
 * input on a one-device backend; Send stamps each message with milliseconds counted from the
 * clock's reading, and Read takes the input's sync state. The second fixture builds an engine,
 * plays Start and 49 clocks 25 ms apart into it, and checks where the document's clock is seated
 * and the samples per tick planned for each sub-block of a buffer. The expected positions are
 * derived in the helpers MidiPosition and Nominal.
 */
#include "tests/engine/realtime_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

using platform::ManualTimeSource;
using platform::MidiMessageBytes;
using platform::MidiResult;
using platform::VirtualMidiInputBackend;

namespace {

// MIDI system real-time status bytes: timing clock, start, continue and stop, with 24 clocks to a
// quarter note.
constexpr std::uint8_t Clock = 0xF8;
constexpr std::uint8_t Start = 0xFA;
constexpr std::uint8_t Continue = 0xFB;
constexpr std::uint8_t Stop = 0xFC;

// One reading of the sync state: whether the clock runs, the tempo in beats per minute, the clock
// count, and the time of the last clock in the time source's milliseconds.
struct SyncReading {
    bool running = false;
    double tempo = 0.0;
    int clocks = 0;
    std::uint32_t time = 0;
};

SyncReading Read(const KVMidiIn& input)
{
    SyncReading r;
    // Starts at -1 so that the check below shows GetSyncState wrote 0 into it.
    int reserved = -1;
    r.running = input.GetSyncState(r.tempo, r.clocks, reserved, r.time);
    EXPECT_EQ(reserved, 0);
    return r;
}

class MidiInputTest : public ::testing::Test {
protected:
    MidiInputTest() : backend({"Clock Box"}, clock), input(backend)
    {
        // Set before Open, so a message stamped s is reported at 5000 + s, as the tests below
        // expect.
        clock.SetMilliseconds(5000);
        input.Open();
    }
    void Send(std::uint8_t status, std::uint32_t stamp, std::uint8_t data1 = 0, std::uint8_t data2 = 0)
    {
        ASSERT_TRUE(backend.Send(0, status, data1, data2, stamp));
    }

    ManualTimeSource clock;
    VirtualMidiInputBackend backend;
    KVMidiIn input;
};

}  // namespace

TEST_F(MidiInputTest, TempoIsTheMeanOfTheLast48ClockIntervals)
{
    EXPECT_TRUE(input.IsOpen());
    EXPECT_FALSE(Read(input).running);
    Send(Start, 0);
    // 25 ms a clock at 24 clocks a beat is 600 ms a beat, 100 beats per minute; the tempo is 2500
    // divided by the mean interval in ms.
    for (int n = 1; n <= 60; ++n) {
        Send(Clock, static_cast<std::uint32_t>(25 * n));
        const SyncReading r = Read(input);
        ASSERT_TRUE(r.running);
        // The first clock after Start counts as 0.
        EXPECT_EQ(r.clocks, n - 1);
        EXPECT_EQ(r.time, 5000u + 25u * static_cast<std::uint32_t>(n));
        if (n <= 12) {
            EXPECT_DOUBLE_EQ(r.tempo, 120.0) << n;  // no estimate yet
        } else if (n == 13) {
            // At 13 clocks there are 12 real 25 ms intervals; the other 36 of the 48 still hold
            // 1000/48 ms, the interval at the starting 120, giving 2500 / 21.875 ≈ 114.3.
            EXPECT_NEAR(r.tempo, 2500.0 / ((12 * 25 + 36 * 1000.0 / 48) / 48), 1e-9);  // 114.3
        } else if (n >= 49) {
            EXPECT_NEAR(r.tempo, 100.0, 1e-9) << n;
        }
    }
}

TEST_F(MidiInputTest, SongPositionStartContinueAndStop)
{
    Send(Start, 0);
    Send(Clock, 10);
    EXPECT_EQ(Read(input).clocks, 0);  // Start, then the first clock: 0
    // Song position pointer of 4 sixteenth notes, 6 clocks each: the count becomes 24, and the
    // next clock makes it 25.
    Send(0xF2, 20, 4, 0);              // four sixteenth notes
    EXPECT_EQ(Read(input).clocks, 24);
    Send(Clock, 30);
    Send(Stop, 40);
    EXPECT_FALSE(Read(input).running);
    EXPECT_FALSE(input.IsClockRunning());
    Send(Continue, 50);
    const SyncReading r = Read(input);
    EXPECT_TRUE(r.running);
    EXPECT_EQ(r.clocks, 25);  // Continue keeps the count
    // The time of the Continue message, 5000 + 50.
    EXPECT_EQ(r.time, 5050u);
}

TEST_F(MidiInputTest, ClocksWithEqualTimestampsLeaveTheTempoFiniteAndPositive)
{
    Send(Start, 0);
    // Thirty zero intervals: none is counted, so the tempo keeps its starting 120.
    for (int n = 0; n < 30; ++n)
        Send(Clock, 100);
    SyncReading r = Read(input);
    EXPECT_TRUE(std::isfinite(r.tempo));
    EXPECT_DOUBLE_EQ(r.tempo, 120.0);
    // Then a steady 25 ms: only real intervals count.
    for (int n = 1; n <= 48; ++n)
        Send(Clock, static_cast<std::uint32_t>(100 + 25 * n));
    r = Read(input);
    EXPECT_NEAR(r.tempo, 100.0, 1e-9);
    // A timestamp going backwards is no interval either.
    Send(Clock, 50);
    EXPECT_NEAR(Read(input).tempo, 100.0, 1e-9);
}

TEST_F(MidiInputTest, ChannelMessagesGoToTheClosureAndAFailedDeviceStopsTheClock)
{
    struct Seen {
        std::vector<MidiMessageBytes> messages;
    } seen;
    KVMidiMessageClosure closure;
    // The closure gets its object pointer back and records each message it is given; the real-time
    // Start does not reach it.
    closure.code = [](void* object, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) noexcept {
        static_cast<Seen*>(object)->messages.push_back({status, data1, data2});
    };
    closure.object = &seen;
    input.SetOnMessage(&closure);
    EXPECT_EQ(input.OnMessage(), &closure);
    Send(0x90, 1, 60, 100);
    Send(Start, 2);
    Send(0xB3, 3, 7, 64);
    // With no closure set, the next control change is not recorded.
    input.SetOnMessage(nullptr);
    Send(0xB3, 4, 7, 65);
    EXPECT_EQ(seen.messages, (std::vector<MidiMessageBytes>{{0x90, 60, 100}, {0xB3, 7, 64}}));

    EXPECT_TRUE(input.IsClockRunning());
    // A failure of device 0 stops the clock that Start set running.
    backend.SendFailure(0);
    EXPECT_FALSE(input.IsClockRunning());
}

TEST_F(MidiInputTest, ADeviceThatFailsToOpenStaysClosedAndSaysWhy)
{
    input.Close();
    EXPECT_FALSE(input.IsOpen());
    // Device 0's next open fails as busy: Open throws EMidiInError carrying the result as its code
    // and the result's text as its message.
    backend.SetOpenResult(0, MidiResult::DeviceBusy);
    try {
        input.Open();
        FAIL() << "Open succeeded";
    } catch (const EMidiInError& error) {
        EXPECT_EQ(error.Code(), static_cast<int>(MidiResult::DeviceBusy));
        EXPECT_EQ(std::string(error.what()), platform::MidiErrorText(MidiResult::DeviceBusy));
    }
    EXPECT_FALSE(input.IsOpen());
    EXPECT_FALSE(backend.IsOpen(0));

    // With no devices the index stays -1, Open answers true without opening anything, and an index
    // past the list is not taken.
    VirtualMidiInputBackend none({}, clock);
    KVMidiIn nothing(none);
    EXPECT_EQ(nothing.DeviceIndex(), -1);
    EXPECT_TRUE(nothing.Open());  // nothing to open
    EXPECT_FALSE(nothing.IsOpen());
    nothing.SetDeviceIndex(3);
    EXPECT_EQ(nothing.DeviceIndex(), -1);
}

// --- the engine's MIDI inputs and the chase ---------------------------------

namespace {

class MidiEngineTest : public RealTimeFixture {
protected:
    void SetUp() override
    {
        RealTimeFixture::SetUp();
        MakeEngine(false, 16384, 2);
    }
    // MIDI device 0 ("Keys") sends a Start and 49 clocks 25 ms apart: 100
    // beats per minute, clock count 48. Answers the time of the last clock.
    std::uint32_t RunMidiClock(int device = 0)
    {
        // Clock stamps count from the time source's reading, so the last clock falls at that
        // reading plus 49 × 25 ms.
        const std::uint32_t opened = backend.Clock().Milliseconds();
        midi.Send(device, Start, 0, 0, 0);
        for (int n = 1; n <= 49; ++n)
            midi.Send(device, Clock, 0, 0, static_cast<std::uint32_t>(25 * n));
        return opened + 49 * 25;
    }
    unsigned TakeMessage()
    {
        TRealTimeEngineMessage m;
        return engine->TakeMessage(m) ? m.message : 0;
    }
    // The MIDI position at play time t, 100 beats per minute, count 48.
    double MidiPosition(std::uint32_t t, std::uint32_t lastClock, double offset = 0.0) const
    {
        // 100 beats a minute at 24 clocks a beat is 0.04 clocks per ms (0.0004 × 100); the offset
        // in ms is taken off first, and 48 is the count at the last clock. Example: 100 ms after
        // it gives 48 + 4 = 52.
        return (static_cast<double>(t - lastClock) - offset) * 0.0004 * 100.0 + 48;
    }

    // 100 beats a minute is 40 clocks a second, so 44,100 / 40 = 1102.5 samples per clock.
    static constexpr double Nominal = 44100.0 / (100.0 / 60.0 * 24.0);  // 1102.5 samples per clock
};

}  // namespace

TEST_F(MidiEngineTest, InputsNamingOneDeviceShareTheControllersInput)
{
    ASSERT_EQ(engine->ControllersInput().DeviceIndex(), 0);
    ASSERT_EQ(engine->SyncInput().DeviceIndex(), 0);
    EXPECT_TRUE(engine->CanEnableMidiControllers());
    EXPECT_TRUE(engine->CanChaseSync());
    // Chase sync on the same device opens the controllers input, not the sync input, so the device
    // is opened once.
    ASSERT_TRUE(engine->EnableChaseSync());
    EXPECT_TRUE(engine->ControllersInput().IsOpen());
    EXPECT_FALSE(engine->SyncInput().IsOpen());
    ASSERT_TRUE(engine->EnableMidiControllers());
    ASSERT_TRUE(engine->DisableMidiControllers());
    EXPECT_TRUE(engine->ControllersInput().IsOpen());  // chase sync keeps it
    EXPECT_TRUE(midi.IsOpen(0));
    ASSERT_TRUE(engine->DisableChaseSync());
    // Only with both users off are the shared input and its device closed.
    EXPECT_FALSE(engine->ControllersInput().IsOpen());
    EXPECT_FALSE(midi.IsOpen(0));
}

TEST_F(MidiEngineTest, SettingDevicesKeepsUnchangedInputsAndHandsASharedInputOver)
{
    engine->EnableMidiControllers();
    engine->EnableChaseSync();
    RunMidiClock();
    // The first argument is the controllers' device and the second the sync device, as the checks
    // below show.
    engine->SetMidiDevices(0, 0);  // unchanged: nothing is reopened
    EXPECT_TRUE(engine->ControllersInput().IsClockRunning());

    // Controllers move to device 1; the sync input takes over device 0 and the clock already
    // running on it.
    engine->SetMidiDevices(1, 0);
    EXPECT_TRUE(engine->IsMidiControllersEnabled());
    EXPECT_TRUE(engine->IsChaseSyncEnabled());
    EXPECT_EQ(engine->ControllersInput().DeviceIndex(), 1);
    EXPECT_TRUE(engine->ControllersInput().IsOpen());
    EXPECT_TRUE(engine->SyncInput().IsOpen());
    EXPECT_TRUE(midi.IsOpen(0));
    EXPECT_TRUE(midi.IsOpen(1));
    RunMidiClock(0);
    EXPECT_TRUE(engine->SyncInput().IsClockRunning());
    const std::uint32_t queued = server.QueuedCount();
    // A control change on device 1 reaches the controllers input, which queues one event on the
    // server.
    midi.Send(1, 0xB0, 70, 1, 0);
    EXPECT_EQ(server.QueuedCount(), queued + 1);

    // A device that fails to open is reported and left off.
    engine->DisableMidiControllers();
    engine->EnableMidiControllers();
    midi.SetOpenResult(0, MidiResult::DeviceBusy);
    // Device 0 is busy: the failing controllers input is reported by the exception and switched
    // off, while sync stays open on device 1.
    EXPECT_THROW(engine->SetMidiDevices(0, 1), EMidiInError);
    EXPECT_FALSE(engine->IsMidiControllersEnabled());
    EXPECT_FALSE(engine->ControllersInput().IsOpen());
    EXPECT_TRUE(engine->IsChaseSyncEnabled());
    EXPECT_TRUE(engine->SyncInput().IsOpen());
    EXPECT_EQ(engine->SyncInput().DeviceIndex(), 1);
    EXPECT_THROW(engine->EnableMidiControllers(), EMidiInError);
    EXPECT_FALSE(engine->IsMidiControllersEnabled());
}

TEST_F(MidiEngineTest, ControllerMessagesAreStampedOnTheStreamsClock)
{
    struct Recorder {
        void OnValue(int value) { values.push_back(value); }
        std::vector<int> values;
    } recorder;
    PLMidiControlCallback<Recorder> client(&recorder, &Recorder::OnValue, &server);
    client.SetSource(MidiControlChange7, 2, 80);
    engine->EnableMidiControllers();
    // A message stamped 0 arrives at 123456 on the stream's clock, so it is dispatched at that
    // time and not a millisecond before.
    backend.Clock().SetMilliseconds(123456);
    midi.Send(0, 0xB2, 80, 99, 0);
    server.DispatchUntil(123455);
    EXPECT_TRUE(recorder.values.empty());
    server.DispatchUntil(123456);
    // The 7-bit value 99 arrives shifted left by 7: 12672.
    EXPECT_EQ(recorder.values, std::vector<int>{99 << 7});
}

TEST_F(MidiEngineTest, ChaseLocksPlansAndLetsGo)
{
    engine->EnableChaseSync();
    const std::uint32_t last = RunMidiClock();
    const std::uint32_t play = last + 100;
    document->SetSamplesPerTick(Nominal);

    // 4096 frames played 100 ms after the last clock: locked, and the document's clock seated at
    // 48 + 100 × 0.04 = 52.
    ChaseSync(4096, play);
    EXPECT_TRUE(engine->IsSyncLocked());
    EXPECT_EQ(TakeMessage(), PLSyncLockedMessage);
    EXPECT_TRUE(document->IsClockRunning());
    EXPECT_NEAR(document->GetClockPosition(), MidiPosition(play, last), 1e-9);
    // A clock already at the MIDI rate: every sub-block at the nominal rate.
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(engine->PlannedSamplesPerTick(k), Nominal, 1e-6) << k;
    // 4096 frames make 16 sub-blocks of 256; entry 16 lies past the plan.
    EXPECT_EQ(engine->PlannedSamplesPerTick(16), 0.0);

    // The buffer sets the plan before each sub-block.
    std::vector<double> applied;
    engine->SetBlockHook([&] { applied.push_back(document->GetSamplesPerTick()); });
    DeviceBuffers b(engine->WaveStream(), 4096);
    // Half a clock ahead of the MIDI position: the first sub-block has more samples per tick so
    // the clock falls back.
    document->SetClockPosition(MidiPosition(play, last) + 0.5);
    ProcessBuffer(b, play);
    ASSERT_EQ(applied.size(), 16u);
    for (int k = 0; k < 16; ++k)
        EXPECT_DOUBLE_EQ(applied[static_cast<std::size_t>(k)], engine->PlannedSamplesPerTick(k)) << k;
    EXPECT_GT(applied[0], Nominal);  // ahead: slower first
    engine->SetBlockHook(nullptr);

    // Far off: re-seated at the MIDI position of the buffer's start.
    document->SetClockPosition(MidiPosition(play, last) + 1000.0);
    ChaseSync(4096, play);
    EXPECT_NEAR(document->GetClockPosition(), MidiPosition(play, last), 1e-9);
    EXPECT_DOUBLE_EQ(document->GetSamplesPerTick(), Nominal);

    // Stop loses the lock once: the document's clock stops, one message is queued and no second
    // follows.
    midi.Send(0, Stop, 0, 0, 2000);
    ChaseSync(4096, play);
    EXPECT_FALSE(engine->IsSyncLocked());
    EXPECT_FALSE(document->IsClockRunning());
    EXPECT_EQ(TakeMessage(), PLSyncLostMessage);
    EXPECT_EQ(TakeMessage(), 0u);
}

TEST_F(MidiEngineTest, SyncOffsetKeepsTheClockBehindTheMidiClock)
{
    engine->EnableChaseSync();
    const std::uint32_t last = RunMidiClock();
    engine->SetSyncOffset(10.0);
    // 50 ms after the last clock is 48 + 2 = 50; the 10 ms offset keeps the clock 10 × 0.04 = 0.4
    // clocks behind.
    ChaseSync(4096, last + 50);
    EXPECT_NEAR(document->GetClockPosition(), MidiPosition(last + 50, last, 10.0), 1e-9);
    EXPECT_NEAR(MidiPosition(last + 50, last) - document->GetClockPosition(), 10 * 0.04, 1e-9);

    // Switching chase sync off lets go without a message.
    TakeMessage();
    engine->DisableChaseSync();
    // Chase sync already off: the lock is let go and nothing is queued.
    ChaseSync(4096, last + 50);
    EXPECT_FALSE(engine->IsSyncLocked());
    EXPECT_EQ(TakeMessage(), 0u);
}

TEST_F(MidiEngineTest, ChasePlansOnlyTwoToSixtyFourSubBlocksAndStaysPositive)
{
    engine->EnableChaseSync();
    const std::uint32_t last = RunMidiClock();
    const std::uint32_t play = last + 40;
    // 256 frames make 1 sub-block and 65 × 256 make 65, both outside 2..64: nothing is planned and
    // the rate stays nominal.
    for (int frames : {256, 65 * 256}) {
        ChaseSync(frames, play);
        EXPECT_TRUE(engine->IsSyncLocked());
        EXPECT_EQ(engine->PlannedSamplesPerTick(0), 0.0) << frames;
        EXPECT_DOUBLE_EQ(document->GetSamplesPerTick(), Nominal);
    }

    // Three sub-blocks: no entry is left at zero.
    document->SetClockPosition(MidiPosition(play, last));
    // 768 frames are 3 sub-blocks of 256, each planned with a positive rate.
    ChaseSync(768, play);
    for (int k = 0; k < 3; ++k)
        EXPECT_GT(engine->PlannedSamplesPerTick(k), 0.0) << k;

    // A fast clock just ahead of the MIDI clock covers its ticks before the
    // middle sub-block: that entry takes the slowest rate of the chase
    // instead of a negative one.
    const double due = (1024 / 44.1 + (play - last)) * 0.04 + 48;  // MIDI position at the buffer's end
    // Just over half the buffer's ticks at nominal, about 0.464 clocks, behind due; at 0.6 ×
    // nominal samples per tick the clock would run past due within the buffer.
    document->SetClockPosition(due - 1024 / (2 * Nominal) * 1.0001);
    document->SetSamplesPerTick(0.6 * Nominal);
    ChaseSync(1024, play);
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(std::isfinite(engine->PlannedSamplesPerTick(k))) << k;
        EXPECT_GT(engine->PlannedSamplesPerTick(k), 0.0) << k;
    }
    // The middle entry takes the slowest rate of the chase, twice nominal, 2205 samples per tick.
    EXPECT_DOUBLE_EQ(engine->PlannedSamplesPerTick(1), 2 * Nominal);
}
