// ALSA PCM devices: `default` (which PipeWire or PulseAudio route where they
// run) and the hardware devices, opened through ALSA's plug layer so that
// rate and sample format are converted where the hardware needs it.
//
// Each open device has a driver thread that hands data to ALSA a little at a
// time: it keeps at most half a buffer's worth of frames in ALSA's ring, so a
// queued output buffer is read only when its turn to play has nearly come (a
// buffer queued first and filled just after is never played unfilled). A
// buffer is handed back once ALSA has taken all of its frames (output) or
// filled it (input).
#pragma once

#include "platform/audio/wave_device.h"

#include <string>
#include <vector>

namespace platform {

class AlsaWaveBackend : public WaveBackend {
public:
    // Lists `default` and every hardware device that opens for 16-bit stereo
    // at 44,100 Hz.
    AlsaWaveBackend() = default;
    // Lists exactly these PCM names (those that open for 16-bit stereo at
    // 44,100 Hz), each under its own name.
    explicit AlsaWaveBackend(std::vector<std::string> pcmNames);

    // Enumerates afresh on every call (the GUI thread; opens each device
    // briefly to read what it offers).
    std::vector<WaveDeviceInfo> Devices(WaveDirection direction) override;
    WaveResult Open(const WaveDeviceInfo& info, WaveDirection direction, const WaveOpenParameters& parameters,
                    std::unique_ptr<WaveDevice>& device) override;

private:
    bool fixedList = false;
    std::vector<std::string> names;  // the fixed list
};

// What probing one ALSA PCM learnt.
struct AlsaPcmProbe {
    bool opens = false;        // it opened and takes 16-bit stereo at 44,100 Hz interleaved
    unsigned maxChannels = 0;  // the most channels it reports
};

// Opens the PCM briefly (without blocking) and reads what it offers.
AlsaPcmProbe ProbeAlsaPcm(const std::string& pcmName, WaveDirection direction);

}  // namespace platform
