#include "soundfile/sound_file_paths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

// The settings dialog replaces the list, and the document its folder, on the
// GUI thread while a processor resolves a name on the audio thread: the
// reader always sees a whole list and a whole folder.
TEST(SoundfileDirectoryListThreads, ReplacingTheListWhileResolving)
{
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load()) {
            const std::string r = MakeSoundfilePathRelative("/data/set3/kick.wav");
            // Either folder list gives a whole answer, never a torn one.
            ASSERT_TRUE(r == "kick.wav" || r == "set3/kick.wav" || r == "/data/set3/kick.wav" ||
                        r == "data/set3/kick.wav")
                << r;
            (void)ResolveSoundfilePath("Loops\\kick.wav");
        }
    });
    for (int i = 0; i < 2000; ++i) {
        if (i % 2)
            SetSoundfileDirectoryList({"/data/set" + std::to_string(i % 5) + "/", "/data/"});
        else
            SetSoundfileDirectoryList({});
        SetSoundfileDocumentDirectory(i % 3 ? std::string() : "/");
    }
    stop = true;
    reader.join();
    SetSoundfileDirectoryList({});
    SetSoundfileDocumentDirectory({});
}
