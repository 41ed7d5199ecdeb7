/*
 * Implements the test backend as one Slot per device name, all guarded by the backend's mutex.
 * Open fills a slot and hands out a VirtualMidiInput, which refers back to the backend by pointer
 * and to its slot by index. Start, Stop and Close on that handle change only the slot's fields.
 * Send and SendFailure read the slot and run its callback while holding the same mutex, so slot
 * changes and deliveries never interleave. When the backend is destroyed, it detaches every open
 * handle so later calls on those handles answer NotOpen.
 */
#include "platform/midi/virtual_midi_input.h"

#include <new>

namespace platform {

// A handle to one slot; it holds no callback or state of its own beyond the backend pointer and
// index.
class VirtualMidiInput final : public MidiInput {
public:
    VirtualMidiInput(VirtualMidiInputBackend& backend_, int index_) : backend(&backend_), index(index_) {}
    // Dropping the unique_ptr closes the input, so the slot becomes free for another Open.
    ~VirtualMidiInput() override { Close(); }

    MidiResult Start() override { return SetStarted(true); }
    MidiResult Stop() override { return SetStarted(false); }

    MidiResult Close() override
    {
        // Once closed or detached by the backend's destructor, Close answers NotOpen instead of
        // touching the backend.
        if (!backend)
            return MidiResult::NotOpen;
        // Taking the lock here waits for a Send that is running the callback, which is what makes
        // "no callback after Close" hold.
        LockGuard guard(backend->mutex);
        VirtualMidiInputBackend::Slot& slot = backend->slots[static_cast<std::size_t>(index)];
        // The slot is cleared only while it still names this input. Afterwards backend is nulled,
        // so a second Close answers NotOpen.
        if (slot.input == this) {
            slot.input = nullptr;
            slot.started = false;
            slot.callback = nullptr;
            slot.context = nullptr;
        }
        backend = nullptr;
        return MidiResult::Ok;
    }

private:
    friend class VirtualMidiInputBackend;

    // Start and Stop only flip the flag. No clock is reset, because Send stamps messages with the
    // timestamp the test passes in.
    MidiResult SetStarted(bool on)
    {
        if (!backend)
            return MidiResult::NotOpen;
        LockGuard guard(backend->mutex);
        backend->slots[static_cast<std::size_t>(index)].started = on;
        return MidiResult::Ok;
    }

    VirtualMidiInputBackend* backend;  // null once closed
    int index;
};

// Device index equals the position in deviceNames. For example, the third name is device 2.
VirtualMidiInputBackend::VirtualMidiInputBackend(std::vector<std::string> deviceNames, TimeSource& clock_)
    : clock(&clock_)
{
    for (std::string& name : deviceNames) {
        Slot slot;
        slot.name = std::move(name);
        slots.push_back(std::move(slot));
    }
}

VirtualMidiInputBackend::~VirtualMidiInputBackend()
{
    // Under the lock, each open input loses its backend pointer, so a handle that outlives the
    // backend does no harm when it is closed.
    LockGuard guard(mutex);
    for (Slot& slot : slots)
        if (slot.input)
            slot.input->backend = nullptr;
}

std::vector<MidiInputDeviceInfo> VirtualMidiInputBackend::Devices()
{
    LockGuard guard(mutex);
    std::vector<MidiInputDeviceInfo> list;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        MidiInputDeviceInfo info;
        info.name = slots[i].name;
        info.backend = this;
        // The id is the decimal slot index, which Open parses back with stoul.
        info.id = std::to_string(i);
        list.push_back(std::move(info));
    }
    return list;
}

MidiResult VirtualMidiInputBackend::Open(const MidiInputDeviceInfo& info, MidiInputCallback callback, void* context,
                                         std::unique_ptr<MidiInput>& input)
{
    // Input is emptied first, so every early return leaves it empty as the contract requires.
    input.reset();
    if (callback == nullptr)
        return MidiResult::BadParameter;
    std::size_t index = 0;
    try {
        // stoul throws on text with no leading number; that case is reported as NoDevice.
        index = std::stoul(info.id);
    } catch (...) {
        return MidiResult::NoDevice;
    }
    LockGuard guard(mutex);
    // Info listed by another backend is refused even when its index happens to fit.
    if (info.backend != this || index >= slots.size())
        return MidiResult::NoDevice;
    Slot& slot = slots[index];
    // A result injected by SetOpenResult wins over the busy check, so a test can make even a free
    // device fail.
    if (slot.openResult != MidiResult::Ok)
        return slot.openResult;
    if (slot.input)
        return MidiResult::DeviceBusy;
    auto opened = std::make_unique<VirtualMidiInput>(*this, static_cast<int>(index));
    slot.input = opened.get();
    slot.started = false;
    slot.callback = callback;
    slot.context = context;
    MidiInputEvent event;
    event.kind = MidiInputEvent::Kind::Opened;
    event.time = clock->Milliseconds();
    // Opened is delivered under the lock and before input is handed over, so a Send from another
    // thread cannot reach the callback ahead of it.
    callback(context, event);
    input = std::move(opened);
    return MidiResult::Ok;
}

bool VirtualMidiInputBackend::Send(int device, std::uint8_t status, std::uint8_t data1, std::uint8_t data2,
                                   std::uint32_t timestamp)
{
    LockGuard guard(mutex);
    if (device < 0 || device >= static_cast<int>(slots.size()))
        return false;
    Slot& slot = slots[static_cast<std::size_t>(device)];
    // Nothing is delivered to a closed input, or to an open one that is not started or has been
    // stopped.
    if (!slot.input || !slot.started)
        return false;
    MidiInputEvent event;
    event.kind = MidiInputEvent::Kind::Message;
    event.message = {status, data1, data2};
    event.time = timestamp;
    // The callback runs on the caller's thread with the mutex held; the timestamp is passed
    // through untouched.
    slot.callback(slot.context, event);
    return true;
}

bool VirtualMidiInputBackend::SendFailure(int device)
{
    LockGuard guard(mutex);
    if (device < 0 || device >= static_cast<int>(slots.size()))
        return false;
    Slot& slot = slots[static_cast<std::size_t>(device)];
    // Failure is reported to any open input, started or not. Its time stays 0.
    if (!slot.input)
        return false;
    MidiInputEvent event;
    event.kind = MidiInputEvent::Kind::Failed;
    slot.callback(slot.context, event);
    // The input stays open (IsOpen is true) but Send answers false until Start is called again.
    slot.started = false;
    return true;
}

void VirtualMidiInputBackend::SetOpenResult(int device, MidiResult result)
{
    LockGuard guard(mutex);
    // An out-of-range device is ignored. An input already open is not affected; only later Opens
    // are.
    if (device >= 0 && device < static_cast<int>(slots.size()))
        slots[static_cast<std::size_t>(device)].openResult = result;
}

bool VirtualMidiInputBackend::IsOpen(int device) const
{
    LockGuard guard(mutex);
    // A device outside the list is reported as not open rather than as an error.
    return device >= 0 && device < static_cast<int>(slots.size()) && slots[static_cast<std::size_t>(device)].input;
}

bool VirtualMidiInputBackend::IsStarted(int device) const
{
    LockGuard guard(mutex);
    return device >= 0 && device < static_cast<int>(slots.size()) && slots[static_cast<std::size_t>(device)].input &&
        slots[static_cast<std::size_t>(device)].started;
}

}  // namespace platform
