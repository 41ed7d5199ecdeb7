// The plug-in's own editor window inside the plug-in editor, on a real X
// display: opened in the panel's window, the editor sized for it and the
// panel centred, idled by the timer, drawn on the screen, and closed before
// the window or the plug-in goes; the program's shortcuts work while the
// pointer rests on it after a click into it, and come after what the click
// did in the plug-in when the program is late with its events.
#include "tests/engine/vst_test_support.h"
#include "tests/test_home.h"
#include "tests/x11_test_support.h"

#include "controls/patterned_scroll_box.h"
#include "engine/model/contraption.h"
#include "engine/model/contraption_form_state.h"
#include "engine/model/patch_document.h"
#include "engine/ui/vst_editor.h"
#include "forms/application.h"
#include "signal/property.h"
#include "signal/property_table.h"
#include "signal/signal_processor.h"

#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QShortcut>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class VstEditorX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string why = X11SkipReason(false); !why.empty())
            GTEST_SKIP() << why;
        if (!HasVstTestPlugin("Editor Box.so"))
            GTEST_SKIP() << "the editor test plug-in needs X11 to build";
        ASSERT_NE(VstTestMaker("Editor_Box"), nullptr);
        log = FreshEditorBoxLog();
        ASSERT_NE(log, nullptr);
        document = PLDocument::CreateInstance(&dialogs);
        pane = std::make_unique<TPatternedScrollBox>();
        pane->setGeometry(100, 100, 600, 400);
        pane->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
        TContraptionForm::SetPropertiesPane(pane.get());
        box = document->CreateContraption("Editor_Box", "");
        ASSERT_NE(box, nullptr);
    }
    void TearDown() override
    {
        document.reset();
        TContraptionForm::SetPropertiesPane(nullptr);
        pane.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TVSTContraptionForm* Open()
    {
        box->ShowForm();
        return dynamic_cast<TVSTContraptionForm*>(box->GetFormState()->GetForm());
    }
    // The share of the panel's pixels on the screen that are the plug-in's
    // green.
    static double GreenShare(QWidget* panel)
    {
        const QPoint at = panel->mapToGlobal(QPoint(0, 0));
        const QImage shot =
            QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), panel->width(), panel->height()).toImage();
        int green = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixelColor(x, y) == QColor(0x00, 0xA0, 0x00))
                    ++green;
        return shot.isNull() ? 0.0 : static_cast<double>(green) / (shot.width() * shot.height());
    }

    PLHeadlessDocumentDialogs dialogs;
    std::unique_ptr<PLDocument> document;
    std::unique_ptr<TPatternedScrollBox> pane;
    PLContraption* box = nullptr;
    EditorBoxLog* log = nullptr;
};

}  // namespace

TEST_F(VstEditorX11Test, ThePluginsEditorIsEmbeddedSizedAndIdled)
{
    TVSTContraptionForm* form = Open();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->ShowsPluginEditor());
    // The plug-in's window is a child of the panel's.
    EXPECT_EQ(log->editorOpens, 1);
    EXPECT_EQ(log->parentWindow, static_cast<unsigned long>(form->Panel1->winId()));
    EXPECT_NE(log->editorWindow, 0u);
    // The window sized for the editor's 200 x 120 on the 10-pixel grid, the
    // panel centred in what is left.
    EXPECT_EQ(form->size(), QSize(210, 150));
    EXPECT_EQ(form->Panel1->geometry(), QRect(2, 20, 200, 120));
    EXPECT_LT(form->ParametersGrid->x(), 0);  // the grid out of sight
    EXPECT_LT(form->ValueSlider->x(), 0);
    // Idled by the timer, and drawn on the screen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log->idles >= 1; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return GreenShare(form->Panel1) > 0.95; }, 5000));

    // The close button closes the plug-in's editor with the window.
    const QPoint close = form->_PLCloseButton->rect().center();
    QTest::mouseClick(form->_PLCloseButton, Qt::LeftButton, Qt::NoModifier, close);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(box->GetFormState()->GetForm(), nullptr);
    EXPECT_EQ(log->editorCloses, 1);
    EXPECT_EQ(log->editorWindow, 0u);
    const int idles = log->idles;
    QTest::qWait(1500);
    EXPECT_EQ(log->idles, idles);  // no idle after the close
}

