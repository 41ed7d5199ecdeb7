/*
 * Tests of the real-time engine through RealTimeFixture. Each test builds an engine with
 * MakeEngine, points input and output slots at test devices and creates sound-slot contraptions in
 * the document. It then starts audio or a preview, pushes hand-filled DeviceBuffers through
 * Process or ProcessPreviewBuffer, and checks device samples, the stream's layout, meter snapshots
 * and messages. The settings tests go through a PLSettingsStore and RealTimeEngineCreate instead.
 * The fixture's test clock is set before each GetDisplaySnapshot, because a snapshot is shown only
 * once its due time is reached.
 */
#include "tests/engine/realtime_test_support.h"

#include "platform/settings/settings_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace {

// Play time in milliseconds given with each buffer by default; the snapshot checks set the test
// clock to it so that the buffer's first snapshot is due.
constexpr std::uint32_t kPlayTime = 100500;

class RealTimeEngineTest : public RealTimeFixture {
protected:
    // Joins output 0 to input 0 and output 1 to input 1, so left feeds left and right feeds right.
    void Connect(PLContraption* from, PLContraption* to)
    {
        document->Connect(from, 0, to, 0);
        document->Connect(from, 1, to, 1);
    }
    // Every buffer carries the same play time unless a test passes its own, as the snapshot and
    // MIDI tests do.
    void Process(DeviceBuffers& b, std::uint32_t playTime = kPlayTime) { ProcessBuffer(b, playTime); }
    // Every output slot names no device, every input slot none.
    void ClearDevices()
    {
        // Run right after MakeEngine, so that only the slots a test sets afterwards open a device.
        for (int i = 0; i < TRealTimeEngine::kSlots; ++i) {
            engine->SetInDevice(i, 0);
            engine->SetOutDevice(i, 0);
        }
    }
    // A value as a device sample after a pass through the patch at gain 1:
    // v * 2^-15 * 32767, truncated.
    static std::int16_t Through(int v) { return static_cast<std::int16_t>(v * (32767.0 / 32768.0)); }
};

}  // namespace

// Slot 1 runs AuxIn1 through a Probe to AuxOut1 on LineIn and Speakers. Traced cases: left 16384
// doubles to 32768 and clamps to 32767; -32768 doubles and clamps to -32767, not -32768; 100
// doubles to 200 and truncates to 199; the right side at gain 1 only truncates, so 1234 gives 1233
// and -32768 gives -32767.
TEST_F(RealTimeEngineTest, ConvertsDeviceSamplesWithClamping)
{
    MakeEngine();
    ClearDevices();
    engine->SetInDevice(1, LineIn);
    engine->SetOutDevice(1, Speakers);
    PLContraption* in = Make("AuxIn1");
    PLContraption* probe = Make("Probe");
    PLContraption* out = Make("AuxOut1");
    Probe(probe)->gain.Set(2.0);  // left doubled, right as it is
    Connect(in, probe);
    Connect(probe, out);
    ASSERT_TRUE(engine->StartAudio());
    // Both slot-1 devices sit in stream slot 0, since they are the only devices opened in their
    // direction.
    ASSERT_EQ(engine->InputStreamSlot(1), 0);
    ASSERT_EQ(engine->OutputStreamSlot(1), 0);

    const struct {
        std::int16_t left, right, wantLeft, wantRight;
    } cases[] = {
        {16384, 1234, 32767, 1233},     {20000, -1234, 32767, -1233}, {-20000, 0, -32767, 0},
        {-32768, 32767, -32767, 32766}, {100, -32768, 199, -32767},
    };
    DeviceBuffers b(engine->WaveStream(), 1024);
    // Frames cycle through the five cases by i % 5, so every case is checked about 205 times in
    // the one buffer.
    for (int i = 0; i < b.frames; ++i) {
        b.In(0, i, 0) = cases[i % 5].left;
        b.In(0, i, 1) = cases[i % 5].right;
    }
    Process(b);
    for (int i = 0; i < b.frames; ++i) {
        ASSERT_EQ(b.Out(0, i, 0), cases[i % 5].wantLeft) << "frame " << i;
        ASSERT_EQ(b.Out(0, i, 1), cases[i % 5].wantRight) << "frame " << i;
    }
    backend.Clock().SetMilliseconds(kPlayTime);
    const MeterSnapshot shown = engine->GetDisplaySnapshot();
    EXPECT_EQ(shown.dueTime, kPlayTime);
    // Both input channels carry full-scale -32768, which shows as 32768/32767, just above 1. The
    // clamped left output shows as 32767/32768.
    EXPECT_FLOAT_EQ(shown.inputPeaks[1].left, 32768.0f / 32767.0f);
    EXPECT_FLOAT_EQ(shown.inputPeaks[1].right, 32768.0f / 32767.0f);
    EXPECT_FLOAT_EQ(shown.outputPeaks[1].left, 32767.0f / 32768.0f);
    // Slot 0 names no device and has no contraption, so its meter stays at 0.
    EXPECT_FLOAT_EQ(shown.outputPeaks[0].left, 0.0f);
}

