// The real-time rule over every registered contraption type: once a patch
// runs, its block processing allocates nothing and gives only finite
// samples, through the document's block processing and through the
// engine's buffer callback alike. A type joins this table by being
// registered. The clock runs, every level is up and every sample player
// has a file, so the sequencers and players sound. The one exception the
// design makes: a sample player reads its file, and allocates, inside the
// block after its file property changed; those blocks are not counted
// (each test changes the files once more mid-run, so such a load happens
// while blocks are counted, and reports how many it left out).

#include "engine/model/midi_control_server.h"
#include "engine/realtime/realtime_engine.h"
#include "platform/audio/test_wave_device.h"
#include "platform/midi/virtual_midi_input.h"
#include "tests/catalogue/catalogue_patch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

// --- counting allocations ---------------------------------------------------

namespace {

thread_local bool counting = false;  // this thread's allocations are counted
thread_local long allocations = 0;   // allocations counted on this thread

void* Allocate(std::size_t size)
{
    if (counting)
        ++allocations;
    return std::malloc(size ? size : 1);
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (counting)
        ++allocations;
    void* p = nullptr;
    const std::size_t a = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
    return ::posix_memalign(&p, a, size ? size : 1) == 0 ? p : nullptr;
}

}  // namespace

// Replacements of every form. The deletes stay out of line: inlined, GCC
// would pair them with the built-in operator new and warn of a mismatch.
void* operator new(std::size_t size)
{
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment)
{
    if (void* p = AllocateAligned(size, alignment))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    if (void* p = AllocateAligned(size, alignment))
        return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

// Counts the allocations this thread makes while it is in scope.
class AllocationCount {
public:
    AllocationCount() : before(allocations) { counting = true; }
    ~AllocationCount() { counting = false; }
    long Made() const { return allocations - before; }

private:
    long before;
};

using namespace catalogue;

constexpr int WarmUpBlocks = 8;     // blocks before allocations count
constexpr int Blocks = 200;         // blocks run through the document
constexpr int BufferFrames = 1024;  // the engine's buffers: 4 blocks each
constexpr int Buffers = 50;

class RealTimeRule : public CatalogueTest {};

}  // namespace

TEST_F(RealTimeRule, EveryTypeProcessesWithoutAllocatingAndGivesFiniteSamples)
{
    PLContraptionFactory& factory = PLContraptionFactory::Instance();
    ASSERT_GT(factory.GetMakerCount(), 0);
    for (int index = 0; index < factory.GetMakerCount(); ++index) {
        const std::string type = factory.GetMaker(index)->GetTypeName();
        SCOPED_TRACE(type);
        document->Clear();
        PLContraption* c = Build(type);
        ASSERT_NE(c, nullptr);
        MakeItSound(c, FirstSample);
        document->StartClock();

        // The document's block processing, as the export runs it.
        long made = 0;
        int loads = 0;  // blocks that read a sample file, not counted
        bool finite = true;
        for (int b = 0; b < Blocks; ++b) {
            if (b == Blocks / 2)
                SetSampleFiles(c, SecondSample);
            const bool loading = LoadsAFile(c);
            if (b < WarmUpBlocks || loading) {
                document->ProcessBlock();
                loads += b >= WarmUpBlocks && loading;
            } else {
                AllocationCount count;
                document->ProcessBlock();
                made += count.Made();
            }
            finite = finite && OutputsFinite(c);
        }
        EXPECT_EQ(made, 0) << "allocations in " << Blocks - WarmUpBlocks - loads << " blocks of the document (" << loads
                           << " that read a sample file not counted)";
        EXPECT_TRUE(finite) << "a sample that is not finite from the document's blocks";

        // The engine's buffer callback, on test devices (the stream's output
        // thread waits for them; this thread calls back instead).
        platform::TestWaveBackend backend({{"In", 2}}, {{"Out", 2}});
        platform::WaveDeviceRegistry devices({&backend}, backend.Clock());
        platform::VirtualMidiInputBackend midi({});
        PLMidiControlServer server;
        TRealTimeEngine engine(devices, midi, &server);
        engine.AttachDocument(document.get());
        for (int s = 0; s < TRealTimeEngine::kSlots; ++s) {
            engine.SetInDevice(s, s == 0 ? 1 : 0);
            engine.SetOutDevice(s, s == 0 ? 1 : 0);
        }
        engine.WaveStream().SetOutputBuffer(2, 4 * BufferFrames);
        engine.WaveStream().SetInputBuffer(2, 4 * BufferFrames);
        ASSERT_TRUE(engine.StartAudio());
        std::vector<std::int16_t> in(2 * BufferFrames);
        std::vector<std::int16_t> out(2 * BufferFrames);
        for (std::size_t i = 0; i < in.size(); ++i)
            in[i] = static_cast<std::int16_t>((i * 7919) % 20000 - 10000);
        const std::int16_t* inputs[TRealTimeEngine::kSlots] = {};
        std::int16_t* outputs[TRealTimeEngine::kSlots] = {};
        if (engine.WaveStream().InputDevices(0) != 0)
            inputs[0] = in.data();
        outputs[0] = out.data();
        made = 0;
        loads = 0;
        finite = true;
        for (int b = 0; b < Buffers; ++b) {
            const auto playTime = static_cast<std::uint32_t>(1000 + 23 * b);
            if (b == Buffers / 2)
                SetSampleFiles(c, FirstSample);
            const bool loading = LoadsAFile(c);
            platform::LockGuard lock(engine.StreamLock());  // as the output thread holds it
            if (b < 2 || loading) {
                engine.ProcessBuffer(engine.WaveStream(), inputs, outputs, BufferFrames, playTime);
                loads += b >= 2 && loading;
            } else {
                AllocationCount count;
                engine.ProcessBuffer(engine.WaveStream(), inputs, outputs, BufferFrames, playTime);
                made += count.Made();
            }
            finite = finite && OutputsFinite(c);
        }
        EXPECT_EQ(made, 0) << "allocations in " << Buffers - 2 - loads << " buffers of the engine (" << loads
                           << " that read a sample file not counted)";
        EXPECT_TRUE(finite) << "a sample that is not finite from the engine's buffers";

        // Stopping waits for the queued output: play it meanwhile.
        std::atomic<bool> stopped{false};
        std::thread stopper([&] {
            engine.StopAudio();
            stopped = true;
        });
        while (!stopped)
            if (!backend.CompleteNext(platform::WaveDirection::Output, 0))
                std::this_thread::yield();
        stopper.join();
        engine.AttachDocument(nullptr);
    }
}