TEST_F(VstEditorX11Test, AnEditorThatKnowsItsSizeOnlyWhenOpenIsSizedAfterOpening)
{
    log->rectMode = 2;
    TVSTContraptionForm* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_GE(log->getRectCalls, 2);
    EXPECT_EQ(form->size(), QSize(210, 150));
    EXPECT_EQ(form->Panel1->geometry(), QRect(2, 20, 200, 120));
}

TEST_F(VstEditorX11Test, AnEditorWithoutARectangleKeepsTheDesignedSize)
{
    log->rectMode = 1;
    TVSTContraptionForm* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->ShowsPluginEditor());
    EXPECT_EQ(log->editorOpens, 1);
    EXPECT_EQ(form->size(), QSize(240, 220));
}

TEST_F(VstEditorX11Test, DeletingTheContraptionClosesTheEditorBeforeThePlugin)
{
    ASSERT_NE(Open(), nullptr);
    ASSERT_NE(log->editorWindow, 0u);
    document->DeleteContraption(box);
    box = nullptr;
    EXPECT_EQ(log->editorCloses, 1);
    EXPECT_EQ(log->closed, 1);
    EXPECT_EQ(log->editorOpenWhenClosed, 0);
}

// Keys typed with the pointer resting on the plug-in's window go to the box
// of the program that has them, until a click into the plug-in's window
// gives the plug-in the keys, wherever the pointer is then; the program's
// shortcuts still work; a click into the box takes the keys back.
TEST_F(VstEditorX11Test, ThePluginsWindowHasTheKeysOnlyAfterAClickIntoItAndTheShortcutsStillWork)
{
    if (!Xdotool({QStringLiteral("version")}))
        GTEST_SKIP() << "no xdotool";
    // Shortcuts of the window that holds the editor: one with Ctrl, one
    // plain key; and a text box of the window, away from the editor.
    int saves = 0, clears = 0;
    auto* save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), pane.get());
    QObject::connect(save, &QShortcut::activated, [&] { ++saves; });
    auto* clear = new QShortcut(QKeySequence(Qt::Key_F5), pane.get());
    QObject::connect(clear, &QShortcut::activated, [&] { ++clears; });
    auto* text = new QLineEdit(pane.get());
    text->setGeometry(pane->width() - 160, pane->height() - 40, 120, 24);
    text->show();
    text->raise();
    const QPoint textAt = text->mapToGlobal(text->rect().center());
    // A place in the pane away from the plug-in's window and the box (a
    // move waited for must move the pointer).
    const QPoint away = pane->mapToGlobal(QPoint(pane->width() - 20, 20));
    const auto moveTo = [](QPoint at) {
        return Xdotool(
            {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()), QString::number(at.y())});
    };
    // (A move waited for must move the pointer: each goes elsewhere.)
    const auto clickAt = [&](QPoint at) {
        return moveTo(at) && Xdotool({QStringLiteral("click"), QStringLiteral("1")});
    };

    const struct {
        int takeFocus;
        const char* what;
    } cases[] = {{0, "the plug-in leaves the focus"},
                 {1, "the plug-in takes the focus for its window on a click"},
                 {2, "the plug-in makes a window beside its own on a click and gives it the focus at once"},
                 {3, "the plug-in takes the focus for its window when its editor opens"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log->takeFocus = c.takeFocus;
        TVSTContraptionForm* form = Open();
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(form->ShowsPluginEditor());
        ASSERT_TRUE(QTest::qWaitFor([&] { return log->idles >= 1; }, 5000));
        const QPoint inside = form->Panel1->mapToGlobal(form->Panel1->rect().center());
        pane->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return pane->isActiveWindow(); }, 5000));
        text->clear();

        // The box clicked, the pointer moved onto the plug-in's window: the
        // digits typed reach the box, none the plug-in.
        const int keys = log->keyPresses;
        ASSERT_TRUE(clickAt(textAt));
        ASSERT_TRUE(QTest::qWaitFor([&] { return text->hasFocus(); }, 5000));
        ASSERT_TRUE(moveTo(inside));
        ASSERT_TRUE(Xdotool({QStringLiteral("type"), QStringLiteral("301")}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return text->text() == QStringLiteral("301"); }, 5000))
            << "the box has " << text->text().toStdString();
        ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+s")}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return saves == 1; }, 5000)) << "Ctrl+S did not reach the shortcut";
        EXPECT_EQ(log->keyPresses, keys) << "the plug-in had keys typed into the box";

        // A click into the plug-in's window gives it the keys, also with the
        // pointer away from it: a plain key and a digit reach it, not the
        // box nor the program's plain shortcut; Ctrl+S reaches the program's
        // shortcut as well as the plug-in.
        const int presses = log->buttonPresses;
        ASSERT_TRUE(moveTo(away));
        ASSERT_TRUE(clickAt(inside));
        ASSERT_TRUE(QTest::qWaitFor([&] { return log->buttonPresses > presses; }, 5000));
        const auto focusInPlugin = [&] {
            const unsigned long focus = FocusWindow();
            return focus != 0 && focus != 1 && focus != static_cast<unsigned long>(pane->winId()) &&
                HasFocus(QString::number(form->Panel1->winId()));
        };
        ASSERT_TRUE(QTest::qWaitFor(focusInPlugin, 5000)) << "the focus is on " << FocusWindow();
        EXPECT_FALSE(text->hasFocus()) << "the box shows the keys the plug-in has";
        ASSERT_TRUE(moveTo(away));
        ASSERT_TRUE(
            Xdotool({QStringLiteral("key"), QStringLiteral("F5"), QStringLiteral("7"), QStringLiteral("ctrl+s")}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return saves == 2; }, 5000)) << "Ctrl+S did not reach the shortcut";
        ASSERT_TRUE(QTest::qWaitFor([&] { return log->keyPresses >= keys + 3; }, 5000));
        EXPECT_EQ(clears, 0);
        EXPECT_EQ(text->text(), QStringLiteral("301"));
        EXPECT_TRUE(pane->isActiveWindow());

        // A click into the box takes the keys back.
        ASSERT_TRUE(clickAt(textAt));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !focusInPlugin(); }, 5000));
        ASSERT_TRUE(moveTo(inside));
        const int pluginKeys = log->keyPresses;
        ASSERT_TRUE(Xdotool({QStringLiteral("type"), QStringLiteral("9")}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return text->text() == QStringLiteral("3019"); }, 5000))
            << "the box has " << text->text().toStdString();
        EXPECT_EQ(log->keyPresses, pluginKeys);

        // Closed with its editor: the plug-in makes its windows anew.
        form->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        saves = 0;
    }
}