TEST_F(RealTimeEngineTest, SlotsSharingAStereoPairAreSummedThere)
{
    // SoundOut and AuxOut2 on the stereo Speakers, AuxOut1 on Quad Out.
    MakeEngine();
    ClearDevices();
    engine->SetInDevice(1, LineIn);
    engine->SetOutDevice(0, Speakers);
    engine->SetOutDevice(1, QuadOut);
    engine->SetOutDevice(2, Speakers);
    PLContraption* in = Make("AuxIn1");
    for (const char* type : {"SoundOut", "AuxOut1", "AuxOut2"})
        Connect(in, Make(type));
    ASSERT_TRUE(engine->StartAudio());

    // The two slots on Speakers share stream slot 0, and Quad Out becomes stream slot 1.
    EXPECT_EQ(engine->OutputStreamSlot(0), 0);
    EXPECT_EQ(engine->OutputStreamSlot(2), 0);
    EXPECT_EQ(engine->OutputStreamSlot(1), 1);
    // OutputOrder places the Speakers slots 0 and 2 next to each other, ahead of slot 1.
    EXPECT_EQ(engine->OutputOrder(0), 0);
    EXPECT_EQ(engine->OutputOrder(1), 2);
    EXPECT_EQ(engine->OutputOrder(2), 1);
    const KVWaveStream& stream = engine->WaveStream();
    EXPECT_EQ(stream.OutputDevices(0), Speakers);
    EXPECT_EQ(stream.OutputDevices(1), QuadOut);
    // Quad Out opens with only two channels, since one slot plays on it.
    EXPECT_EQ(stream.OutputDeviceChannels(1), 2);
    // Bits 0 and 1 are set, one for each opened output stream slot.
    EXPECT_EQ(stream.OutputDeviceMask(), 3);

    DeviceBuffers b(stream, 512);
    for (int i = 0; i < b.frames; ++i) {
        b.In(0, i, 0) = 1000;
        b.In(0, i, 1) = -3000;
    }
    Process(b);
    // Speakers sum SoundOut and AuxOut2, each fed the same input: 1000 + 1000 = 2000 and -3000 -
    // 3000 = -6000. Quad Out carries AuxOut1 alone.
    EXPECT_EQ(b.Out(0, 7, 0), Through(2000));
    EXPECT_EQ(b.Out(0, 7, 1), Through(-6000));
    EXPECT_EQ(b.Out(1, 7, 0), Through(1000));
    EXPECT_EQ(b.Out(1, 7, 1), Through(-3000));
    backend.Clock().SetMilliseconds(kPlayTime);
    const MeterSnapshot shown = engine->GetDisplaySnapshot();
    EXPECT_EQ(shown.outputPeaks[0].left, shown.outputPeaks[2].left);  // the group shares its peaks
    // The summed group on Speakers peaks higher than the single slot on Quad Out.
    EXPECT_GT(shown.outputPeaks[0].left, shown.outputPeaks[1].left);
}

TEST_F(RealTimeEngineTest, LaterSlotsOnADeviceTakeTheNextPairAndWrapAround)
{
    // SoundOut, AuxOut1, AuxOut2 on the 4-channel Quad Out: pairs 1-2, 3-4,
    // then 1-2 again, where SoundOut and AuxOut2 are summed.
    MakeEngine();
    ClearDevices();
    engine->SetInDevice(1, LineIn);
    for (int i = 0; i < 3; ++i)
        engine->SetOutDevice(i, QuadOut);
    PLContraption* in = Make("AuxIn1");
    Connect(in, Make("SoundOut"));
    PLContraption* aux1 = Make("AuxOut1");
    document->Connect(in, 1, aux1, 0);  // right input on both sides of AuxOut1
    document->Connect(in, 1, aux1, 1);
    Connect(in, Make("AuxOut2"));
    ASSERT_TRUE(engine->StartAudio());

    // Slot 0 takes channels 0-1 and slot 1 takes 2-3. Slot 2 would need 4-5 on a 4-channel device,
    // so it wraps to 0.
    EXPECT_EQ(engine->OutputPairOffset(0), 0);
    EXPECT_EQ(engine->OutputPairOffset(1), 2);
    EXPECT_EQ(engine->OutputPairOffset(2), 0);
    EXPECT_EQ(engine->WaveStream().OutputDeviceChannels(0), 4);
    // Both pairs of Quad Out are in use, so no pair needs silencing.
    EXPECT_EQ(engine->IdlePairCount(), 0);

    DeviceBuffers b(engine->WaveStream(), 256);
    for (int i = 0; i < b.frames; ++i) {
        b.In(0, i, 0) = 500;
        b.In(0, i, 1) = 70;
    }
    Process(b);
    // Channels 0-1 sum SoundOut and AuxOut2: 500 + 500 = 1000 and 70 + 70 = 140. Channels 2-3 are
    // AuxOut1, which hears the right input, 70, on both sides.
    EXPECT_EQ(b.Out(0, 3, 0), Through(1000));
    EXPECT_EQ(b.Out(0, 3, 1), Through(140));
    EXPECT_EQ(b.Out(0, 3, 2), Through(70));
    EXPECT_EQ(b.Out(0, 3, 3), Through(70));
}

