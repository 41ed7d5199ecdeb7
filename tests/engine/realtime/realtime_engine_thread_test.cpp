/*
 * Tests that run the engine on real threads. SilentEngineTest uses only the silent wave backend
 * and the system clock, so audio runs at real-time pace while tests check throughput, meters,
 * recording to a file, detaching and reattaching the document, and editing the patch while MIDI
 * arrives from another thread. A further test plays through ALSA's null PCM and is skipped when
 * that device does not open. TestDeviceEngineTest completes output buffers by hand and advances
 * the test clock inside the block hook, to check the fade-in of the first buffer and the measured
 * CPU load.
 */
#include "tests/engine/realtime_test_support.h"

#include "platform/audio/alsa_wave_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace std::chrono_literals;

namespace {

// A document on the silent devices (and the system clock), with the real
// sound slot types.
class SilentEngineTest : public DocumentFixture {
protected:
    // One wave backend, the silent one, on the system clock, and one virtual MIDI input named
    // "Keys".
    SilentEngineTest() : devices({&silent}, platform::SystemTimeSource()), midi({"Keys"}) {}
    void SetUp() override
    {
        DocumentFixture::SetUp();
        UseSoundSlotTypes();
    }
    void TearDown() override
    {
        // The engine stops both preview and audio and goes before the document fixture tears down,
        // so no audio runs against a document that is being removed.
        if (engine) {
            engine->StopPreview();
            engine->StopAudio();
            engine.reset();
        }
        DocumentFixture::TearDown();
        RestoreTestSoundIn();
    }
    TRealTimeEngine& MakeEngine()
    {
        engine = std::make_unique<TRealTimeEngine>(devices, midi, &server);
        engine->AttachDocument(document);
        return *engine;
    }
    // A looping 440 Hz stereo file on SoundIn, played.
    PLContraption* PlayingSoundIn()
    {
        const std::string path = PathOf("tone.wav");
        std::vector<std::int16_t> samples;
        for (int i = 0; i < 4410; ++i) {
            // 4410 frames are 0.1 s, exactly 44 cycles of 440 Hz, so the loop joins without a
            // step. The amplitude 8000 is about 0.24 of full scale.
            const auto v = static_cast<std::int16_t>(8000 * std::sin(2 * 3.141592653589793 * 440 * i / 44100));
            samples.push_back(v);
            samples.push_back(v);
        }
        WriteWaveFile(path, 44100, 2, samples);
        PLContraption* in = Make("SoundIn");
        MGPropertyTable* t = in->GetProcessor()->GetPropertyTable();
        // With UseADC off, SoundIn plays the file, and Loop repeats it for the whole test.
        static_cast<MGBoolProperty*>(t->FindProperty("UseADC"))->Set(false);
        static_cast<MGBoolProperty*>(t->FindProperty("Loop"))->Set(true);
        {
            PLGraphLockGuard lock(in->GetProcessor());
            static_cast<MGCStringProperty*>(t->FindProperty("InputFile"))->Set(path.c_str());
            in->GetProcessor()->PropertiesChanged();
        }
        static_cast<MGBoolProperty*>(t->FindProperty("Active"))->Set(true);
        return in;
    }
    static void Connect(PLDocument* d, PLContraption* from, PLContraption* to)
    {
        d->Connect(from, 0, to, 0);
        d->Connect(from, 1, to, 1);
    }

    platform::SilentWaveBackend silent;
    platform::WaveDeviceRegistry devices;
    platform::VirtualMidiInputBackend midi;
    PLMidiControlServer server;
    std::unique_ptr<TRealTimeEngine> engine;
};

}  // namespace

