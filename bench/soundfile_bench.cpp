// Sound-file stream throughput in frames per second: reading a stereo 16-bit
// file at its own rate, resampled from 48,000 Hz, and into signal blocks as
// the sound input does, beside a plain memory copy of the same data. And the
// header reader's chunk search over a 256 MB file of empty chunks.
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

// A WAVE file whose "fmt " and "data" chunks follow 32 M empty chunks
// (256 MB of chunk headers), written once and removed at exit.
constexpr std::uint64_t kEmptyChunks = 32u << 20;

const std::string& ManyChunksFile()
{
    static std::string path;
    if (path.empty()) {
        path = "/tmp/ulmatra-bench-" + std::to_string(::getpid()) + "-chunks.wav";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            std::abort();
        const unsigned char head[12] = {'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0xFF, 'W', 'A', 'V', 'E'};
        std::fwrite(head, 1, sizeof head, f);
        std::vector<unsigned char> empties(8 * 65536, 0);
        for (std::size_t i = 0; i < empties.size(); i += 8)
            std::memcpy(&empties[i], "junk", 4);
        for (std::uint64_t done = 0; done < kEmptyChunks; done += 65536)
            std::fwrite(empties.data(), 1, empties.size(), f);
        const unsigned char tail[] = {'f', 'm', 't', ' ', 16, 0, 0,   0,   1,   0,   2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1,
                                      2,   0,   4,   0,   16, 0, 'd', 'a', 't', 'a', 4, 0, 0,    0,    1, 0, 2,    0};
        std::fwrite(tail, 1, sizeof tail, f);
        if (std::fclose(f) != 0)
            std::abort();
        std::atexit([] { std::remove(path.c_str()); });
    }
    return path;
}

// Opening the file as the sound-file dialog does: the search passes every
// empty chunk to find "fmt " and "data" (the file stays in the page cache).
void BM_ReadWaveFormatManyChunks(benchmark::State& state)
{
    const std::string& path = ManyChunksFile();
    for (auto _ : state) {
        SoundfileFormatInfo info;
        ReadWaveFormat(path.c_str(), info);
        if (!info.valid || info.frameCount != 1)
            state.SkipWithError("the file was not read");
        benchmark::DoNotOptimize(info);
    }
    state.counters["chunks/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kEmptyChunks, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_ReadWaveFormatManyChunks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamReadNativeRate);
BENCHMARK(BM_StreamReadResampled48k);
BENCHMARK(BM_StreamReadBlocksResampled48k);
BENCHMARK(BM_MemoryCopy);
