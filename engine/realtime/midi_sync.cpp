/*
 * Receives MIDI from one device of a backend's list and turns clock and transport messages into a
 * tempo and song position for the audio thread. The GUI thread picks a device and calls Open,
 * which resets the interval ring and clock record before starting the device. The driver then
 * calls MidiInProc, which passes channel messages to the closure and routes system messages
 * through Message and Clock. Each update is published as a whole record, which GetSyncState reads
 * without locking.
 */
#include "engine/realtime/midi_sync.h"

#include <algorithm>

using platform::MidiInputEvent;
using platform::MidiResult;

EMidiInError::EMidiInError(int code_) : std::runtime_error(platform::MidiErrorText(code_)), code(code_) {}

KVMidiIn::KVMidiIn(platform::MidiInputBackend& backend_) : backend(&backend_)
{
    devices = backend->Devices();
    // The device list is read once; a device added later is not seen by this object.
    deviceCount = static_cast<int>(devices.size());
    for (const platform::MidiInputDeviceInfo& info : devices)
        deviceNames.push_back(info.name);
    deviceIndex.store(deviceCount > 0 ? 0 : -1, std::memory_order_release);
}

KVMidiIn::~KVMidiIn() { Close(); }

void KVMidiIn::SetDeviceIndex(int index)
{
    // An index out of range, such as 7 with 3 devices, becomes -1: no device.
    if (index < -1 || index >= deviceCount)
        index = -1;
    deviceIndex.store(index, std::memory_order_release);
}

bool KVMidiIn::Open()
{
    const int index = DeviceIndex();
    if (IsOpen() || index < 0 || index >= deviceCount)
        return true;
    // The ring and the record are reset here, before the device starts, because afterwards only
    // the driver thread writes them.
    clockRunning.store(false, std::memory_order_release);
    clocksSinceStart = 0;
    intervalIndex = 0;
    intervalsStored = 0;
    lastClockStamp = 0;
    record.Reset(MidiSyncState{-1, 0, defaultTempo});
    openTime.store(0, std::memory_order_relaxed);

    std::unique_ptr<platform::MidiInput> opened;
    MidiResult result = backend->Open(devices[static_cast<std::size_t>(index)], &KVMidiIn::MidiInProc, this, opened);
    if (result != MidiResult::Ok)
        throw EMidiInError(static_cast<int>(result));
    result = opened->Start();
    if (result != MidiResult::Ok) {
        // The opened device is released before throwing, so input stays null and the object stays
        // closed.
        opened->Close();
        throw EMidiInError(static_cast<int>(result));
    }
    input = std::move(opened);
    // open is raised only after input is stored.
    open.store(true, std::memory_order_release);
    return true;
}

void KVMidiIn::Close()
{
    if (!IsOpen())
        return;
    // open is lowered before the device closes, so IsClockRunning turns false at once.
    open.store(false, std::memory_order_release);
    if (input) {
        input->Close();  // no callback runs after this
        input.reset();
    }
    clockRunning.store(false, std::memory_order_release);
}

void KVMidiIn::Toggle()
{
    if (IsOpen())
        Close();
    else
        Open();
}

bool KVMidiIn::GetSyncState(double& tempo, int& clockCount, int& reserved, std::uint32_t& time) const
{
    reserved = 0;
    if (!IsClockRunning())
        return false;
    const MidiSyncState state = Active();
    tempo = state.tempo;
    clockCount = state.clockCount;
    time = state.time;
    return true;
}

void KVMidiIn::Publish(std::int32_t count, std::uint32_t time, double tempo) noexcept
{
    record.Write(MidiSyncState{count, time, tempo});
}

void KVMidiIn::MidiInProc(void* instance, const MidiInputEvent& event) noexcept
{
    auto* self = static_cast<KVMidiIn*>(instance);
    switch (event.kind) {
    // The open time is the base added to every later message timestamp.
    case MidiInputEvent::Kind::Opened: self->openTime.store(event.time, std::memory_order_release); break;
    case MidiInputEvent::Kind::Message:
        self->Message(event.message.status, event.message.data1, event.message.data2, event.time);
        break;
    case MidiInputEvent::Kind::Failed:
        // The device is gone: no clock follows, so a chase lets go.
        self->clockRunning.store(false, std::memory_order_release);
        break;
    }
}

