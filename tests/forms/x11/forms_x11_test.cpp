// The window base's dialogs under a window manager: run under Xvfb with
// openbox, the real pointer driven by xdotool, the windows' properties read
// with xprop. Without an X display every test skips.
#include "forms/application.h"
#include "forms/piano_notes.h"
#include "forms/set_value_form.h"
#include "tests/test_home.h"
#include "tests/x11_test_support.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

// The value of a window's property as xprop prints it ("NAME(TYPE) = value"
// or "NAME(TYPE): value"), or an empty text when the window does not have it.
QString Property(WId window, const char* name)
{
    const std::optional<QString> out =
        RunTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), QString::fromLatin1(name)});
    if (!out)
        return QString();
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^\\S+\\(\\S+\\)(?: =|:) (.*)$")).match(*out);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

// The Motif hints of a window: the flags, the functions and the decorations.
struct MotifHints {
    unsigned flags = 0, functions = 0, decorations = 0;
};
std::optional<MotifHints> Motif(WId window)
{
    const QStringList words = Property(window, "_MOTIF_WM_HINTS").split(QStringLiteral(", "));
    if (words.size() < 3)
        return std::nullopt;
    MotifHints h;
    h.flags = words[0].toUInt(nullptr, 16);
    h.functions = words[1].toUInt(nullptr, 16);
    h.decorations = words[2].toUInt(nullptr, 16);
    return h;
}
// Motif bits: functions and decorations, and the flags that say which of
// the two the hints give.
constexpr unsigned FunctionsGiven = 1, DecorationsGiven = 2;
constexpr unsigned FunctionMinimize = 0x8, FunctionMaximize = 0x10, FunctionClose = 0x20;
constexpr unsigned DecorationMinimize = 0x20, DecorationMaximize = 0x40;

class FormsX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string why = X11SkipReason(); !why.empty())
            GTEST_SKIP() << why;
    }
    void TearDown() override { Xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}); }
};

// What a dialog asks of the window manager, and what the window manager
// makes of it.
void ExpectDialogFrame(QWidget* dialog, const char* type, bool closeBox)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    const WId id = dialog->winId();
    const std::string what = dialog->windowTitle().toStdString();
    EXPECT_TRUE(Property(id, "_NET_WM_WINDOW_TYPE").startsWith(QString::fromLatin1(type))) << what;
    EXPECT_FALSE(Property(id, "WM_TRANSIENT_FOR").isEmpty()) << what;
    const std::optional<MotifHints> hints = Motif(id);
    ASSERT_TRUE(hints.has_value()) << what;
    ASSERT_TRUE(hints->flags & FunctionsGiven) << what;
    EXPECT_FALSE(hints->functions & (FunctionMinimize | FunctionMaximize)) << what;
    EXPECT_EQ((hints->functions & FunctionClose) != 0, closeBox) << what;
    if (hints->flags & DecorationsGiven) {
        EXPECT_FALSE(hints->decorations & (DecorationMinimize | DecorationMaximize)) << what;
    }
    // The window manager lets it be neither maximized nor resized.
    const QString actions = Property(id, "_NET_WM_ALLOWED_ACTIONS");
    EXPECT_FALSE(actions.isEmpty()) << what;
    EXPECT_FALSE(actions.contains(QStringLiteral("MAXIMIZE"))) << what;
    EXPECT_FALSE(actions.contains(QStringLiteral("_NET_WM_ACTION_RESIZE"))) << what;
}

}  // namespace

