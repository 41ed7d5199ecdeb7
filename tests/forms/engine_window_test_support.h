// Shared set-up of the tests of the engine's and the sound files' windows:
// the program's application object on Qt's offscreen platform with the
// settings in a temporary folder, the built-in contraption types, and per
// test a document played by a real-time engine on test wave devices and
// virtual MIDI inputs, with the engine-message router that hands learned
// MIDI sources and preview ends to the windows.
//
// The platform headers come before Qt's, which define "slots" as a word.
#pragma once

#include "platform/audio/test_wave_device.h"
#include "platform/midi/virtual_midi_input.h"

#include "tests/forms/application_test_environment.h"
#include "tests/widget_test_support.h"

#include "contraptions/catalogue.h"
#include "engine/model/contraption.h"
#include "engine/model/midi_control_server.h"
#include "engine/model/patch_document.h"
#include "engine/realtime/realtime_engine.h"
#include "forms/engine_message_router.h"
#include "signal/property_table.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

class EngineUiTestEnvironment : public PLApplicationTestEnvironment {
public:
    EngineUiTestEnvironment() : PLApplicationTestEnvironment("engine_ui_tests") {}

protected:
    void AfterApplication() override
    {
        PLRegisterBuiltinContraptionTypes();
        MidiControlServer().SetLearnPoster(&PLEngineMessageRouter::PostLearnedKey);
    }
};

inline ::testing::Environment* const engineUiTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new EngineUiTestEnvironment);

// Devices: inputs "Line In" (2 channels) and "Multi In" (4); outputs
// "Speakers" (2), "Quad Out" (4) and "Broken Out", which fails to open. No
// silent device stands in, so a device that fails to open is an error.
// MIDI inputs "Keys" and "Clock".
class EngineUiTest : public ::testing::Test {
protected:
    static constexpr int LineIn = 1, MultiIn = 2;                   // input list indices
    static constexpr int Speakers = 1, QuadOut = 2, BrokenOut = 3;  // output list indices

    EngineUiTest()
        : backend({{"Line In", 2}, {"Multi In", 4}},
                  {{"Speakers", 2}, {"Quad Out", 4}, {"Broken Out", 2, platform::WaveResult::DeviceBusy}}),
          devices({&backend}, backend.Clock()), midi({"Keys", "Clock"}, backend.Clock())
    {
    }
    void SetUp() override
    {
        engine = std::make_unique<TRealTimeEngine>(devices, midi, nullptr);
        // Small buffers: a closing stream waits a few of them at most.
        engine->WaveStream().SetOutputBuffer(2, 2048);
        engine->WaveStream().SetInputBuffer(2, 2048);
        document = PLDocument::CreateInstance(&dialogs);
        // A document with a file of its own, so Save clears its modified flag.
        const std::string path = QDir(folder.path()).filePath(QStringLiteral("patch.plh")).toStdString();
        ASSERT_TRUE(document->Write(path.c_str()));
        ASSERT_TRUE(document->OpenFile(path.c_str()));
        engine->AttachDocument(document.get());
        router = std::make_unique<PLEngineMessageRouter>(*engine);
    }
    void TearDown() override
    {
        router.reset();
        engine->StopPreview();
        engine->DisableMidiControllers();
        engine->StopAudio();
        document.reset();
        engine.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    PLContraption* Make(const char* type) { return document->CreateContraption(type, ""); }
    // A saved document: not modified until something changes it.
    void Saved()
    {
        ASSERT_TRUE(document->Save());
        ASSERT_FALSE(document->IsModified());
    }
    // MIDI control on, from "Keys".
    void EnableMidi()
    {
        engine->SetMidiDevices(0, -1);
        ASSERT_TRUE(engine->EnableMidiControllers());
    }
    // A control change from "Keys" (channel 1..16), handed on to the windows.
    void SendControl(int channel, int controller, int value)
    {
        ASSERT_TRUE(midi.Send(0, static_cast<std::uint8_t>(0xB0 + channel - 1), static_cast<std::uint8_t>(controller),
                              static_cast<std::uint8_t>(value), 0));
        router->Drain();
    }

    platform::TestWaveBackend backend;
    platform::WaveDeviceRegistry devices;
    platform::VirtualMidiInputBackend midi;
    std::unique_ptr<TRealTimeEngine> engine;
    PLHeadlessDocumentDialogs dialogs;
    std::unique_ptr<PLDocument> document;
    std::unique_ptr<PLEngineMessageRouter> router;
    QTemporaryDir folder;
};

// A message box's caption and text as the next one shows them; the box is
// closed with its default button.
struct PLSeenMessage {
    QString caption;
    QString text;
    int icon = 0;
};
inline std::shared_ptr<PLSeenMessage> AnswerNextMessage()
{
    auto seen = std::make_shared<PLSeenMessage>();
    WhenModal([seen](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen->caption = box->windowTitle();
            seen->text = box->text();
            seen->icon = box->icon();
        }
        modal->close();
    });
    return seen;
}
