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

#include "app/application.h"
#include "app/engine_message_router.h"
#include "contraptions/catalogue.h"
#include "engine/model/contraption.h"
#include "engine/model/patch_document.h"
#include "engine/realtime/midi_control_server.h"
#include "engine/realtime/realtime_engine.h"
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

class EngineUiTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!std::getenv("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        home = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", QDir(home->path()).filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", QDir(home->path()).filePath(QStringLiteral("data")).toLocal8Bit());
        static int argc = 1;
        static char name[] = "engine_ui_tests";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<PLApplication>(argc, argv);
        PLRegisterBuiltinContraptionTypes();
        MidiControlServer().SetLearnPoster(&PLEngineMessageRouter::PostLearnedKey);
    }
    void TearDown() override
    {
        app.reset();
        home.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<PLApplication> app;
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

// Calls answer with the modal widget once one is shown (checked every 5 ms
// from the event loop, for at most 5 s), so a test can run code that opens a
// dialog with exec(). answer must close it.
inline void WhenModal(std::function<void(QWidget* modal)> answer)
{
    auto* poll = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, tries, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal && ++*tries < 1000)
            return;
        poll->stop();
        poll->deleteLater();
        if (modal)
            answer(modal);
    });
    poll->start(5);
}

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

// Mouse events sent straight to a widget.
inline void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}
inline void Press(QWidget* w, QPoint pos)
{
    SendMouse(w, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
}
inline void Move(QWidget* w, QPoint pos) { SendMouse(w, QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton); }
inline void Release(QWidget* w, QPoint pos)
{
    SendMouse(w, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
}
