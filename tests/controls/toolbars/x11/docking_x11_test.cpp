// Docking with a window manager: run under Xvfb with openbox, the real
// pointer and keys driven by xdotool. Without an X display every test skips.
#include "controls/toolbars/tool_window_tracker.h"
#include "tests/controls/toolbars/docking_test_support.h"
#include "tests/test_home.h"
#include "tests/x11_test_support.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

const char* const helperSwitch = "--helper-window";
const char* const helperTitle = "Docking helper window";

// Where the X server has a window on the screen.
QPoint XPosition(const QWidget* w)
{
    const std::optional<XWindow> window = WindowInfo(QString::number(w->winId()));
    return window ? window->rect.topLeft() : QPoint(-1, -1);
}

bool Activate(WId window)
{
    return Xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)});
}

// The last place of the pointer the application has handled a move to.
class PointerMoves : public QObject {
public:
    PointerMoves() { qApp->installEventFilter(this); }
    ~PointerMoves() override { qApp->removeEventFilter(this); }
    QPoint last{-1, -1};

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseMove)
            last = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
        return false;
    }
};

class DockingX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string why = X11SkipReason(); !why.empty())
            GTEST_SKIP() << why;
        ASSERT_TRUE(form.ShowActive());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    void TearDown() override
    {
        LeftButton(false);
        if (helper) {
            helper->kill();
            helper->waitForFinished(5000);
        }
    }

    // Another program's window takes the activation.
    bool ActivateOtherProgram()
    {
        helper = std::make_unique<QProcess>();
        helper->start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(helperSwitch)});
        if (!helper->waitForStarted(10000))
            return false;
        const std::optional<XWindow> window =
            WaitForWindow(QStringLiteral("^") + QString::fromLatin1(helperTitle) + QStringLiteral("$"));
        return window && Activate(window->id.toULongLong());
    }

    DockingForm form;
    std::unique_ptr<QProcess> helper;
};

}  // namespace

TEST_F(DockingX11Test, FloatingWindowsHideWhileTheApplicationIsInactive)
{
    TDockToolbar* hiding = MakeToolbar(&form, "Hiding");
    hiding->SetBounds(form.x() + 200, form.y() + 150, hiding->width(), hiding->height());
    TDockToolbar* staying = MakeToolbar(&form, "Staying");
    staying->SetHideWhenInactive(false);
    staying->SetBounds(form.x() + 200, form.y() + 250, staying->width(), staying->height());
    ASSERT_TRUE(QTest::qWaitFor([&] { return hiding->isVisible() && staying->isVisible(); }, 5000));
    EXPECT_FALSE(staying->InactiveCaption());
    // Floating windows neither take the activation nor leave their place.
    EXPECT_TRUE(QTest::qWaitFor([&] { return XPosition(hiding) == hiding->pos(); }, 5000))
        << XPosition(hiding).x() << "," << XPosition(hiding).y();
    EXPECT_TRUE(form.isActiveWindow());

    ASSERT_TRUE(ActivateOtherProgram());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !hiding->isVisible(); }, 5000));
    EXPECT_TRUE(hiding->Visible());
    EXPECT_TRUE(staying->isVisible());
    EXPECT_TRUE(staying->InactiveCaption());

    ASSERT_TRUE(Activate(form.winId()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return hiding->isVisible(); }, 5000));
    EXPECT_FALSE(staying->InactiveCaption());
    EXPECT_TRUE(QTest::qWaitFor([&] { return XPosition(hiding) == hiding->pos(); }, 5000))
        << XPosition(hiding).x() << "," << XPosition(hiding).y();
}