TEST_F(FormsX11Test, ReleasingThePointerOnAKeyPicksIt)
{
    // The real pointer presses key 64 of the picker and lets go there; then
    // the picker again, and its Cancel.
    const struct {
        const char* what;
        int key;  // the key pressed, or 0 for Cancel
        int picked;
    } cases[] = {{"key", 64, 64}, {"Cancel", 0, -1}};
    for (const auto& c : cases) {
        bool pressed = false;
        QTimer::singleShot(0, [&] {
            TPianoNotes* picker = nullptr;
            if (!QTest::qWaitFor(
                    [&] { return (picker = qobject_cast<TPianoNotes*>(QApplication::activeModalWidget())) != nullptr; },
                    5000))
                return;
            // (A picker that does not come to the front is closed, so that
            // the test ends.)
            if (!QTest::qWaitForWindowActive(picker)) {
                picker->close();
                return;
            }
            const QPoint at = c.key ? picker->Keyboard->mapToGlobal(
                                          QPoint(picker->Keyboard->KeyLeft(c.key) + 2, picker->Keyboard->height() - 5))
                                    : picker->Button1->mapToGlobal(picker->Button1->rect().center());
            pressed = Xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                               QString::number(at.y()), QStringLiteral("mousedown"), QStringLiteral("1"),
                               QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("mouseup"),
                               QStringLiteral("1")});
        });
        const int picked = TPianoNotes::PickNote(640, 400, 57, 12, 84);
        ASSERT_TRUE(pressed) << c.what;
        EXPECT_EQ(picked, c.picked) << c.what;
    }
}

TEST_F(FormsX11Test, DialogsAskForADialogFrameWithoutMinimizeOrMaximize)
{
    QWidget owner;
    owner.setWindowTitle(QStringLiteral("owner"));
    owner.setGeometry(100, 100, 600, 400);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));

    TSetValueForm setValue(&owner);
    setValue.show();
    ExpectDialogFrame(&setValue, "_NET_WM_WINDOW_TYPE_DIALOG", true);
    setValue.hide();

    QMessageBox box(QMessageBox::Warning, QStringLiteral("Ulmatra"), QStringLiteral("A message."), QMessageBox::Ok,
                    &owner);
    box.show();
    ExpectDialogFrame(&box, "_NET_WM_WINDOW_TYPE_DIALOG", true);
    box.hide();

    TPianoNotes picker(&owner);
    picker.Prepare(60, 12, 84);
    picker.show();
    ExpectDialogFrame(&picker, "_NET_WM_WINDOW_TYPE_UTILITY", false);
}

// Another program (a pager, a script) asks the window manager to activate
// a window of the program that does not take the keyboard, as Qt asks for
// its own windows. The window manager does not give it the keys; the keys
// typed then reach the window that has them, not the one asked for.
TEST_F(FormsX11Test, AnActivationTheWindowManagerDoesNotCarryOutLeavesTheKeysWhereTheyAre)
{
    QLineEdit holder;
    holder.setWindowTitle(QStringLiteral("holder"));
    holder.setGeometry(100, 100, 300, 40);
    QLineEdit asked;
    asked.setWindowTitle(QStringLiteral("asked"));
    asked.setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    asked.setGeometry(100, 300, 300, 40);
    asked.show();
    asked.setFocus();
    holder.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&asked));
    holder.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&holder));
    const QString holderId = QString::number(holder.winId());
    ASSERT_TRUE(WaitFor([&] { return HasFocus(holderId); }));

    const auto request = [](WId window, WId active) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = static_cast<xcb_window_t>(window);
        event.type = TestDisplayAtom("_NET_ACTIVE_WINDOW");
        event.data.data32[0] = 1;  // from an application
        event.data.data32[1] = XCB_CURRENT_TIME;
        event.data.data32[2] = static_cast<std::uint32_t>(active);
        xcb_send_event(TestDisplay(), 0, TestDisplayRoot(),
                       XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(TestDisplay());
    };
    request(asked.winId(), holder.winId());
    ASSERT_TRUE(Type(QStringLiteral("k")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !holder.text().isEmpty() || !asked.text().isEmpty(); }, 5000));
    EXPECT_EQ(holder.text(), QStringLiteral("k"));
    EXPECT_EQ(asked.text(), QString());
    EXPECT_TRUE(HasFocus(holderId));
    EXPECT_EQ(QGuiApplication::focusWindow(), holder.windowHandle());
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
