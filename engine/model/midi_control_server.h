// MIDI control of properties: the server that queues incoming control
// messages and delivers them to registered clients.
#pragma once

#include "platform/threads/mutex.h"
#include "platform/threads/spsc_ring.h"

#include <atomic>
#include <cstdint>
#include <map>

// One MIDI control source: ((type | channel) << 8) | number.
using MidiControlKey = std::uint16_t;

// Source types (the high nibble of a key's high byte). 0 means no source.
enum : std::uint8_t {
    MidiNoSource = 0x00,
    MidiControlChange7 = 0xB0,   // controller 0..97, value data2 << 7
    MidiControlChange14 = 0xF0,  // MSB controller 0..31, value MSB << 7 | LSB
    MidiProgramChange = 0xC0,    // number 0, value program << 7
    MidiChannelPressure = 0xD0,  // number 0, value pressure << 7
    MidiPitchBend = 0xE0,        // number 0, value data2 << 7 | data1
};

inline constexpr MidiControlKey MakeMidiControlKey(int type, int channel, int number)
{
    return static_cast<MidiControlKey>((((type | channel) & 0xFF) << 8) | (number & 0xFF));
}

// One slot of the event ring.
struct MidiControlEvent {
    std::uint32_t time;   // platform::Milliseconds() when the message arrived
    MidiControlKey key;   // the control source
    std::uint16_t value;  // 0..16383
};

class PLMidiControlServer;

// One registration of a control source. A client of type 0 keeps its
// channel and number but is not registered.
//
// A class derived from it calls Detach first in its destructor: by the time
// the base destructor runs the derived part is gone, and the audio thread
// could still be delivering to it.
class PLMidiControlClient {
public:
    explicit PLMidiControlClient(PLMidiControlServer* server = nullptr);  // null: the program's server
    // Unregisters the current key when still registered.
    virtual ~PLMidiControlClient();
    PLMidiControlClient(const PLMidiControlClient&) = delete;
    PLMidiControlClient& operator=(const PLMidiControlClient&) = delete;

    void GetSource(int& type, int& channel, int& number) const;
    int GetType() const { return type; }
    int GetChannel() const { return channel; }
    int GetNumber() const { return number; }
    // Unregisters the old key (type not 0), stores the new source and
    // registers its key (type not 0). GUI thread; takes the server lock.
    void SetSource(int type, int channel, int number);
    MidiControlKey GetKey() const { return MakeMidiControlKey(type, channel, number); }

    // A value 0..16383 of the source. Called only by the server, on the
    // audio thread with the server lock held: must not register or
    // unregister clients, allocate or block.
    virtual void OnValue(int value) = 0;

protected:
    // Unregisters the current key (the source stays for display). GUI
    // thread; after it returns no delivery reaches the client.
    void Detach();

private:
    PLMidiControlServer* server;
    bool registered = false;  // entered in the server under GetKey()
    std::uint8_t type = 0;    // source type, 0 = none
    int channel = 0;          // 0..15
    int number = 0;           // controller number, 0 for the channel-wide types
};

// A client that forwards each value to a member function of its owner.
template <class T>
class PLMidiControlCallback final : public PLMidiControlClient {
public:
    using Handler = void (T::*)(int);
    PLMidiControlCallback(T* owner_, Handler handler_, PLMidiControlServer* server_ = nullptr)
        : PLMidiControlClient(server_), owner(owner_), handler(handler_)
    {
    }
    ~PLMidiControlCallback() override { Detach(); }
    void OnValue(int value) override { (owner->*handler)(value); }

private:
    T* owner;
    Handler handler;
};

// Posts a learned control source to the window that armed learning: window
// is the handle given to ArmLearn. Called on the MIDI input thread; the
// implementation must only post (a window that no longer exists is ignored).
using PLMidiLearnPoster = void (*)(std::uintptr_t window, MidiControlKey key);

