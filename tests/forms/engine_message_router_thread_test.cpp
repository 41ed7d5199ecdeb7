#include "forms/engine_message_router.h"

#include "tests/forms/forms_test_support.h"

#include <atomic>
#include <thread>
#include <vector>

// The MIDI input thread posts learned sources while the GUI thread drains:
// every one arrives, once, in the order posted.
TEST(PLEngineMessageRouter, LearnedSourcesPostedFromAnotherThreadAllArriveInOrder)
{
    PLEngineMessageRouter router([](TRealTimeEngineMessage&) { return false; });
    QWidget dialog;
    std::vector<MidiControlKey> keys;
    const std::uintptr_t id = router.Register(&dialog, [&](const PLEngineMessage& m) { keys.push_back(m.key); });
    constexpr int count = 2000;
    std::atomic<bool> posted{false};
    std::thread midi([id, &posted] {
        for (int i = 0; i < count; ++i)
            PLEngineMessageRouter::PostLearnedKey(id, static_cast<MidiControlKey>(i));
        posted.store(true);
    });
    while (!posted.load())
        router.Drain();
    midi.join();
    router.Drain();
    ASSERT_EQ(keys.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(keys[static_cast<std::size_t>(i)], i);
}