TEST_F(RealTimeEngineTest, PairsOfAnOpenedDeviceThatNoSlotPlaysOnAreSilenced)
{
    // Three slots name the 6-channel device; only AuxOut2 exists: it plays
    // on channels 5-6 and channels 1-4 get silence every buffer.
    MakeEngine();
    ClearDevices();
    engine->SetInDevice(1, LineIn);
    for (int i = 0; i < 3; ++i)
        engine->SetOutDevice(i, SixOut);
    Connect(Make("AuxIn1"), Make("AuxOut2"));
    ASSERT_TRUE(engine->StartAudio());
    EXPECT_EQ(engine->WaveStream().OutputDeviceChannels(0), 6);
    // AuxOut2 is slot 2, the third pair, so it starts at channel 4. The pairs at 0 and 2 belong to
    // slots 0 and 1, which have no contraption, so two pairs are idle.
    EXPECT_EQ(engine->OutputPairOffset(2), 4);
    EXPECT_EQ(engine->IdlePairCount(), 2);

    DeviceBuffers b(engine->WaveStream(), 512);
    b.FillOutputs(777);  // what the device buffer held before
    for (int i = 0; i < b.frames; ++i)
        b.In(0, i, 0) = b.In(0, i, 1) = 2000;
    Process(b);
    for (int i : {0, 300, 511}) {
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(b.Out(0, i, c), 0) << i << " " << c;
        EXPECT_EQ(b.Out(0, i, 4), Through(2000));
        EXPECT_EQ(b.Out(0, i, 5), Through(2000));
    }
}

// SoundIn (slot 0) and AuxIn1 (slot 1) both name Quad In. It opens once, as stream slot 0 (mask
// 1), with four channels: slot 0 reads channels 0-1 and slot 1 reads 2-3.
TEST_F(RealTimeEngineTest, SoundInAndAuxInShareAFourChannelInput)
{
    MakeEngine();
    ClearDevices();
    engine->SetInDevice(0, QuadIn);
    engine->SetInDevice(1, QuadIn);
    engine->SetOutDevice(0, Speakers);
    engine->SetOutDevice(1, QuadOut);
    Connect(Make("SoundIn"), Make("SoundOut"));
    Connect(Make("AuxIn1"), Make("AuxOut1"));
    ASSERT_TRUE(engine->StartAudio());
    EXPECT_EQ(engine->InputStreamSlot(0), 0);
    EXPECT_EQ(engine->InputStreamSlot(1), 0);
    EXPECT_EQ(engine->InputPairOffset(1), 2);
    EXPECT_EQ(engine->WaveStream().InputDeviceChannels(0), 4);
    EXPECT_EQ(engine->WaveStream().InputDeviceMask(), 1);

    DeviceBuffers b(engine->WaveStream(), 256);
    for (int i = 0; i < b.frames; ++i)
        for (int c = 0; c < 4; ++c)
            b.In(0, i, c) = static_cast<std::int16_t>(100 * (c + 1));
    Process(b);
    EXPECT_EQ(b.Out(0, 9, 0), Through(100));
    EXPECT_EQ(b.Out(0, 9, 1), Through(200));
    // AuxOut1 on Quad Out hears channels 2-3, 300 and 400, through AuxIn1.
    EXPECT_EQ(b.Out(1, 9, 0), Through(300));
    EXPECT_EQ(b.Out(1, 9, 1), Through(400));
}

TEST_F(RealTimeEngineTest, APairWhoseContraptionIsGoneFallsSilent)
{
    MakeEngine();
    ClearDevices();
    engine->SetInDevice(1, LineIn);
    engine->SetOutDevice(1, Speakers);
    PLContraption* out = Make("AuxOut1");
    Connect(Make("AuxIn1"), out);
    ASSERT_TRUE(engine->StartAudio());
    DeviceBuffers b(engine->WaveStream(), 256);
    for (int i = 0; i < b.frames; ++i)
        b.In(0, i, 0) = b.In(0, i, 1) = 4000;
    Process(b);
    ASSERT_EQ(b.Out(0, 0, 0), Through(4000));

    document->DeleteContraption(out);  // audio has not been restarted yet
    // The outputs are refilled with 4321, so reading 0 proves the engine wrote silence for the
    // deleted slot's pair rather than skipping it.
    b.FillOutputs(4321);
    Process(b);
    for (int i = 0; i < b.frames; ++i)
        ASSERT_TRUE(b.Out(0, i, 0) == 0 && b.Out(0, i, 1) == 0) << "frame " << i;
}

