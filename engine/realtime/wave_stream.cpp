/*
 * Runs a duplex audio stream over up to kSlots input and output wave devices, each with its own
 * ring of 16-bit buffers, and hands every output buffer to the onProcess callback together with
 * the newest complete input buffer. Open configures and prepares every enabled device, then
 * StartThreads queues the buffers and starts one input thread and one time-critical output thread.
 * The driver callbacks only release a semaphore per opened device, and the threads wait on all of
 * them before touching the rings. Both threads and the GUI-side Lock share streamLock, and the run
 * and fadeOutRequest flags tell the threads to stop. Close stops the output thread first (letting
 * the queue play out or fade), then the input thread, and only then closes the devices.
 */
#include "engine/realtime/wave_stream.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <optional>
#include <system_error>

using platform::SemaphoreSet;
using platform::ThreadPriority;
using platform::WaveDirection;
using platform::WaveResult;

namespace {

constexpr int kSampleRate = platform::kWaveSampleRate;
constexpr int kFadeFrames = 256;
// Beyond the time the queued output needs to play, how long Close waits for
// the output thread before it stops waiting for the devices.
constexpr int kCloseSlackMs = 200;

// Length in whole milliseconds of a buffer of `size` bytes, taking 4 bytes per frame; adding 1
// before truncating rounds up, so 16384 bytes give 4096 frames and a period just above their exact
// duration.
int Period(int size)
{
    const int frames = size / 4;
    return static_cast<int>(static_cast<double>(frames) / kSampleRate * 1000.0 + 1.0);
}

// Period of a buffer of `frames` in units of 100 us, as a double.
double PeriodUnits(int frames) { return static_cast<double>(frames) / kSampleRate * 10000.0; }

// Rounds an odd count up to the next even one and keeps it in 2..64: 3 gives 4, 1 and 0 give 2, 65
// gives 64.
int EvenChannels(int channels) { return std::clamp(channels + (channels & 1), 2, 64); }

}  // namespace

// The message comes from the platform's text for the result code, and the code itself is kept for
// Code().
KVWaveError::KVWaveError(int code_) : std::runtime_error(platform::WaveErrorText(code_)), code(code_) {}

// ---------------------------------------------------------------------------
// KVWaveBufferQueue

void KVWaveBufferQueue::Configure(unsigned count_, unsigned size_, unsigned channels_)
{
    // Only stores the shape; Prepare allocates it, so a change takes effect at the next Prepare.
    count = count_;
    size = size_;
    channels = channels_;
}

platform::WaveResult KVWaveBufferQueue::Prepare(platform::WaveDevice& device)
{
    // Drops any earlier allocation first, so a second Prepare never keeps stale buffers.
    pointers.clear();
    blocks.clear();
    headers.reset();
    const unsigned bytes = BufferBytes();
    try {
        headers = std::make_unique<platform::WaveBuffer[]>(count);
        blocks.reserve(count);
        pointers.reserve(count);
        for (unsigned i = 0; i < count; ++i) {
            // The array form of make_unique value-initialises, so a buffer that is never computed
            // plays as silence.
            blocks.push_back(std::make_unique<std::int16_t[]>(bytes / 2));  // zeroed
            pointers.push_back(blocks.back().get());
        }
    } catch (const std::bad_alloc&) {
        // On allocation failure the queue is left empty, so a later Unprepare or AllDone sees no
        // buffers.
        pointers.clear();
        blocks.clear();
        headers.reset();
        return WaveResult::NoMemory;
    }
    for (unsigned i = 0; i < count; ++i) {
        platform::WaveBuffer& header = headers[i];
        header.data = pointers[i];
        header.bytes = bytes;
        // The header carries its own ring index.
        header.user = i;
        const WaveResult result = device.Prepare(header);
        // Stops at the first refused buffer; the headers after it stay unprepared, and Check in
        // OpenDevices turns the result into an exception.
        if (result != WaveResult::Ok)
            return result;
    }
    return WaveResult::Ok;
}

void KVWaveBufferQueue::Unprepare(platform::WaveDevice* device)
{
    // With no device the buffers are only freed; Unprepare covers as many headers as there are
    // allocated buffers.
    if (device && headers)
        for (unsigned i = 0; i < pointers.size(); ++i)
            device->Unprepare(headers[i]);
    pointers.clear();
    blocks.clear();
    headers.reset();
}

bool KVWaveBufferQueue::AllDone() const
{
    // The acquire load pairs with the driver setting done, so a true result means the device has
    // finished with every buffer's data; an empty queue counts as done.
    for (unsigned i = 0; i < pointers.size(); ++i)
        if (!headers[i].done.load(std::memory_order_acquire))
            return false;
    return true;
}

void KVWaveBufferQueue::FadeIn(unsigned i)
{
    std::int16_t* data = pointers[i];
    // The ramp runs over at most kFadeFrames frames with gain j/kFadeFrames, so a buffer shorter
    // than the ramp only reaches part of full gain by its end.
    const unsigned frames = std::min<unsigned>(Frames(), kFadeFrames);
    for (unsigned j = 0; j < frames; ++j) {
        const double gain = static_cast<double>(j) / kFadeFrames;
        for (unsigned c = 0; c < channels; ++c, ++data)
            *data = static_cast<std::int16_t>(*data * gain);
    }
}

