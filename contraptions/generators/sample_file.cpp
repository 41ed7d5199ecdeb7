/*
 * Decides whether an editor marks a sample player's file as not playing.
 */
#include "contraptions/generators/sample_file.h"

#include "soundfile/sound_file_paths.h"

bool PLSampleFileMarked(const MGCStringProperty& file, const std::atomic<PLSampleLoad>& lastLoad)
{
    const char* name = file.Get();  // null: no file
    if (!name || !SoundfileExists(name))
        return true;
    // A changed name clears the mark until the next block loads it.
    return !file.IsChanged() && lastLoad.load(std::memory_order_acquire) == PLSampleLoad::Failed;
}