TEST_F(RealTimeEngineTest, BuffersRunWholeSubBlocksAndSnapshotsEveryEighth)
{
    // An output buffer size of 16384 makes 4096-frame buffers, as 4096 gives 1024 frames in the
    // tests below. At 256 frames a sub-block, 4096 / 256 = 16 hook calls.
    MakeEngine(false, 16384, 2);
    ClearDevices();
    engine->SetInDevice(1, LineIn);
    engine->SetOutDevice(1, Speakers);
    Connect(Make("AuxIn1"), Make("AuxOut1"));
    ASSERT_TRUE(engine->StartAudio());
    int subBlocks = 0;
    engine->SetBlockHook([&subBlocks] { ++subBlocks; });

    DeviceBuffers b(engine->WaveStream(), 4096);
    for (int i = 0; i < b.frames; ++i)
        b.In(0, i, 0) = b.In(0, i, 1) = 32767;
    Process(b, kPlayTime);
    EXPECT_EQ(subBlocks, 16);

    // Snapshots of sub-blocks 0 and 8, shown once their sound is due.
    backend.Clock().SetMilliseconds(kPlayTime - 1);
    // Before the play time, no snapshot is due yet and dueTime reads 0.
    EXPECT_EQ(engine->GetDisplaySnapshot().dueTime, 0u);
    backend.Clock().SetMilliseconds(kPlayTime + 45);
    // At +45 ms only sub-block 0's snapshot is due; sub-block 8's falls at +46.
    EXPECT_EQ(engine->GetDisplaySnapshot().dueTime, kPlayTime);
    backend.Clock().SetMilliseconds(kPlayTime + 46);  // trunc(8 * 5.805)
    const MeterSnapshot second = engine->GetDisplaySnapshot();
    EXPECT_EQ(second.dueTime, kPlayTime + 46);
    // Input 32767 leaves as Through(32767) = 32766, shown over 32768.
    const float full = 32766.0f / 32768.0f;
    EXPECT_FLOAT_EQ(second.outputPeaks[1].left, full);
    EXPECT_DOUBLE_EQ(second.tempo, 120.0);

    // One silent sub-block later the peak has fallen to 0.595 of it.
    for (int i = 0; i < b.frames; ++i)
        b.In(0, i, 0) = b.In(0, i, 1) = 0;
    // The second buffer plays at +93 ms, about 4096 / 44100 s after the first. Its sub-block 0 is
    // silent, and its snapshot is due at once, so the held peak has decayed once by PeakDecay.
    Process(b, kPlayTime + 93);
    backend.Clock().SetMilliseconds(kPlayTime + 93);
    const MeterSnapshot third = engine->GetDisplaySnapshot();
    EXPECT_EQ(third.dueTime, kPlayTime + 93);
    EXPECT_FLOAT_EQ(third.outputPeaks[1].left, full * TRealTimeEngine::PeakDecay);
    EXPECT_NEAR(third.outputPeaks[1].left / full, 0.595, 0.001);
}

TEST_F(RealTimeEngineTest, MidiControlIsDispatchedOneBufferLate)
{
    // 1024-frame buffers: a 24 ms period, four sub-blocks. Sub-block k takes
    // the events stamped up to now - 24 + trunc((k + 1) * 5.805) ms.
    MakeEngine(false, 4096, 2);
    struct Recorder {
        // Logs each value together with the number of sub-blocks finished so far, so the test sees
        // in which sub-block an event arrived.
        void OnValue(int value) { seen.push_back({value, *subBlock}); }
        std::vector<std::pair<int, int>> seen;
        int* subBlock;
    };
    int subBlock = 0;
    Recorder recorder{{}, &subBlock};
    PLMidiControlCallback<Recorder> client(&recorder, &Recorder::OnValue, &server);
    // Listens for control-change 7 on MIDI channel 0; 0xB0 below is a control change on that
    // channel.
    client.SetSource(MidiControlChange7, 0, 7);
    engine->SetBlockHook([&subBlock] { ++subBlock; });

    const std::uint32_t now = 200000;
    backend.Clock().SetMilliseconds(now);
    const std::pair<std::uint32_t, int> events[] = {
        {now - 30, 1}, {now - 19, 2}, {now - 18, 3}, {now - 1, 4}, {now, 5},
    };
    for (const auto& [time, value] : events)
        server.ReceiveMidiAt(time, 0xB0, 7, static_cast<std::uint8_t>(value));
    DeviceBuffers b(engine->WaveStream(), 1024);
    Process(b, now + 24);
    // Received 7-bit values come out shifted left by 7. Traced with the rule above: sub-block 0
    // takes events up to now-24+5 = now-19 (values 1 and 2); sub-block 1 takes up to now-13 (value
    // 3); sub-block 2 takes up to now-7 (nothing); sub-block 3 takes up to now-1 (value 4). The
    // event stamped now waits for the next buffer.
    EXPECT_EQ(recorder.seen, (std::vector<std::pair<int, int>>{{1 << 7, 0}, {2 << 7, 0}, {3 << 7, 1}, {4 << 7, 3}}));
    backend.Clock().SetMilliseconds(now + 24);
    Process(b, now + 48);
    ASSERT_EQ(recorder.seen.size(), 5u);
    // In the next buffer, sub-block 0 reaches now+5, so value 5 arrives with four sub-blocks
    // already counted.
    EXPECT_EQ(recorder.seen[4], std::make_pair(5 << 7, 4));
}