void KVWaveBufferQueue::FadeOut(unsigned i)
{
    const unsigned frames = std::min<unsigned>(Frames(), kFadeFrames);
    // Points at the first of the last `frames` frames, interleaved by channel.
    std::int16_t* data = pointers[i] + static_cast<std::size_t>(Frames() - frames) * channels;
    for (unsigned j = 0; j < frames; ++j) {
        // Uses the tail of the full ramp, so the last frame always gets gain 1/kFadeFrames; with
        // 128 frames the gain starts at 0.5 instead of 1.
        const double gain = 1.0 - static_cast<double>(j + kFadeFrames - frames) / kFadeFrames;
        for (unsigned c = 0; c < channels; ++c, ++data)
            *data = static_cast<std::int16_t>(*data * gain);
    }
}

// ---------------------------------------------------------------------------
// Thread ends

void KVWaveStream::ThreadEnd::Begin()
{
    platform::LockGuard guard(mutex);
    // Called before the thread starts, so a WaitFor from Close cannot see the end of an earlier
    // thread.
    ended = false;
}

void KVWaveStream::ThreadEnd::Finish()
{
    platform::LockGuard guard(mutex);
    // Set under the mutex, so a waiter that has checked `ended` cannot miss the notification.
    ended = true;
    finished.NotifyAll();
}

bool KVWaveStream::ThreadEnd::WaitFor(int ms)
{
    const auto deadline = platform::ConditionVariable::Clock::now() + std::chrono::milliseconds(ms);
    platform::LockGuard guard(mutex);
    // Waits again after a wake-up without the flag until the deadline passes; the result is the
    // flag, not the time-out.
    for (bool inTime = true; !ended && inTime;)
        inTime = finished.WaitUntil(mutex, deadline);
    return ended;
}

// ---------------------------------------------------------------------------
// Construction and properties

void KVWaveStream::Direction::ListDevices(platform::WaveDeviceRegistry& registry, WaveDirection direction)
{
    // Entry 0 is a placeholder with no channels, so list index 0 means no device and OpenDevices
    // skips a slot holding 0.
    names.push_back("(None)");
    infos.emplace_back();
    infos.back().channels = 0;
    for (platform::WaveDeviceInfo& info : registry.Devices(direction)) {
        names.push_back(info.name);
        // The registry's entries are moved into the list, so names and infos keep the same
        // indices.
        infos.push_back(std::move(info));
    }
}

int KVWaveStream::Direction::ChannelCountOf(int listIndex) const
{
    if (listIndex < 0 || listIndex >= static_cast<int>(infos.size()))
        return 0;
    return infos[static_cast<std::size_t>(listIndex)].channels;
}

KVWaveStream::KVWaveStream(platform::WaveDeviceRegistry& registry) : devices(&registry)
{
    input.ListDevices(registry, WaveDirection::Input);
    output.ListDevices(registry, WaveDirection::Output);
    // Each signal and completion points back at the stream and at its semaphore index, because the
    // driver callbacks only get this context pointer.
    for (int i = 0; i < kSlots; ++i) {
        input.channels[i] = 2;
        output.channels[i] = 2;
        inputSignals[i].stream = this;
        inputSignals[i].semaphore = i;
        completions[i].stream = this;
        completions[i].semaphore = i;
    }
    // The stream is not active yet, so these only store the default shape and do not open
    // anything.
    SetInputBuffer(4, 16384);
    SetOutputBuffer(4, 16384);
    // Zero means no high-resolution counter; the timing code then falls back to the millisecond
    // clock.
    counterFrequency = registry.Clock().CounterFrequency();
}

KVWaveStream::~KVWaveStream()
{
    // A destructor must not throw, so Close's errors are swallowed; if Close failed before
    // clearing `active`, Abandon still ends the threads and closes the devices.
    try {
        Close();
    } catch (...) {
    }
    if (active)
        Abandon();
}

template <typename Store>
void KVWaveStream::Reconfigure(Store store)
{
    // Settings are only read by Open, so an open stream is closed, changed and opened again; a
    // closed one just takes the new value.
    const bool wasActive = active;
    if (wasActive)
        Close();
    store();
    if (wasActive)
        Open();
}

void KVWaveStream::SetActive(bool value)
{
    if (value == active)
        return;
    if (value)
        Open();
    else
        Close();
}

// Follows the locked flag, which the analysis cannot.
void KVWaveStream::SetLocked(bool value) NO_THREAD_SAFETY_ANALYSIS
{
    if (value)
        Lock();
    else
        Unlock();
}

void KVWaveStream::SetBuffer(Direction& direction, int count, int size)
{
    // Count is kept in 1..16 and size is rounded down to whole 4-byte frames with a floor of 128
    // bytes: 1001 gives 1000, 50 gives 128.
    count = std::clamp(count, 1, 16);
    size = std::max(size / 4 * 4, 128);
    if (count == direction.bufferCount && size == direction.bufferSize)
        return;
    Reconfigure([&] {
        direction.bufferCount = count;
        direction.bufferSize = size;
        direction.period = Period(size);
    });
}

void KVWaveStream::SetDevices(Direction& direction, int slot, int listIndex)
{
    if (slot < 0 || slot >= kSlots)
        return;
    // An unknown list index selects the placeholder, which leaves the slot without a device.
    if (listIndex < 0 || listIndex >= static_cast<int>(direction.infos.size()))
        listIndex = 0;
    if (listIndex != direction.devices[slot])
        Reconfigure([&] { direction.devices[slot] = listIndex; });
}

