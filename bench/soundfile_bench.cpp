// Sound-file stream throughput in frames per second: reading a stereo 16-bit
// file at its own rate, resampled from 48,000 Hz, and into signal blocks as
// the sound input does, beside a plain memory copy of the same data.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "soundfile/sound_file_stream.h"
#include "soundfile/wave_format.h"
#include "soundfile/wave_out_file.h"

namespace {

constexpr std::uint32_t kFrames = 1u << 20;  // about 24 s at 44,100 Hz, 4 MB

// One scratch WAVE file per rate, written once and removed at exit.
const std::string& TestFile(int rate)
{
    static std::string paths[2];
    std::string& path = paths[rate == 48000 ? 1 : 0];
    if (path.empty()) {
        path = "/tmp/ulmatra-bench-" + std::to_string(::getpid()) + "-" + std::to_string(rate) + ".wav";
        PLWaveOutFile out(path.c_str(), rate, 2, true);
        std::vector<short> buf(2 * 65536);
        for (std::size_t i = 0; i < buf.size(); ++i)
            buf[i] = static_cast<short>((i * 7919) & 0x7FFF);
        for (std::uint32_t done = 0; done < kFrames; done += 65536)
            out.Write(buf.data(), 65536);
        out.Close();
        std::atexit([] {
            for (auto& p : paths)
                if (!p.empty())
                    std::remove(p.c_str());
        });
    }
    return path;
}

SoundfileFormatInfo Info(const std::string& path)
{
    SoundfileFormatInfo info;
    ReadWaveFormat(path.c_str(), info);
    return info;
}

// Reads the whole file in device-sized buffers of 1024 frames, looping.
void StreamToDevice(benchmark::State& state, int fileRate)
{
    const std::string& path = TestFile(fileRate);
    const SoundfileFormatInfo info = Info(path);
    PLSoundfileStream<PLInterleavedBufferIterator<short>> stream(path.c_str(), info);
    stream.SetLoop(true);
    std::vector<short> device(2 * 1024);
    for (auto _ : state) {
        PLInterleavedBufferIterator<short> cur[2] = {{device.data(), 2}, {device.data() + 1, 2}};
        stream.Read(cur, 2, 1024, 44100.0);
        benchmark::DoNotOptimize(device.data());
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1024, benchmark::Counter::kIsRate);
}

void BM_StreamReadNativeRate(benchmark::State& state) { StreamToDevice(state, 44100); }
void BM_StreamReadResampled48k(benchmark::State& state) { StreamToDevice(state, 48000); }

// The sound input's use: two signal blocks of 256 frames per call.
void BM_StreamReadBlocksResampled48k(benchmark::State& state)
{
    const std::string& path = TestFile(48000);
    const SoundfileFormatInfo info = Info(path);
    PLSoundfileStream<PLIndexedBufferIterator<MGSignal>> stream(path.c_str(), info);
    stream.SetLoop(true);
    MGSignal left, right;
    for (auto _ : state) {
        PLIndexedBufferIterator<MGSignal> cur[2] = {{&left, 0}, {&right, 0}};
        stream.Read(cur, 2, MGBlockSize, 44100.0);
        benchmark::DoNotOptimize(left.Data());
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * MGBlockSize, benchmark::Counter::kIsRate);
}

// The floor: copying the same stereo 16-bit frames from memory.
void BM_MemoryCopy(benchmark::State& state)
{
    std::vector<short> source(2 * static_cast<std::size_t>(kFrames));
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<short>((i * 7919) & 0x7FFF);
    std::vector<short> device(2 * 1024);
    std::size_t at = 0;
    for (auto _ : state) {
        std::memcpy(device.data(), source.data() + at, device.size() * sizeof(short));
        at = (at + device.size()) % source.size();
        benchmark::DoNotOptimize(device.data());
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1024, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_StreamReadNativeRate);
BENCHMARK(BM_StreamReadResampled48k);
BENCHMARK(BM_StreamReadBlocksResampled48k);
BENCHMARK(BM_MemoryCopy);
