// Fixtures for the real-time engine and the sound input and output types:
// a document with the real SoundIn and SoundOut in the pool's slot 0, test
// wave devices (optionally with the silent ones after them), virtual MIDI
// inputs, and WAVE files written and read back.
#pragma once

#include "tests/engine/engine_test_support.h"

#include "engine/io/sound_in.h"
#include "engine/io/sound_out.h"
#include "engine/realtime/realtime_engine.h"
#include "platform/audio/silent_wave_device.h"
#include "platform/audio/test_wave_device.h"
#include "platform/midi/virtual_midi_input.h"
#include "platform/threads/mutex.h"
#include "soundfile/wave_format.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// The pool's slot 0 made by the real sound input and output types (the
// engine tests' stand-in sound input replaces it otherwise).
inline void UseSoundSlotTypes()
{
    PLIOContraptionPool::SetSoundInFactory(&PLSoundIn::MakeForPool);
    PLIOContraptionPool::SetSoundOutFactory(&PLSoundOut::MakeForPool);
}

// Back to the stand-in that the other engine tests expect.
inline void RestoreTestSoundIn() { PLIOContraptionPool::SetSoundInFactory(&MakeTestSoundIn); }

// A 16-bit PCM WAVE file with the samples given (interleaved).
inline void WriteWaveFile(const std::string& path, std::uint32_t rate, std::uint16_t channels,
                          const std::vector<std::int16_t>& samples)
{
    auto put32 = [](std::string& s, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto put16 = [](std::string& s, std::uint16_t v) {
        s.push_back(static_cast<char>(v & 0xFF));
        s.push_back(static_cast<char>(v >> 8));
    };
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::string s = "RIFF";
    put32(s, 36 + dataBytes);
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, 1);
    put16(s, channels);
    put32(s, rate);
    put32(s, rate * channels * 2u);
    put16(s, static_cast<std::uint16_t>(channels * 2));
    put16(s, 16);
    s += "data";
    put32(s, dataBytes);
    for (std::int16_t v : samples)
        put16(s, static_cast<std::uint16_t>(v));
    std::ofstream(path, std::ios::binary) << s;
}

// The samples of a 16-bit WAVE file as its header counts them; empty when
// the file does not read as WAVE.
inline std::vector<std::int16_t> ReadWaveSamples(const std::string& path, SoundfileFormatInfo* format = nullptr)
{
    SoundfileFormatInfo info;
    ReadWaveFormat(path.c_str(), info);
    if (format)
        *format = info;
    if (!info.valid || info.format != PLSampleFormat16)
        return {};
    std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frameCount) * info.channels);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return {};
    std::fseek(f, static_cast<long>(info.dataOffset), SEEK_SET);
    const std::size_t got = std::fread(samples.data(), 2, samples.size(), f);
    std::fclose(f);
    samples.resize(got);
    return samples;
}

// The interleaved buffers of one stream call, laid out as the stream has
// its slots configured.
struct DeviceBuffers {
    DeviceBuffers(const KVWaveStream& stream, int frames_) : frames(frames_)
    {
        for (int m = 0; m < KVWaveStream::kSlots; ++m) {
            if (stream.InputDevices(m) != 0 && (stream.InputDeviceMask() & (1 << m))) {
                inChannels[m] = stream.InputDeviceChannels(m);
                in[m].assign(static_cast<std::size_t>(frames * inChannels[m]), 0);
                inputs[m] = in[m].data();
            }
            if (stream.OutputDevices(m) != 0 && (stream.OutputDeviceMask() & (1 << m))) {
                outChannels[m] = stream.OutputDeviceChannels(m);
                out[m].assign(static_cast<std::size_t>(frames * outChannels[m]), 0);
                outputs[m] = out[m].data();
            }
        }
    }
    std::int16_t& In(int m, int frame, int channel)
    {
        return in[m][static_cast<std::size_t>(frame * inChannels[m] + channel)];
    }
    std::int16_t& Out(int m, int frame, int channel)
    {
        return out[m][static_cast<std::size_t>(frame * outChannels[m] + channel)];
    }
    void FillOutputs(std::int16_t v)
    {
        for (auto& o : out)
            std::fill(o.begin(), o.end(), v);
    }

