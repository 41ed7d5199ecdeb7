// Engine messages to windows: the one place where what the audio and MIDI
// threads have to tell a window reaches it, on the GUI thread.
#pragma once

#include "engine/model/midi_control_server.h"
#include "engine/realtime/realtime_engine.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>

class TRealTimeEngine;

// A MIDI control source arrived for the window that armed learning
// (PLMidiControlServer::ArmLearn); PLEngineMessage::key holds it.
inline constexpr unsigned PLMidiLearnedMessage = 1026;

// One message as a window receives it.
struct PLEngineMessage {
    std::uintptr_t window = 0;  // the id it was posted to; 0 = the main window
    unsigned message = 0;       // PLSyncLockedMessage, PLSyncLostMessage, PLPreviewEndedMessage or PLMidiLearnedMessage
    MidiControlKey key = 0;     // PLMidiLearnedMessage only: the control source
};

// Hands every engine message to the window that registered the id it was
// posted to. A short timer drains the engine's queue and the learned MIDI
// sources all the time (audio may be off while a preview plays, and MIDI
// learning needs neither). A window is held by QPointer: a message for a
// window that was closed and destroyed, or for an id nobody registered, is
// dropped.
//
// GUI thread, except PostLearnedKey.
class PLEngineMessageRouter : public QObject {
    Q_OBJECT
public:
    // Where the engine's messages come from: TRealTimeEngine::TakeMessage or
    // a stand-in; false when none waits.
    using Source = std::function<bool(TRealTimeEngineMessage& message)>;
    using Handler = std::function<void(const PLEngineMessage& message)>;

    static constexpr int DrainInterval = 20;  // ms between two drains

    // Drains source every DrainInterval from the event loop on; becomes the
    // router that PostLearnedKey hands to (the first one made).
    explicit PLEngineMessageRouter(Source source, QObject* parent = nullptr);
    explicit PLEngineMessageRouter(TRealTimeEngine& engine, QObject* parent = nullptr);
    ~PLEngineMessageRouter() override;

    // The router of the program (null when none exists).
    static PLEngineMessageRouter* Instance();

    // Routes messages for id 0 (the engine's clock lock and loss) to window.
    void RegisterMainWindow(QObject* window, Handler handler);
    // A new id (never 0, never given twice) for window: the handle to pass
    // to TRealTimeEngine::StartPreview and PLMidiControlServer::ArmLearn.
    std::uintptr_t Register(QObject* window, Handler handler);
    // Messages for id are dropped from now on.
    void Unregister(std::uintptr_t id);

    // Hands every message waiting now to its window, in order: first the
    // engine's, then the learned MIDI sources.
    void Drain();

    // The PLMidiLearnPoster of the program (PLMidiControlServer::
    // SetLearnPoster). Any thread; queues and returns.
    static void PostLearnedKey(std::uintptr_t window, MidiControlKey key);

private:
    struct Entry {
        QPointer<QObject> window;
        Handler handler;
    };
    void Deliver(const PLEngineMessage& message);

    Source source;
    QTimer timer;
    std::map<std::uintptr_t, Entry> windows;  // by id
    std::uintptr_t nextId = 1;
};
