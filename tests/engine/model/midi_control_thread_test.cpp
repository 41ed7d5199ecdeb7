// The MIDI event ring between the MIDI input thread and the audio thread,
// and controller tables that grow on the GUI thread while the audio thread
// ticks them.
#include "tests/engine/engine_test_support.h"

#include "platform/clock.h"
#include "platform/threads/mutex.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

class Counter final : public PLMidiControlClient {
public:
    explicit Counter(PLMidiControlServer& server_) : PLMidiControlClient(&server_) {}
    ~Counter() override { Detach(); }
    void OnValue(int value) override
    {
        // Program changes 0..127 arrive in order, over and over.
        if (value != ((expected & 0x7F) << 7))
            outOfOrder = true;
        ++expected;
    }
    int expected = 0;
    bool outOfOrder = false;
};

class Silent final : public PLMidiControlClient {
public:
    explicit Silent(PLMidiControlServer& server_) : PLMidiControlClient(&server_) {}
    ~Silent() override { Detach(); }
    void OnValue(int) override {}
};

// Ends the test program with a failure when the test it guards is not
// through in time. A thread of the test that hangs (in a lock, or in a
// loop that never ends) cannot be joined, so the test would wait for ever.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : test(std::string(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) + "." +
               ::testing::UnitTest::GetInstance()->current_test_info()->name()),
          thread([this, limit] {
              const auto deadline = platform::ConditionVariable::Clock::now() + limit;
              platform::LockGuard guard(mutex);
              for (bool inTime = true; !finished && inTime;)
                  inTime = through.WaitUntil(mutex, deadline);
              if (!finished) {
                  std::fprintf(stderr, "%s: not through after %lld s: a thread hangs\n", test.c_str(),
                               static_cast<long long>(limit.count()));
                  std::fflush(nullptr);
                  std::_Exit(EXIT_FAILURE);
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            platform::LockGuard guard(mutex);
            finished = true;
        }
        through.NotifyOne();
        thread.join();
    }

private:
    std::string test;
    platform::Mutex mutex;
    platform::ConditionVariable through;  // `finished` was set
    bool finished GUARDED_BY(mutex) = false;
    std::thread thread;
};

// Each test has a minute; it takes well under a second.
class MidiControlThreads : public ::testing::Test {
    Watchdog watchdog{std::chrono::seconds(60)};
};

}  // namespace

TEST_F(MidiControlThreads, EveryEventCrossesTheRingInOrder)
{
    PLMidiControlServer server(64);  // small, so the ring wraps and fills often
    Counter counter(server);
    counter.SetSource(0xC0, 0, 0);
    constexpr int Events = 20000;
    std::atomic<bool> produced{false};

    std::thread midi([&] {
        for (int i = 0; i < Events; ++i) {
            while (server.QueuedCount() + 1 >= server.Capacity())
                std::this_thread::yield();  // never let the ring drop
            server.ReceiveMidiAt(0, 0xC0, static_cast<std::uint8_t>(i & 0x7F), 0);
        }
        produced.store(true);
    });
    std::thread gui([&] {
        // Registrations change while the audio thread delivers.
        for (int i = 0; i < 2000; ++i) {
            Silent s(server);
            s.SetSource(0xB0, i % 16, 7);
            s.SetSource(0xC0, 0, 0);
        }
    });
    while (!produced.load() || server.QueuedCount() > 0)
        server.DispatchUntil(1);
    midi.join();
    gui.join();
    EXPECT_EQ(counter.expected, Events);
    EXPECT_FALSE(counter.outOfOrder);
}

TEST_F(MidiControlThreads, ClearingWhileTheInputQueues)
{
    PLMidiControlServer server(128);
    std::atomic<bool> done{false};
    std::thread midi([&] {
        for (int i = 0; !done.load(); ++i)
            server.ReceiveMidiAt(0, 0xB0, static_cast<std::uint8_t>(i % 64), 1);
    });
    for (int i = 0; i < 20000; ++i) {
        server.ClearQueue();
        EXPECT_LT(server.QueuedCount(), server.Capacity());
        server.DispatchUntil(0);
    }
    done.store(true);
    midi.join();
    server.DispatchUntil(0);
    EXPECT_EQ(server.QueuedCount(), 0u);
}

TEST_F(MidiControlThreads, ControllerTablesGrowWhileTheAudioThreadTicksThem)
{
    RegisterTestTypes();
    ScriptedDialogs dialogs;
    std::unique_ptr<PLDocument> document = PLDocument::CreateInstance(&dialogs);
    MGDynSigContext* graph = document->GetSignalContext();
    MidiControlServer().ClearQueue();

    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        while (!done.load()) {
            {
                platform::LockGuard guard(graph->lock);  // as the engine holds it for a buffer
                MidiControlServer().DispatchUntil(platform::Milliseconds());
                document->ProcessBlock();
            }
            blocks.fetch_add(1);
            // The engine waits for the device between buffers; a thread that
            // took the lock again at once could keep the GUI thread out of
            // it for as long as the scheduler lets it (slow builds).
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::thread midi([&] {
        for (int i = 0; !done.load(); ++i) {
            MidiControlServer().ReceiveMidi(0xB0, 7, static_cast<std::uint8_t>(i & 0x7F));
            MidiControlServer().ReceiveMidi(0xB0, 8, static_cast<std::uint8_t>(i & 0x7F));
            std::this_thread::yield();
        }
    });

    for (int round = 0; round < 20; ++round) {
        std::vector<PLContraption*> made;
        for (int k = 0; k < 5; ++k) {
            PLContraption* c = document->CreateContraption("Probe", "");
            PLContraption* sink = document->CreateContraption("ProbeSink", "");
            document->Connect(c, 0, sink, 0);
            made.push_back(c);
            made.push_back(sink);
            PLPropControllerTable* table = c->GetControllerTable();
            table->GetPresetController();
            for (int i = 0; i < 8; ++i)
                if (PLPropertyController* pc = table->GetController(i))
                    if (PLMidiControlClient* client = pc->GetPrimaryClient())
                        client->SetSource(0xB0, 0, 7 + (i & 1));
            static_cast<ProbeProcessor*>(c->GetProcessor())->gain.Set(0.5);  // an editor's write
        }
        for (PLContraption* c : made)
            document->DeleteContraption(c);
    }
    // The audio thread still runs: ten more blocks (the watchdog ends a
    // wait for a thread that hangs).
    const int seen = blocks.load();
    while (blocks.load() < seen + 10)
        std::this_thread::yield();
    done.store(true);
    audio.join();
    midi.join();
    document.reset();
    MidiControlServer().ClearQueue();
}