TEST_F(VstEditorX11Test, CtrlSPressedWhileTheProgramIsBusyComesAfterTheClickBeforeIt)
{
    if (!Xdotool({QStringLiteral("version")}))
        GTEST_SKIP() << "no xdotool";
    // A click into the plug-in's window sets its first parameter, as a knob
    // does; Ctrl+S, a shortcut of the window that holds the editor, notes
    // what the program holds of that parameter when it acts.
    log->clickValue = 0.25f;
    const auto* hue = static_cast<const MGDoubleProperty*>(box->GetProcessor()->GetPropertyTable()->GetProperty(0));
    int saves = 0;
    double atSave = -1.0;
    auto* save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), pane.get());
    QObject::connect(save, &QShortcut::activated, [&] {
        ++saves;
        atSave = hue->Get();
    });
    TVSTContraptionForm* form = Open();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log->idles >= 1; }, 5000));
    ASSERT_EQ(hue->Get(), 0.5);
    pane->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->isActiveWindow(); }, 5000));
    const QPoint inside = form->Panel1->mapToGlobal(form->Panel1->rect().center());
    const QPoint away = pane->mapToGlobal(QPoint(pane->width() - 20, pane->height() - 20));

    // The click and Ctrl+S while this program handles none of its events:
    // its thread is held up in a timer's handler (as by its own work on a
    // busy machine: the meters, a plug-in's drawing) until xdotool is done.
    // The program takes them afterwards, in the order they were made.
    bool typed = false;
    QTimer::singleShot(1, [&] {
        typed =
            Xdotool({QStringLiteral("mousemove"), QString::number(away.x()), QString::number(away.y()),
                     QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(inside.x()),
                     QString::number(inside.y()), QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("sleep"),
                     QStringLiteral("0.2"), QStringLiteral("key"), QStringLiteral("ctrl+s")});
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return saves == 1; }, 5000)) << "Ctrl+S did not reach the shortcut";
    EXPECT_TRUE(typed);
    EXPECT_EQ(log->buttonPresses, 1);
    EXPECT_EQ(atSave, 0.25) << "Ctrl+S was handled before the click";
    EXPECT_EQ(hue->Get(), 0.25);
}

