// Feeds arbitrary bytes as a WAVE file to the header reader, then, when it
// accepts them, to the sound-file stream (every destination kind, looping,
// seeking, resampling) and to the WAVE writer's open-for-update check.
#include <cstdint>
#include <string>
#include <vector>

#include <unistd.h>

#include "soundfile/sound_file_stream.h"
#include "soundfile/wave_format.h"
#include "soundfile/wave_out_file.h"
#include "tests/fuzz/scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = WriteScratchFile("wave", ".wav", data, size);
    if (path.empty())
        return 0;
    SoundfileFormatInfo info;
    std::string reason;
    ReadWaveFormat(path.c_str(), info, &reason);
    if (info.valid) {
        // The last input byte picks a few reading choices.
        const std::uint8_t pick = size ? data[size - 1] : 0;
        const double rates[] = {0.0, 44100.0, 22050.0, 96000.0};
        const std::uint32_t total = info.frameCount + 3000 < 100000 ? info.frameCount + 3000 : 100000;
        {
            PLSoundfileStream<PLInterleavedBufferIterator<short>> stream(path.c_str(), info);
            stream.SetLoop(pick & 1);
            stream.SetLoopGap(pick & 2 ? 0 : 37);
            std::vector<short> out(256 * 3);
            PLInterleavedBufferIterator<short> cur[3];
            const int dest = 1 + (pick >> 2) % 3;
            for (std::uint32_t done = 0; done < total; done += 256) {
                for (int j = 0; j < dest; ++j)
                    cur[j] = {out.data() + j, dest};
                if (pick & 16)
                    stream.ReadAdd(cur, dest, 256, rates[(pick >> 5) & 3]);
                else
                    stream.Read(cur, dest, 256, rates[(pick >> 5) & 3]);
                if (done == 2560)
                    stream.Seek(info.frameCount / 2);
            }
            (void)stream.AtEnd();
            (void)stream.Position();
        }
        {
            PLSoundfileStream<PLIndexedBufferIterator<MGSignal>> stream(path.c_str(), info);
            MGSignal left, right;
            for (int b = 0; b < 20; ++b) {
                PLIndexedBufferIterator<MGSignal> cur[2] = {{&left, 0}, {&right, 0}};
                stream.Read(cur, 2, MGBlockSize, 44100.0);
            }
        }
        if (info.frameCount > 0) {
            // The whole file into one table, as a drum machine voice loads it.
            PLSoundfileStream<PLIndexedBufferIterator<MGFunctionTable>> stream(path.c_str(), info);
            MGFunctionTable table(info.frameCount);
            PLIndexedBufferIterator<MGFunctionTable> cur{&table, 0};
            stream.Read(&cur, 1, info.frameCount, 0.0);
        }
    }
    {
        // Opened for update as sound output recording does; appends a little.
        const int rate = info.valid && info.sampleRate <= 2147483647.0 ? static_cast<int>(info.sampleRate) : 44100;
        const auto channels = static_cast<std::uint16_t>(info.valid ? info.channels : 2);
        PLWaveOutFile out(path.c_str(), rate, channels, false);
        if (out.IsOpen()) {
            std::vector<short> buf(64 * static_cast<std::size_t>(channels));
            out.Read(buf.data(), 64);
            out.Seek(out.FrameCount());
            out.Write(buf.data(), 64);
            out.Close();
            SoundfileFormatInfo again;
            ReadWaveFormat(path.c_str(), again);
            if (!again.valid)
                __builtin_trap();  // a file the writer finished must read back
        }
    }
    ::unlink(path.c_str());
    return 0;
}