void KVWaveStream::SetDeviceChannels(Direction& direction, int slot, int channels)
{
    if (slot < 0 || slot >= kSlots)
        return;
    // The stored count is always even and in 2..64, so comparing after the rounding avoids a
    // needless reopen.
    channels = EvenChannels(channels);
    if (channels != direction.channels[slot])
        Reconfigure([&] { direction.channels[slot] = channels; });
}

void KVWaveStream::SetDeviceMask(Direction& direction, int mask)
{
    if (mask != direction.mask)
        Reconfigure([&] { direction.mask = mask; });
}

void KVWaveStream::SetInputBuffer(int count, int size) { SetBuffer(input, count, size); }

void KVWaveStream::SetOutputBuffer(int count, int size) { SetBuffer(output, count, size); }

int KVWaveStream::InputDeviceChannelCount(int listIndex) const { return input.ChannelCountOf(listIndex); }

int KVWaveStream::OutputDeviceChannelCount(int listIndex) const { return output.ChannelCountOf(listIndex); }

int KVWaveStream::InputDevices(int slot) const { return slot >= 0 && slot < kSlots ? input.devices[slot] : 0; }

void KVWaveStream::SetInputDevices(int slot, int listIndex) { SetDevices(input, slot, listIndex); }

int KVWaveStream::InputDeviceChannels(int slot) const { return slot >= 0 && slot < kSlots ? input.channels[slot] : 0; }

void KVWaveStream::SetInputDeviceChannels(int slot, int channels) { SetDeviceChannels(input, slot, channels); }

void KVWaveStream::SetInputDeviceMask(int mask) { SetDeviceMask(input, mask); }

int KVWaveStream::OutputDevices(int slot) const { return slot >= 0 && slot < kSlots ? output.devices[slot] : 0; }

void KVWaveStream::SetOutputDevices(int slot, int listIndex) { SetDevices(output, slot, listIndex); }

int KVWaveStream::OutputDeviceChannels(int slot) const
{
    return slot >= 0 && slot < kSlots ? output.channels[slot] : 0;
}

void KVWaveStream::SetOutputDeviceChannels(int slot, int channels) { SetDeviceChannels(output, slot, channels); }

void KVWaveStream::SetOutputDeviceMask(int mask) { SetDeviceMask(output, mask); }

void KVWaveStream::SetOnProcess(ProcessEvent callback)
{
    // Taken so the threads never see the callback while it is being replaced.
    platform::LockGuard guard(streamLock);
    onProcess = std::move(callback);
}

// Lock does not nest (the flag), which the analysis cannot follow.
void KVWaveStream::Lock() NO_THREAD_SAFETY_ANALYSIS
{
    // The flag keeps the lock from being taken twice on the same thread; a second Lock returns at
    // once.
    if (locked)
        return;
    streamLock.lock();
    locked = true;
}

void KVWaveStream::Unlock() NO_THREAD_SAFETY_ANALYSIS
{
    if (!locked)
        return;
    locked = false;
    streamLock.unlock();
}

// The lock the GUI thread took through Lock: released by the flag, which the
// analysis cannot follow.
void KVWaveStream::ReleaseGuiLock() NO_THREAD_SAFETY_ANALYSIS { Unlock(); }

// Reports whether any underrun happened since the previous call and resets the count in the same
// step.
bool KVWaveStream::TakeUnderrun() { return underruns.exchange(0) != 0; }

double KVWaveStream::CpuLoad() const
{
    double sum = 0.0;
    for (const auto& time : processingTimes)
        sum += time.load(std::memory_order_relaxed);
    // The five stored times are in 100-microsecond units; their average over the period gives the
    // share of a period spent computing, 1.0 being a full period.
    return sum / 5.0 / PeriodUnits(output.bufferSize / 4);
}

// ---------------------------------------------------------------------------
// Driver callbacks

void KVWaveStream::WaveInProc(void* context, platform::WaveBuffer&) noexcept
{
    // Runs on the driver's thread: it only wakes the input thread through this device's semaphore.
    auto* signal = static_cast<InputSignal*>(context);
    signal->stream->input.semaphores.Release(signal->semaphore);
}

void KVWaveStream::WaveOutProc(void* context, platform::WaveBuffer&) noexcept
{
    auto* completion = static_cast<Completion*>(context);
    // The time is stored before the semaphore is released, so the output thread that acquires the
    // semaphore sees this completion's time.
    completion->time.store(completion->stream->Clock().Milliseconds(), std::memory_order_release);
    completion->stream->output.semaphores.Release(completion->semaphore);
}

// ---------------------------------------------------------------------------
// Open and Close

void KVWaveStream::Check(WaveResult result, WaveDirection direction)
{
    // Every checked result is kept, including success, so lastResult always shows the latest
    // device call.
    lastResult = static_cast<int>(result);
    if (result == WaveResult::Ok)
        return;
    if (direction == WaveDirection::Input)
        throw EWaveInError(static_cast<int>(result));
    throw EWaveOutError(static_cast<int>(result));
}

