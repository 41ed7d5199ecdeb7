/*
 * Opens ALSA PCMs for interleaved 16-bit audio and drives each open device from its own thread.
 * Open configures the PCM, wraps it in an AlsaWaveDevice, and Begin starts Run. Start, Pause,
 * Reset and Shutdown set flags under the lock and wake the thread through an eventfd. Reset then
 * waits on commandDone until the thread has dropped the PCM, prepared it again and handed back
 * every buffer. Run reads the flags each pass and calls PlayStep or RecordStep, which move frames
 * between the head buffer and ALSA. Devices and ProbeAlsaPcm list PCMs by opening each one
 * briefly.
 */
#include "platform/audio/alsa_wave_device.h"

#include "platform/audio/alsa_support.h"
#include "platform/threads/thread_priority.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

namespace {

snd_pcm_stream_t StreamOf(WaveDirection direction)
{
    return direction == WaveDirection::Output ? SND_PCM_STREAM_PLAYBACK : SND_PCM_STREAM_CAPTURE;
}

// snd_pcm_open returns a negated errno. For example, -EBUSY maps to DeviceBusy; any code not
// listed maps to DriverError.
WaveResult OpenResult(int error)
{
    switch (-error) {
    case ENOENT:
    case ENODEV:
    case ENXIO: return WaveResult::NoDevice;
    case EBUSY:
    case EAGAIN: return WaveResult::DeviceBusy;
    case ENOMEM: return WaveResult::NoMemory;
    case EINVAL: return WaveResult::BadParameter;
    default: return WaveResult::DriverError;
    }
}

// Frames per buffer assumed when the caller does not say.
constexpr int kDefaultBufferFrames = 4096;
// Smallest ALSA period asked for, frames.
constexpr snd_pcm_uframes_t kMinPeriodFrames = 32;

// The ring layout a device was configured with.
struct RingLayout {
    snd_pcm_uframes_t ringFrames = 0;    // ALSA's buffer, frames
    snd_pcm_uframes_t periodFrames = 0;  // ALSA's period, frames
    snd_pcm_uframes_t fillLimit = 0;     // output: most frames kept in ALSA's ring
};

// Sets up an open PCM for interleaved 16-bit PCM at 44,100 Hz with the
// channel count, its ring sized after the caller's buffer.
WaveResult Configure(snd_pcm_t* pcm, WaveDirection direction, int channels, int bufferFrames, RingLayout& layout)
{
    // ALSA's parameter objects live on the stack: nothing to free.
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    WaveResult result = WaveResult::Ok;
    // Example: a bufferFrames of 4096 asks for a ring of 2048 and a period of 512. A bufferFrames
    // of 0 takes the default 4096. A bufferFrames of 100 gives max(50,64) = 64 for the ring and
    // max(16,32) = 32 for the period.
    const snd_pcm_uframes_t frames =
        static_cast<snd_pcm_uframes_t>(bufferFrames > 0 ? bufferFrames : kDefaultBufferFrames);
    snd_pcm_uframes_t ring = std::max<snd_pcm_uframes_t>(frames / 2, 2 * kMinPeriodFrames);
    snd_pcm_uframes_t period = std::max<snd_pcm_uframes_t>(ring / 4, kMinPeriodFrames);
    unsigned rate = kWaveSampleRate;
    // Resampling is enabled so ALSA may convert the rate. Any refusal of access, format, channels
    // or rate is reported as BadFormat.
    if (snd_pcm_hw_params_any(pcm, hw) < 0 || snd_pcm_hw_params_set_rate_resample(pcm, hw, 1) < 0 ||
        snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
        snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE) < 0 ||
        snd_pcm_hw_params_set_channels(pcm, hw, static_cast<unsigned>(channels)) < 0 ||
        snd_pcm_hw_params_set_rate(pcm, hw, rate, 0) < 0) {
        result = WaveResult::BadFormat;
    } else {
        // The near calls may adjust both values and their results are ignored; the sizes actually
        // granted are read back once snd_pcm_hw_params succeeds.
        snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr);
        snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &ring);
        if (snd_pcm_hw_params(pcm, hw) < 0) {
            result = WaveResult::BadFormat;
        } else {
            snd_pcm_hw_params_get_buffer_size(hw, &layout.ringFrames);
            snd_pcm_hw_params_get_period_size(hw, &layout.periodFrames, nullptr);
            // A zero ring or period is rejected, since the fill limit, wake level and input
            // scratch are all sized from them.
            if (layout.ringFrames == 0 || layout.periodFrames == 0)
                result = WaveResult::BadFormat;
        }
    }
    if (result != WaveResult::Ok)
        return result;

    // Output keeps at most half a caller's buffer in the ring (at least one
    // period), and wakes when the ring holds half of that; input wakes per
    // period. Starting is left to the driver thread.
    layout.fillLimit =
        std::clamp<snd_pcm_uframes_t>(frames / 2, std::min(layout.periodFrames, layout.ringFrames), layout.ringFrames);
    // Example: with frames 4096, ring 2048 and period 512, fillLimit is clamp(2048, 512, 2048) =
    // 2048. availMin is then 2048-1024 = 1024, so the driver is woken once 1024 frames are free in
    // the ring.
    const snd_pcm_uframes_t availMin = direction == WaveDirection::Output
        ? std::max<snd_pcm_uframes_t>(1, layout.ringFrames - layout.fillLimit / 2)
        : layout.periodFrames;
    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    snd_pcm_uframes_t boundary = 0;
    // A start threshold of boundary keeps writes and reads from starting the PCM; StartPcm starts
    // it explicitly.
    if (snd_pcm_sw_params_current(pcm, sw) < 0 || snd_pcm_sw_params_get_boundary(sw, &boundary) < 0 ||
        snd_pcm_sw_params_set_avail_min(pcm, sw, availMin) < 0 ||
        snd_pcm_sw_params_set_start_threshold(pcm, sw, boundary) < 0 || snd_pcm_sw_params(pcm, sw) < 0)
        result = WaveResult::DriverError;
    // Preparing here leaves the PCM in the PREPARED state that StartPcm expects.
    if (result == WaveResult::Ok && snd_pcm_prepare(pcm) < 0)
        result = WaveResult::DriverError;
    return result;
}