// The keyboard with a floating toolbar that has a box: a click on one of
// its buttons leaves the keys where they are, a click into its box gives
// the box the keys until the form takes them back (Escape, a click into
// the form), and a toolbar docked while its box has the keys keeps them
// there.
TEST_F(DockingX11Test, AClickIntoAFloatingToolbarsBoxGivesItTheKeys)
{
    auto* formBox = new QLineEdit(form.pane);
    formBox->setGeometry(20, 20, 120, 22);
    formBox->show();
    TDockToolbar* bar = MakeToolbar(&form, "Tempo", {2});
    auto* box = new QLineEdit(bar);
    box->resize(60, 21);
    box->show();
    bar->SetDefaultDock(form.top);
    QCoreApplication::sendPostedEvents();
    bar->SetBounds(form.x() + 200, form.y() + 250, bar->width(), bar->height());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible() && XPosition(bar) == bar->pos(); }, 5000));
    // A point of a widget, k pixels right of its centre: two clicks into a
    // box come to different points, so that xdotool does not wait for the
    // pointer to move where it is, and the second click is not taken for a
    // double click, which would select the box's text.
    const auto centre = [](const QWidget* w, int k = 0) { return w->mapToGlobal(w->rect().center() + QPoint(k, 0)); };
    // Where the application's last key went.
    struct LastKey : QObject {
        LastKey() { qApp->installEventFilter(this); }
        ~LastKey() override { qApp->removeEventFilter(this); }
        bool eventFilter(QObject* watched, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress)
                receiver = watched;
            return false;
        }
        QObject* receiver = nullptr;
    } lastKey;
    const auto typed = [&](const QString& key, const QObject* to) {
        lastKey.receiver = nullptr;
        return Key(key) && QTest::qWaitFor([&] { return lastKey.receiver == to; }, 5000);
    };

    ASSERT_TRUE(Click(centre(formBox)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return formBox->hasFocus(); }, 5000));
    // A button: the form's box keeps the keys.
    ASSERT_TRUE(Click(centre(bar->findChild<TDockToolbarButton*>())));
    EXPECT_TRUE(typed(QStringLiteral("a"), formBox));
    EXPECT_TRUE(form.isActiveWindow());
    EXPECT_FALSE(bar->HoldsKeyboard());

    // The box: its window has the keyboard, and the box the keys.
    ASSERT_TRUE(Click(centre(box)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return HasFocus(QString::number(bar->winId())) && box->hasFocus(); }, 5000));
    EXPECT_TRUE(bar->HoldsKeyboard());
    EXPECT_TRUE(typed(QStringLiteral("1"), box));
    // Escape: the form has the keyboard, the form itself the keys.
    ASSERT_TRUE(Key(QStringLiteral("Escape")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return HasFocus(QString::number(form.winId())) && QApplication::focusWidget() == &form; }, 5000));
    EXPECT_FALSE(bar->HoldsKeyboard());
    EXPECT_TRUE(typed(QStringLiteral("b"), &form));

    // The box again, then a click into the form's box, which takes the
    // keys back.
    ASSERT_TRUE(Click(centre(box, 15)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }, 5000));
    EXPECT_TRUE(typed(QStringLiteral("2"), box));
    ASSERT_TRUE(Click(centre(formBox, 15)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return HasFocus(QString::number(form.winId())) && formBox->hasFocus(); }, 5000));
    EXPECT_TRUE(typed(QStringLiteral("c"), formBox));
    EXPECT_FALSE(bar->HoldsKeyboard());

    // The box again, then the toolbar docked by a double click on its
    // caption: the box keeps the keys in the form.
    ASSERT_TRUE(Click(centre(box, -15)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }, 5000));
    ASSERT_TRUE(Click(bar->mapToGlobal(QPoint(20, 8)), 2));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return bar->DockedTo() == form.top && HasFocus(QString::number(form.winId())) && form.isActiveWindow() &&
                box->hasFocus();
        },
        5000));
    EXPECT_TRUE(typed(QStringLiteral("3"), box));
    // (Each click put the cursor where it landed.)
    EXPECT_EQ(box->text().size(), 3) << box->text().toStdString();
    EXPECT_EQ(formBox->text(), QStringLiteral("ac"));
}

TEST_F(DockingX11Test, DragShowsTheOutlineOnTheDesktopAndFloatsTheToolbar)
{
    TDockToolbar* bar = MakeToolbar(form.top, "Standard");
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }, 5000));
    const QPoint grip = bar->mapToGlobal(QPoint(5, 10));
    ASSERT_TRUE(MovePointer(grip));
    ASSERT_TRUE(LeftButton(true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->Tracking(); }, 5000));
    EXPECT_EQ(QWidget::mouseGrabber(), bar);

    const QPoint away = form.geometry().topLeft() + QPoint(300, 250);
    ASSERT_TRUE(MovePointer(away));
    const KVDesktopOutline& outline = bar->Tracker()->Outline();
    const QRect expected(away - QPoint(5, 19), QSize(137, 48));
    ASSERT_TRUE(QTest::qWaitFor([&] { return outline.Rect() == expected; }, 5000));
    EXPECT_EQ(outline.Thickness(), 4);
    // Four windows on top of everything, the ring 4 pixels wide, in a
    // checker of black and white.
    for (const QWidget* piece : outline.Pieces()) {
        ASSERT_NE(piece, nullptr);
        EXPECT_TRUE(piece->isVisible());
        EXPECT_TRUE(expected.contains(piece->geometry()));
    }
    EXPECT_EQ(outline.Pieces()[0]->geometry(), QRect(expected.topLeft(), QSize(137, 4)));
    // On the screen: the top side's four rows and the left side, drawn once
    // the X server has them.
    const auto checkered = [](const QRect& r) {
        const QImage shot =
            QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb p = shot.pixel(x, y);
                if ((p != qRgb(0, 0, 0) && p != qRgb(255, 255, 255)) || (x > 0 && p == shot.pixel(x - 1, y)))
                    return false;
            }
        return true;
    };
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return checkered(QRect(expected.topLeft() + QPoint(20, 0), QSize(8, 4))); }, 5000));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return checkered(QRect(expected.topLeft() + QPoint(0, 20), QSize(4, 8))); }, 5000));
    EXPECT_FALSE(checkered(QRect(expected.topLeft() + QPoint(4, 20), QSize(8, 4))));  // inside the ring

    ASSERT_TRUE(LeftButton(false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->Floating() && !bar->Tracking(); }, 5000));
    for (const QWidget* piece : outline.Pieces())
        EXPECT_FALSE(piece->isVisible());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_EQ(bar->pos(), expected.topLeft());
    EXPECT_TRUE(QTest::qWaitFor([&] { return XPosition(bar) == expected.topLeft(); }, 5000));
}

