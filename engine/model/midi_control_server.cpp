/*
 * Turns MIDI channel messages into keyed control events, carries them through the ring from the
 * MIDI input thread to the audio thread, and hands each due event to the clients registered under
 * its key. Clients enter and leave the key map through SetSource and Detach, which take the same
 * server lock that DispatchUntil holds while delivering, so a client is not delivered to once
 * Detach returns. ReceiveMidiAt also remembers controllers 0..63 per channel to build 14-bit
 * values, and answers one armed learn request with the key of the message.
 */
#include "engine/model/midi_control_server.h"

#include "platform/clock.h"

PLMidiControlServer& MidiControlServer()
{
    // A function-local static is built on the first call, once even when threads race, and lives
    // until the program ends.
    static PLMidiControlServer server;
    return server;
}

// --- client ---------------------------------------------------------------

PLMidiControlClient::PLMidiControlClient(PLMidiControlServer* server_)
    : server(server_ ? server_ : &MidiControlServer())
{
}

PLMidiControlClient::~PLMidiControlClient() { Detach(); }

void PLMidiControlClient::Detach()
{
    if (registered) {
        server->UnregisterClient(this, GetKey());
        registered = false;
    }
}

void PLMidiControlClient::GetSource(int& type_, int& channel_, int& number_) const
{
    type_ = type;
    channel_ = channel;
    number_ = number;
}

void PLMidiControlClient::SetSource(int type_, int channel_, int number_)
{
    // The old key is derived from the fields, so the entry must be removed before they change or
    // it could not be found again.
    Detach();
    type = static_cast<std::uint8_t>(type_);
    channel = channel_;
    number = number_;
    // Type 0 keeps the source for display but registers nothing.
    if (type != 0) {
        server->RegisterClient(this, GetKey());
        registered = true;
    }
}

// --- server ---------------------------------------------------------------

PLMidiControlServer::PLMidiControlServer(std::uint32_t capacity) : ring(capacity) {}

void PLMidiControlServer::RegisterClient(PLMidiControlClient* client, MidiControlKey key)
{
    platform::LockGuard guard(lock);
    clients.emplace(key, client);  // after the equal keys already there
}

void PLMidiControlServer::UnregisterClient(PLMidiControlClient* client, MidiControlKey key)
{
    platform::LockGuard guard(lock);
    const auto [first, last] = clients.equal_range(key);
    for (auto it = first; it != last; ++it)
        if (it->second == client) {
            // Only one entry of this client under the key is removed; returning at once also
            // avoids stepping an erased iterator.
            clients.erase(it);
            return;
        }
}

void PLMidiControlServer::Queue(std::uint32_t time, MidiControlKey key, std::uint16_t value)
{
    ring.Push(MidiControlEvent{time, key, value});  // a full ring drops the event
}

void PLMidiControlServer::ReceiveMidi(std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    ReceiveMidiAt(platform::Milliseconds(), status, data1, data2);
}

void PLMidiControlServer::ReceiveMidiAt(std::uint32_t time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    // Keeping data bytes to 7 bits stops a stray high bit from leaking into a key or a shifted
    // value.
    data1 &= 0x7F;
    data2 &= 0x7F;
    int learnKey = -1;
    // Note off, note on, polyphonic pressure (0x80..0xAF) and system messages are dropped without
    // an event or a learned source.
    if (status < 0xB0 || status >= 0xF0)
        return;
    if (status < 0xC0) {
        const int channel = status & 0x0F;
        const int cc = data1;
        if (cc >= 98)
            return;
        const MidiControlKey key7 = MakeMidiControlKey(MidiControlChange7, channel, cc);
        Queue(time, key7, static_cast<std::uint16_t>(data2 << 7));
        // Controllers 0..31 are MSBs and 32..63 their LSBs; either one re-sends the pair. Example:
        // channel 0, controller 7 last at 100, then controller 39 with 5: m = 7, value14 = 100 <<
        // 7 | 5 = 12805 under the key of type 0xF0, number 7.
        if (cc < 64) {
            controllerValues[channel][cc] = data2;
            const int m = cc < 32 ? cc : cc - 32;
            const int value14 = (controllerValues[channel][m] << 7) | controllerValues[channel][m + 32];
            const MidiControlKey key14 = MakeMidiControlKey(MidiControlChange14, channel, m);
            Queue(time, key14, static_cast<std::uint16_t>(value14));
            learnKey = key14;
        } else {
            learnKey = key7;
        }
    } else if (status < 0xE0) {
        // For program change and channel pressure, status << 8 puts type and channel in the high
        // byte with number 0; program 3 gives value 384.
        const auto key = static_cast<MidiControlKey>(status << 8);
        Queue(time, key, static_cast<std::uint16_t>(data1 << 7));
        learnKey = key;
    } else {
        const auto key = static_cast<MidiControlKey>(status << 8);
        // data2 is the MSB, so the bend centre (data1 0, data2 64) gives 8192.
        Queue(time, key, static_cast<std::uint16_t>((data2 << 7) | data1));
        learnKey = key;
    }

    // The plain load keeps the unarmed case free of a read-modify-write; the exchange to 0 lets
    // only one message claim the window, even against a concurrent ArmLearn or DisarmLearn.
    if (learnWindow.load(std::memory_order_acquire) != 0) {
        const std::uintptr_t window = learnWindow.exchange(0, std::memory_order_acq_rel);
        const PLMidiLearnPoster poster = learnPoster.load(std::memory_order_acquire);
        if (window != 0 && poster)
            poster(window, static_cast<MidiControlKey>(learnKey));
    }
}

void PLMidiControlServer::DispatchUntil(std::uint32_t time)
{
    // The event is due when its stamp is not after time.
    auto due = [time](const MidiControlEvent& e) { return !platform::MillisecondsBefore(time, e.time); };

    const MidiControlEvent* next = ring.Front();
    // Peeking before locking means a block with nothing due takes no lock.
    if (!next || !due(*next))
        return;

    platform::LockGuard guard(lock);
    // Front is read again each turn, so events pushed during delivery are also sent when already
    // due; an event leaves the ring only after all its clients have had it.
    while ((next = ring.Front()) && due(*next)) {
        const MidiControlEvent e = *next;
        const auto [first, last] = clients.equal_range(e.key);
        for (auto it = first; it != last; ++it)
            it->second->OnValue(e.value);
        ring.PopFront();
    }
}

void PLMidiControlServer::ClearQueue() { ring.Clear(); }
