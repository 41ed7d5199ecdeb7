/*
 * Tests that the router delivers engine messages to the window that registered their id. A
 * FakeQueue stands in for the engine's queue through the Source callback, and each Inbox records
 * what its window's handler received. Id 0 goes to the main window. Messages for unregistered,
 * unregistered-again or destroyed windows are dropped, and ids are not reused. Learned MIDI keys
 * posted with PostLearnedKey wait for a Drain. The router also drains from the event loop, and a
 * nested drain keeps each message single and in order.
 */
#include "forms/engine_message_router.h"

#include "tests/forms/forms_test_support.h"

#include <QTest>

#include <deque>
#include <memory>
#include <vector>

namespace {

// The engine's queue, filled by the test.
struct FakeQueue {
    std::deque<TRealTimeEngineMessage> waiting;
    // The returned callback captures this, so the queue must outlive the router. Each call moves
    // the front message into m. Once the deque is empty it returns false, and the test expects
    // every message to have been taken by then.
    PLEngineMessageRouter::Source Source()
    {
        return [this](TRealTimeEngineMessage& m) {
            if (waiting.empty())
                return false;
            m = waiting.front();
            waiting.pop_front();
            return true;
        };
    }
};

// What one window received.
struct Inbox {
    std::vector<PLEngineMessage> got;
    // The handler captures this, so the Inbox must outlive its registration with the router.
    PLEngineMessageRouter::Handler Handler()
    {
        return [this](const PLEngineMessage& m) { got.push_back(m); };
    }
};

}  // namespace

TEST(PLEngineMessageRouter, EachMessageReachesTheWindowThatRegisteredItsId)
{
    FakeQueue queue;
    PLEngineMessageRouter router(queue.Source());
    QWidget mainWindow, dialog, other;
    Inbox mainInbox, dialogInbox, otherInbox;
    router.RegisterMainWindow(&mainWindow, mainInbox.Handler());
    const std::uintptr_t dialogId = router.Register(&dialog, dialogInbox.Handler());
    const std::uintptr_t otherId = router.Register(&other, otherInbox.Handler());
    EXPECT_NE(dialogId, 0u);
    EXPECT_NE(dialogId, otherId);

    // Two messages for id 0 (the main window), one for the dialog, and one for an id that no
    // window registered.
    queue.waiting = {{0, PLSyncLockedMessage},
                     {dialogId, PLPreviewEndedMessage},
                     {0, PLSyncLostMessage},
                     {otherId + 100, PLPreviewEndedMessage}};  // nobody's id: dropped
    router.Drain();
    ASSERT_EQ(mainInbox.got.size(), 2u);
    EXPECT_EQ(mainInbox.got[0].message, PLSyncLockedMessage);
    EXPECT_EQ(mainInbox.got[1].message, PLSyncLostMessage);
    ASSERT_EQ(dialogInbox.got.size(), 1u);
    EXPECT_EQ(dialogInbox.got[0].message, PLPreviewEndedMessage);
    EXPECT_EQ(dialogInbox.got[0].window, dialogId);
    EXPECT_TRUE(otherInbox.got.empty());
    EXPECT_TRUE(queue.waiting.empty());

    // After Unregister the dialog's id reaches nobody, so its inbox keeps the single earlier
    // message.
    router.Unregister(dialogId);
    queue.waiting = {{dialogId, PLPreviewEndedMessage}};
    router.Drain();
    EXPECT_EQ(dialogInbox.got.size(), 1u);
}

TEST(PLEngineMessageRouter, AMessageForAClosedWindowIsDropped)
{
    FakeQueue queue;
    PLEngineMessageRouter router(queue.Source());
    auto* dialog = new QWidget;
    bool touched = false;
    const std::uintptr_t id = router.Register(dialog, [&](const PLEngineMessage&) {
        touched = true;
        // The handler uses the deleted widget, so the test passes only if the router never calls
        // it after deletion.
        dialog->update();  // a handler that uses its window would crash on a destroyed one
    });
    delete dialog;
    queue.waiting = {{id, PLPreviewEndedMessage}};
    router.Drain();
    EXPECT_FALSE(touched);

    // A window made afterwards never inherits the old id.
    QWidget next;
    Inbox inbox;
    // The new registration gets a fresh id, and the stale id still reaches no one.
    EXPECT_NE(router.Register(&next, inbox.Handler()), id);
    queue.waiting = {{id, PLPreviewEndedMessage}};
    router.Drain();
    EXPECT_TRUE(inbox.got.empty());
}

TEST(PLEngineMessageRouter, ALearnedMidiSourceReachesTheWindowThatArmedLearning)
{
    FakeQueue queue;
    PLEngineMessageRouter router(queue.Source());
    QWidget dialog;
    Inbox inbox;
    const std::uintptr_t id = router.Register(&dialog, inbox.Handler());

    PLMidiControlServer server;
    server.SetLearnPoster(&PLEngineMessageRouter::PostLearnedKey);
    server.ArmLearn(id);
    // Status 0xB0 with controller 80 (0x50) gives the key 0xB050 checked below: the status goes in
    // the high byte and the controller in the low byte.
    server.ReceiveMidiAt(0, 0xB0, 80, 1);
    // PostLearnedKey only queues the key, and the handler runs during the next Drain.
    EXPECT_TRUE(inbox.got.empty());  // posted, not called
    router.Drain();
    ASSERT_EQ(inbox.got.size(), 1u);
    EXPECT_EQ(inbox.got[0].message, PLMidiLearnedMessage);
    EXPECT_EQ(inbox.got[0].key, 0xB050);
}

TEST(PLEngineMessageRouter, DrainsOnItsOwnWhileTheEventLoopRuns)
{
    FakeQueue queue;
    PLEngineMessageRouter router(queue.Source());
    // Constructing a router makes it the one Instance returns.
    EXPECT_EQ(PLEngineMessageRouter::Instance(), &router);
    QWidget mainWindow;
    Inbox inbox;
    router.RegisterMainWindow(&mainWindow, inbox.Handler());
    queue.waiting = {{0, PLSyncLockedMessage}};
    // No explicit Drain here: the message arrives while qWaitFor spins the event loop, for up to
    // 2000 ms.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !inbox.got.empty(); }, 2000));

    // A handler may open a dialog, whose event loop drains again (here
    // called at once): every message still arrives once, in order.
    std::vector<unsigned> order;
    // Registering the main window again puts this handler in place for the rest of the test.
    router.RegisterMainWindow(&mainWindow, [&](const PLEngineMessage& m) {
        order.push_back(m.message);
        // The nested Drain delivers the remaining two messages inside the first call, and the
        // outer Drain must not deliver them again.
        if (order.size() == 1)
            router.Drain();
    });
    queue.waiting = {{0, PLSyncLockedMessage}, {0, PLSyncLostMessage}, {0, PLSyncLockedMessage}};
    router.Drain();
    EXPECT_EQ(order, (std::vector<unsigned>{PLSyncLockedMessage, PLSyncLostMessage, PLSyncLockedMessage}));
}
