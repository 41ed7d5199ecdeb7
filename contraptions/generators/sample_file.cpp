#include "contraptions/generators/sample_file.h"

#include "soundfile/sound_file_paths.h"

bool PLSampleFileMarked(const MGCStringProperty& file, const std::atomic<PLSampleLoad>& lastLoad)
{
    if (!SoundfileExists(file.Get()))
        return true;
    return !file.IsChanged() && lastLoad.load(std::memory_order_acquire) == PLSampleLoad::Failed;
}
