// A plug-in processed on an audio thread while the user-interface thread
// edits: the plug-in automates a parameter in every block (the callback on
// the audio side), while parameters are set and recalled, instances are
// made and deleted (the host's map changes), and the automation is taken
// for the editor.
#include "tests/engine/engine_test_support.h"
#include "tests/engine/vst_test_support.h"

#include "engine/model/vst_processor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class VstThreadTest : public DocumentFixture {};

}  // namespace

TEST_F(VstThreadTest, APluginAutomatesOnTheAudioThreadWhileTheDocumentIsEdited)
{
    ASSERT_NE(VstTestMaker("Tone_Box"), nullptr);
    ASSERT_NE(FreshToneBoxLog(), nullptr);
    PLContraption* tone = Make("Tone_Box");
    PLContraption* sink = Make("ProbeSink");
    ASSERT_NE(tone, nullptr);
    document->Connect(tone, 0, sink, 0);
    MGPropertyTable* table = tone->GetProcessor()->GetPropertyTable();
    static_cast<MGDoubleProperty*>(table->GetProperty(11))->Set(1.0);  // "Mode": automate "Tone"
    tone->StorePreset(0);
    auto* processor = static_cast<VSTSignalProcessor*>(tone->GetProcessor());

    std::atomic<bool> running{true};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        while (running.load()) {
            document->ProcessBlock();
            ++blocks;
            std::this_thread::yield();
        }
    });
    int automations = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    for (int round = 0; std::chrono::steady_clock::now() < end || blocks.load() < 50; ++round) {
        static_cast<MGDoubleProperty*>(table->GetProperty(round % 3))->Set(0.1 * (round % 10));
        if (processor->TakeAutomation()) {
            ++automations;
            (void)processor->TakeAutomated(3);
        }
        (void)static_cast<MGDoubleProperty*>(table->GetProperty(3))->Get();
        tone->ResetCurrentPreset();
        tone->RecallPreset(0);
        PLContraption* other = Make("Tone_Box");
        document->Connect(other, 0, sink, 0);
        document->DeleteContraption(other);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    running = false;
    audio.join();
    EXPECT_GT(automations, 0);
    EXPECT_GE(blocks.load(), 50);
}