TEST_F(DockingX11Test, DragRedocksTheToolbarUprightInTheLeftDock)
{
    TDockToolbar* bar = MakeToolbar(form.top, "Standard");
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }, 5000));
    ASSERT_TRUE(MovePointer(bar->mapToGlobal(QPoint(5, 10))));
    ASSERT_TRUE(LeftButton(true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->Tracking(); }, 5000));
    // Through the open to the form's left edge, halfway down.
    ASSERT_TRUE(MovePointer(form.geometry().topLeft() + QPoint(150, 200)));
    const QPoint edge = form.geometry().topLeft() + QPoint(0, 200);
    ASSERT_TRUE(MovePointer(edge));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->Tracker()->DockingTo() == form.left; }, 5000));
    EXPECT_EQ(bar->Tracker()->Outline().Thickness(), 1);
    ASSERT_TRUE(LeftButton(false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->DockedTo() == form.left; }, 5000));
    EXPECT_EQ(QSize(bar->ClientWidth(), bar->ClientHeight()), QSize(23, 5 * 22 + 6));
    EXPECT_EQ(form.left->width(), 27);
    EXPECT_EQ(form.top->height(), 0);
    EXPECT_TRUE(bar->isVisible());
}

TEST_F(DockingX11Test, SizingAFloatingToolbarSnapsToTheNextWidth)
{
    TDockToolbar* bar = MakeToolbar(&form, "Standard");
    bar->SetBounds(form.x() + 200, form.y() + 150, bar->width(), bar->height());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible() && XPosition(bar) == bar->pos(); }, 5000));
    ASSERT_EQ(bar->size(), QSize(137, 48));
    const QPoint edge = bar->mapToGlobal(QPoint(135, 30));
    ASSERT_TRUE(MovePointer(edge));
    ASSERT_TRUE(LeftButton(true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->Tracking(); }, 5000));
    // Within the snap distance nothing changes (once the move is handled);
    // past it, the next width.
    PointerMoves moves;
    ASSERT_TRUE(MovePointer(edge - QPoint(10, 0)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return moves.last == edge - QPoint(10, 0); }, 5000));
    EXPECT_EQ(bar->Tracker()->SizingRect().Width(), 137);
    ASSERT_TRUE(MovePointer(edge - QPoint(20, 0)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->Tracker()->SizingRect().Width() == 85; }, 5000));
    ASSERT_TRUE(LeftButton(false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->Tracking(); }, 5000));
    EXPECT_EQ(bar->FloatRightX(), 77);
    EXPECT_EQ(bar->size(), QSize(85, 76));
    EXPECT_EQ(bar->ClientHeight(), 2 + 22 + 6 + 22 + 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return XPosition(bar) == bar->pos(); }, 5000));
}

TEST_F(DockingX11Test, ClosingAFloatingToolbarClosesItsForm)
{
    TDockToolbar* bar = MakeToolbar(&form, "Standard");
    bar->SetBounds(form.x() + 200, form.y() + 150, bar->width(), bar->height());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }, 5000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bar->window()));
    // The window manager's close (Alt+F4 on the focused window) goes to the
    // toolbar's window; its form closes instead, and the toolbar with it.
    // The X server refuses the focus to a window the window manager has not
    // mapped yet, so ask again until it takes it.
    const QString id = QString::number(bar->winId());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
        },
        5000));
    ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 5000));
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(bar->Visible());
}

int main(int argc, char** argv)
{
    // The other program whose window takes the activation (in the test's
    // home; the test ends it).
    if (argc > 1 && std::string(argv[1]) == helperSwitch) {
        QApplication app(argc, argv);
        QWidget w;
        w.setWindowTitle(QString::fromLatin1(helperTitle));
        w.setGeometry(700, 600, 300, 200);
        w.show();
        return app.exec();
    }
    const TestHome testHome;
    if (!std::getenv("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