bool KVWaveStream::Open()
{
    if (active)
        return true;
    // The input ring must cover at least one output buffer; the stream is not active here, so this
    // only stores the larger size.
    if (output.bufferSize > input.bufferSize)
        SetInputBuffer(input.bufferCount, output.bufferSize);
    // Clears devices left over from a failed or partial earlier run before opening new ones.
    CloseDevicesUnchecked();
    try {
        OpenDevices();
        StartThreads();
    } catch (...) {
        // Any failure while opening or starting ends the threads and closes every device before
        // the error goes on to the caller.
        Abandon();
        throw;
    }
    return true;
}

void KVWaveStream::OpenDevices()
{
    input.opened = 0;
    output.opened = 0;
    for (int i = 0; i < kSlots; ++i) {
        if (input.devices[i] != 0 && (input.mask & (1 << i))) {
            // Signals and completions are numbered by opened device, not by slot, so semaphore k
            // belongs to the k-th opened device.
            const int k = input.opened;
            // The input ring holds kHeldInputBuffers more buffers than the devices get, so the
            // stream can keep the newest complete one while the rest are queued.
            input.queues[i].Configure(static_cast<unsigned>(input.bufferCount + kHeldInputBuffers),
                                      static_cast<unsigned>(input.bufferSize),
                                      static_cast<unsigned>(input.channels[i]));
            platform::WaveOpenParameters parameters;
            parameters.channels = input.channels[i];
            parameters.bufferFrames = input.bufferSize / 4;
            parameters.done = &KVWaveStream::WaveInProc;
            parameters.context = &inputSignals[k];
            Check(devices->Open(input.infos[static_cast<std::size_t>(input.devices[i])], WaveDirection::Input,
                                parameters, input.device[i]),
                  WaveDirection::Input);
            ++input.opened;
        }
        if (output.devices[i] != 0 && (output.mask & (1 << i))) {
            const int k = output.opened;
            output.queues[i].Configure(static_cast<unsigned>(output.bufferCount),
                                       static_cast<unsigned>(output.bufferSize),
                                       static_cast<unsigned>(output.channels[i]));
            // Clears any count left on this device's semaphore from a previous run.
            output.semaphores.Drain(k);
            platform::WaveOpenParameters parameters;
            parameters.channels = output.channels[i];
            parameters.bufferFrames = output.bufferSize / 4;
            parameters.done = &KVWaveStream::WaveOutProc;
            parameters.context = &completions[k];
            Check(devices->Open(output.infos[static_cast<std::size_t>(output.devices[i])], WaveDirection::Output,
                                parameters, output.device[i]),
                  WaveDirection::Output);
            ++output.opened;
            std::uint32_t volume = 0;
            // A device found at zero volume is set to full volume on both channels; other volumes
            // stay as they are.
            if (output.device[i]->GetVolume(volume) == WaveResult::Ok && volume == 0)
                output.device[i]->SetVolume(0xFFFFFFFFu);
        }
    }

    // Outputs are paused before buffers are queued, so nothing plays until StartThreads starts
    // them together.
    for (int i = 0; i < kSlots; ++i)
        if (output.device[i])
            Check(output.device[i]->Pause(), WaveDirection::Output);

    for (int i = 0; i < kSlots; ++i) {
        if (input.device[i])
            Check(input.queues[i].Prepare(*input.device[i]), WaveDirection::Input);
        if (output.device[i])
            Check(output.queues[i].Prepare(*output.device[i]), WaveDirection::Output);
    }

    if (prerollUpdates) {
        platform::LockGuard guard(streamLock);
        // Preroll reads input buffer 0, which is still zeroed, and passes play time 0.
        const std::int16_t* inputs[kSlots] = {};
        std::int16_t* outputs[kSlots] = {};
        for (int i = 0; i < kSlots; ++i)
            inputs[i] = input.device[i] ? input.queues[i].Data(0) : nullptr;
        // Fills every output buffer once in ring order, so the first queued buffers already hold
        // computed audio.
        for (int m = 0; m < output.bufferCount; ++m) {
            for (int i = 0; i < kSlots; ++i)
                outputs[i] = output.device[i] ? output.queues[i].Data(static_cast<unsigned>(m)) : nullptr;
            CallProcess(inputs, outputs, output.bufferSize / 4, 0);
        }
        // Only buffer 0 is faded because it plays first; StartThreads then clears fadeInPending
        // for this case.
        if (rampEnds)
            for (int i = 0; i < kSlots; ++i)
                if (output.device[i])
                    output.queues[i].FadeIn(0);
    }

    // The devices get InputBufferCount buffers; the last one stays with the
    // stream as the newest complete buffer (silence until the first one
    // comes back).
    for (int i = 0; i < kSlots; ++i) {
        // Input pointers are set by SelectInputBuffer once input arrives; until then the callback
        // gets null inputs.
        inputPointers[i] = nullptr;
        if (!input.device[i])
            continue;
        for (unsigned b = 0; b < static_cast<unsigned>(input.bufferCount); ++b)
            Check(input.device[i]->Queue(input.queues[i].Header(b)), WaveDirection::Input);
    }
}