// A click into the plug-in's window while this program handles none of its
// events (busy, or stopped in a debugger) holds up no other program's
// clicks: another client's window takes its click at once. Once the program
// runs again, the click has reached the plug-in and brought its editor to
// the front.
TEST_F(VstEditorX11Test, AClickIntoThePluginsWindowHoldsNoOtherProgramsClicksWhileTheProgramIsBusy)
{
    if (!Xdotool({QStringLiteral("version")}))
        GTEST_SKIP() << "no xdotool";
    xcb_connection_t* const display = TestDisplay();
    ASSERT_NE(display, nullptr);
    TVSTContraptionForm* form = Open();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log->idles >= 1; }, 5000));
    // Another editor's window above the plug-in's editor, away from it.
    auto* other = new QWidget(form->parentWidget());
    other->setGeometry(form->x() + form->width() + 20, form->y(), 50, 50);
    other->show();
    other->raise();
    ASSERT_NE(form->parentWidget()->children().last(), form);
    const QPoint inside = form->Panel1->mapToGlobal(form->Panel1->rect().center());

    // Another program's window, beside the pane, that hears of its clicks
    // (placed by itself: no window manager moves it).
    const QRect elsewhere(pane->geometry().right() + 40, pane->y(), 80, 80);
    const xcb_window_t window = xcb_generate_id(display);
    const std::uint32_t values[] = {1, XCB_EVENT_MASK_BUTTON_PRESS};
    xcb_create_window(display, XCB_COPY_FROM_PARENT, window, TestDisplayRoot(),
                      static_cast<std::int16_t>(elsewhere.x()), static_cast<std::int16_t>(elsewhere.y()),
                      static_cast<std::uint16_t>(elsewhere.width()), static_cast<std::uint16_t>(elsewhere.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
                      values);
    xcb_map_window(display, window);
    xcb_flush(display);
    ASSERT_TRUE(WaitFor([&] { return WindowAt(elsewhere.center()) == QString::number(window); }, 5000));
    const auto pressedThere = [&] {
        bool pressed = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(display)) {
            if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS &&
                reinterpret_cast<xcb_button_press_event_t*>(event)->event == window)
                pressed = true;
            std::free(event);
        }
        return pressed;
    };

    // Both clicks while this program's thread is held up in a timer's
    // handler, which waits for the other window's press. (The pointer
    // starts away from the plug-in: a move waited for must move it.)
    const QPoint away = pane->mapToGlobal(QPoint(pane->width() - 20, pane->height() - 20));
    bool typed = false, reached = false;
    QTimer::singleShot(1, [&] {
        typed = Xdotool({QStringLiteral("mousemove"), QString::number(away.x()), QString::number(away.y()),
                         QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(inside.x()),
                         QString::number(inside.y()), QStringLiteral("click"), QStringLiteral("1"),
                         QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(elsewhere.center().x()),
                         QString::number(elsewhere.center().y()), QStringLiteral("click"), QStringLiteral("1")});
        reached = WaitFor(pressedThere, 5000);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return typed; }, 15000));
    EXPECT_TRUE(reached) << "the other program's window had no click while this program was busy";
    EXPECT_TRUE(QTest::qWaitFor([&] { return log->buttonPresses == 1; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->parentWidget()->children().last() == form; }, 5000))
        << "the click did not bring the plug-in's editor to the front";
    xcb_destroy_window(display, window);
    xcb_flush(display);
}

int main(int argc, char** argv)
{
    const TestHome testHome;
    if (!std::getenv("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PLApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