void KVMidiIn::Message(std::uint8_t status, std::uint8_t data1, std::uint8_t data2, std::uint32_t stamp) noexcept
{
    if (status < 0xF0) {
        // Status bytes below 0xF0 are channel messages. The closure pointer is loaded once, so a
        // closure replaced mid-call is not mixed with the old one.
        if (const KVMidiMessageClosure* closure = onMessage.load(std::memory_order_acquire); closure && closure->code)
            closure->code(closure->object, status, data1, data2);
        return;
    }
    const std::uint32_t time = openTime.load(std::memory_order_acquire) + stamp;
    switch (status) {
    case 0xF2: {  // song position pointer, in sixteenth notes
        const MidiSyncState active = Active();
        // Six clocks per sixteenth note: data1 4 and data2 1 give 132 sixteenths, clock count 792,
        // with the tempo unchanged.
        Publish(6 * (data2 * 128 + data1), time, active.tempo);
        break;
    }
    case 0xF8: Clock(stamp); break;
    case 0xFA: {  // start
        clocksSinceStart = 0;
        intervalIndex = 0;
        intervalsStored = 0;
        // Count -1 makes the first clock after Start publish 0.
        Publish(-1, time, Active().tempo);
        clockRunning.store(true, std::memory_order_release);
        break;
    }
    case 0xFB: {  // continue
        // Continue keeps the clock count but drops the stored intervals, so the estimate starts
        // again from the default tempo.
        clocksSinceStart = 0;
        intervalsStored = 0;
        const MidiSyncState active = Active();
        Publish(active.clockCount, time, active.tempo);
        clockRunning.store(true, std::memory_order_release);
        break;
    }
    case 0xFC:  // stop
        clockRunning.store(false, std::memory_order_release);
        clocksSinceStart = 0;
        intervalIndex = 0;
        intervalsStored = 0;
        break;
    default: break;
    }
}

void KVMidiIn::Clock(std::uint32_t stamp) noexcept
{
    const int n = clocksSinceStart;
    ++clocksSinceStart;
    if (n > 0) {
        // A burst of clocks with one timestamp gives no usable interval.
        const auto interval = static_cast<std::int32_t>(stamp - lastClockStamp);
        if (interval > 0) {
            intervals[intervalIndex] = interval;
            intervalIndex = (intervalIndex + 1) % IntervalCount;
            intervalsStored = std::min(intervalsStored + 1, IntervalCount);
        }
    }
    lastClockStamp = stamp;

    const MidiSyncState active = Active();
    double tempo = active.tempo;
    // No estimate comes before the 13th clock; until then the last published tempo is kept.
    if (clocksSinceStart > 12) {
        // The mean of the last 48 intervals, those not yet seen counted at
        // the default tempo.
        const int m = intervalsStored;
        double sum = 0.0;
        for (int i = 1; i <= m; ++i)
            sum += intervals[(intervalIndex - i + IntervalCount) % IntervalCount];
        if (m < IntervalCount)
            sum += (IntervalCount - m) * 1000.0 / (defaultTempo * 24.0 / 60.0);
        // At 24 clocks per beat, bpm = 60000 / (24 × mean ms) = 2500 / mean, so 20.83 ms gives
        // 120. Missing entries count 20.83 ms each at the default tempo. With 12 real intervals of
        // 25 ms, the mean is (300 + 36 × 20.83) / 48 = 21.88 ms, about 114.3 bpm.
        tempo = 2500.0 / (sum / IntervalCount);
    }
    // Each clock adds one to the active count, so after Start's -1 the first clock publishes 0.
    Publish(active.clockCount + 1, openTime.load(std::memory_order_acquire) + stamp, tempo);
}