TEST_F(RealTimeEngineTest, AnExceptionInsideABufferSilencesItAndCountsADropout)
{
    MakeEngine();
    ClearDevices();
    engine->SetOutDevice(1, Speakers);
    Make("AuxOut1");
    ASSERT_TRUE(engine->StartAudio());
    engine->SetBlockHook([] { throw std::runtime_error("hook failed"); });
    DeviceBuffers b(engine->WaveStream(), 512);
    b.FillOutputs(999);
    // The hook's exception stays inside the buffer call and does not reach the caller.
    EXPECT_NO_THROW(Process(b));
    // The whole output buffer, filled with 999 beforehand, is zeroed.
    EXPECT_TRUE(std::all_of(b.out[0].begin(), b.out[0].end(), [](std::int16_t v) { return v == 0; }));
    EXPECT_TRUE(engine->TakeDropoutFlag());
    // Reading the dropout flag clears it, so a second read is false.
    EXPECT_FALSE(engine->TakeDropoutFlag());
    engine->SetBlockHook(nullptr);
}

TEST_F(RealTimeEngineTest, SettingsOutsideWhatTheDialogOffersFallBack)
{
    PLSettingsStore store(folder / "settings.ini");
    const std::string wave = PLProductSettingsKey("WaveStream");
    const std::string midiKey = PLProductSettingsKey("MidiAndSync");
    // InDevice0 99 and OutDevice0 -3 name no device. The input size and count, 1000 and 9, are
    // rejected. Controllers device 7 does not exist. The output size and count, 8192 and 3, are
    // kept.
    store.WriteInteger(wave, "InDevice0", 99);
    store.WriteInteger(wave, "OutDevice0", -3);
    store.WriteInteger(wave, "OutDevice1", QuadOut);
    store.WriteInteger(wave, "InputBufferSize", 1000);
    store.WriteInteger(wave, "InputBufferCount", 9);
    store.WriteInteger(wave, "OutputBufferSize", 8192);
    store.WriteInteger(wave, "OutputBufferCount", 3);
    store.WriteInteger(wave, "Overdrive", 0);
    store.WriteInteger(midiKey, "ControllersDevice", 7);
    store.WriteInteger(midiKey, "SyncInDevice", 1);
    const double offset = 12.5;
    std::vector<std::uint8_t> bytes(8);
    // The sync offset is stored as the 8 raw bytes of a double.
    std::memcpy(bytes.data(), &offset, 8);
    store.WriteBinary(midiKey, "SyncOffset", bytes);

    MakeEngine();
    engine->RealTimeEngineCreate(store);
    const KVWaveStream& stream = engine->WaveStream();
    EXPECT_EQ(engine->InDevice(0), 0);
    EXPECT_EQ(engine->OutDevice(0), 0);
    EXPECT_EQ(engine->OutDevice(1), QuadOut);
    // The rejected input size and count become 16384 and 4, the controllers input becomes -1, and
    // the sync input 1 stays.
    EXPECT_EQ(stream.InputBufferSize(), 16384);
    EXPECT_EQ(stream.InputBufferCount(), 4);
    EXPECT_EQ(stream.OutputBufferSize(), 8192);
    EXPECT_EQ(stream.OutputBufferCount(), 3);
    EXPECT_FALSE(stream.Overdrive());
    EXPECT_EQ(engine->ControllersInput().DeviceIndex(), -1);
    EXPECT_EQ(engine->SyncInput().DeviceIndex(), 1);
    EXPECT_DOUBLE_EQ(engine->GetSyncOffset(), 12.5);

    // A larger output buffer raises the input buffer to its size.
    store.WriteInteger(wave, "OutputBufferSize", 65536);
    engine->RealTimeEngineCreate(store);
    EXPECT_EQ(stream.InputBufferSize(), 65536);

    // Written back on the way out and read the same.
    engine->SetInDevice(2, QuadIn);
    engine->RealTimeEngineDestroy(store);
    EXPECT_EQ(store.ReadInteger(wave, "InDevice2"), QuadIn);
    TRealTimeEngine again(testDevices, midi, &server);
    again.RealTimeEngineCreate(store);
    for (int i = 0; i < TRealTimeEngine::kSlots; ++i) {
        EXPECT_EQ(again.InDevice(i), engine->InDevice(i)) << i;
        EXPECT_EQ(again.OutDevice(i), engine->OutDevice(i)) << i;
    }
    EXPECT_EQ(again.WaveStream().OutputBufferSize(), 65536);
    EXPECT_EQ(again.WaveStream().OutputBufferCount(), 3);
    EXPECT_EQ(again.SyncInput().DeviceIndex(), 1);
    EXPECT_DOUBLE_EQ(again.GetSyncOffset(), 12.5);
}