void KVWaveStream::StartThreads()
{
    active = true;
    run = 1;

    if (input.opened > 0) {
        {
            platform::LockGuard guard(streamLock);
            inputsCompleted = 0;
            // Counts as returned the bufferCount buffers queued in OpenDevices, so
            // ReturnInputBuffers hands back the first held buffer only after enough completions.
            inputsReturned = input.bufferCount;
            readIndex = 0;
            bytesLeft = 0;
        }
        // Drains every semaphore so counts from earlier runs do not look like completed buffers.
        for (int k = 0; k < SemaphoreSet::kSize; ++k)
            input.semaphores.Drain(k);
        for (int i = 0; i < kSlots; ++i)
            if (input.device[i])
                Check(input.device[i]->Start(), WaveDirection::Input);
        // Begin comes before the thread exists, so Finish from a thread that fails at once is
        // never lost.
        inputEnd.Begin();
        try {
            inputThread = std::thread([this] { InputThreadMain(); });
        } catch (const std::system_error&) {
            // The end is marked by hand because no thread will mark it, and the error is reported
            // as out of memory.
            inputEnd.Finish();
            throw EWaveInError(static_cast<int>(WaveResult::NoMemory));
        }
    }

    fillIndex = 0;
    underruns = 0;
    // With preroll the first buffer was already faded in OpenDevices, so only the non-preroll path
    // fades in the first computed buffer.
    fadeInPending = rampEnds && !prerollUpdates;
    fadeOutRequest = 0;
    for (int k = 0; k < SemaphoreSet::kSize; ++k)
        output.semaphores.Drain(k);
    // Matches the priority OutputThreadMain sets, so Pace only switches when the load changes.
    outputPriority = ThreadPriority::TimeCritical;

    for (int i = 0; i < kSlots; ++i) {
        if (!output.device[i])
            continue;
        for (unsigned b = 0; b < output.queues[i].Count(); ++b)
            Check(output.device[i]->Queue(output.queues[i].Header(b)), WaveDirection::Output);
    }
    // Each ring's buffers were all queued just above.
    buffersQueued = output.bufferCount;
    outputEnd.Begin();
    try {
        outputThread = std::thread([this] { OutputThreadMain(); });
    } catch (const std::system_error&) {
        outputEnd.Finish();
        throw EWaveOutError(static_cast<int>(WaveResult::NoMemory));
    }
    // Devices start only after the thread exists, so no completion arrives with nothing waiting
    // for it.
    for (int i = 0; i < kSlots; ++i)
        if (output.device[i])
            Check(output.device[i]->Start(), WaveDirection::Output);
}

// After a failed Open (or when a destructor finds the stream still active):
// ends the threads, hands every buffer back and closes every device.
void KVWaveStream::Abandon()
{
    // Releasing every semaphore wakes both threads out of their waits so they see run at 0 and
    // return.
    run = 0;
    for (int k = 0; k < SemaphoreSet::kSize; ++k) {
        output.semaphores.Release(k);
        input.semaphores.Release(k);
    }
    for (int i = 0; i < kSlots; ++i) {
        // Reset returns the queued buffers before the threads are joined and the buffers freed.
        if (output.device[i])
            output.device[i]->Reset();
        if (input.device[i])
            input.device[i]->Reset();
    }
    if (outputThread.joinable())
        outputThread.join();
    if (inputThread.joinable())
        inputThread.join();
    CloseDevicesUnchecked();
    active = false;
}

void KVWaveStream::CloseDevicesUnchecked()
{
    for (int i = 0; i < kSlots; ++i) {
        if (input.device[i]) {
            // Reset before Unprepare, since a buffer still held by the device cannot be unprepared
            // and freed.
            input.device[i]->Reset();
            input.queues[i].Unprepare(input.device[i].get());
            input.device[i]->Close();
            input.device[i].reset();
        }
        if (output.device[i]) {
            output.device[i]->Reset();
            output.queues[i].Unprepare(output.device[i].get());
            output.device[i]->Close();
            output.device[i].reset();
        }
    }
}

void KVWaveStream::Close()
{
    if (!active) {
        // An inactive stream may still hold devices from a failed Open; they are closed without
        // checking results.
        CloseDevicesUnchecked();
        active = false;
        return;
    }

    // The output thread takes streamLock every round, so a lock held by the GUI must be dropped or
    // the thread could never stop; without a fade, run goes straight to 0.
    if (locked) {
        run = 0;
        ReleaseGuiLock();
    } else if (rampEnds) {
        // The output thread fades the next buffer, drains the queue and ends by itself.
        fadeOutRequest = 1;
    } else {
        run = 0;
    }

    // The queued output plays out within count periods (plus one more buffer
    // for the fade); a device that stalls is given up after that.
    const int bound = (output.bufferCount + 2) * output.period + kCloseSlackMs;
    if (!outputEnd.WaitFor(bound)) {
        // The thread may be stuck waiting on a stalled device; clearing run and releasing its
        // semaphores lets it wake and return.
        run = 0;
        for (int k = 0; k < output.opened; ++k)
            output.semaphores.Release(k);
    }
    if (outputThread.joinable())
        outputThread.join();

    // The input thread ends on the run flag, whatever became of the output
    // thread.
    run = 0;
    // Only the first failure is kept and thrown after every device is closed, so one failing
    // device does not leave the others open.
    std::optional<KVWaveError> failure;
    bool inputFailure = false;
    if (input.opened > 0) {
        {
            platform::LockGuard guard(streamLock);
            for (int i = 0; i < kSlots; ++i)
                if (input.device[i]) {
                    // Reset under streamLock, so the input thread is not in the middle of queuing
                    // a buffer while the device takes them back.
                    const WaveResult result = input.device[i]->Reset();
                    lastResult = static_cast<int>(result);
                    if (result != WaveResult::Ok && !failure) {
                        failure.emplace(static_cast<int>(result));
                        inputFailure = true;
                    }
                }
        }
        // Wakes the input thread so it sees run at 0 and returns before its buffers are freed.
        for (int k = 0; k < input.opened; ++k)
            input.semaphores.Release(k);
        if (inputThread.joinable())
            inputThread.join();
    }

    for (int i = 0; i < kSlots; ++i) {
        if (input.device[i]) {
            input.queues[i].Unprepare(input.device[i].get());
            const WaveResult result = input.device[i]->Close();
            lastResult = static_cast<int>(result);
            if (result != WaveResult::Ok && !failure) {
                failure.emplace(static_cast<int>(result));
                inputFailure = true;
            }
            input.device[i].reset();
        }
        if (output.device[i]) {
            // A device that played everything needs no Reset.
            if (!output.queues[i].AllDone())
                output.device[i]->Reset();  // a stalled device: take the buffers back
            output.queues[i].Unprepare(output.device[i].get());
            const WaveResult result = output.device[i]->Close();
            lastResult = static_cast<int>(result);
            if (result != WaveResult::Ok && !failure)
                failure.emplace(static_cast<int>(result));
            output.device[i].reset();
        }
    }
    input.opened = 0;
    output.opened = 0;
    active = false;
    // An input failure is thrown as EWaveInError, an output failure as EWaveOutError.
    if (failure) {
        if (inputFailure)
            throw EWaveInError(failure->Code());
        throw EWaveOutError(failure->Code());
    }
}

