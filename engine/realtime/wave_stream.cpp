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

int Period(int size)
{
    const int frames = size / 4;
    return static_cast<int>(static_cast<double>(frames) / kSampleRate * 1000.0 + 1.0);
}

// Period of a buffer of `frames` in units of 100 us, as a double.
double PeriodUnits(int frames)
{
    return static_cast<double>(frames) / kSampleRate * 10000.0;
}

int EvenChannels(int channels)
{
    return std::clamp(channels + (channels & 1), 2, 64);
}

} // namespace

KVWaveError::KVWaveError(int code_) : std::runtime_error(platform::WaveErrorText(code_)), code(code_) {}

// ---------------------------------------------------------------------------
// KVWaveBufferQueue

void KVWaveBufferQueue::Configure(unsigned count_, unsigned size_, unsigned channels_)
{
    count = count_;
    size = size_;
    channels = channels_;
}

platform::WaveResult KVWaveBufferQueue::Prepare(platform::WaveDevice& device)
{
    pointers.clear();
    blocks.clear();
    headers.reset();
    const unsigned bytes = BufferBytes();
    try {
        headers = std::make_unique<platform::WaveBuffer[]>(count);
        blocks.reserve(count);
        pointers.reserve(count);
        for (unsigned i = 0; i < count; ++i) {
            blocks.push_back(std::make_unique<std::int16_t[]>(bytes / 2));  // zeroed
            pointers.push_back(blocks.back().get());
        }
    } catch (const std::bad_alloc&) {
        pointers.clear();
        blocks.clear();
        headers.reset();
        return WaveResult::NoMemory;
    }
    for (unsigned i = 0; i < count; ++i) {
        platform::WaveBuffer& header = headers[i];
        header.data = pointers[i];
        header.bytes = bytes;
        header.user = i;
        const WaveResult result = device.Prepare(header);
        if (result != WaveResult::Ok)
            return result;
    }
    return WaveResult::Ok;
}

void KVWaveBufferQueue::Unprepare(platform::WaveDevice* device)
{
    if (device && headers)
        for (unsigned i = 0; i < pointers.size(); ++i)
            device->Unprepare(headers[i]);
    pointers.clear();
    blocks.clear();
    headers.reset();
}

bool KVWaveBufferQueue::AllDone() const
{
    for (unsigned i = 0; i < pointers.size(); ++i)
        if (!headers[i].done.load(std::memory_order_acquire))
            return false;
    return true;
}

void KVWaveBufferQueue::FadeIn(unsigned i)
{
    std::int16_t* data = pointers[i];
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
    std::int16_t* data = pointers[i] + static_cast<std::size_t>(Frames() - frames) * channels;
    for (unsigned j = 0; j < frames; ++j) {
        const double gain = 1.0 - static_cast<double>(j + kFadeFrames - frames) / kFadeFrames;
        for (unsigned c = 0; c < channels; ++c, ++data)
            *data = static_cast<std::int16_t>(*data * gain);
    }
}

// ---------------------------------------------------------------------------
// Thread ends

void KVWaveStream::ThreadEnd::Begin()
{
    std::lock_guard guard(mutex);
    ended = false;
}

void KVWaveStream::ThreadEnd::Finish()
{
    std::lock_guard guard(mutex);
    ended = true;
    finished.notify_all();
}

bool KVWaveStream::ThreadEnd::WaitFor(int ms)
{
    std::unique_lock guard(mutex);
    return finished.wait_for(guard, std::chrono::milliseconds(ms), [this] { return ended; });
}

// ---------------------------------------------------------------------------
// Construction and properties

