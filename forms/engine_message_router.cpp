/*
 * Drain, run on the GUI thread by a timer every DrainInterval, takes engine messages from the
 * source first, then the MIDI-learned keys that PostLearnedKey queued from the MIDI input thread,
 * and delivers each to the handler registered under the message's window id. Learned keys wait in
 * a deque behind a mutex. Id 0 is the main window's entry; Register hands out the other ids from
 * nextId.
 */
#include "forms/engine_message_router.h"

#include "platform/threads/mutex.h"

#include <deque>

namespace {

// The learned sources posted from the MIDI input thread, waiting for the
// next drain. It outlives every router, so a late post is never lost to a
// destroyed object.
struct LearnedKeys {
    platform::Mutex lock;
    std::deque<PLEngineMessage> waiting GUARDED_BY(lock);
};

// A function-local static is built on first use, and C++11 makes that build thread-safe, so the
// first post may come from any thread.
LearnedKeys& Learned()
{
    static LearnedKeys keys;
    return keys;
}

PLEngineMessageRouter* instance = nullptr;  // GUI thread

}  // namespace

PLEngineMessageRouter::PLEngineMessageRouter(Source source_, QObject* parent)
    : QObject(parent), source(std::move(source_))
{
    // Only the first router becomes the instance; a later one does not replace it while it lives.
    if (!instance)
        instance = this;
    timer.setInterval(DrainInterval);
    connect(&timer, &QTimer::timeout, this, &PLEngineMessageRouter::Drain);
    timer.start();
}

PLEngineMessageRouter::PLEngineMessageRouter(TRealTimeEngine& engine, QObject* parent)
    : PLEngineMessageRouter([&engine](TRealTimeEngineMessage& message) { return engine.TakeMessage(message); }, parent)
{
}

PLEngineMessageRouter::~PLEngineMessageRouter()
{
    if (instance == this)
        instance = nullptr;
}

PLEngineMessageRouter* PLEngineMessageRouter::Instance() { return instance; }

void PLEngineMessageRouter::RegisterMainWindow(QObject* window, Handler handler)
{
    // Registering again replaces the earlier main-window entry.
    windows[0] = Entry{window, std::move(handler)};
}

std::uintptr_t PLEngineMessageRouter::Register(QObject* window, Handler handler)
{
    const std::uintptr_t id = nextId++;
    windows[id] = Entry{window, std::move(handler)};
    return id;
}

void PLEngineMessageRouter::Unregister(std::uintptr_t id) { windows.erase(id); }

void PLEngineMessageRouter::Drain()
{
    TRealTimeEngineMessage taken;
    // A null source is skipped. Each engine message is delivered with key 0 until the source
    // returns false.
    while (source && source(taken))
        Deliver(PLEngineMessage{taken.window, taken.message, 0});
    LearnedKeys& learned = Learned();
    for (;;) {
        PLEngineMessage message;
        {
            // The lock is held only while one message is taken, so handlers run unlocked and do
            // not hold up PostLearnedKey.
            platform::LockGuard guard(learned.lock);
            if (learned.waiting.empty())
                break;
            message = learned.waiting.front();
            learned.waiting.pop_front();
        }
        Deliver(message);
    }
}

void PLEngineMessageRouter::Deliver(const PLEngineMessage& message)
{
    // A message for an id that is not registered is dropped.
    const auto found = windows.find(message.window);
    if (found == windows.end())
        return;
    if (!found->second.window) {
        windows.erase(found);  // the window is gone
        return;
    }
    // A copy: the handler may register or unregister windows.
    const Handler handler = found->second.handler;
    if (handler)
        handler(message);
}

void PLEngineMessageRouter::PostLearnedKey(std::uintptr_t window, MidiControlKey key)
{
    LearnedKeys& learned = Learned();
    platform::LockGuard guard(learned.lock);
    // The message waits for the next Drain.
    learned.waiting.push_back(PLEngineMessage{window, PLMidiLearnedMessage, key});
}