TEST_F(SilentEngineTest, APatchRunsInRealTimeOnTheSilentDeviceWithoutDropouts)
{
    MakeEngine();
    // The silent output is the last device in the list.
    ASSERT_EQ(engine->WaveStream().OutputDeviceList().back(), platform::kSilentOutputName);
    EXPECT_EQ(engine->OutDevice(0), 1);  // the only device is the default choice

    PLContraption* out = Make("SoundOut");
    Connect(document, PlayingSoundIn(), out);
    // Record everything the slot hears.
    const std::string take = PathOf("take.wav");
    MGPropertyTable* t = out->GetProcessor()->GetPropertyTable();
    {
        PLGraphLockGuard lock(out->GetProcessor());
        static_cast<MGCStringProperty*>(t->FindProperty("OutputFile"))->Set(take.c_str());
        out->GetProcessor()->PropertiesChanged();
    }
    static_cast<MGIntProperty*>(t->FindProperty("Action"))->Set(2);
    std::atomic<long> subBlocks{0};
    engine->SetBlockHook([&subBlocks] { subBlocks.fetch_add(1, std::memory_order_relaxed); });

    ASSERT_TRUE(engine->StartAudio());
    ASSERT_TRUE(engine->WaveStream().Active());
    EXPECT_TRUE(engine->FallbackReason().empty());
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(3s);
    const double load = engine->WaveStream().CpuLoad();
    const MeterSnapshot shown = engine->GetDisplaySnapshot();
    engine->StopAudio();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // Real-time pace: about 44,100 frames a second (a default buffer is 4096 frames).
    const double frames = static_cast<double>(subBlocks.load()) * 256;
    // The frame count must fall within half a second of wall time at 44,100 frames a second. For a
    // 3.0 s run, that is between 110,250 and 154,350 frames.
    EXPECT_GT(frames, (seconds - 0.5) * 44100);
    EXPECT_LT(frames, (seconds + 0.5) * 44100);
    EXPECT_GT(load, 0.0);
    EXPECT_LT(load, 1.0);
    EXPECT_FALSE(engine->TakeDropoutFlag());
    // Both peaks exceed 0.2 because the tone peaks near 8000 / 32768, about 0.24.
    EXPECT_GT(shown.outputPeaks[0].left, 0.2f);
    EXPECT_GT(shown.inputPeaks[0].left, 0.2f);

    // Every processed frame reached the file.
    document->DeleteContraption(out);  // releases the slot, which writes what is left
    SoundfileFormatInfo info;
    const std::vector<std::int16_t> recorded = ReadWaveSamples(take, &info);
    // The file's frame count equals the sub-blocks run times 256, so no processed frame was lost.
    EXPECT_EQ(static_cast<long>(info.frameCount), subBlocks.load() * 256);
}