// ---------------------------------------------------------------------------
// The output thread

void KVWaveStream::OutputThreadMain() noexcept
{
    // The priority matches the outputPriority value StartThreads set.
    platform::SetCurrentThreadName("ulm-wave-out");
    platform::SetCurrentThreadPriority(ThreadPriority::TimeCritical);
    try {
        OutputLoop();
    } catch (...) {
        // Nothing may escape the audio thread; Close finds it ended.
    }
    // Reached on every way out of the loop, so Close's WaitFor never waits for a thread that has
    // ended.
    outputEnd.Finish();
}

void KVWaveStream::QueueOutputs(unsigned index)
{
    // The result goes into lastResult without stopping the loop; a refused buffer surfaces later
    // as a time-out or underrun.
    for (int i = 0; i < kSlots; ++i)
        if (output.device[i])
            lastResult.store(static_cast<int>(output.device[i]->Queue(output.queues[i].Header(index))),
                             std::memory_order_relaxed);
}

void KVWaveStream::CallProcess(const std::int16_t* const* inputs, std::int16_t* const* outputs, int frames,
                               std::uint32_t playTime)
{
    try {
        onProcess(*this, inputs, outputs, frames, playTime);
    } catch (...) {
        // A throwing callback leaves the buffer half written, so the whole buffer is silenced (2
        // bytes per sample) and counted as an underrun.
        for (int i = 0; i < kSlots; ++i)
            if (outputs[i])
                std::memset(outputs[i], 0, static_cast<std::size_t>(frames) * output.channels[i] * 2);
        underruns.fetch_add(1);
    }
}

void KVWaveStream::OutputLoop()
{
    // Output buffers are taken as 4 bytes per frame, matching the size given to the devices.
    const int frames = output.bufferSize / 4;
    // Waiting for two periods lets the loop notice run at 0 even when no buffer comes back.
    const int waitMs = 2 * output.period;
    platform::TimeSource& clock = Clock();
    for (;;) {
        bool drain = false;
        if (!WaitForOutputBuffer(waitMs, drain)) {
            if (drain)
                Drain();
            return;
        }
        // Held while the buffer is computed, so GUI calls under Lock never overlap the callback.
        platform::LockGuard guard(streamLock);
        const int extra = CatchUpWithTheDevices();
        // The newest completion plus the buffers still queued before this one.
        std::uint32_t earliest = 0;
        for (int k = 0; k < output.opened; ++k) {
            const std::uint32_t t = completions[k].time.load(std::memory_order_acquire);
            earliest = k == 0 ? t : platform::MillisecondsEarlier(earliest, t);
        }
        // Example: 4 buffers of 100 ms with no extra completions give earliest + 300 ms; each
        // extra completion already counted brings the time one period closer.
        const std::uint32_t playTime =
            earliest + static_cast<std::uint32_t>((output.bufferCount - extra - 1) * output.period);
        SelectInputBuffer();
        const std::uint64_t start = counterFrequency ? clock.Counter() : clock.Milliseconds();
        ComputeBuffer(frames, playTime);
        // The load is the average share of a period spent computing over the last five rounds.
        const double load = NoteProcessingTime(start, frames);
        // The faded buffer was just queued, so the thread lets the queue play out and ends without
        // computing more.
        if (fadeOutRequest.load() != 0) {
            run = 0;
            guard.Unlock();
            Drain();
            return;
        }
        guard.Unlock();
        // Runs after the lock is dropped, because Pace may sleep.
        Pace(load, frames);
    }
}