// Queues control events from the MIDI input thread in a ring and delivers the
// due ones to the clients registered for their keys on the audio thread.
//
// Threads: ReceiveMidi is the ring's only producer (the MIDI input thread),
// DispatchUntil and ClearQueue its only consumer (the audio thread, or a
// thread that has stopped it); the ring is a platform::SpscRing. The server
// lock guards the client map; it is the innermost lock of the program (wave
// stream lock, graph lock, server lock).
class PLMidiControlServer {
public:
    static constexpr std::uint32_t DefaultCapacity = 2000;  // ring slots; holds capacity - 1 events

    explicit PLMidiControlServer(std::uint32_t capacity = DefaultCapacity);
    PLMidiControlServer(const PLMidiControlServer&) = delete;
    PLMidiControlServer& operator=(const PLMidiControlServer&) = delete;

    // The message handler of the controllers MIDI input, for every channel
    // message (status 0x80..0xEF): queues one or two events stamped with
    // platform::Milliseconds(), and posts the source when learning is armed.
    //
    // Real-time contract: MIDI input thread; no lock, no allocation, returns
    // at once. A full ring drops the event silently.
    void ReceiveMidi(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    // The same with the arrival time given (milliseconds on the same clock).
    void ReceiveMidiAt(std::uint32_t time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);

    // Delivers, in arrival order, every queued event stamped at or before
    // time (compared by signed difference, so the 32-bit clock may wrap) to
    // every client of its key, in registration order.
    //
    // Real-time contract: audio thread, called with the document's graph
    // lock held (preset controllers recall presets under it). Takes the
    // server lock only when an event is due; allocates nothing.
    void DispatchUntil(std::uint32_t time);
    // Empties the queue from the consumer's side (read := write): events not
    // yet delivered are lost. Call only where no dispatch can run at the same
    // time (before audio starts, or under the wave stream lock).
    void ClearQueue();

    // Arms learning for one window (a handle the poster understands, not 0);
    // the next control source is posted to it once.
    void ArmLearn(std::uintptr_t window) { learnWindow.store(window, std::memory_order_release); }
    void DisarmLearn() { learnWindow.store(0, std::memory_order_release); }
    // Installs the function that posts learned sources (GUI start-up).
    void SetLearnPoster(PLMidiLearnPoster poster) { learnPoster.store(poster, std::memory_order_release); }

    // Runs edit with the server lock held. The dialogs change what the
    // clients read on the audio thread (a controller's limits, smoothing and
    // mapping curve) only inside it, so a delivery never sees a half-made
    // edit. GUI thread; edit must not register or unregister clients.
    template <class F>
    void WithLock(F&& edit) EXCLUDES(lock)
    {
        platform::LockGuard guard(lock);
        edit();
    }

    // Take the server lock. GUI thread.
    void RegisterClient(PLMidiControlClient* client, MidiControlKey key) EXCLUDES(lock);
    void UnregisterClient(PLMidiControlClient* client, MidiControlKey key) EXCLUDES(lock);

    // Number of events waiting (either thread; a snapshot).
    std::uint32_t QueuedCount() const { return ring.Count(); }
    std::uint32_t Capacity() const { return ring.Slots(); }

private:
    void Queue(std::uint32_t time, MidiControlKey key, std::uint16_t value);

    platform::Mutex lock;                                               // the server lock
    std::multimap<int, PLMidiControlClient*> clients GUARDED_BY(lock);  // key -> clients, insertion order kept
    std::uint8_t controllerValues[16][64] = {};  // last data2 of controllers 0..63 per channel; MIDI thread only
    std::atomic<std::uintptr_t> learnWindow{0};  // 0 = learning not armed
    std::atomic<PLMidiLearnPoster> learnPoster{nullptr};  // null = learned sources are not posted
    platform::SpscRing<MidiControlEvent> ring;            // events from the MIDI thread to the audio thread
};

// The program's server, made on first use.
PLMidiControlServer& MidiControlServer();