class AlsaWaveDevice final : public WaveDevice {
public:
    // Takes ownership of pcm; the destructor closes it.
    AlsaWaveDevice(WaveDirection direction_, const WaveOpenParameters& parameters, snd_pcm_t* pcm_,
                   const RingLayout& layout_)
        : WaveDevice(direction_, parameters), pcm(pcm_), layout(layout_)
    {
    }
    // The destructor closes the PCM and eventfd even when Begin failed, which is why Open returns
    // without closing them on that path.
    ~AlsaWaveDevice() override
    {
        Close();
        if (pcm)
            snd_pcm_close(pcm);
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

    // Makes what the driver thread needs and starts it.
    WaveResult Begin()
    {
        // The eventfd is non-blocking, so neither the write in Wake nor the read in Wait blocks;
        // repeated writes add up in one counter.
        wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wakeFd < 0)
            return WaveResult::NoMemory;
        const int count = snd_pcm_poll_descriptors_count(pcm);
        if (count < 0)
            return WaveResult::DriverError;
        try {
            // Slot 0 holds the eventfd, and the PCM's descriptors follow it.
            fds.resize(static_cast<std::size_t>(count) + 1);
            if (Direction() == WaveDirection::Input)
                scratch.resize(static_cast<std::size_t>(layout.periodFrames) * static_cast<std::size_t>(Channels()));
            // The thread starts last, after fds and scratch exist. A failed thread start throws
            // system_error, which is reported as NoMemory.
            driver = std::thread([this] { Run(); });
        } catch (const std::bad_alloc&) {
            return WaveResult::NoMemory;
        } catch (const std::system_error&) {
            return WaveResult::NoMemory;
        }
        return WaveResult::Ok;
    }

    WaveResult Start() override EXCLUDES(lock)
    {
        // Output clears the pause and input starts recording. Both wake the thread so it reads the
        // flags again.
        LockGuard guard(lock);
        if (IsClosed())
            return WaveResult::NotOpen;
        if (Direction() == WaveDirection::Output)
            paused = false;
        else
            recording = true;
        Wake();
        return WaveResult::Ok;
    }

    WaveResult Pause() override EXCLUDES(lock)
    {
        LockGuard guard(lock);
        if (IsClosed())
            return WaveResult::NotOpen;
        if (Direction() != WaveDirection::Output)
            return WaveResult::NotSupported;
        paused = true;
        Wake();
        return WaveResult::Ok;
    }

