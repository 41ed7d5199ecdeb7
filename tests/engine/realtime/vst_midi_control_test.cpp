// A plug-in parameter under a MIDI controller: a control change from the
// virtual MIDI input moves the parameter in the engine's buffer, and the
// plug-in receives it when it next processes.
#include "tests/engine/realtime_test_support.h"
#include "tests/engine/vst_test_support.h"

#include "engine/model/property_controller.h"

#include <gtest/gtest.h>

namespace {

class VstMidiControlTest : public RealTimeFixture {
protected:
    void Process(DeviceBuffers& b, std::uint32_t playTime) { ProcessBuffer(b, playTime); }
};

}  // namespace

TEST_F(VstMidiControlTest, AControlChangeMovesAParameterThatThePluginReceives)
{
    ASSERT_NE(VstTestMaker("Tone_Box"), nullptr);
    ToneBoxLog* log = FreshToneBoxLog();
    ASSERT_NE(log, nullptr);
    // The engine dispatches to the server the contraptions' controllers use.
    engine = std::make_unique<TRealTimeEngine>(testDevices, midi, nullptr);
    engine->AttachDocument(document);
    engine->SetMidiDevices(0, -1);  // "Keys"
    ASSERT_TRUE(engine->EnableMidiControllers());
    PLContraption* tone = Make("Tone_Box");
    PLContraption* out = Make("SoundOut");
    ASSERT_NE(tone, nullptr);
    ASSERT_NE(out, nullptr);
    document->Connect(tone, 0, out, 0);

    // Controller 7 on channel 1 drives "Level" (index 1), over its whole
    // range, without smoothing.
    auto* controller = dynamic_cast<PLDoublePropController*>(tone->GetControllerTable()->GetController(1));
    ASSERT_NE(controller, nullptr);
    controller->client.SetSource(MidiControlChange7, 0, 7);
    auto* level = static_cast<MGDoubleProperty*>(tone->GetProcessor()->GetPropertyTable()->GetProperty(1));

    // Stamped at the input's start, long before these buffers: due at once.
    // Each buffer dispatches what was due one buffer earlier.
    std::uint32_t now = 200000;
    DeviceBuffers b(engine->WaveStream(), 1024);
    auto buffers = [&](int count) {
        for (int i = 0; i < count; ++i) {
            backend.Clock().SetMilliseconds(now);
            now += 24;
            Process(b, now);
        }
    };
    // Value 127 of a 7-bit controller: 127 x 128 of 16384 steps.
    ASSERT_TRUE(midi.Send(0, 0xB0, 7, 127, 0));
    buffers(3);
    EXPECT_DOUBLE_EQ(level->Get(), 127.0 * 128 / 16384);
    EXPECT_EQ(log->setParameterCalls[1], 1);
    EXPECT_FLOAT_EQ(log->lastSetValue[1], static_cast<float>(127.0 * 128 / 16384));

    ASSERT_TRUE(midi.Send(0, 0xB0, 7, 0, 1));
    buffers(3);
    EXPECT_DOUBLE_EQ(level->Get(), 0.0);
    EXPECT_EQ(log->setParameterCalls[1], 2);
    EXPECT_FLOAT_EQ(log->lastSetValue[1], 0.0f);
    // Every value the controller set reached the plug-in once.
    EXPECT_FALSE(level->IsChanged());
    engine->DisableMidiControllers();
}
