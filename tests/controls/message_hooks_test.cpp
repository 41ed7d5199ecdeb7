/*
 * Tests the registry of hook procedures. A procedure registered with a set of kinds is counted by
 * reference, and its registration installs the filter types those kinds need. The tests then send
 * real Qt events (application state changes, mouse moves, resizes, show and hide, deletion) and
 * check which Recorder hears which kind, with which arguments. Every Recorder appends to the
 * shared calls vector. SetUp clears it and requires an empty registry, and TearDown unregisters
 * until no reference is left.
 */
#include "controls/toolbars/message_hooks.h"
#include "tests/controls/controls_test_support.h"

#include <QWidget>

#include <stdexcept>
#include <vector>

namespace {

// One recorded invocation; proc holds the Recorder's template argument, so a test can tell which
// of two registered procedures was called.
struct HookCall {
    int proc;
    THookKind kind;
    QObject* window;
    std::intptr_t wParam, lParam;
};

// Shared by every Recorder in call order; tests clear it before the step they check, since earlier
// events such as showing a widget also append to it.
std::vector<HookCall> calls;

// Each N yields a separate function and so a separate procedure address for the registry:
// Recorder<1> and Recorder<2> count as two procedures.
template <int N>
void Recorder(THookKind kind, QObject* window, std::intptr_t wParam, std::intptr_t lParam)
{
    calls.push_back({N, kind, window, wParam, lParam});
}

// Registered ahead of a Recorder to show that a procedure that throws neither skips the later one
// nor stops the event.
void Thrower(THookKind, QObject*, std::intptr_t, std::intptr_t) { throw std::runtime_error("hook procedure failed"); }

// Keeps call order, so index 0 is the earliest call of that kind.
std::vector<HookCall> CallsOf(THookKind kind)
{
    std::vector<HookCall> out;
    for (const HookCall& c : calls)
        if (c.kind == kind)
            out.push_back(c);
    return out;
}

// Sends synchronously to the application object, so any activate calls are recorded before this
// returns.
void SendAppState(Qt::ApplicationState state)
{
    QApplicationStateChangeEvent e(state);
    QCoreApplication::sendEvent(qApp, &e);
}

// A widget that counts the mouse moves it is given.
struct MoveCounter : QWidget {
    int moves = 0;
    void mouseMoveEvent(QMouseEvent*) override { ++moves; }
};

class MessageHooksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        calls.clear();
        // ASSERT ends the test here if an earlier test left a registration behind.
        ASSERT_EQ(HookProcCount(), 0);
    }
    void TearDown() override
    {
        // Registrations are reference counted, so looping until zero undoes however many
        // references a failed test left.
        for (THookProcedure p : {&Recorder<1>, &Recorder<2>, &Thrower})
            while (HookProcReferences(p) > 0)
                UnregisterHookProc(p);
    }
};

}  // namespace

TEST_F(MessageHooksTest, ReferencesKeepProceduresListedAndFiltersInstalled)
{
    const THookKinds buttonKinds = HookKinds({hkActivateApp, hkMouseMove});
    // Baselines, because other code may already hold references on these filter types; later
    // checks compare against them rather than against zero.
    const int callRefs = HookReferences(htCallWndProc), messageRefs = HookReferences(htGetMessage);

    // Two registrations of one procedure list it once but count two references, and each adds one
    // to the filter's own count, hence callRefs + 2.
    RegisterHookProc(&Recorder<1>, buttonKinds);
    RegisterHookProc(&Recorder<1>, buttonKinds);
    EXPECT_EQ(HookProcCount(), 1);
    EXPECT_EQ(HookProcReferences(&Recorder<1>), 2);
    EXPECT_TRUE(HookInstalled(htCallWndProc));
    EXPECT_TRUE(HookInstalled(htGetMessage));
    EXPECT_FALSE(HookInstalled(htCbt));
    EXPECT_EQ(HookReferences(htCallWndProc), callRefs + 2);

    // One unregister leaves one reference, and the filters stay installed until the last reference
    // goes.
    UnregisterHookProc(&Recorder<1>);
    EXPECT_EQ(HookProcReferences(&Recorder<1>), 1);
    EXPECT_TRUE(HookInstalled(htCallWndProc));
    EXPECT_TRUE(HookInstalled(htGetMessage));

    UnregisterHookProc(&Recorder<1>);
    EXPECT_EQ(HookProcCount(), 0);
    EXPECT_FALSE(HookInstalled(htCallWndProc));
    EXPECT_FALSE(HookInstalled(htGetMessage));
    EXPECT_EQ(HookReferences(htCallWndProc), callRefs);
    EXPECT_EQ(HookReferences(htGetMessage), messageRefs);

    // Unregistering what is not listed changes nothing.
    UnregisterHookProc(&Recorder<2>);
    EXPECT_EQ(HookProcCount(), 0);
}

TEST_F(MessageHooksTest, DesignTimeRegistrationListsButInstallsNothing)
{
    // With the third argument true the procedure is listed and counted, yet no filter type is
    // installed, so even a real state change reaches no Recorder.
    RegisterHookProc(&Recorder<1>, HookKinds({hkActivateApp, hkDestroyWindow, hkMouseMove}), true);
    EXPECT_EQ(HookProcReferences(&Recorder<1>), 1);
    for (THookType t : {htCallWndProc, htCbt, htGetMessage})
        EXPECT_FALSE(HookInstalled(t));
    SendAppState(Qt::ApplicationInactive);
    EXPECT_TRUE(calls.empty());
}

