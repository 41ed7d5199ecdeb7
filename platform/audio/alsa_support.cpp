/*
 * Installs an ALSA error handler that discards every message. call_once installs it only on the
 * first call, even when threads race.
 */
#include "platform/audio/alsa_support.h"

#include <alsa/asoundlib.h>

#include <mutex>

namespace platform {

namespace {

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void QuietAlsaErrors()
{
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(&IgnoreAlsaError); });
}

}  // namespace platform