TEST_F(RealTimeEngineTest, FreshEngineChoosesTheFirstDevicesAndNoStoredKeysKeepThem)
{
    MakeEngine();
    PLSettingsStore store(folder / "empty.ini");
    engine->RealTimeEngineCreate(store);
    // With nothing stored, slot 0 takes the first input and output device, other slots take none,
    // and the output buffer is 4096.
    EXPECT_EQ(engine->InDevice(0), LineIn);
    EXPECT_EQ(engine->OutDevice(0), Speakers);
    EXPECT_EQ(engine->OutDevice(1), 0);
    EXPECT_EQ(engine->WaveStream().OutputBufferSize(), 4096);
    // Device indices -1 and 42 are out of range, and slot 3 keeps 0 after each.
    engine->SetOutDevice(3, -1);
    EXPECT_EQ(engine->OutDevice(3), 0);
    engine->SetOutDevice(3, 42);
    EXPECT_EQ(engine->OutDevice(3), 0);
}

// With silent devices present, a device that fails to open, or an output that is never chosen, is
// replaced by the silent device. Audio still counts as on, and FallbackReason says why. In the
// busy-input case, Speakers opens as chosen and only the input falls back.
TEST_F(RealTimeEngineTest, TheSilentDeviceStandsInWhereNoChosenDeviceOpens)
{
    const struct {
        const char* name;
        int outDevice;
        int inDevice;
        bool useSoundIn;
        int wantOut;
        int wantIn;
    } cases[] = {
        {"broken output", BrokenOut, 0, false, SilentOut, 0},
        {"no output chosen", 0, 0, false, SilentOut, 0},
        {"busy input", Speakers, BusyIn, true, Speakers, SilentIn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MakeEngine(true);
        ClearDevices();
        engine->SetOutDevice(0, c.outDevice);
        engine->SetInDevice(0, c.inDevice);
        PLContraption* out = Make("SoundOut");
        PLContraption* in = c.useSoundIn ? Make("SoundIn") : nullptr;
        if (in)
            Connect(in, out);
        ASSERT_NO_THROW(engine->StartAudio());
        EXPECT_TRUE(engine->IsAudioEnabled());
        EXPECT_TRUE(engine->WaveStream().Active());
        EXPECT_EQ(engine->WaveStream().OutputDevices(engine->OutputStreamSlot(0)), c.wantOut);
        // A wantIn of 0 means the case has no input to check.
        if (c.wantIn) {
            EXPECT_EQ(engine->WaveStream().InputDevices(engine->InputStreamSlot(0)), c.wantIn);
        }
        EXPECT_FALSE(engine->FallbackReason().empty());
        StopEngine();
        // The contraptions are removed so the next case starts from an empty patch.
        document->DeleteContraption(out);
        if (in)
            document->DeleteContraption(in);
    }
}

TEST_F(RealTimeEngineTest, WithoutASilentDeviceFailuresPassToTheCaller)
{
    MakeEngine();
    ClearDevices();
    engine->SetOutDevice(0, BrokenOut);
    Make("SoundOut");
    // Without a silent device, the broken output's error reaches the caller, and audio stays off.
    EXPECT_THROW(engine->StartAudio(), EWaveOutError);
    EXPECT_FALSE(engine->IsAudioEnabled());
    EXPECT_FALSE(engine->WaveStream().Active());

    // With no output device chosen nothing opens, yet audio counts as on.
    engine->SetOutDevice(0, 0);
    EXPECT_TRUE(engine->StartAudio());
    EXPECT_TRUE(engine->IsAudioEnabled());
    EXPECT_FALSE(engine->WaveStream().Active());
    EXPECT_TRUE(engine->FallbackReason().empty());
}

TEST_F(RealTimeEngineTest, RestartsWhenTheSlotsInUseChange)
{
    MakeEngine();
    ClearDevices();
    engine->SetInDevice(0, LineIn);
    engine->SetOutDevice(0, Speakers);
    engine->SetOutDevice(1, QuadOut);
    PLContraption* soundIn = Make("SoundIn");
    Connect(soundIn, Make("SoundOut"));
    ASSERT_TRUE(engine->StartAudio());
    EXPECT_EQ(engine->InputStreamSlot(0), 0);
    // Slot 1 names Quad Out, but no AuxOut1 exists yet, so it has no stream slot.
    EXPECT_EQ(engine->OutputStreamSlot(1), -1);

    Make("AuxOut1");
    WhilePumping([&] { engine->RestartIfIOChanged(); });
    // RestartIfIOChanged notices the new AuxOut1 and opens Quad Out for slot 1.
    EXPECT_EQ(engine->OutputStreamSlot(1), 1);

    // "Use Input File" restarts without the device; back again with it.
    MGProperty* useADC = soundIn->GetProcessor()->GetPropertyTable()->FindProperty("UseADC");
    static_cast<MGBoolProperty*>(useADC)->Set(false);
    WhilePumping([&] { engine->RestartIfIOChanged(); });
    EXPECT_EQ(engine->InputStreamSlot(0), -1);
    // With UseADC off, no input device opens at all.
    EXPECT_EQ(engine->WaveStream().InputDeviceMask(), 0);
    static_cast<MGBoolProperty*>(useADC)->Set(true);
    WhilePumping([&] { engine->RestartIfIOChanged(); });
    EXPECT_EQ(engine->InputStreamSlot(0), 0);
    EXPECT_TRUE(engine->HasSoundOut());
}

// --- preview ---------------------------------------------------------------

TEST_F(RealTimeEngineTest, PreviewWhileAudioIsOffPlaysAMonoFileOnTwoChannelsAndReportsItsEnd)
{
    MakeEngine(false, 4096, 2);  // 1024-frame buffers
    const std::string path = PathOf("mono.wav");
    // Sample i equals i, so every output value shows which file frame played.
    std::vector<std::int16_t> samples(3000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(i);
    WriteWaveFile(path, 44100, 1, samples);

    ASSERT_TRUE(engine->StartPreview(42, path.c_str(), nullptr));
    const KVWaveStream& stream = engine->WaveStream();
    EXPECT_TRUE(engine->IsPreviewOnly());
    EXPECT_TRUE(stream.Active());
    EXPECT_EQ(stream.OutputDevices(0), Speakers);
    EXPECT_EQ(stream.OutputDeviceChannels(0), 2);
    EXPECT_EQ(stream.OutputDeviceMask(), 1);
    EXPECT_EQ(stream.InputDeviceMask(), 0);

    // The preroll filled both queued buffers: 2048 frames. The next buffer
    // holds the rest and reaches the end.
    DeviceBuffers b(stream, 1024);
    b.FillOutputs(-5);
    ProcessPreviewBuffer(b, 0);
    // The 3000 frames are mono, so both channels carry the same value. 2048 frames went to the
    // preroll, so this buffer holds frames 2048 to 2999 in output frames 0 to 951. Frame 952
    // onward is 0, not the -5 placed there.
    EXPECT_EQ(b.Out(0, 0, 0), 2048);
    EXPECT_EQ(b.Out(0, 0, 1), 2048);
    EXPECT_EQ(b.Out(0, 951, 1), 2999);
    EXPECT_EQ(b.Out(0, 952, 0), 0);
    TRealTimeEngineMessage message;
    ASSERT_TRUE(engine->TakeMessage(message));
    // The end message goes to the window number given to StartPreview.
    EXPECT_EQ(message.window, 42u);
    EXPECT_EQ(message.message, PLPreviewEndedMessage);
    ProcessPreviewBuffer(b, 0);
    EXPECT_FALSE(engine->TakeMessage(message));  // once only
    // After the end, the next buffer is silent and sends no second message.
    EXPECT_EQ(b.Out(0, 0, 0), 0);

    StopEngine();
    EXPECT_FALSE(stream.Active());
    EXPECT_FALSE(engine->IsPreviewOnly());
}

TEST_F(RealTimeEngineTest, PreviewOpensAtMostSixteenChannelsOnItsOwn)
{
    MakeEngine();
    engine->SetOutDevice(0, WideOut);
    const std::string path = PathOf("wide.wav");
    // The file has 20 channels, but the output device opens with 16.
    WriteWaveFile(path, 44100, 20, std::vector<std::int16_t>(20 * 100, 7));
    ASSERT_TRUE(engine->StartPreview(1, path.c_str(), nullptr));
    EXPECT_EQ(engine->WaveStream().OutputDeviceChannels(0), 16);
    DeviceBuffers b(engine->WaveStream(), 1024);
    // The buffer is only run: playing 20 file channels on 16 must finish without an error.
    ProcessPreviewBuffer(b, 0);
}

TEST_F(RealTimeEngineTest, APreviewOfAFileThatIsNoWaveStartsNothing)
{
    MakeEngine();
    const std::string path = PathOf("text.wav");
    WriteFile(path, "not a sound file");
    std::string failure;
    EXPECT_FALSE(engine->StartPreview(3, path.c_str(), nullptr, &failure));
    // The text file is refused, with a reason written to failure and no stream opened.
    EXPECT_FALSE(failure.empty());
    EXPECT_FALSE(engine->WaveStream().Active());
    EXPECT_FALSE(engine->IsPreviewOnly());

    SoundfileFormatInfo invalid;  // a record the caller read and found wanting
    EXPECT_FALSE(engine->StartPreview(3, path.c_str(), &invalid, &failure));
    EXPECT_FALSE(engine->WaveStream().Active());
}

TEST_F(RealTimeEngineTest, APreviewOnItsOwnFallsBackToTheSilentDeviceOrFails)
{
    const std::string path = PathOf("fallback.wav");
    WriteWaveFile(path, 44100, 2, std::vector<std::int16_t>(2 * 100, 5));
    enum Outcome { PlaysSilent, Refused, Throws };
    const struct {
        const char* name;
        bool silentDevices;
        int outDevice;
        Outcome outcome;
    } cases[] = {
        {"no output chosen", true, 0, PlaysSilent},
        {"broken output", true, BrokenOut, PlaysSilent},
        {"no output chosen, no silent device", false, 0, Refused},
        {"broken output, no silent device", false, BrokenOut, Throws},
    };
    // Each case builds a fresh engine, with silent devices or without them. The first two cases
    // play on the silent output with a reason given. Without silent devices, an unchosen output is
    // refused with a message, and a broken one throws.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MakeEngine(c.silentDevices);
        ClearDevices();
        engine->SetOutDevice(0, c.outDevice);
        std::string failure;
        const KVWaveStream& stream = engine->WaveStream();
        switch (c.outcome) {
        case PlaysSilent:
            ASSERT_TRUE(engine->StartPreview(5, path.c_str(), nullptr, &failure));
            EXPECT_TRUE(engine->IsPreviewOnly());
            EXPECT_TRUE(stream.Active());
            EXPECT_EQ(stream.OutputDevices(0), SilentOut);
            EXPECT_EQ(stream.OutputDeviceMask(), 1);
            EXPECT_FALSE(engine->FallbackReason().empty());
            break;
        case Refused:
            EXPECT_FALSE(engine->StartPreview(5, path.c_str(), nullptr, &failure));
            EXPECT_EQ(failure, "No audio output device is chosen.");
            break;
        case Throws: EXPECT_THROW(engine->StartPreview(5, path.c_str(), nullptr, &failure), EWaveOutError); break;
        }
        // A refused or failed start leaves the stream closed and not in preview-only mode.
        if (c.outcome != PlaysSilent) {
            EXPECT_FALSE(stream.Active());
            EXPECT_FALSE(engine->IsPreviewOnly());
        }
        StopEngine();
        EXPECT_FALSE(stream.Active());
    }
}

TEST_F(RealTimeEngineTest, PreviewIsMixedIntoRunningAudio)
{
    MakeEngine();
    ClearDevices();
    engine->SetOutDevice(0, Speakers);
    Make("SoundOut");
    ASSERT_TRUE(engine->StartAudio());
    const std::string path = PathOf("stereo.wav");
    std::vector<std::int16_t> samples;
    // Frame i holds i on the left and -i on the right.
    for (int i = 0; i < 300; ++i) {
        samples.push_back(static_cast<std::int16_t>(i));
        samples.push_back(static_cast<std::int16_t>(-i));
    }
    WriteWaveFile(path, 44100, 2, samples);
    ASSERT_TRUE(engine->StartPreview(9, path.c_str(), nullptr));
    // Audio is already running, so the preview joins that stream instead of opening its own.
    EXPECT_FALSE(engine->IsPreviewOnly());

    DeviceBuffers b(engine->WaveStream(), 512);
    Process(b);
    // SoundOut has no input and adds silence, so the file's frames pass as they are; frame 300 is
    // past the file's end.
    EXPECT_EQ(b.Out(0, 299, 0), 299);
    EXPECT_EQ(b.Out(0, 299, 1), -299);
    EXPECT_EQ(b.Out(0, 300, 0), 0);
    TRealTimeEngineMessage message;
    ASSERT_TRUE(engine->TakeMessage(message));
    EXPECT_EQ(message.window, 9u);
    EXPECT_EQ(message.message, PLPreviewEndedMessage);
    engine->StopPreview();
    EXPECT_TRUE(engine->WaveStream().Active());  // audio plays on
}