bool KVWaveStream::WaitForOutputBuffer(int waitMs, bool& drain)
{
    const std::uint32_t mask = output.OpenedMask();
    for (;;) {
        // Waits until every opened output device has handed back one buffer.
        const SemaphoreSet::WaitResult waited = output.semaphores.WaitAll(mask, waitMs);
        if (waited == SemaphoreSet::WaitResult::Failed) {
            // A wait that fails cannot wake again, so the loop ends without draining.
            drain = false;  // nothing to wait for: end at once
            return false;
        }
        if (waited == SemaphoreSet::WaitResult::TimedOut) {
            if (run.load() == 0) {
                drain = true;
                return false;
            }
            continue;
        }
        // One buffer per device came back, so one fewer is in each queue.
        --buffersQueued;
        if (run.load() == 0) {
            drain = true;
            return false;
        }
        return true;
    }
}

int KVWaveStream::CatchUpWithTheDevices()
{
    const std::uint32_t mask = output.OpenedMask();
    const int count = output.bufferCount;
    int extra = 0;
    // Takes every further completion that has already arrived, without waiting.
    while (output.semaphores.WaitAll(mask, 0) == SemaphoreSet::WaitResult::Acquired) {
        ++extra;
        --buffersQueued;
    }
    if (fadeOutRequest.load() != 0)
        return extra;
    // With the one taken in WaitForOutputBuffer, extra == count - 1 means all buffers came back.
    if (extra == count - 1) {
        // Every buffer came back: the devices ran dry. Repeat the last
        // computed buffer to fill the queue again.
        underruns.fetch_add(1);
        // The buffer filled last sits just before fillIndex in the ring, wrapping to count - 1
        // from 0.
        const unsigned previous = fillIndex == 0 ? static_cast<unsigned>(count - 1) : fillIndex - 1;
        for (int e = 0; e < extra; ++e) {
            for (int i = 0; i < kSlots; ++i)
                if (output.device[i])
                    std::memcpy(output.queues[i].Data(fillIndex), output.queues[i].Data(previous),
                                output.queues[i].BufferBytes());
            QueueOutputs(fillIndex);
            fillIndex = (fillIndex + 1) % static_cast<unsigned>(count);
        }
        // The refilled buffers are queued again, so the counter goes back up.
        buffersQueued += extra;
        return 0;
    }
    // The completions are counted again in later rounds.
    for (int k = 0; k < output.opened; ++k)
        output.semaphores.Release(k, extra);
    buffersQueued += extra;
    return extra;
}

void KVWaveStream::SelectInputBuffer()
{
    // A new input buffer is needed only when the current one has less than a full output buffer
    // left.
    if (input.opened == 0 || bytesLeft >= output.bufferSize)
        return;
    // Input is taken from the newest complete buffer; any older unread ones are skipped.
    const unsigned r = NewestInputBuffer();
    for (int i = 0; i < kSlots; ++i)
        inputPointers[i] = input.device[i] ? input.queues[i].Data(r) : nullptr;
    readIndex = r;
    // Open makes input.bufferSize at least output.bufferSize, so one input buffer always covers
    // the next output buffer; 16384 input and 8192 output bytes serve two output buffers before
    // switching.
    bytesLeft = input.bufferSize;
}

void KVWaveStream::ComputeBuffer(int frames, std::uint32_t playTime)
{
    const int count = output.bufferCount;
    if (onProcess) {
        const std::int16_t* inputs[kSlots] = {};
        std::int16_t* outputs[kSlots] = {};
        for (int i = 0; i < kSlots; ++i) {
            outputs[i] = output.device[i] ? output.queues[i].Data(fillIndex) : nullptr;
            inputs[i] = inputPointers[i];
        }
        // With more than two buffers the buffer is filled (and faded)
        // before it is queued; with two, it is queued first and filled
        // while the other one plays; one buffer is never filled.
        if (count <= 2)
            QueueOutputs(fillIndex);
        if (count >= 2)
            CallProcess(inputs, outputs, frames, playTime);
        // Moves on to the frames the next output buffer will read from the same input buffer.
        for (int i = 0; i < kSlots; ++i)
            if (inputPointers[i])
                inputPointers[i] += static_cast<std::ptrdiff_t>(frames) * input.channels[i];
        // A fade-out takes priority over a pending fade-in, and the fade-in stays pending if both
        // are set.
        if (fadeOutRequest.load() != 0) {
            for (int i = 0; i < kSlots; ++i)
                if (output.device[i])
                    output.queues[i].FadeOut(fillIndex);
        } else if (fadeInPending) {
            for (int i = 0; i < kSlots; ++i)
                if (output.device[i])
                    output.queues[i].FadeIn(fillIndex);
            fadeInPending = false;
        }
        if (count > 2)
            QueueOutputs(fillIndex);
    } else {
        // Without a callback the buffers are silenced and queued so the devices keep playing.
        for (int i = 0; i < kSlots; ++i)
            if (output.device[i])
                std::memset(output.queues[i].Data(fillIndex), 0, output.queues[i].BufferBytes());
        QueueOutputs(fillIndex);
    }
    // Counted down in output buffer sizes, which is what SelectInputBuffer compares against.
    bytesLeft -= output.bufferSize;
    ++buffersQueued;
    fillIndex = (fillIndex + 1) % static_cast<unsigned>(count);
}

