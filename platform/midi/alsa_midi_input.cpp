/*
 * Receives MIDI from a port of the ALSA sequencer and hands it to a callback as raw MIDI bytes.
 * Devices lists the readable, subscribable ports of other clients. Open creates a client with one
 * writable port, connects the chosen source to it, and starts an AlsaMidiInput. That input's
 * reader thread polls the sequencer together with an eventfd, turns each event into bytes through
 * Describe and MidiMessagesFromSequencerEvent, and stamps it with milliseconds since Start.
 * Messages reach the callback only between Start and Stop; Close wakes the reader through the
 * eventfd, joins it, and only then closes the sequencer.
 */
#include "platform/midi/alsa_midi_input.h"

#include "platform/audio/alsa_support.h"
#include "platform/threads/thread_priority.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr const char* kSequencerDevice = "/dev/snd/seq";

// Checked before any ALSA call, so a system without the sequencer device gives an empty list or
// NoDevice at once.
bool SequencerPresent() { return ::access(kSequencerDevice, F_OK) == 0; }

// ALSA returns negated errno values, so the switch negates first: -EBUSY becomes DeviceBusy, and a
// code not listed becomes DriverError.
MidiResult ResultOf(int error)
{
    switch (-error) {
    case ENOENT:
    case ENODEV:
    case ENXIO: return MidiResult::NoDevice;
    case EBUSY:
    case EPERM: return MidiResult::DeviceBusy;
    case ENOMEM: return MidiResult::NoMemory;
    case EINVAL: return MidiResult::BadParameter;
    default: return MidiResult::DriverError;
    }
}

// Unknown event types return e as default-constructed. Realtime events carry no data and return at
// once, and song position takes only its value.
SequencerEvent Describe(const snd_seq_event_t& ev)
{
    SequencerEvent e;
    switch (ev.type) {
    case SND_SEQ_EVENT_CONTROLLER: e.type = SequencerEvent::Type::Controller; break;
    case SND_SEQ_EVENT_CONTROL14: e.type = SequencerEvent::Type::Controller14; break;
    case SND_SEQ_EVENT_PGMCHANGE: e.type = SequencerEvent::Type::ProgramChange; break;
    case SND_SEQ_EVENT_CHANPRESS: e.type = SequencerEvent::Type::ChannelPressure; break;
    case SND_SEQ_EVENT_PITCHBEND: e.type = SequencerEvent::Type::PitchBend; break;
    case SND_SEQ_EVENT_NOTEON: e.type = SequencerEvent::Type::NoteOn; break;
    case SND_SEQ_EVENT_NOTEOFF: e.type = SequencerEvent::Type::NoteOff; break;
    case SND_SEQ_EVENT_CLOCK: e.type = SequencerEvent::Type::Clock; return e;
    case SND_SEQ_EVENT_START: e.type = SequencerEvent::Type::Start; return e;
    case SND_SEQ_EVENT_CONTINUE: e.type = SequencerEvent::Type::Continue; return e;
    case SND_SEQ_EVENT_STOP: e.type = SequencerEvent::Type::Stop; return e;
    case SND_SEQ_EVENT_SONGPOS:
        e.type = SequencerEvent::Type::SongPosition;
        e.value = ev.data.control.value;
        return e;
    default: return e;
    }
    // Note events keep their fields in the note member of ALSA's data union and the others in the
    // control member, so each kind must be read through its own member.
    if (e.type == SequencerEvent::Type::NoteOn || e.type == SequencerEvent::Type::NoteOff) {
        e.channel = ev.data.note.channel;
        e.note = ev.data.note.note;
        e.velocity = ev.data.note.velocity;
    } else {
        e.channel = ev.data.control.channel;
        e.param = ev.data.control.param;
        e.value = ev.data.control.value;
    }
    return e;
}

class AlsaMidiInput final : public MidiInput {
public:
    // Takes over seq: Close closes it, which the destructor also does when Begin fails.
    AlsaMidiInput(snd_seq_t* seq_, TimeSource& clock_, MidiInputCallback callback_, void* context_)
        : seq(seq_), clock(clock_), callback(callback_), context(context_)
    {
    }
    ~AlsaMidiInput() override { Close(); }

