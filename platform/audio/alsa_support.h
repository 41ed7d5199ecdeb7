// Shared helpers of the ALSA backends (audio and MIDI).
#pragma once

namespace platform {

// Stops ALSA from printing its own error messages to stderr (probing absent
// devices would otherwise fill the terminal); failures still reach the
// callers as result codes. Safe to call any number of times.
void QuietAlsaErrors();

}  // namespace platform