TEST_F(SilentEngineTest, TheDocumentGoesAndComesWhileTheEnginePlays)
{
    MakeEngine();
    Connect(document, PlayingSoundIn(), Make("SoundOut"));
    std::atomic<long> subBlocks{0};
    engine->SetBlockHook([&subBlocks] { subBlocks.fetch_add(1, std::memory_order_relaxed); });
    ASSERT_TRUE(engine->StartAudio());
    // Waits up to 5 s for 32 more sub-blocks, and reports whether they came.
    auto playsOn = [&] {
        const long from = subBlocks.load();
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (subBlocks.load() < from + 32 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(5ms);
        return subBlocks.load() >= from + 32;
    };
    ASSERT_TRUE(playsOn());

    // The document detaches itself before anything of it goes; the devices
    // then get silence.
    documentOwner.reset();
    document = nullptr;
    EXPECT_EQ(engine->AttachedDocument(), nullptr);
    EXPECT_TRUE(engine->WaveStream().Active());
    const long detached = subBlocks.load();
    std::this_thread::sleep_for(200ms);
    // While no document is attached, the hook does not run for 200 ms; the stream stays open.
    EXPECT_EQ(subBlocks.load(), detached);

    // A new document plays once it is attached.
    documentOwner = PLDocument::CreateInstance(&dialogs);
    document = documentOwner.get();
    Connect(document, PlayingSoundIn(), Make("SoundOut"));
    engine->AttachDocument(document);
    // Attaching makes the engine the document's player.
    EXPECT_EQ(document->GetPlayer(), engine.get());
    engine->RestartIfIOChanged();
    EXPECT_TRUE(playsOn());
    EXPECT_FALSE(engine->TakeDropoutFlag());
    engine->StopAudio();  // before the hook's counter goes
}

TEST_F(SilentEngineTest, EditingThePatchWhileTheEngineRuns)
{
    MakeEngine();
    // Two buffers of 2048, which is 512 frames, in each direction. Slot 1 also plays on the silent
    // output.
    engine->WaveStream().SetOutputBuffer(2, 2048);
    engine->WaveStream().SetInputBuffer(2, 2048);
    engine->SetOutDevice(1, 1);
    PLContraption* out = Make("SoundOut");
    PLContraption* in = PlayingSoundIn();
    Connect(document, in, out);
    ASSERT_TRUE(engine->StartAudio());
    ASSERT_TRUE(engine->EnableMidiControllers());
    ASSERT_TRUE(engine->EnableChaseSync());
    const std::string preview = PathOf("tone.wav");

    // MIDI arrives on its own thread: controllers and a clock.
    std::atomic<bool> running{true};
    std::thread sender([&] {
        std::uint32_t stamp = 0;
        // The sender sends a MIDI start (0xFA), then every 2 ms a clock tick (0xF8) and control
        // change 7, whose value is the stamp modulo 128, with stamps 20 apart.
        midi.Send(0, 0xFA, 0, 0, stamp);
        while (running) {
            stamp += 20;
            midi.Send(0, 0xF8, 0, 0, stamp);
            midi.Send(0, 0xB0, 7, static_cast<std::uint8_t>(stamp % 128), stamp);
            std::this_thread::sleep_for(2ms);
        }
    });

    const auto end = std::chrono::steady_clock::now() + 1500ms;
    int round = 0;
    // For 1.5 s, a probe is created, connected, stored, recalled and deleted each round, while the
    // audio thread runs. Every 10th, 7th and 13th round also adds and removes an output slot,
    // starts and stops a preview, and toggles MIDI controllers.
    while (std::chrono::steady_clock::now() < end) {
        ++round;
        PLContraption* probe = Make("Probe");
        document->Connect(in, 0, probe, 0);
        document->Connect(probe, 0, out, 0);
        Probe(probe)->gain.Set(0.5 + (round % 3) * 0.25);
        probe->StorePreset(0);
        Probe(probe)->gain.Set(1.0);
        probe->RecallPreset(0);
        document->Disconnect(probe, 0, out, 0);
        document->DeleteContraption(probe);

        if (round % 10 == 0) {
            PLContraption* aux = Make("AuxOut1");
            Connect(document, in, aux);
            engine->RestartIfIOChanged();
            document->DeleteContraption(aux);
            engine->RestartIfIOChanged();
        }
        if (round % 7 == 0) {
            engine->StartPreview(77, preview.c_str(), nullptr);
            std::this_thread::sleep_for(3ms);
            engine->StopPreview();
        }
        if (round % 13 == 0) {
            engine->DisableMidiControllers();
            engine->EnableMidiControllers();
        }
        static_cast<MGDoubleProperty*>(in->GetProcessor()->GetPropertyTable()->FindProperty("Location"))
            ->Set(round % 50);
        (void)engine->GetDisplaySnapshot();
        (void)engine->WaveStream().CpuLoad();
        (void)engine->TakeDropoutFlag();
        TRealTimeEngineMessage message;
        while (engine->TakeMessage(message)) {
        }
        std::this_thread::sleep_for(1ms);
    }
    // The sender stops and is joined before the MIDI inputs are disabled.
    running = false;
    sender.join();
    engine->DisableChaseSync();
    engine->DisableMidiControllers();
    EXPECT_TRUE(engine->IsAudioEnabled());
    EXPECT_GT(round, 10);
}

TEST(RealTimeEngineAlsa, APatchPlaysThroughAlsasNullDevice)
{
    platform::AlsaWaveBackend alsa({"null"});
    platform::WaveDeviceRegistry devices({&alsa}, platform::SystemTimeSource());
    // Without an output from ALSA's null PCM, the test is skipped.
    if (devices.Devices(platform::WaveDirection::Output).empty())
        GTEST_SKIP() << "ALSA's null PCM does not open on this machine";
    RegisterTestTypes();
    UseSoundSlotTypes();
    ScriptedDialogs dialogs;
    std::unique_ptr<PLDocument> document = PLDocument::CreateInstance(&dialogs);
    {
        platform::VirtualMidiInputBackend midi({});
        PLMidiControlServer server;
        TRealTimeEngine engine(devices, midi, &server);
        engine.AttachDocument(document.get());
        // The null PCM is the only device and becomes slot 0's default output; the input is
        // cleared.
        ASSERT_EQ(engine.OutDevice(0), 1);
        engine.SetInDevice(0, 0);
        document->CreateContraption("SoundOut", "");
        std::atomic<int> subBlocks{0};
        engine.SetBlockHook([&subBlocks] { ++subBlocks; });
        ASSERT_TRUE(engine.StartAudio());
        EXPECT_TRUE(engine.FallbackReason().empty());
        EXPECT_EQ(engine.WaveStream().OutputDevices(0), 1);
        const auto end = std::chrono::steady_clock::now() + 5s;
        // Waits up to 5 s for 64 sub-blocks.
        while (subBlocks < 64 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(10ms);
        engine.StopAudio();
        EXPECT_GE(subBlocks.load(), 64);
    }
    // The document goes only after the engine's scope has ended.
    document.reset();
    RestoreTestSoundIn();
}

namespace {

class TestDeviceEngineTest : public RealTimeFixture {};

}  // namespace

TEST_F(TestDeviceEngineTest, TheOutputThreadFadesInTheFirstBufferAndMeasuresItsLoad)
{
    MakeEngine(false, 4096, 4);  // four buffers of 1024 frames
    for (int i = 0; i < TRealTimeEngine::kSlots; ++i) {
        engine->SetInDevice(i, 0);
        engine->SetOutDevice(i, 0);
    }
    engine->SetOutDevice(0, Speakers);
    const std::string path = PathOf("level.wav");
    // A constant level of 16384 in both channels, looped, so the first buffer shows only the fade.
    WriteWaveFile(path, 44100, 2, std::vector<std::int16_t>(2 * 4410, 16384));
    PLContraption* in = Make("SoundIn");
    MGPropertyTable* t = in->GetProcessor()->GetPropertyTable();
    static_cast<MGBoolProperty*>(t->FindProperty("UseADC"))->Set(false);
    static_cast<MGBoolProperty*>(t->FindProperty("Loop"))->Set(true);
    {
        PLGraphLockGuard lock(in->GetProcessor());
        static_cast<MGCStringProperty*>(t->FindProperty("InputFile"))->Set(path.c_str());
        in->GetProcessor()->PropertiesChanged();
    }
    static_cast<MGBoolProperty*>(t->FindProperty("Active"))->Set(true);
    PLContraption* out = Make("SoundOut");
    document->Connect(in, 0, out, 0);
    document->Connect(in, 1, out, 1);
    // Each sub-block "takes" 1451 us of the test clock: a quarter of the
    // buffer's 23.2 ms.
    engine->SetBlockHook([this] { backend.Clock().AdvanceMicroseconds(1451); });
    ASSERT_TRUE(engine->StartAudio());
    platform::TestWaveDevice* device = backend.OpenDevice(platform::WaveDirection::Output, 0);
    ASSERT_NE(device, nullptr);

    std::vector<std::int16_t> first;
    for (int round = 0; round < 6; ++round) {
        // Each round completes the next queued output buffer and waits until four are queued
        // again. After round 0, index 3 is the buffer just computed.
        ASSERT_TRUE(backend.CompleteNext(platform::WaveDirection::Output, 0));
        ASSERT_TRUE(device->WaitQueued(4, std::chrono::seconds(5)));
        if (round == 0)
            first = device->QueuedSamples(3);  // the buffer just computed
    }
    ASSERT_EQ(first.size(), 2048u);
    // Frame 300 lies past the fade, so it shows the full level.
    const int level = first[2 * 300];
    EXPECT_NEAR(level, 16384, 1);
    for (int j : {0, 1, 128, 255})
        EXPECT_EQ(first[static_cast<std::size_t>(2 * j)], static_cast<std::int16_t>(level * (j / 256.0))) << j;
    EXPECT_EQ(first[2 * 256 + 1], level);
    // Four sub-blocks of 1451 us make 5.8 ms of a 1024-frame buffer's 23.2 ms, a load of 0.25.
    EXPECT_NEAR(engine->WaveStream().CpuLoad(), 0.25, 0.01);
    EXPECT_FALSE(engine->TakeDropoutFlag());
}
