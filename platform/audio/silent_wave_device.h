// The silent devices, "Silent Output" and "Silent Input": they take and hand
// back buffers at real-time pace and make no sound (input records silence).
// Always listed, so the program plays on a machine without audio hardware.
#pragma once

#include "platform/audio/wave_device.h"

namespace platform {

inline constexpr const char* kSilentOutputName = "Silent Output";
inline constexpr const char* kSilentInputName = "Silent Input";

// One silent device in each direction, stereo.
class SilentWaveBackend : public WaveBackend {
public:
    std::vector<WaveDeviceInfo> Devices(WaveDirection direction) override;
    WaveResult Open(const WaveDeviceInfo& info, WaveDirection direction, const WaveOpenParameters& parameters,
                    std::unique_ptr<WaveDevice>& device) override;
};

}  // namespace platform