TEST_F(MessageHooksTest, EachProcedureHearsItsOwnKinds)
{
    RegisterHookProc(&Recorder<1>, HookKinds({hkActivateApp, hkMouseMove}));
    RegisterHookProc(&Recorder<2>, HookKinds({hkWindowPosChanged, hkDestroyWindow}));
    // A second registration does not widen the kinds.
    RegisterHookProc(&Recorder<1>, HookKinds({hkWindowPosChanged}));

    SendAppState(Qt::ApplicationInactive);
    SendAppState(Qt::ApplicationActive);
    // Inactive then Active arrive as wParam 0 then 1, with the application object as the window.
    std::vector<HookCall> activate = CallsOf(hkActivateApp);
    ASSERT_EQ(activate.size(), 2u);
    EXPECT_EQ(activate[0].proc, 1);
    EXPECT_EQ(activate[0].wParam, 0);
    EXPECT_EQ(activate[1].wParam, 1);
    EXPECT_EQ(activate[0].window, qApp);

    MoveCounter w;
    w.resize(100, 80);
    calls.clear();
    // The negative x checks that HookParamX keeps the sign when unpacking lParam; wParam carries
    // the held buttons.
    Move(&w, QPoint(-3, 45), Qt::LeftButton);
    std::vector<HookCall> moves = CallsOf(hkMouseMove);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].proc, 1);
    EXPECT_EQ(moves[0].window, &w);
    EXPECT_EQ(moves[0].wParam, Qt::LeftButton);
    EXPECT_EQ(HookParamX(moves[0].lParam), -3);
    EXPECT_EQ(HookParamY(moves[0].lParam), 45);
    EXPECT_EQ(w.moves, 1);

    // Shown, hidden and minimised windows are told apart from moved ones.
    auto showHideCalls = [] {
        int n = 0;
        for (const HookCall& c : CallsOf(hkWindowPosChanged))
            n += c.wParam == hookShowHide ? 1 : 0;
        return n;
    };
    // Showing may report several position changes, so only at least one flagged hookShowHide is
    // required.
    w.show();
    EXPECT_GE(showHideCalls(), 1);
    calls.clear();
    // A plain resize reaches only Recorder<2> with wParam 0, confirming that Recorder<1>'s second
    // registration did not add hkWindowPosChanged.
    w.resize(120, 80);
    std::vector<HookCall> pos = CallsOf(hkWindowPosChanged);
    ASSERT_FALSE(pos.empty());
    for (const HookCall& c : pos) {
        EXPECT_EQ(c.proc, 2);
        EXPECT_EQ(c.wParam, 0);
    }
    calls.clear();
    w.showMinimized();
    EXPECT_GE(showHideCalls(), 1);
    calls.clear();
    w.hide();
    EXPECT_GE(showHideCalls(), 1);
    EXPECT_EQ(CallsOf(hkWindowPosChanged).back().window, &w);

    // A window about to be destroyed.
    auto* top = new QWidget;
    top->resize(50, 50);
    top->show();
    calls.clear();
    // The destroy kind is reported once; only the address is compared after deletion, never
    // dereferenced.
    delete top;
    std::vector<HookCall> destroyed = CallsOf(hkDestroyWindow);
    ASSERT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(destroyed[0].proc, 2);
    EXPECT_EQ(destroyed[0].window, top);
}

TEST_F(MessageHooksTest, AFailingProcedureStopsNeitherTheOthersNorTheEvent)
{
    RegisterHookProc(&Thrower, HookKinds({hkMouseMove}));
    RegisterHookProc(&Recorder<1>, HookKinds({hkMouseMove}));
    MoveCounter w;
    w.resize(50, 50);
    // Without tracking and with no button held the widget gets no move, yet the hook still records
    // one; after tracking is turned on the widget and the Recorder each get the next move despite
    // Thrower.
    Move(&w, QPoint(10, 10), Qt::NoButton);
    EXPECT_EQ(CallsOf(hkMouseMove).size(), 1u);
    w.setMouseTracking(true);
    Move(&w, QPoint(11, 10), Qt::NoButton);
    EXPECT_EQ(w.moves, 1);
    EXPECT_EQ(CallsOf(hkMouseMove).size(), 2u);
}

TEST_F(MessageHooksTest, RemoveAllHooksSilencesEverything)
{
    RegisterHookProc(&Recorder<1>, HookKinds({hkActivateApp, hkMouseMove}));
    RegisterHookProc(&Recorder<2>, HookKinds({hkDestroyWindow}));
    // Drops every listing and filter regardless of reference counts, so nothing below is recorded.
    RemoveAllHooks();
    EXPECT_EQ(HookProcCount(), 0);
    for (THookType t : {htCallWndProc, htCbt, htGetMessage})
        EXPECT_FALSE(HookInstalled(t));
    SendAppState(Qt::ApplicationInactive);
    QWidget w;
    Move(&w, QPoint(1, 1), Qt::NoButton);
    EXPECT_TRUE(calls.empty());
    // Later registrations install again.
    RegisterHookProc(&Recorder<1>, HookKinds({hkActivateApp}));
    EXPECT_TRUE(HookInstalled(htCallWndProc));
    SendAppState(Qt::ApplicationActive);
    EXPECT_EQ(CallsOf(hkActivateApp).size(), 1u);
}
