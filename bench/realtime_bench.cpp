// CPU load of the real-time engine for the reference patches of
// bench/patches at the default buffer size (4 buffers of 16384 bytes, 4096
// frames), on the silent device.
//
// SilentDevice: the engine runs in real time for a few seconds; "load" is
// the processing time of all buffers over their playing time, "peak_load"
// the worst buffer, "stream_load" what the main window would show
// (KVWaveStream::CpuLoad), "dropouts" the underruns and overloads counted.
// Buffer: ProcessBuffer called back to back on a 4096-frame buffer; items
// are frames, "load" the time per buffer over its playing time.
#include "contraptions/catalogue.h"
#include "engine/io/io_contraption_pool.h"
#include "engine/model/midi_control_server.h"
#include "engine/model/patch_document.h"
#include "engine/realtime/realtime_engine.h"
#include "platform/audio/silent_wave_device.h"
#include "platform/midi/virtual_midi_input.h"
#include "platform/threads/mutex.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

namespace {

using SteadyClock = std::chrono::steady_clock;

// The engine on the silent devices with a reference patch loaded.
struct Rig {
    platform::SilentWaveBackend silent;
    platform::WaveDeviceRegistry devices{{&silent}, platform::SystemTimeSource()};
    platform::VirtualMidiInputBackend midi{{}};
    PLMidiControlServer server;
    PLHeadlessDocumentDialogs dialogs{[](const std::string& line) { std::cerr << line << '\n'; }};
    std::unique_ptr<PLDocument> document;
    std::unique_ptr<TRealTimeEngine> engine;

    explicit Rig(const char* patch)
    {
        PLRegisterBuiltinContraptionTypes();
        document = PLDocument::CreateInstance(&dialogs);
        const std::string path = (std::filesystem::path(__FILE__).parent_path() / "patches" / patch).string();
        bool cleared = false;
        loaded = document->Read(path.c_str(), cleared) && PLIOContraptionPool::Instance().IsOutputSlotUsed(0);
        engine = std::make_unique<TRealTimeEngine>(devices, midi, &server);
        engine->AttachDocument(document.get());
        engine->SetInDevice(0, 0);
    }
    ~Rig()
    {
        engine.reset();
        document.reset();
    }
    bool loaded = false;
};

// Processing time of every buffer, measured around the engine's callback.
struct Meter {
    std::atomic<std::int64_t> buffers{0};
    std::atomic<std::int64_t> nanoseconds{0};
    std::atomic<std::int64_t> worst{0};
};

void SilentDevice(benchmark::State& state, const char* patch)
{
    Rig rig(patch);
    if (!rig.loaded) {
        state.SkipWithError("the reference patch did not load");
        return;
    }
    TRealTimeEngine& engine = *rig.engine;
    KVWaveStream& stream = engine.WaveStream();
    const int frames = stream.OutputBufferSize() / 4;
    Meter meter;
    double streamLoad = 0.0;
    bool dropouts = false;
    for (auto _ : state) {
        engine.StartAudio();
        stream.SetOnProcess([&](KVWaveStream& sender, const std::int16_t* const* inputs, std::int16_t* const* outputs,
                                int n, std::uint32_t playTime) {
            // The stream holds its lock already: taken again (it nests) where
            // the analysis sees it.
            platform::LockGuard lock(engine.StreamLock());
            const auto start = SteadyClock::now();
            engine.ProcessBuffer(sender, inputs, outputs, n, playTime);
            const std::int64_t ns =
                std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now() - start).count();
            meter.buffers.fetch_add(1, std::memory_order_relaxed);
            meter.nanoseconds.fetch_add(ns, std::memory_order_relaxed);
            if (ns > meter.worst.load(std::memory_order_relaxed))
                meter.worst.store(ns, std::memory_order_relaxed);
        });
        std::this_thread::sleep_for(std::chrono::seconds(4));
        streamLoad = stream.CpuLoad();
        dropouts = engine.TakeDropoutFlag();
        engine.StopAudio();
    }
    const double period = frames / 44100.0 * 1e9;  // ns
    const auto buffers = static_cast<double>(meter.buffers.load());
    state.counters["buffers"] = buffers;
    state.counters["load"] = buffers > 0 ? static_cast<double>(meter.nanoseconds.load()) / buffers / period : 0.0;
    state.counters["peak_load"] = static_cast<double>(meter.worst.load()) / period;
    state.counters["stream_load"] = streamLoad;
    state.counters["dropouts"] = dropouts ? 1 : 0;
}

void Buffer(benchmark::State& state, const char* patch)
{
    Rig rig(patch);
    if (!rig.loaded) {
        state.SkipWithError("the reference patch did not load");
        return;
    }
    TRealTimeEngine& engine = *rig.engine;
    KVWaveStream& stream = engine.WaveStream();
    engine.StartAudio();  // the mapping onto the silent device
    stream.SetOnProcess(
        [](KVWaveStream&, const std::int16_t* const*, std::int16_t* const* outputs, int n, std::uint32_t) {
            for (int m = 0; m < KVWaveStream::kSlots; ++m)
                if (outputs[m])
                    std::fill(outputs[m], outputs[m] + n * 2, std::int16_t{0});
        });
    const int frames = stream.OutputBufferSize() / 4;
    std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * stream.OutputDeviceChannels(0));
    const std::int16_t* inputs[KVWaveStream::kSlots] = {};
    std::int16_t* outputs[KVWaveStream::kSlots] = {out.data()};
    std::uint32_t playTime = 1000;
    for (auto _ : state) {
        platform::LockGuard lock(engine.StreamLock());  // as the output thread holds it
        engine.ProcessBuffer(stream, inputs, outputs, frames, playTime);
        benchmark::DoNotOptimize(out.data());
        playTime += 93;
    }
    engine.StopAudio();
    state.SetItemsProcessed(state.iterations() * frames);
    state.counters["load"] = benchmark::Counter(static_cast<double>(state.iterations()) * frames / 44100.0,
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK_CAPTURE(SilentDevice, reverb, "reverb.plh")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(SilentDevice, fifty, "fifty.plh")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Buffer, reverb, "reverb.plh")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Buffer, fifty, "fifty.plh")->Unit(benchmark::kMicrosecond);