    // Blocks the caller until the driver thread has carried out the reset. The loop waits again
    // after any wake-up that leaves resetRequested set.
    WaveResult Reset() override EXCLUDES(lock)
    {
        LockGuard guard(lock);
        if (IsClosed())
            return WaveResult::NotOpen;
        resetRequested = true;
        Wake();
        while (resetRequested)
            commandDone.Wait(lock);
        return WaveResult::Ok;
    }

protected:
    // Once ALSA has failed, queueing is refused until a Reset clears failed.
    WaveResult QueueRefusal() const override REQUIRES(lock)
    {
        return failed ? WaveResult::DriverError : WaveResult::Ok;
    }
    void BufferQueued() override REQUIRES(lock) { Wake(); }

    // quit is set and the thread woken under the lock, but the join happens outside it, because
    // Run takes the lock on every pass. After the join, pcm and position belong to this thread
    // alone.
    WaveResult Shutdown() override EXCLUDES(lock)
    {
        {
            LockGuard guard(lock);
            quit = true;
            Wake();
        }
        if (driver.joinable())
            driver.join();
        snd_pcm_drop(pcm);
        LockGuard guard(lock);
        HandBackAll(position);
        position = 0;
        return WaveResult::Ok;
    }

private:
    // Adds 1 to the eventfd counter; a failed write is ignored, since a full counter is still
    // readable and still wakes poll.
    void Wake() const
    {
        if (wakeFd >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
        }
    }

    // Sleeps until the PCM wants attention or another thread wakes the driver;
    // with pcmToo false, only the latter. timeoutMs -1 waits without limit.
    void Wait(bool pcmToo, int timeoutMs)
    {
        // The descriptor set is rebuilt on every call: slot 0 is always the eventfd, and the PCM's
        // descriptors are added only when pcmToo is set.
        fds[0] = pollfd{wakeFd, POLLIN, 0};
        int count = 1;
        if (pcmToo) {
            const int n = snd_pcm_poll_descriptors(pcm, fds.data() + 1, static_cast<unsigned>(fds.size() - 1));
            if (n > 0)
                count += n;
        }
        // Reading the eventfd resets its counter to zero so the next poll can sleep. The revents
        // call hands the PCM's events to ALSA; its result is unused because the caller checks the
        // PCM's state again on the next pass.
        if (::poll(fds.data(), static_cast<nfds_t>(count), timeoutMs) > 0) {
            if (fds[0].revents & POLLIN) {
                std::uint64_t value = 0;
                [[maybe_unused]] const ssize_t n = ::read(wakeFd, &value, sizeof value);
            }
            if (count > 1) {
                unsigned short revents = 0;
                snd_pcm_poll_descriptors_revents(pcm, fds.data() + 1, static_cast<unsigned>(count - 1), &revents);
            }
        }
    }

    // Brings the PCM back after an xrun or a suspend; false when it cannot be
    // (the device failed).
    bool Recover(int error)
    {
        // started is cleared because StartPcm must start the PCM again once recovery has
        // succeeded.
        started = false;
        return snd_pcm_recover(pcm, error, 1) >= 0;
    }

    void Fail() EXCLUDES(lock)
    {
        LockGuard guard(lock);
        failed = true;
    }

    // Example: a period of 512 frames at 44,100 Hz is 512000/44100 = 11 ms, so idleTimeout in Run
    // is 4×11+20 = 64 ms.
    int PeriodMs() const { return std::max(1, static_cast<int>(layout.periodFrames * 1000 / kWaveSampleRate)); }