    int frames;
    std::vector<std::int16_t> in[KVWaveStream::kSlots];
    std::vector<std::int16_t> out[KVWaveStream::kSlots];
    int inChannels[KVWaveStream::kSlots] = {};
    int outChannels[KVWaveStream::kSlots] = {};
    const std::int16_t* inputs[KVWaveStream::kSlots] = {};
    std::int16_t* outputs[KVWaveStream::kSlots] = {};
};

// Output device list indices of the fixture's devices.
enum : int { Speakers = 1, QuadOut = 2, SixOut = 3, BrokenOut = 4, WideOut = 5, SilentOut = 6 };
// Input device list indices.
enum : int { LineIn = 1, QuadIn = 2, BusyIn = 3, SilentIn = 4 };

// A document with the real sound slot types, test wave devices and two
// virtual MIDI devices; the engine is made by MakeEngine.
class RealTimeFixture : public DocumentFixture {
protected:
    RealTimeFixture()
        : backend({{"Line In", 2}, {"Quad In", 4}, {"Busy In", 2, platform::WaveResult::DeviceBusy}},
                  {{"Speakers", 2},
                   {"Quad Out", 4},
                   {"Six Out", 6},
                   {"Broken Out", 2, platform::WaveResult::NoDevice},
                   {"Wide Out", 32}}),
          testDevices({&backend}, backend.Clock()), withSilent({&backend, &silent}, backend.Clock()),
          midi({"Keys", "Clock Box"}, backend.Clock())
    {
    }

    void SetUp() override
    {
        DocumentFixture::SetUp();
        UseSoundSlotTypes();
        backend.Clock().SetMilliseconds(100000);
    }
    void TearDown() override
    {
        StopEngine();
        engine.reset();
        DocumentFixture::TearDown();
        RestoreTestSoundIn();
    }

    // Small buffers so that closing a stream of test devices is quick.
    TRealTimeEngine& MakeEngine(bool silentDevices = false, int bufferBytes = 4096, int count = 2)
    {
        engine = std::make_unique<TRealTimeEngine>(silentDevices ? withSilent : testDevices, midi, &server);
        engine->AttachDocument(document);
        engine->WaveStream().SetOutputBuffer(count, bufferBytes);
        engine->WaveStream().SetInputBuffer(count, bufferBytes);
        return *engine;
    }

    // The engine's callbacks as the stream's output thread calls them, with
    // the stream lock held: this thread stands in for it.
    void ProcessBuffer(DeviceBuffers& b, std::uint32_t playTime)
    {
        platform::LockGuard lock(engine->StreamLock());
        engine->ProcessBuffer(engine->WaveStream(), b.inputs, b.outputs, b.frames, playTime);
    }
    void ProcessPreviewBuffer(DeviceBuffers& b, std::uint32_t playTime)
    {
        platform::LockGuard lock(engine->StreamLock());
        engine->ProcessPreviewBuffer(engine->WaveStream(), b.inputs, b.outputs, b.frames, playTime);
    }
    void ChaseSync(int frames, std::uint32_t playTime)
    {
        platform::LockGuard lock(engine->StreamLock());
        engine->ChaseSync(frames, playTime);
    }

    // Stops preview and audio; the test devices are completed meanwhile so
    // that the stream's close does not wait for them.
    void StopEngine()
    {
        if (!engine)
            return;
        WhilePumping([&] {
            engine->StopPreview();
            engine->StopAudio();
        });
    }

    // Runs action on another thread while this one completes every buffer
    // the test output devices are given (the engine's output thread then
    // processes them).
    template <typename Action>
    void WhilePumping(Action action)
    {
        std::atomic<bool> done{false};
        std::exception_ptr failure;
        std::thread closer([&] {
            try {
                action();
            } catch (...) {
                failure = std::current_exception();
            }
            done = true;
        });
        while (!done) {
            bool any = false;
            for (int i = 0; i < 5; ++i)
                any = backend.CompleteNext(platform::WaveDirection::Output, i) || any;
            if (!any)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        closer.join();
        if (failure)
            std::rethrow_exception(failure);
    }

    // A contraption's processor as its class.
    template <class P>
    static P* ProcessorOf(PLContraption* c)
    {
        return static_cast<P*>(c->GetProcessor());
    }

    platform::TestWaveBackend backend;
    platform::SilentWaveBackend silent;
    platform::WaveDeviceRegistry testDevices;
    platform::WaveDeviceRegistry withSilent;
    platform::VirtualMidiInputBackend midi;
    PLMidiControlServer server;
    std::unique_ptr<TRealTimeEngine> engine;
};