double KVWaveStream::NoteProcessingTime(std::uint64_t start, int frames)
{
    platform::TimeSource& clock = Clock();
    std::uint64_t elapsed;
    if (counterFrequency)
        elapsed = (clock.Counter() - start) / std::max<std::uint64_t>(counterFrequency / 10000, 1);
    else
        elapsed = static_cast<std::uint32_t>(clock.Milliseconds() - static_cast<std::uint32_t>(start)) * 10u;
    // Times are capped so they fit the 32-bit slots.
    processingTimes[processingIndex].store(static_cast<std::uint32_t>(std::min<std::uint64_t>(elapsed, 0xFFFFFFFFu)),
                                           std::memory_order_relaxed);
    processingIndex = (processingIndex + 1) % 5;
    double sum = 0.0;
    for (const auto& time : processingTimes)
        sum += time.load(std::memory_order_relaxed);
    // Averages the five slots (×0.2) and divides by the period in the same units: 1.0 means
    // computing takes a whole period.
    return sum * 0.2 / PeriodUnits(frames);
}

void KVWaveStream::Pace(double load, int frames)
{
    // Computing took longer than the audio it produced: counted as an underrun.
    if (load > 1.0) {
        underruns.fetch_add(1);
        // Unless overdrive is set, the thread drops to normal priority so it does not starve the
        // rest of the system, and the short sleep below, a fortieth of a period, gives other
        // threads time.
        if (!overdrive.load() && outputPriority.load() != ThreadPriority::Normal) {
            platform::SetCurrentThreadPriority(ThreadPriority::Normal);
            outputPriority = ThreadPriority::Normal;
        }
        std::this_thread::sleep_for(
            std::chrono::milliseconds(static_cast<int>(static_cast<double>(frames) / kSampleRate * 25.0)));
    } else if (outputPriority.load() != ThreadPriority::TimeCritical) {
        platform::SetCurrentThreadPriority(ThreadPriority::TimeCritical);
        outputPriority = ThreadPriority::TimeCritical;
    }
}

// Waits, one period at a time, until every output buffer has been handed
// back; gives up after the time the whole queue needs to play twice over.
void KVWaveStream::Drain()
{
    // Example: 4 buffers allow 10 waits of one period each.
    const int attempts = 2 * (output.bufferCount + 1);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        bool allDone = true;
        for (int i = 0; i < kSlots; ++i)
            if (output.device[i] && !output.queues[i].AllDone())
                allDone = false;
        if (allDone)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(output.period));
    }
}

// ---------------------------------------------------------------------------
// The input thread

void KVWaveStream::InputThreadMain() noexcept
{
    // Runs at the same priority as the output thread so returned input buffers are requeued in
    // time.
    platform::SetCurrentThreadName("ulm-wave-in");
    platform::SetCurrentThreadPriority(ThreadPriority::TimeCritical);
    try {
        InputLoop();
    } catch (...) {
        // Nothing may escape the audio thread.
    }
    inputEnd.Finish();
}

unsigned KVWaveStream::NewestInputBuffer() const
{
    // The ring holds the buffers given to the devices plus the ones the stream keeps.
    const std::int64_t buffers = input.bufferCount + kHeldInputBuffers;
    // The double modulo keeps the result in range when nothing has completed yet: with
    // inputsCompleted 0 it gives the last ring slot, which is never queued at open and still holds
    // silence.
    return static_cast<unsigned>(((inputsCompleted - 1) % buffers + buffers) % buffers);
}

bool KVWaveStream::ReturnInputBuffers()
{
    const std::int64_t buffers = input.bufferCount + kHeldInputBuffers;
    // The buffer of sequence number inputsReturned holds the one completed
    // `buffers` sequence numbers before; it goes back once it is older than
    // the newest and the output thread is not in the middle of it.
    while (inputsReturned - buffers < inputsCompleted - 1) {
        const auto index = static_cast<unsigned>(inputsReturned % buffers);
        // The buffer the output thread still reads from stays, as long as it has another full
        // output buffer left.
        if (index == readIndex && bytesLeft >= output.bufferSize)
            break;
        for (int i = 0; i < kSlots; ++i) {
            if (!input.device[i])
                continue;
            const WaveResult result = input.device[i]->Queue(input.queues[i].Header(index));
            if (result != WaveResult::Ok) {
                // The failure is kept for the caller; the input thread then ends.
                lastResult.store(static_cast<int>(result));
                return false;
            }
        }
        // Counts a buffer as returned only after every input device took it back.
        ++inputsReturned;
    }
    return true;
}

void KVWaveStream::InputLoop()
{
    // Waits until every opened input device has handed back one buffer.
    const std::uint32_t mask = input.OpenedMask();
    const int waitMs = 2 * input.period;
    for (;;) {
        const SemaphoreSet::WaitResult waited = input.semaphores.WaitAll(mask, waitMs);
        // Close releases the semaphores after clearing run, so this wakes and ends without
        // touching buffers that are about to be freed.
        if (run.load() == 0 || waited == SemaphoreSet::WaitResult::Failed)
            return;
        platform::LockGuard guard(streamLock);
        // Checked again under the lock, because Close resets the devices under the same lock after
        // clearing run.
        if (run.load() == 0)
            return;
        if (waited == SemaphoreSet::WaitResult::Acquired)
            ++inputsCompleted;  // every input device handed back one more buffer
        // Also after a time-out: a buffer the output thread held may be free now.
        if (!ReturnInputBuffers()) {
            // The device no longer takes buffers: stop giving them back.
            // The output thread goes on reading the last ones.
            return;
        }
    }
}
