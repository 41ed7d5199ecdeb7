// The editors against the running engine: the engine's buffer callback is
// called here as the output thread would call it, on test wave devices and
// a virtual MIDI input with a clock the test moves.
//
// The platform headers come before Qt's, which define "slots" as a word.
#include "platform/audio/test_wave_device.h"
#include "platform/midi/virtual_midi_input.h"
#include "platform/threads/mutex.h"

#include "tests/contraptions/editors/editors_test_support.h"

#include "contraptions/generators/test_signal_generator.h"
#include "contraptions/generators/test_signal_generator_editor.h"
#include "engine/model/property_controller.h"
#include "engine/realtime/realtime_engine.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

constexpr int Frames = 1024;  // one 4096-byte stereo buffer: four blocks, about 23 ms

class EngineEditorTest : public EditorTest {
protected:
    EngineEditorTest()
        : backend({}, {{"Speakers", 2}}), devices({&backend}, backend.Clock()), midi({"Keys"}, backend.Clock())
    {
    }
    void SetUp() override
    {
        EditorTest::SetUp();
        backend.Clock().SetMilliseconds(100000);
        // The program's MIDI control server, which property controllers use.
        engine = std::make_unique<TRealTimeEngine>(devices, midi, nullptr);
        engine->WaveStream().SetOutputBuffer(2, 4 * Frames);
        engine->AttachDocument(document.get());
        gen = Make("TestGen");
        PLContraption* out = Make("SoundOut");
        ASSERT_NE(out, nullptr);
        document->Connect(gen, 0, out, 0);
        document->Connect(gen, 0, out, 1);
        ASSERT_TRUE(engine->StartAudio());
        ASSERT_EQ(engine->OutputStreamSlot(0), 0);
        output.assign(static_cast<std::size_t>(Frames * 2), 0);
    }
    void TearDown() override
    {
        // Closing the stream waits for the buffers the devices hold: they
        // are handed back meanwhile.
        std::atomic<bool> done{false};
        std::thread stopper([&] {
            engine->DisableMidiControllers();
            engine->StopAudio();
            done = true;
        });
        while (!done)
            if (!backend.CompleteNext(platform::WaveDirection::Output, 0))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        stopper.join();
        engine.reset();
        EditorTest::TearDown();
    }

    // One output buffer through the engine, the clock a buffer further on.
    void Render()
    {
        backend.Clock().SetMilliseconds(backend.Clock().Milliseconds() + 24);
        const std::int16_t* inputs[KVWaveStream::kSlots] = {};
        std::int16_t* outputs[KVWaveStream::kSlots] = {output.data()};
        platform::LockGuard lock(engine->StreamLock());  // as the output thread holds it
        engine->ProcessBuffer(engine->WaveStream(), inputs, outputs, Frames, backend.Clock().Milliseconds());
    }
    // The left channel's RMS over the last buffer, in full-scale units.
    double Level() const
    {
        double sum = 0.0;
        for (int i = 0; i < Frames; ++i)
            sum += std::pow(output[static_cast<std::size_t>(2 * i)] / 32767.0, 2);
        return std::sqrt(sum / Frames);
    }
    int ZeroCrossings() const
    {
        int n = 0;
        for (int i = 1; i < Frames; ++i)
            n += (output[static_cast<std::size_t>(2 * i - 2)] < 0) != (output[static_cast<std::size_t>(2 * i)] < 0);
        return n;
    }
    // Renders until the smoothed gain has settled.
    void Settle()
    {
        for (int i = 0; i < 8; ++i)
            Render();
    }

    platform::TestWaveBackend backend;
    platform::WaveDeviceRegistry devices;
    platform::VirtualMidiInputBackend midi;
    std::unique_ptr<TRealTimeEngine> engine;
    PLContraption* gen = nullptr;
    std::vector<std::int16_t> output;
};

}  // namespace

TEST_F(EngineEditorTest, TurningTheVolumeKnobChangesTheSound)
{
    auto* processor = static_cast<PLTestSignalGenerator*>(gen->GetProcessor());
    processor->Waveform.Set(0);
    auto* form = Open<TTestGenForm>(gen);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->NoiseRadioButton->isChecked());
    QTest::mouseClick(form->SineRadioButton, Qt::LeftButton, {}, QPoint(5, 8));
    Settle();
    EXPECT_EQ(Level(), 0.0);  // a new generator is silent

    TurnKnob(form->VolumeKnob, 50);
    ASSERT_DOUBLE_EQ(processor->Amplitude.Get(), 0.5);
    Settle();
    EXPECT_NEAR(Level(), 0.5 / std::sqrt(2.0), 0.01);
    // A sine of 440 Hz: about 20 crossings in 1024 samples.
    EXPECT_NEAR(ZeroCrossings(), 2.0 * 440 * Frames / 44100, 2.0);

    TurnKnob(form->VolumeKnob, -25);
    Settle();
    EXPECT_NEAR(Level(), 0.25 / std::sqrt(2.0), 0.01);
}

TEST_F(EngineEditorTest, AMidiControllerMovesTheBoundKnob)
{
    auto* processor = static_cast<PLTestSignalGenerator*>(gen->GetProcessor());
    auto* form = Open<TTestGenForm>(gen);
    ASSERT_NE(form, nullptr);
    // Controller 7 on channel 1 drives "Amplitude".
    auto* controller = dynamic_cast<PLDoublePropController*>(gen->GetControllerTable()->GetController(0));
    ASSERT_NE(controller, nullptr);
    controller->client.SetSource(MidiControlChange7, 0, 7);
    engine->SetMidiDevices(0, -1);
    ASSERT_TRUE(engine->EnableMidiControllers());

    ASSERT_TRUE(midi.Send(0, 0xB0, 7, 96, 0));
    Render();  // dispatched one buffer late
    Render();
    const double driven = processor->Amplitude.Get();
    EXPECT_NEAR(driven, 96.0 * 128 / 16384, 1e-9);
    // Not before the next pass of the editors' timer...
    EXPECT_DOUBLE_EQ(form->VolumeKnob->GetValue(), 0.0);
    TContraptionForm::RefreshAllForms();
    // ...and then, without counting as an edit of the knob.
    EXPECT_DOUBLE_EQ(form->VolumeKnob->GetValue(), driven);
    EXPECT_EQ(processor->Amplitude.Get(), driven);
    Settle();
    EXPECT_NEAR(Level(), driven / std::sqrt(2.0), 0.01);
}

TEST_F(EngineEditorTest, ControllerTicksAndTimerPassesMeetWithoutLosingTheLastValue)
{
    // The audio side changes the value and notes it while the GUI side's
    // timer passes run; after both stop, one more pass shows the last value.
    auto* processor = static_cast<PLTestSignalGenerator*>(gen->GetProcessor());
    auto* form = Open<TTestGenForm>(gen);
    ASSERT_NE(form, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> last{0};
    std::thread audio([&] {
        for (int i = 1; !stop; ++i) {
            processor->Amplitude.Set((i % 1000) / 1000.0);
            last = i % 1000;
            gen->NotifyPropertyChanged(&processor->Amplitude, false);
        }
    });
    for (int pass = 0; pass < 300; ++pass)
        TContraptionForm::RefreshAllForms();
    stop = true;
    audio.join();
    TContraptionForm::RefreshAllForms();
    EXPECT_DOUBLE_EQ(form->VolumeKnob->GetValue(), last / 1000.0);
}