    // Each pass reads the flags and the head buffer under the lock, then does the ALSA work
    // without it.
    void Run() noexcept EXCLUDES(lock)
    {
        SetCurrentThreadName(Direction() == WaveDirection::Output ? "ulm-alsa-out" : "ulm-alsa-in");
        SetCurrentThreadPriority(ThreadPriority::TimeCritical);
        const bool output = Direction() == WaveDirection::Output;
        const std::uint32_t frameBytes = static_cast<std::uint32_t>(Channels() * kWaveBytesPerSample);
        const int idleTimeout = 4 * PeriodMs() + 20;
        for (;;) {
            WaveBuffer* current = nullptr;
            bool active = false;
            {
                LockGuard guard(lock);
                if (quit)
                    return;
                // The drop and prepare run with the lock released so callers are not held while
                // ALSA works; the lock is taken again before buffers are handed back.
                if (resetRequested) {
                    guard.Unlock();
                    snd_pcm_drop(pcm);
                    const bool prepared = snd_pcm_prepare(pcm) >= 0;
                    started = false;
                    guard.Lock();
                    failed = !prepared;
                    HandBackAll(position);
                    position = 0;
                    if (!output)
                        recording = false;
                    resetRequested = false;
                    commandDone.NotifyAll();
                    continue;
                }
                current = Head();
                // Input stays active while recording even with no buffer queued, so RecordStep
                // keeps draining ALSA into scratch.
                active = !failed && (output ? (!paused && current != nullptr) : recording);
            }
            if (!active) {
                // With no timeout, only Wake can rouse the thread from here.
                Wait(false, -1);
                continue;
            }
            if (output)
                PlayStep(*current, frameBytes, idleTimeout);
            else
                RecordStep(current, frameBytes, idleTimeout);
        }
    }

    // Hands ALSA as much of the current buffer as the fill limit allows.
    void PlayStep(WaveBuffer& current, std::uint32_t frameBytes, int timeout) EXCLUDES(lock)
    {
        // For playback, avail is the free space in the ring. Example: ring 2048, fillLimit 2048,
        // avail 512 gives held 1536 and room 512.
        const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm);
        if (avail < 0) {
            if (!Recover(static_cast<int>(avail)))
                Fail();
            return;
        }
        const snd_pcm_sframes_t held = static_cast<snd_pcm_sframes_t>(layout.ringFrames) - avail;
        const snd_pcm_sframes_t room = static_cast<snd_pcm_sframes_t>(layout.fillLimit) - held;
        // At the fill limit, the PCM is started if it is not running yet, because the start
        // threshold never triggers on its own. The thread then sleeps until availMin frames are
        // free or it is woken.
        if (room <= 0) {
            if (!started)
                StartPcm();
            Wait(true, timeout);
            return;
        }
        // Example: a buffer of 4096 bytes with 4-byte frames and position 1024 leaves 768 frames
        // to write. position counts bytes, so dividing by kWaveBytesPerSample turns it into an
        // offset in 16-bit samples.
        const snd_pcm_sframes_t left = static_cast<snd_pcm_sframes_t>((current.bytes - position) / frameBytes);
        const snd_pcm_sframes_t frames = std::min(room, left);
        const snd_pcm_sframes_t written =
            snd_pcm_writei(pcm, current.data + position / kWaveBytesPerSample, static_cast<snd_pcm_uframes_t>(frames));
        // The non-blocking PCM returns -EAGAIN when it cannot take frames now.
        if (written == -EAGAIN) {
            Wait(true, timeout);
            return;
        }
        if (written < 0) {
            if (!Recover(static_cast<int>(written)))
                Fail();
            return;
        }
        // A short write only advances position; the rest goes on a later pass.
        position += static_cast<std::uint32_t>(written) * frameBytes;
        if (position < current.bytes)
            return;
        bool more;
        {
            LockGuard guard(lock);
            position = 0;
            // Output hands the head back with 0, while RecordStep passes the byte count it filled.
            HandBackHead(0);
            more = !QueueEmpty() && !paused;
        }
        // When the queue has run dry or is paused, the PCM is started so the frames already in the
        // ring play even though the fill limit was never reached.
        if (!more && !started)
            StartPcm();
    }

    void StartPcm() EXCLUDES(lock)
    {
        // Only a PREPARED PCM is started; any other state leaves started false.
        const snd_pcm_state_t state = snd_pcm_state(pcm);
        if (state == SND_PCM_STATE_RUNNING) {
            started = true;
            return;
        }
        if (state == SND_PCM_STATE_PREPARED) {
            const int error = snd_pcm_start(pcm);
            if (error >= 0)
                started = true;
            else if (!Recover(error))
                Fail();
        }
    }

    // Reads what ALSA has recorded into the current buffer (or discards it
    // when no buffer is queued).
    void RecordStep(WaveBuffer* current, std::uint32_t frameBytes, int timeout) EXCLUDES(lock)
    {
        // Captured frames only appear once the PCM runs. If starting fails, the step ends and the
        // next pass tries again.
        if (!started) {
            StartPcm();
            if (!started)
                return;
        }
        const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm);
        if (avail < 0) {
            if (!Recover(static_cast<int>(avail)))
                Fail();
            return;
        }
        if (avail == 0) {
            Wait(true, timeout);
            return;
        }
        snd_pcm_sframes_t frames;
        std::int16_t* target;
        if (current) {
            // The read is capped at the whole frames still free in the buffer.
            frames = std::min<snd_pcm_sframes_t>(avail, (current->bytes - position) / frameBytes);
            target = current->data + position / kWaveBytesPerSample;
        } else {
            // With no buffer queued, up to one period is read into scratch and dropped.
            frames = std::min<snd_pcm_sframes_t>(avail, static_cast<snd_pcm_sframes_t>(layout.periodFrames));
            target = scratch.data();
        }
        const snd_pcm_sframes_t read = snd_pcm_readi(pcm, target, static_cast<snd_pcm_uframes_t>(frames));
        if (read == -EAGAIN) {
            Wait(true, timeout);
            return;
        }
        if (read < 0) {
            if (!Recover(static_cast<int>(read)))
                Fail();
            return;
        }
        if (!current)
            return;
        position += static_cast<std::uint32_t>(read) * frameBytes;
        if (position < current->bytes)
            return;
        LockGuard guard(lock);
        // position is copied before it is reset, so the buffer goes back with the number of bytes
        // it received.
        const std::uint32_t filled = position;
        position = 0;
        HandBackHead(filled);
    }

    snd_pcm_t* pcm;                     // the open PCM; only the driver thread touches it while it runs
    const RingLayout layout;            // ring, period and fill limit, frames
    int wakeFd = -1;                    // eventfd that wakes the driver thread
    std::vector<pollfd> fds;            // the wake descriptor, then the PCM's
    std::vector<std::int16_t> scratch;  // input: where frames go while no buffer is queued
    std::thread driver;                 // runs Run from Begin to Shutdown
    ConditionVariable commandDone;      // a Reset was carried out

    bool paused GUARDED_BY(lock) = false;          // output held by Pause
    bool recording GUARDED_BY(lock) = false;       // input started
    bool resetRequested GUARDED_BY(lock) = false;  // Reset waits for the driver to clear it
    bool quit GUARDED_BY(lock) = false;            // Shutdown asks the driver to end
    bool failed GUARDED_BY(lock) = false;          // ALSA cannot continue; buffers wait for Reset or Close

    // Driver thread only (and Shutdown after the thread ended):
    std::uint32_t position = 0;  // bytes of the head buffer already handed to or taken from ALSA
    bool started = false;        // the PCM is running
};

}  // namespace