KVWaveStream::KVWaveStream(platform::WaveDeviceRegistry& registry) : devices(&registry)
{
    inputNames.push_back("(None)");
    inputInfos.emplace_back();
    inputInfos.back().channels = 0;
    for (platform::WaveDeviceInfo& info : registry.Devices(WaveDirection::Input)) {
        inputNames.push_back(info.name);
        inputInfos.push_back(std::move(info));
    }
    outputNames.push_back("(None)");
    outputInfos.emplace_back();
    outputInfos.back().channels = 0;
    for (platform::WaveDeviceInfo& info : registry.Devices(WaveDirection::Output)) {
        outputNames.push_back(info.name);
        outputInfos.push_back(std::move(info));
    }
    for (int i = 0; i < kSlots; ++i) {
        inputChannels[i] = 2;
        outputChannels[i] = 2;
        inputSignals[i].stream = this;
        inputSignals[i].semaphore = i;
        completions[i].stream = this;
        completions[i].semaphore = i;
    }
    SetInputBuffer(4, 16384);
    SetOutputBuffer(4, 16384);
    counterFrequency = registry.Clock().CounterFrequency();
}

KVWaveStream::~KVWaveStream()
{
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

void KVWaveStream::SetLocked(bool value)
{
    if (value)
        Lock();
    else
        Unlock();
}

void KVWaveStream::SetInputBuffer(int count, int size)
{
    count = std::clamp(count, 1, 16);
    size = std::max(size / 4 * 4, 128);
    if (count == inputBufferCount && size == inputBufferSize)
        return;
    Reconfigure([&] {
        inputBufferCount = count;
        inputBufferSize = size;
        inputPeriod = Period(size);
    });
}

void KVWaveStream::SetOutputBuffer(int count, int size)
{
    count = std::clamp(count, 1, 16);
    size = std::max(size / 4 * 4, 128);
    if (count == outputBufferCount && size == outputBufferSize)
        return;
    Reconfigure([&] {
        outputBufferCount = count;
        outputBufferSize = size;
        outputPeriod = Period(size);
    });
}

int KVWaveStream::InputDeviceChannelCount(int listIndex) const
{
    if (listIndex < 0 || listIndex >= static_cast<int>(inputInfos.size()))
        return 0;
    return inputInfos[static_cast<std::size_t>(listIndex)].channels;
}

int KVWaveStream::OutputDeviceChannelCount(int listIndex) const
{
    if (listIndex < 0 || listIndex >= static_cast<int>(outputInfos.size()))
        return 0;
    return outputInfos[static_cast<std::size_t>(listIndex)].channels;
}

int KVWaveStream::InputDevices(int slot) const
{
    return slot >= 0 && slot < kSlots ? inputDevices[slot] : 0;
}

void KVWaveStream::SetInputDevices(int slot, int listIndex)
{
    if (slot < 0 || slot >= kSlots)
        return;
    if (listIndex < 0 || listIndex >= static_cast<int>(inputInfos.size()))
        listIndex = 0;
    if (listIndex != inputDevices[slot])
        Reconfigure([&] { inputDevices[slot] = listIndex; });
}

int KVWaveStream::InputDeviceChannels(int slot) const
{
    return slot >= 0 && slot < kSlots ? inputChannels[slot] : 0;
}

void KVWaveStream::SetInputDeviceChannels(int slot, int channels)
{
    if (slot < 0 || slot >= kSlots)
        return;
    channels = EvenChannels(channels);
    if (channels != inputChannels[slot])
        Reconfigure([&] { inputChannels[slot] = channels; });
}

void KVWaveStream::SetInputDeviceMask(int mask)
{
    if (mask != inputMask)
        Reconfigure([&] { inputMask = mask; });
}

int KVWaveStream::OutputDevices(int slot) const
{
    return slot >= 0 && slot < kSlots ? outputDevices[slot] : 0;
}

void KVWaveStream::SetOutputDevices(int slot, int listIndex)
{
    if (slot < 0 || slot >= kSlots)
        return;
    if (listIndex < 0 || listIndex >= static_cast<int>(outputInfos.size()))
        listIndex = 0;
    if (listIndex != outputDevices[slot])
        Reconfigure([&] { outputDevices[slot] = listIndex; });
}

int KVWaveStream::OutputDeviceChannels(int slot) const
{
    return slot >= 0 && slot < kSlots ? outputChannels[slot] : 0;
}

void KVWaveStream::SetOutputDeviceChannels(int slot, int channels)
{
    if (slot < 0 || slot >= kSlots)
        return;
    channels = EvenChannels(channels);
    if (channels != outputChannels[slot])
        Reconfigure([&] { outputChannels[slot] = channels; });
}

void KVWaveStream::SetOutputDeviceMask(int mask)
{
    if (mask != outputMask)
        Reconfigure([&] { outputMask = mask; });
}

void KVWaveStream::SetOnProcess(ProcessEvent callback)
{
    std::lock_guard guard(streamLock);
    onProcess = std::move(callback);
}

void KVWaveStream::Lock()
{
    if (locked)
        return;
    streamLock.lock();
    locked = true;
}

void KVWaveStream::Unlock()
{
    if (!locked)
        return;
    locked = false;
    streamLock.unlock();
}

bool KVWaveStream::TakeUnderrun()
{
    return underruns.exchange(0) != 0;
}

double KVWaveStream::CpuLoad() const
{
    double sum = 0.0;
    for (const auto& time : processingTimes)
        sum += time.load(std::memory_order_relaxed);
    return sum / 5.0 / PeriodUnits(outputBufferSize / 4);
}

// ---------------------------------------------------------------------------
// Driver callbacks

void KVWaveStream::WaveInProc(void* context, platform::WaveBuffer&) noexcept
{
    auto* signal = static_cast<InputSignal*>(context);
    signal->stream->inputSemaphores.Release(signal->semaphore);
}

void KVWaveStream::WaveOutProc(void* context, platform::WaveBuffer&) noexcept
{
    auto* completion = static_cast<Completion*>(context);
    completion->time.store(completion->stream->Clock().Milliseconds(), std::memory_order_release);
    completion->stream->outputSemaphores.Release(completion->semaphore);
}

// ---------------------------------------------------------------------------
// Open and Close

bool KVWaveStream::Open()
{
    if (active)
        return true;
    if (outputBufferSize > inputBufferSize)
        SetInputBuffer(inputBufferCount, outputBufferSize);
    CloseDevicesUnchecked();
    try {
        OpenDevices();
        StartThreads();
    } catch (...) {
        Abandon();
        throw;
    }
    return true;
}

void KVWaveStream::OpenDevices()
{
    inputsOpened = 0;
    outputsOpened = 0;
    for (int i = 0; i < kSlots; ++i) {
        if (inputDevices[i] != 0 && (inputMask & (1 << i))) {
            const int k = inputsOpened;
            inputQueues[i].Configure(static_cast<unsigned>(inputBufferCount + kHeldInputBuffers),
                                     static_cast<unsigned>(inputBufferSize), static_cast<unsigned>(inputChannels[i]));
            platform::WaveOpenParameters parameters;
            parameters.channels = inputChannels[i];
            parameters.bufferFrames = inputBufferSize / 4;
            parameters.done = &KVWaveStream::WaveInProc;
            parameters.context = &inputSignals[k];
            const WaveResult result = devices->Open(inputInfos[static_cast<std::size_t>(inputDevices[i])],
                                                    WaveDirection::Input, parameters, inputDevice[i]);
            lastResult = static_cast<int>(result);
            if (result != WaveResult::Ok)
                throw EWaveInError(static_cast<int>(result));
            ++inputsOpened;
        }
        if (outputDevices[i] != 0 && (outputMask & (1 << i))) {
            const int k = outputsOpened;
            outputQueues[i].Configure(static_cast<unsigned>(outputBufferCount),
                                      static_cast<unsigned>(outputBufferSize),
                                      static_cast<unsigned>(outputChannels[i]));
            outputSemaphores.Drain(k);
            platform::WaveOpenParameters parameters;
            parameters.channels = outputChannels[i];
            parameters.bufferFrames = outputBufferSize / 4;
            parameters.done = &KVWaveStream::WaveOutProc;
            parameters.context = &completions[k];
            const WaveResult result = devices->Open(outputInfos[static_cast<std::size_t>(outputDevices[i])],
                                                    WaveDirection::Output, parameters, outputDevice[i]);
            lastResult = static_cast<int>(result);
            if (result != WaveResult::Ok)
                throw EWaveOutError(static_cast<int>(result));
            ++outputsOpened;
            std::uint32_t volume = 0;
            if (outputDevice[i]->GetVolume(volume) == WaveResult::Ok && volume == 0)
                outputDevice[i]->SetVolume(0xFFFFFFFFu);
        }
    }

    for (int i = 0; i < kSlots; ++i)
        if (outputDevice[i]) {
            const WaveResult result = outputDevice[i]->Pause();
            lastResult = static_cast<int>(result);
            if (result != WaveResult::Ok)
                throw EWaveOutError(static_cast<int>(result));
        }

    for (int i = 0; i < kSlots; ++i) {
        if (inputDevice[i]) {
            const WaveResult result = inputQueues[i].Prepare(*inputDevice[i]);
            lastResult = static_cast<int>(result);
            if (result != WaveResult::Ok)
                throw EWaveInError(static_cast<int>(result));
        }
        if (outputDevice[i]) {
            const WaveResult result = outputQueues[i].Prepare(*outputDevice[i]);
            lastResult = static_cast<int>(result);
            if (result != WaveResult::Ok)
                throw EWaveOutError(static_cast<int>(result));
        }
    }

    if (prerollUpdates) {
        std::lock_guard guard(streamLock);
        const std::int16_t* inputs[kSlots] = {};
        std::int16_t* outputs[kSlots] = {};
        for (int i = 0; i < kSlots; ++i)
            inputs[i] = inputDevice[i] ? inputQueues[i].Data(0) : nullptr;
        for (int m = 0; m < outputBufferCount; ++m) {
            for (int i = 0; i < kSlots; ++i)
                outputs[i] = outputDevice[i] ? outputQueues[i].Data(static_cast<unsigned>(m)) : nullptr;
            CallProcess(inputs, outputs, outputBufferSize / 4, 0);
        }
        if (rampEnds)
            for (int i = 0; i < kSlots; ++i)
                if (outputDevice[i])
                    outputQueues[i].FadeIn(0);
    }

    // The devices get InputBufferCount buffers; the last one stays with the
    // stream as the newest complete buffer (silence until the first one
    // comes back).
    for (int i = 0; i < kSlots; ++i) {
        inputPointers[i] = nullptr;
        if (!inputDevice[i])
            continue;
        for (unsigned b = 0; b < static_cast<unsigned>(inputBufferCount); ++b) {
            const WaveResult result = inputDevice[i]->Queue(inputQueues[i].Header(b));
            lastResult = static_cast<int>(result);
            if (result != WaveResult::Ok)
                throw EWaveInError(static_cast<int>(result));
        }
    }
}

void KVWaveStream::StartThreads()
{
    active = true;
    run = 1;

    if (inputsOpened > 0) {
        inputsCompleted = 0;
        inputsReturned = inputBufferCount;
        readIndex = 0;
        bytesLeft = 0;
        for (int k = 0; k < SemaphoreSet::kSize; ++k)
            inputSemaphores.Drain(k);
        for (int i = 0; i < kSlots; ++i)
            if (inputDevice[i]) {
                const WaveResult result = inputDevice[i]->Start();
                lastResult = static_cast<int>(result);
                if (result != WaveResult::Ok)
                    throw EWaveInError(static_cast<int>(result));
            }
        inputEnd.Begin();
        try {
            inputThread = std::thread([this] { InputThreadMain(); });
        } catch (const std::system_error&) {
            inputEnd.Finish();
            throw EWaveInError(static_cast<int>(WaveResult::NoMemory));
        }
    }

    fillIndex = 0;
    underruns = 0;
    fadeInPending = rampEnds && !prerollUpdates;
    fadeOutRequest = 0;
    for (int k = 0; k < SemaphoreSet::kSize; ++k)
        outputSemaphores.Drain(k);
    outputPriority = ThreadPriority::TimeCritical;

    for (int i = 0; i < kSlots; ++i) {
        if (!outputDevice[i])
            continue;
        for (unsigned b = 0; b < outputQueues[i].Count(); ++b) {
            const WaveResult result = outputDevice[i]->Queue(outputQueues[i].Header(b));
            lastResult = static_cast<int>(result);
            if (result != WaveResult::Ok)
                throw EWaveOutError(static_cast<int>(result));
        }
    }
    buffersQueued = outputBufferCount;
    outputEnd.Begin();
    try {
        outputThread = std::thread([this] { OutputThreadMain(); });
    } catch (const std::system_error&) {
        outputEnd.Finish();
        throw EWaveOutError(static_cast<int>(WaveResult::NoMemory));
    }
    for (int i = 0; i < kSlots; ++i)
        if (outputDevice[i]) {
            const WaveResult result = outputDevice[i]->Start();
            lastResult = static_cast<int>(result);
            if (result != WaveResult::Ok)
                throw EWaveOutError(static_cast<int>(result));
        }
}

// After a failed Open (or when a destructor finds the stream still active):
// ends the threads, hands every buffer back and closes every device.
void KVWaveStream::Abandon()
{
    run = 0;
    for (int k = 0; k < SemaphoreSet::kSize; ++k) {
        outputSemaphores.Release(k);
        inputSemaphores.Release(k);
    }
    for (int i = 0; i < kSlots; ++i) {
        if (outputDevice[i])
            outputDevice[i]->Reset();
        if (inputDevice[i])
            inputDevice[i]->Reset();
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
        if (inputDevice[i]) {
            inputDevice[i]->Reset();
            inputQueues[i].Unprepare(inputDevice[i].get());
            inputDevice[i]->Close();
            inputDevice[i].reset();
        }
        if (outputDevice[i]) {
            outputDevice[i]->Reset();
            outputQueues[i].Unprepare(outputDevice[i].get());
            outputDevice[i]->Close();
            outputDevice[i].reset();
        }
    }
}

void KVWaveStream::Close()
{
    if (!active) {
        CloseDevicesUnchecked();
        active = false;
        return;
    }

    if (locked) {
        run = 0;
        Unlock();
    } else if (rampEnds) {
        fadeOutRequest = 1;
    } else {
        run = 0;
    }

    // The queued output plays out within count periods (plus one more buffer
    // for the fade); a device that stalls is given up after that.
    const int bound = (outputBufferCount + 2) * outputPeriod + kCloseSlackMs;
    if (!outputEnd.WaitFor(bound)) {
        run = 0;
        for (int k = 0; k < outputsOpened; ++k)
            outputSemaphores.Release(k);
    }
    if (outputThread.joinable())
        outputThread.join();

    // The input thread ends on the run flag, whatever became of the output
    // thread.
    run = 0;
    std::optional<KVWaveError> failure;
    bool inputFailure = false;
    if (inputsOpened > 0) {
        {
            std::lock_guard guard(streamLock);
            for (int i = 0; i < kSlots; ++i)
                if (inputDevice[i]) {
                    const WaveResult result = inputDevice[i]->Reset();
                    lastResult = static_cast<int>(result);
                    if (result != WaveResult::Ok && !failure) {
                        failure.emplace(static_cast<int>(result));
                        inputFailure = true;
                    }
                }
        }
        for (int k = 0; k < inputsOpened; ++k)
            inputSemaphores.Release(k);
        if (inputThread.joinable())
            inputThread.join();
    }

    for (int i = 0; i < kSlots; ++i) {
        if (inputDevice[i]) {
            inputQueues[i].Unprepare(inputDevice[i].get());
            const WaveResult result = inputDevice[i]->Close();
            lastResult = static_cast<int>(result);
            if (result != WaveResult::Ok && !failure) {
                failure.emplace(static_cast<int>(result));
                inputFailure = true;
            }
            inputDevice[i].reset();
        }
        if (outputDevice[i]) {
            if (!outputQueues[i].AllDone())
                outputDevice[i]->Reset();  // a stalled device: take the buffers back
            outputQueues[i].Unprepare(outputDevice[i].get());
            const WaveResult result = outputDevice[i]->Close();
            lastResult = static_cast<int>(result);
            if (result != WaveResult::Ok && !failure)
                failure.emplace(static_cast<int>(result));
            outputDevice[i].reset();
        }
    }
    inputsOpened = 0;
    outputsOpened = 0;
    active = false;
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
    platform::SetCurrentThreadName("ulm-wave-out");
    platform::SetCurrentThreadPriority(ThreadPriority::TimeCritical);
    try {
        OutputLoop();
    } catch (...) {
        // Nothing may escape the audio thread; Close finds it ended.
    }
    outputEnd.Finish();
}

void KVWaveStream::QueueOutputs(unsigned index)
{
    for (int i = 0; i < kSlots; ++i)
        if (outputDevice[i])
            lastResult.store(static_cast<int>(outputDevice[i]->Queue(outputQueues[i].Header(index))),
                             std::memory_order_relaxed);
}

void KVWaveStream::CallProcess(const std::int16_t* const* inputs, std::int16_t* const* outputs, int frames,
                               std::uint32_t playTime)
{
    try {
        onProcess(*this, inputs, outputs, frames, playTime);
    } catch (...) {
        for (int i = 0; i < kSlots; ++i)
            if (outputs[i])
                std::memset(outputs[i], 0, static_cast<std::size_t>(frames) * outputChannels[i] * 2);
        underruns.fetch_add(1);
    }
}

void KVWaveStream::OutputLoop()
{
    const std::uint32_t mask = OutputMask();
    const int count = outputBufferCount;
    const int frames = outputBufferSize / 4;
    const int waitMs = 2 * outputPeriod;
    platform::TimeSource& clock = Clock();
    const std::int16_t* inputs[kSlots] = {};
    std::int16_t* outputs[kSlots] = {};

    for (;;) {
        const SemaphoreSet::WaitResult waited = outputSemaphores.WaitAll(mask, waitMs);
        if (waited == SemaphoreSet::WaitResult::Failed)
            return;
        if (waited == SemaphoreSet::WaitResult::TimedOut) {
            if (run.load() == 0)
                break;
            continue;
        }
        --buffersQueued;
        if (run.load() == 0)
            break;

        std::unique_lock guard(streamLock);
        int extra = 0;
        while (outputSemaphores.WaitAll(mask, 0) == SemaphoreSet::WaitResult::Acquired) {
            ++extra;
            --buffersQueued;
        }
        if (fadeOutRequest.load() == 0) {
            if (extra == count - 1) {
                // Every buffer came back: the devices ran dry. Repeat the last
                // computed buffer to fill the queue again.
                underruns.fetch_add(1);
                const unsigned previous = fillIndex == 0 ? static_cast<unsigned>(count - 1) : fillIndex - 1;
                for (int e = 0; e < extra; ++e) {
                    for (int i = 0; i < kSlots; ++i)
                        if (outputDevice[i])
                            std::memcpy(outputQueues[i].Data(fillIndex), outputQueues[i].Data(previous),
                                        outputQueues[i].BufferBytes());
                    QueueOutputs(fillIndex);
                    fillIndex = (fillIndex + 1) % static_cast<unsigned>(count);
                }
                buffersQueued += extra;
                extra = 0;
            } else {
                for (int k = 0; k < outputsOpened; ++k)
                    outputSemaphores.Release(k, extra);
                buffersQueued += extra;
            }
        }

        std::uint32_t earliest = 0;
        for (int k = 0; k < outputsOpened; ++k) {
            const std::uint32_t t = completions[k].time.load(std::memory_order_acquire);
            earliest = k == 0 ? t : platform::MillisecondsEarlier(earliest, t);
        }
        const std::uint32_t playTime =
            earliest + static_cast<std::uint32_t>((count - extra - 1) * outputPeriod);

        if (inputsOpened > 0 && bytesLeft < outputBufferSize) {
            const unsigned r = NewestInputBuffer();
            for (int i = 0; i < kSlots; ++i)
                inputPointers[i] = inputDevice[i] ? inputQueues[i].Data(r) : nullptr;
            readIndex = r;
            bytesLeft = inputBufferSize;
        }

        const std::uint64_t start = counterFrequency ? clock.Counter() : clock.Milliseconds();

        if (onProcess) {
            for (int i = 0; i < kSlots; ++i)
                outputs[i] = outputDevice[i] ? outputQueues[i].Data(fillIndex) : nullptr;
            for (int i = 0; i < kSlots; ++i)
                inputs[i] = inputPointers[i];
            // With more than two buffers the buffer is filled (and faded)
            // before it is queued; with two, it is queued first and filled
            // while the other one plays; one buffer is never filled.
            if (count <= 2)
                QueueOutputs(fillIndex);
            if (count >= 2)
                CallProcess(inputs, outputs, frames, playTime);
            for (int i = 0; i < kSlots; ++i)
                if (inputPointers[i])
                    inputPointers[i] += static_cast<std::ptrdiff_t>(frames) * inputChannels[i];
            if (fadeOutRequest.load() != 0) {
                for (int i = 0; i < kSlots; ++i)
                    if (outputDevice[i])
                        outputQueues[i].FadeOut(fillIndex);
            } else if (fadeInPending) {
                for (int i = 0; i < kSlots; ++i)
                    if (outputDevice[i])
                        outputQueues[i].FadeIn(fillIndex);
                fadeInPending = false;
            }
            if (count > 2)
                QueueOutputs(fillIndex);
        } else {
            for (int i = 0; i < kSlots; ++i)
                if (outputDevice[i])
                    std::memset(outputQueues[i].Data(fillIndex), 0, outputQueues[i].BufferBytes());
            QueueOutputs(fillIndex);
        }

        bytesLeft -= outputBufferSize;
        ++buffersQueued;
        fillIndex = (fillIndex + 1) % static_cast<unsigned>(count);

        std::uint64_t elapsed;
        if (counterFrequency)
            elapsed = (clock.Counter() - start) / std::max<std::uint64_t>(counterFrequency / 10000, 1);
        else
            elapsed = static_cast<std::uint32_t>(clock.Milliseconds() - static_cast<std::uint32_t>(start)) * 10u;
        processingTimes[processingIndex].store(static_cast<std::uint32_t>(std::min<std::uint64_t>(elapsed, 0xFFFFFFFFu)),
                                               std::memory_order_relaxed);
        processingIndex = (processingIndex + 1) % 5;

        if (fadeOutRequest.load() != 0) {
            run = 0;
            guard.unlock();
            break;
        }

        double sum = 0.0;
        for (const auto& time : processingTimes)
            sum += time.load(std::memory_order_relaxed);
        const double load = sum * 0.2 / PeriodUnits(frames);
        guard.unlock();
        if (load > 1.0) {
            underruns.fetch_add(1);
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
    Drain();
}

// Waits, one period at a time, until every output buffer has been handed
// back; gives up after the time the whole queue needs to play twice over.
void KVWaveStream::Drain()
{
    const int attempts = 2 * (outputBufferCount + 1);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        bool allDone = true;
        for (int i = 0; i < kSlots; ++i)
            if (outputDevice[i] && !outputQueues[i].AllDone())
                allDone = false;
        if (allDone)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(outputPeriod));
    }
}

// ---------------------------------------------------------------------------
// The input thread

void KVWaveStream::InputThreadMain() noexcept
{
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
    const std::int64_t buffers = inputBufferCount + kHeldInputBuffers;
    return static_cast<unsigned>(((inputsCompleted - 1) % buffers + buffers) % buffers);
}

bool KVWaveStream::ReturnInputBuffers()
{
    const std::int64_t buffers = inputBufferCount + kHeldInputBuffers;
    // The buffer of sequence number inputsReturned holds the one completed
    // `buffers` sequence numbers before; it goes back once it is older than
    // the newest and the output thread is not in the middle of it.
    while (inputsReturned - buffers < inputsCompleted - 1) {
        const auto index = static_cast<unsigned>(inputsReturned % buffers);
        if (index == readIndex && bytesLeft >= outputBufferSize)
            break;
        for (int i = 0; i < kSlots; ++i) {
            if (!inputDevice[i])
                continue;
            const WaveResult result = inputDevice[i]->Queue(inputQueues[i].Header(index));
            if (result != WaveResult::Ok) {
                lastResult.store(static_cast<int>(result));
                return false;
            }
        }
        ++inputsReturned;
    }
    return true;
}

void KVWaveStream::InputLoop()
{
    const std::uint32_t mask = InputMask();
    const int waitMs = 2 * inputPeriod;
    for (;;) {
        const SemaphoreSet::WaitResult waited = inputSemaphores.WaitAll(mask, waitMs);
        if (run.load() == 0 || waited == SemaphoreSet::WaitResult::Failed)
            return;
        std::lock_guard guard(streamLock);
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
