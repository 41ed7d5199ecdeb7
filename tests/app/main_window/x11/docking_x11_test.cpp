// The main window's toolbars dragged between its docks with the real
// pointer, in this process under a window manager that maximizes the
// window: run under Xvfb with openbox (scripts/x11_tests.sh). Without an X
// display every test skips.
#include "tests/app/main_window/main_form_test_support.h"
#include "tests/test_home.h"

#include "app/main_window/status_bar.h"
#include "controls/patterned_scroll_box.h"
#include "controls/toolbars/dock_toolbar.h"
#include "controls/toolbars/edge_dock.h"
#include "controls/toolbars/tool_window_tracker.h"
#include "tests/x11_test_support.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>
#include <functional>
#include <string>

using namespace mainwindow;

namespace {

bool Ctrl(bool down)
{
    return Xdotool({down ? QStringLiteral("keydown") : QStringLiteral("keyup"), QStringLiteral("ctrl")});
}

// A widget's place in its window, for a failure's message.
std::string Describe(const QWidget* w)
{
    if (!w)
        return "none";
    const QRect g = w->geometry();
    return w->objectName().toStdString() + " at " + std::to_string(g.x()) + "," + std::to_string(g.y()) + " " +
        std::to_string(g.width()) + "x" + std::to_string(g.height());
}

class DockingX11Test : public MainFormTest {
protected:
    void SetUp() override
    {
        if (const std::string why = X11SkipReason(); !why.empty())
            GTEST_SKIP() << why;
        MainFormTest::SetUp();
    }
    void TearDown() override
    {
        Ctrl(false);
        LeftButton(false);
        MainFormTest::TearDown();
    }

    // A first start: maximized by the window manager to the screen's width.
    bool StartFreshMaximized()
    {
        form.reset();
        store.DeleteKey(PLProductSettingsKey("Main Window"));
        store.DeleteKey(PLProductSettingsKey("Toolbars"));
        Show();
        const int screenWidth = form->screen()->availableGeometry().width();
        return QTest::qWaitFor([&] { return form->isMaximized() && form->frameGeometry().width() >= screenWidth - 2; },
                               5000);
    }

    // Where the toolbar and the docks lie, for a failure's message.
    std::string Scene(const TDockToolbar* bar) const
    {
        std::string s = Describe(bar) + (bar->Floating() ? " floating" : " in " + Describe(bar->DockedTo()));
        for (const TEdgeDock* d : {form->TopDock, form->BottomDock, form->LeftDock, form->RightDock})
            s += "; " + Describe(d);
        return s;
    }

    // Presses on the bar's handle (its grip docked, its caption floating),
    // moves the pointer to drop in steps, each taken in by the drag, and
    // releases there.
    bool DragTo(TDockToolbar* bar, QPoint drop)
    {
        const QPoint from = bar->mapToGlobal(bar->Floating() ? QPoint(20, 8) : QPoint(5, 5));
        if (!MovePointer(from) || !LeftButton(true))
            return false;
        if (!QTest::qWaitFor([&] { return bar->Tracking(); }, 5000))
            return false;
        for (int step = 1; step <= 8; ++step) {
            const QPoint at = from + (drop - from) * step / 8;
            if (!MovePointer(at) || !QTest::qWaitFor([&] { return bar->Tracker()->Cursor() == at; }, 5000))
                return false;
        }
        if (!LeftButton(false))
            return false;
        return QTest::qWaitFor([&] { return !bar->Tracking(); }, 5000);
    }
    // True when the bar then lies in dock (floating when none).
    bool Move(TDockToolbar* bar, QPoint drop, TEdgeDock* dock)
    {
        if (!DragTo(bar, drop))
            return false;
        QCoreApplication::processEvents();
        return dock ? bar->DockedTo() == dock : bar->Floating();
    }
};

}  // namespace

// Start fresh, maximized; the Transport toolbar dragged out by its grip and
// by its caption to the window's left edge; then the output meters from
// edge to edge: each drop docks. Also with a window of its own in the
// properties pane, as a plug-in's editor has, which gives the window's
// other widgets windows of their own too. Dropped beyond the screen's edge
// with Ctrl held (no docking), the meters float wholly on the screen.
TEST_F(DockingX11Test, AToolbarDocksOnEveryEdgeAgainAndAgain)
{
    for (const bool pluginWindow : {false, true}) {
        SCOPED_TRACE(pluginWindow ? "with a plug-in's window" : "without a plug-in's window");
        ASSERT_TRUE(StartFreshMaximized());
        if (pluginWindow) {
            auto* editor = new QWidget(form->ScrollBox->viewport());
            editor->setGeometry(10, 10, 200, 100);
            editor->winId();
            editor->show();
            ASSERT_NE(form->RightDock->internalWinId(), 0u);
        }
        const QRect screen = form->screen()->availableGeometry();
        const QPoint middle = screen.center();
        // The edges: the screen's left and right ones, the client area's
        // bottom one just above the status bar and its top one just below
        // the menu bar.
        const auto left = [&] { return QPoint(screen.left(), middle.y()); };
        const auto right = [&] { return QPoint(screen.right(), middle.y()); };
        const auto bottom = [&] {
            return QPoint(middle.x(), form->mapToGlobal(form->StatusBar->geometry().topLeft()).y() - 1);
        };
        const auto top = [&] {
            return QPoint(middle.x(), form->mapToGlobal(form->TopDock->geometry().topLeft()).y() + 2);
        };

        TDockToolbar* transport = form->TransportToolbar;
        ASSERT_TRUE(Move(transport, middle, nullptr)) << Scene(transport);
        ASSERT_TRUE(Move(transport, left(), form->LeftDock)) << Scene(transport);

        TDockToolbar* meters = form->OutputMetersToolbar;
        struct Step {
            const char* edge;
            std::function<QPoint()> at;
            TEdgeDock* dock;
        };
        const Step steps[] = {
            {"right", right, form->RightDock}, {"bottom", bottom, form->BottomDock},
            {"right", right, form->RightDock}, {"bottom", bottom, form->BottomDock},
            {"top", top, form->TopDock},       {"bottom", bottom, form->BottomDock},
            {"left", left, form->LeftDock},    {"right", right, form->RightDock},
        };
        int n = 0;
        for (const Step& s : steps) {
            ++n;
            ASSERT_TRUE(Move(meters, s.at(), s.dock)) << "drag " << n << " to the " << s.edge << ": " << Scene(meters);
        }

        ASSERT_TRUE(Ctrl(true));
        ASSERT_TRUE(Move(meters, right() + QPoint(0, 200), nullptr)) << Scene(meters);
        ASSERT_TRUE(Ctrl(false));
        // (The window system may report a place or two on the way there.)
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const QRect r = meters->frameGeometry();
                return screen.contains(r) && r.right() == screen.right();
            },
            5000))
            << Scene(meters);
    }
}

int main(int argc, char** argv)
{
    const TestHome testHome;
    if (!std::getenv("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