    // The eventfd is made first so that Close can always wake the reader. fds gets one slot more
    // than the sequencer needs, slot 0 being the eventfd. A thread that cannot be created is
    // reported as NoMemory.
    MidiResult Begin()
    {
        wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wakeFd < 0)
            return MidiResult::NoMemory;
        const int count = snd_seq_poll_descriptors_count(seq, POLLIN);
        if (count < 0)
            return MidiResult::DriverError;
        try {
            fds.resize(static_cast<std::size_t>(count) + 1);
            reader = std::thread([this] { Run(); });
        } catch (const std::bad_alloc&) {
            return MidiResult::NoMemory;
        } catch (const std::system_error&) {
            return MidiResult::NoMemory;
        }
        return MidiResult::Ok;
    }

    // startTime is stored before started is published with release, so a reader that sees started
    // (acquire) also uses the new start time.
    MidiResult Start() override
    {
        if (closed)
            return MidiResult::NotOpen;
        startTime.store(clock.Milliseconds(), std::memory_order_relaxed);
        started.store(true, std::memory_order_release);
        return MidiResult::Ok;
    }

    MidiResult Stop() override
    {
        if (closed)
            return MidiResult::NotOpen;
        started.store(false, std::memory_order_release);
        return MidiResult::Ok;
    }

    // Order matters: quit is set before the eventfd is written, so the woken reader sees it. The
    // reader is joined before snd_seq_close, because it still uses seq. A second call returns
    // NotOpen, so an explicit Close followed by the destructor does no harm.
    MidiResult Close() override
    {
        if (closed)
            return MidiResult::NotOpen;
        closed = true;
        started.store(false, std::memory_order_release);
        quit.store(true, std::memory_order_release);
        if (wakeFd >= 0) {
            const std::uint64_t one = 1;
            // Adding 1 to the eventfd's counter makes it readable, which ends the reader's
            // blocking poll.
            [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
        }
        if (reader.joinable())
            reader.join();
        snd_seq_close(seq);
        seq = nullptr;
        if (wakeFd >= 0)
            ::close(wakeFd);
        wakeFd = -1;
        return MidiResult::Ok;
    }

    // Called from the controlling thread once the reader runs; the time is the clock's own value,
    // since startTime is still 0.
    void Announce()
    {
        MidiInputEvent event;
        event.kind = MidiInputEvent::Kind::Opened;
        event.time = clock.Milliseconds();
        callback(context, event);
    }

private:
    // Each round refills fds, because snd_seq_poll_descriptors writes the sequencer's descriptors
    // into slots 1 and on. The round then waits with no timeout until input or the wake arrives,
    // and drains every pending event: the client was opened non-blocking, so -EAGAIN means the
    // queue is empty. Any other error is reported once as Failed and ends the thread.
    void Run() noexcept
    {
        SetCurrentThreadName("ulm-midi-in");
        SetCurrentThreadPriority(ThreadPriority::TimeCritical);
        while (!quit.load(std::memory_order_acquire)) {
            fds[0] = pollfd{wakeFd, POLLIN, 0};
            const int n = snd_seq_poll_descriptors(seq, fds.data() + 1, static_cast<unsigned>(fds.size() - 1), POLLIN);
            ::poll(fds.data(), static_cast<nfds_t>(1 + std::max(n, 0)), -1);
            if (quit.load(std::memory_order_acquire))
                return;
            for (;;) {
                snd_seq_event_t* ev = nullptr;
                const int result = snd_seq_event_input(seq, &ev);
                if (result == -EAGAIN)
                    break;
                if (result == -ENOSPC)
                    continue;  // the kernel's queue overran; what is left still counts
                if (result < 0) {
                    MidiInputEvent failure;
                    failure.kind = MidiInputEvent::Kind::Failed;
                    failure.time = clock.Milliseconds() - startTime.load(std::memory_order_relaxed);
                    callback(context, failure);
                    return;
                }
                if (ev)
                    Deliver(*ev);
            }
        }
    }

    // Events arriving while stopped are dropped. A 14-bit controller yields two messages, and both
    // share one timestamp.
    void Deliver(const snd_seq_event_t& ev)
    {
        if (!started.load(std::memory_order_acquire))
            return;
        MidiMessageBytes messages[2];
        const int count = MidiMessagesFromSequencerEvent(Describe(ev), messages);
        const std::uint32_t time = clock.Milliseconds() - startTime.load(std::memory_order_relaxed);
        for (int i = 0; i < count; ++i) {
            MidiInputEvent event;
            event.kind = MidiInputEvent::Kind::Message;
            event.message = messages[i];
            event.time = time;
            callback(context, event);
        }
    }

    snd_seq_t* seq;                           // our sequencer client, subscribed to the device's port
    TimeSource& clock;                        // stamps Opened and message times
    MidiInputCallback callback;               // where events go
    void* context;                            // passed to callback
    int wakeFd = -1;                          // eventfd that wakes the reader for Close
    std::vector<pollfd> fds;                  // the wake descriptor, then the sequencer's
    std::thread reader;                       // receives and delivers events
    bool closed = false;                      // controlling thread only
    std::atomic<bool> quit{false};            // the reader ends
    std::atomic<bool> started{false};         // messages are delivered
    // Times are unsigned differences from this value, so they stay correct across the clock's wrap
    // at 2^32 ms.
    std::atomic<std::uint32_t> startTime{0};  // clock ms at Start
};

}  // namespace