// The PCM is opened non-blocking, and the parameters are only tested, never applied. maxChannels
// is read even when the tests fail. If snd_pcm_hw_params_any fails, the probe comes back with its
// defaults.
AlsaPcmProbe ProbeAlsaPcm(const std::string& pcmName, WaveDirection direction)
{
    QuietAlsaErrors();
    AlsaPcmProbe probe;
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, pcmName.c_str(), StreamOf(direction), SND_PCM_NONBLOCK) < 0)
        return probe;
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    if (snd_pcm_hw_params_any(pcm, hw) >= 0) {
        snd_pcm_hw_params_set_rate_resample(pcm, hw, 1);
        unsigned maxChannels = 0;
        snd_pcm_hw_params_get_channels_max(hw, &maxChannels);
        probe.maxChannels = maxChannels;
        probe.opens = snd_pcm_hw_params_test_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) == 0 &&
            snd_pcm_hw_params_test_format(pcm, hw, SND_PCM_FORMAT_S16_LE) == 0 &&
            snd_pcm_hw_params_test_channels(pcm, hw, 2) == 0 &&
            snd_pcm_hw_params_test_rate(pcm, hw, kWaveSampleRate, 0) == 0;
    }
    snd_pcm_close(pcm);
    return probe;
}

AlsaWaveBackend::AlsaWaveBackend(std::vector<std::string> pcmNames) : fixedList(true), names(std::move(pcmNames)) {}