// Writes 0 to 2 messages into out and returns their count. Every data byte is masked to 7 bits and
// the channel to 4.
int MidiMessagesFromSequencerEvent(const SequencerEvent& event, MidiMessageBytes out[2])
{
    const auto byte = [](int v) { return static_cast<std::uint8_t>(v & 0x7F); };
    const std::uint8_t channel = static_cast<std::uint8_t>(event.channel & 0x0F);
    using Type = SequencerEvent::Type;
    switch (event.type) {
    case Type::Controller:
        out[0] = {static_cast<std::uint8_t>(0xB0 | channel), byte(static_cast<int>(event.param)), byte(event.value)};
        return 1;
    case Type::Controller14: {
        const int value = std::clamp(event.value, 0, 16383);
        // Controllers 32 and above are themselves LSB controllers, so only the low 7 bits are
        // sent. Below 32, value 1000 on controller 7 gives MSB 1000>>7 = 7 on controller 7, then
        // LSB 1000&0x7F = 104 on controller 39.
        if (event.param >= 32) {
            out[0] = {static_cast<std::uint8_t>(0xB0 | channel), byte(static_cast<int>(event.param)), byte(value)};
            return 1;
        }
        out[0] = {static_cast<std::uint8_t>(0xB0 | channel), byte(static_cast<int>(event.param)), byte(value >> 7)};
        out[1] = {static_cast<std::uint8_t>(0xB0 | channel), byte(static_cast<int>(event.param) + 32), byte(value)};
        return 2;
    }
    case Type::ProgramChange: out[0] = {static_cast<std::uint8_t>(0xC0 | channel), byte(event.value), 0}; return 1;
    case Type::ChannelPressure: out[0] = {static_cast<std::uint8_t>(0xD0 | channel), byte(event.value), 0}; return 1;
    case Type::PitchBend: {
        // The event's value is centred on 0; adding 8192 gives the 0..16383 range MIDI sends LSB
        // first. For example, 0 becomes 8192, sent as LSB 0 and MSB 64, and -8192 becomes 0.
        const int value = std::clamp(event.value + 8192, 0, 16383);
        out[0] = {static_cast<std::uint8_t>(0xE0 | channel), byte(value), byte(value >> 7)};
        return 1;
    }
    case Type::NoteOn:
        out[0] = {static_cast<std::uint8_t>(0x90 | channel), byte(event.note), byte(event.velocity)};
        return 1;
    case Type::NoteOff:
        out[0] = {static_cast<std::uint8_t>(0x80 | channel), byte(event.note), byte(event.velocity)};
        return 1;
    case Type::Clock: out[0] = {0xF8, 0, 0}; return 1;
    case Type::Start: out[0] = {0xFA, 0, 0}; return 1;
    case Type::Continue: out[0] = {0xFB, 0, 0}; return 1;
    case Type::Stop: out[0] = {0xFC, 0, 0}; return 1;
    case Type::SongPosition: {
        const int value = std::clamp(event.value, 0, 16383);
        out[0] = {0xF2, byte(value), byte(value >> 7)};
        return 1;
    }
    // Event types with no MIDI equivalent produce no message.
    case Type::Other: break;
    }
    return 0;
}