// A fixed list probes only its own names. Otherwise `default` comes first, then every device of
// every card.
std::vector<WaveDeviceInfo> AlsaWaveBackend::Devices(WaveDirection direction)
{
    QuietAlsaErrors();
    std::vector<WaveDeviceInfo> list;
    auto add = [&](const std::string& name, const std::string& pcmName, unsigned channels) {
        WaveDeviceInfo info;
        info.name = name;
        info.channels = ListedChannelCount(channels);
        info.backend = this;
        info.id = pcmName;
        list.push_back(std::move(info));
    };
    if (fixedList) {
        for (const std::string& name : names)
            if (const AlsaPcmProbe probe = ProbeAlsaPcm(name, direction); probe.opens)
                add(name, name, probe.maxChannels);
        return list;
    }
    if (const AlsaPcmProbe probe = ProbeAlsaPcm("default", direction); probe.opens)
        add("default", "default", probe.maxChannels);

    // Hardware devices, card by card, through the plug layer; the channel
    // count is the hardware's own where it can be read.
    snd_pcm_info_t* pcmInfo = nullptr;
    snd_pcm_info_alloca(&pcmInfo);
    snd_ctl_card_info_t* cardInfo = nullptr;
    snd_ctl_card_info_alloca(&cardInfo);
    int card = -1;
    // snd_card_next starts from -1 and returns -1 after the last card.
    while (snd_card_next(&card) == 0 && card >= 0) {
        const std::string cardName = "hw:" + std::to_string(card);
        snd_ctl_t* ctl = nullptr;
        if (snd_ctl_open(&ctl, cardName.c_str(), SND_CTL_NONBLOCK) < 0)
            continue;
        std::string cardLabel = cardName;
        if (snd_ctl_card_info(ctl, cardInfo) >= 0)
            cardLabel = snd_ctl_card_info_get_name(cardInfo);
        int device = -1;
        // Each device is queried for the requested direction; one that lacks it fails
        // snd_ctl_pcm_info and is skipped.
        while (snd_ctl_pcm_next_device(ctl, &device) == 0 && device >= 0) {
            snd_pcm_info_set_device(pcmInfo, static_cast<unsigned>(device));
            snd_pcm_info_set_subdevice(pcmInfo, 0);
            snd_pcm_info_set_stream(pcmInfo, StreamOf(direction));
            if (snd_ctl_pcm_info(ctl, pcmInfo) < 0)
                continue;
            const std::string address = std::to_string(card) + "," + std::to_string(device);
            const AlsaPcmProbe plug = ProbeAlsaPcm("plughw:" + address, direction);
            if (!plug.opens)
                continue;
            const AlsaPcmProbe hardware = ProbeAlsaPcm("hw:" + address, direction);
            // The hw: device's channel count is preferred. The plughw: count is used only when hw:
            // reports none, for example when it did not open.
            const unsigned channels = hardware.maxChannels > 0 ? hardware.maxChannels : plug.maxChannels;
            // The entry is opened later through its plughw: name, while the hw: address appears in
            // its label.
            add(cardLabel + ": " + snd_pcm_info_get_name(pcmInfo) + " (hw:" + address + ")", "plughw:" + address,
                channels);
        }
        snd_ctl_close(ctl);
    }
    return list;
}

WaveResult AlsaWaveBackend::Open(const WaveDeviceInfo& info, WaveDirection direction,
                                 const WaveOpenParameters& parameters, std::unique_ptr<WaveDevice>& device)
{
    // The output is cleared first, so every failing return leaves it empty.
    device.reset();
    QuietAlsaErrors();
    if (parameters.channels < 1 || parameters.done == nullptr || info.id.empty())
        return WaveResult::BadParameter;
    snd_pcm_t* pcm = nullptr;
    if (const int error = snd_pcm_open(&pcm, info.id.c_str(), StreamOf(direction), SND_PCM_NONBLOCK); error < 0)
        return OpenResult(error);
    RingLayout layout;
    if (const WaveResult result = Configure(pcm, direction, parameters.channels, parameters.bufferFrames, layout);
        result != WaveResult::Ok) {
        // No device owns the PCM yet, so it is closed here.
        snd_pcm_close(pcm);
        return result;
    }
    std::unique_ptr<AlsaWaveDevice> opened;
    try {
        opened = std::make_unique<AlsaWaveDevice>(direction, parameters, pcm, layout);
    } catch (const std::bad_alloc&) {
        // The device could not be created, so the PCM is still open and is closed here.
        snd_pcm_close(pcm);
        return WaveResult::NoMemory;
    }
    if (const WaveResult result = opened->Begin(); result != WaveResult::Ok)
        return result;  // the device closes the PCM as it goes
    device = std::move(opened);
    return WaveResult::Ok;
}

}  // namespace platform