// Opens a separate non-blocking client just for the query and closes it before returning. The
// system client and this client itself are skipped.
std::vector<MidiInputDeviceInfo> AlsaMidiInputBackend::Devices()
{
    std::vector<MidiInputDeviceInfo> list;
    if (!SequencerPresent())
        return list;
    QuietAlsaErrors();
    snd_seq_t* seq = nullptr;
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0)
        return list;
    const int self = snd_seq_client_id(seq);
    // ALSA's information objects live on the stack: nothing to free.
    snd_seq_client_info_t* client = nullptr;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_t* port = nullptr;
    snd_seq_port_info_alloca(&port);
    // -1 starts the query before the first client; the port query at 773 starts the same way.
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(seq, client) >= 0) {
        const int id = snd_seq_client_info_get_client(client);
        if (id == SND_SEQ_CLIENT_SYSTEM || id == self)
            continue;
        snd_seq_port_info_set_client(port, id);
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(seq, port) >= 0) {
            const unsigned caps = snd_seq_port_info_get_capability(port);
            // Only ports that can be read from and subscribed to can feed this input; a port
            // marked NO_EXPORT is left out.
            const unsigned wanted = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
            if ((caps & wanted) != wanted || (caps & SND_SEQ_PORT_CAP_NO_EXPORT))
                continue;
            MidiInputDeviceInfo info;
            info.name = std::string(snd_seq_client_info_get_name(client)) + ": " + snd_seq_port_info_get_name(port);
            info.backend = this;
            // The id has the form "client:port", such as "20:0", which is what
            // snd_seq_parse_address in Open reads back.
            info.id = std::to_string(id) + ":" + std::to_string(snd_seq_port_info_get_port(port));
            list.push_back(std::move(info));
        }
    }
    snd_seq_close(seq);
    return list;
}

MidiResult AlsaMidiInputBackend::Open(const MidiInputDeviceInfo& info, MidiInputCallback callback, void* context,
                                      std::unique_ptr<MidiInput>& input)
{
    // Reset first, so any failure leaves input empty.
    input.reset();
    if (callback == nullptr || info.id.empty())
        return MidiResult::BadParameter;
    if (!SequencerPresent())
        return MidiResult::NoDevice;
    QuietAlsaErrors();
    snd_seq_t* seq = nullptr;
    if (const int error = snd_seq_open(&seq, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK); error < 0)
        return ResultOf(error);
    snd_seq_addr_t source{};
    snd_seq_set_client_name(seq, "Ulmatra");
    // The port must accept writes and write subscriptions, because the source sends into it once
    // snd_seq_connect_from subscribes it.
    const int port =
        snd_seq_create_simple_port(seq, "Ulmatra MIDI In", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                   SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    int error = port;
    if (error >= 0)
        error = snd_seq_parse_address(seq, &source, info.id.c_str());
    if (error >= 0)
        error = snd_seq_connect_from(seq, port, source.client, source.port);
    if (error < 0) {
        snd_seq_close(seq);
        // An id that no longer parses or connects means the device has gone, so BadParameter is
        // reported as NoDevice.
        return ResultOf(error) == MidiResult::BadParameter ? MidiResult::NoDevice : ResultOf(error);
    }
    std::unique_ptr<AlsaMidiInput> opened;
    try {
        opened = std::make_unique<AlsaMidiInput>(seq, *clock, callback, context);
    } catch (const std::bad_alloc&) {
        snd_seq_close(seq);
        return MidiResult::NoMemory;
    }
    // On failure, opened goes out of scope here, and its destructor's Close stops any reader and
    // closes seq.
    if (const MidiResult result = opened->Begin(); result != MidiResult::Ok)
        return result;  // the input closes the sequencer as it goes
    // Sent before input is handed out, so Opened precedes every message, since messages need Start
    // to be called on input.
    opened->Announce();
    input = std::move(opened);
    return MidiResult::Ok;
}

}  // namespace platform
