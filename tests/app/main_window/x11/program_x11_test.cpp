// The program itself under a window manager: started with a document and
// "/STARTDACS", it plays on whatever device opens (the silent one on a
// machine without sound hardware), and its window's close box ends it with
// the settings written and the document untouched; its window comes back
// where it was closed. Driven by xdotool; without an X display the test
// skips.
#include "engine/model/contraption.h"
#include "engine/model/patch_document.h"
#include "platform/settings/settings_store.h"
#include "tests/app/main_window/x11/program_x11_support.h"

#include <QPoint>
#include <QRect>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace {

// A generator heard on SoundOut, written by the core.
void WriteDocument(const std::string& path)
{
    WriteCoreDocument(path, [](PLDocument& document) {
        PLContraption* gen = document.CreateContraption("TestGen", "");
        PLContraption* out = document.CreateContraption("SoundOut", "SoundOut");
        ASSERT_TRUE(gen && out);
        static_cast<MGDoubleProperty*>(gen->GetProcessor()->GetPropertyTable()->FindProperty("Amplitude"))->Set(0.25);
        gen->SetPatcherPosition(40, 30);
        out->SetPatcherPosition(40, 130);
        ASSERT_TRUE(document.Connect(gen, 0, out, 0));
        ASSERT_TRUE(document.Connect(gen, 0, out, 1));
    });
}

// Where a top-level window lies on the screen, and its frame.
struct Placement {
    QRect client;                      // screen coordinates
    int left = 0, right = 0, top = 0;  // frame extents, pixels
    bool maximized = false;
    QPoint Frame() const { return client.topLeft() - QPoint(left, top); }
};
std::optional<Placement> PlacementOf(const QString& window)
{
    const std::optional<QString> info = RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    const std::optional<QString> props =
        RunTool(QStringLiteral("xprop"),
                {QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS"), QStringLiteral("_NET_WM_STATE")});
    if (!info || !props)
        return std::nullopt;
    Placement p;
    p.client = QRect(NumberAfter(*info, QStringLiteral("Absolute upper-left X:")),
                     NumberAfter(*info, QStringLiteral("Absolute upper-left Y:")),
                     NumberAfter(*info, QStringLiteral("Width:")), NumberAfter(*info, QStringLiteral("Height:")));
    const QStringList extents = props->section(QStringLiteral("_NET_FRAME_EXTENTS(CARDINAL) = "), 1)
                                    .section(QLatin1Char('\n'), 0, 0)
                                    .split(QStringLiteral(", "));
    if (extents.size() == 4) {
        p.left = extents[0].toInt();
        p.right = extents[1].toInt();
        p.top = extents[2].toInt();
    }
    p.maximized = props->contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED"));
    return p;
}

// Each test writes the settings its starts need.
class ProgramX11Test : public ProgramX11Fixture {
protected:
    ProgramX11Test() : ProgramX11Fixture(std::nullopt) {}

    std::string SettingsFile() const { return PathOf("config/Fernhollow/Ulmatra/0.8/settings.ini"); }
    // A click on the maximize box of a window: on its title bar, 26 pixels
    // from the right edge of its client area with openbox's title layout
    // (the close box at 10).
    static bool ClickMaximizeBox(const QString& window)
    {
        const std::optional<Placement> p = PlacementOf(window);
        if (!p)
            return false;
        return Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                        QString::number(p->client.width() - 26), QStringLiteral("-10"), QStringLiteral("click"),
                        QStringLiteral("1")});
    }
    // Waits until the window's placement satisfies pass (at most 10 s).
    static std::optional<Placement> WaitForPlacement(const QString& window,
                                                     const std::function<bool(const Placement&)>& pass)
    {
        std::optional<Placement> placed;
        WaitFor(
            [&] {
                placed = PlacementOf(window);
                return placed && pass(*placed);
            },
            10000);
        return placed && pass(*placed) ? placed : std::nullopt;
    }
};

}  // namespace

TEST_F(ProgramX11Test, PlaysADocumentAndEndsByTheCloseBoxLosingNothing)
{
    {
        // No welcome window, and a window of a known place and size.
        PLSettingsStore store{std::filesystem::path(SettingsFile())};
        ASSERT_TRUE(store.CreateKey(PLProductSettingsKey("Don't Request Initial Help")));
        const std::string window = PLProductSettingsKey("Main Window");
        store.WriteInteger(window, "Left", 120);
        store.WriteInteger(window, "Top", 90);
        store.WriteInteger(window, "Width", 800);
        store.WriteInteger(window, "Height", 500);
        store.WriteInteger(window, "Maximized", 0);
    }
    const std::string document = PathOf("song.plh");
    ASSERT_NO_FATAL_FAILURE(WriteDocument(document));
    const std::string written = ReadFile(document);
    ASSERT_FALSE(written.empty());

    Start({QString::fromStdString(document), QStringLiteral("/STARTDACS")});

    // The window, captioned with the document's title.
    const std::optional<XWindow> window = WaitForWindow(QStringLiteral("^song - Ulmatra$"));
    ASSERT_TRUE(window.has_value()) << Errors().toStdString();

    // It plays: the wave stream's output thread runs.
    EXPECT_TRUE(WaitFor([&] { return ThreadNames(program.processId()).count("ulm-wave-out") > 0; })) << "no audio";
    ASSERT_EQ(program.state(), QProcess::Running) << Errors().toStdString();

    ASSERT_NO_FATAL_FAILURE(Close(*window));

    // The document as it was; it heads the recent files; the window, the
    // meters, the toolbars and the engine wrote their settings.
    EXPECT_EQ(ReadFile(document), written);
    PLSettingsStore store{std::filesystem::path(SettingsFile())};
    EXPECT_EQ(store.ReadString(PLProductSettingsKey("Closed Files"), "File_0"), document);
    const std::string placement = PLProductSettingsKey("Main Window");
    EXPECT_EQ(store.ReadInteger(placement, "Width"), 800);
    EXPECT_EQ(store.ReadInteger(placement, "Height"), 500);
    EXPECT_EQ(store.ReadInteger(placement, "Maximized"), 0);
    EXPECT_EQ(store.ReadInteger(placement, "StatusBar"), 1);
    EXPECT_EQ(store.ReadInteger(PLProductSettingsKey("Meters"), "InputMeters"), 1);
    EXPECT_EQ(store.ReadInteger(PLProductSettingsKey("Meters"), "OutputMeters"), 1);
    EXPECT_EQ(store.ReadString(PLProductSettingsKey("Toolbars") + "\\TransportToolbar", "DockedTo"),
              std::optional<std::string>("TopDock"));
    EXPECT_TRUE(store.KeyExists(PLProductSettingsKey("WaveStream")));
    EXPECT_TRUE(store.KeyExists(PLProductSettingsKey("Don't Request Initial Help")));
}

TEST_F(ProgramX11Test, TheWindowComesBackWithItsTitleBarWhereItWas)
{
    {
        PLSettingsStore store{std::filesystem::path(SettingsFile())};
        ASSERT_TRUE(store.CreateKey(PLProductSettingsKey("Don't Request Initial Help")));
    }
    const std::string placement = PLProductSettingsKey("Main Window");

    // The first start is maximized; the close box ends it.
    {
        Start();
        const std::optional<XWindow> window = WaitForWindow(QStringLiteral("^Untitled - Ulmatra$"));
        ASSERT_TRUE(window.has_value()) << Errors().toStdString();
        ASSERT_TRUE(WaitForPlacement(window->id, [](const Placement& p) { return p.maximized; }));
        ASSERT_NO_FATAL_FAILURE(Close(*window));
        PLSettingsStore store{std::filesystem::path(SettingsFile())};
        EXPECT_EQ(store.ReadInteger(placement, "Maximized"), 1);
    }
    // The second start is maximized too; its maximize box makes it normal,
    // with the title bar on the screen. Dragged by its title bar, it is
    // closed there.
    QPoint closedAt;
    {
        Start();
        const std::optional<XWindow> window = WaitForWindow(QStringLiteral("^Untitled - Ulmatra$"));
        ASSERT_TRUE(window.has_value()) << Errors().toStdString();
        ASSERT_TRUE(WaitForPlacement(window->id, [](const Placement& p) { return p.maximized; }));
        ASSERT_TRUE(ClickMaximizeBox(window->id));
        const std::optional<Placement> normal =
            WaitForPlacement(window->id, [](const Placement& p) { return !p.maximized && p.client.width() < 1000; });
        ASSERT_TRUE(normal.has_value());
        EXPECT_GE(normal->Frame().x(), 0);
        EXPECT_GE(normal->Frame().y(), 0);
        EXPECT_GE(normal->client.y() - normal->top, 0);  // the title bar can be reached

        const QPoint grip = normal->client.topLeft() + QPoint(normal->client.width() / 2, -10);
        QStringList drag = {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(grip.x()),
                            QString::number(grip.y()),   QStringLiteral("sleep"),  QStringLiteral("0.2"),
                            QStringLiteral("mousedown"), QStringLiteral("1")};
        for (int step = 1; step <= 10; ++step)
            drag << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mousemove")
                 << QString::number(grip.x() + 12 * step) << QString::number(grip.y() + 10 * step);
        drag << QStringLiteral("sleep") << QStringLiteral("0.2") << QStringLiteral("mouseup") << QStringLiteral("1");
        ASSERT_TRUE(Xdotool(drag));
        const std::optional<Placement> moved =
            WaitForPlacement(window->id, [&](const Placement& p) { return p.Frame().y() >= normal->Frame().y() + 90; });
        ASSERT_TRUE(moved.has_value());
        closedAt = moved->Frame();
        ASSERT_NO_FATAL_FAILURE(Close(*window));
        PLSettingsStore store{std::filesystem::path(SettingsFile())};
        EXPECT_EQ(store.ReadInteger(placement, "Maximized"), 0);
        EXPECT_EQ(store.ReadInteger(placement, "Left"), closedAt.x());
        EXPECT_EQ(store.ReadInteger(placement, "Top"), closedAt.y());
    }
    // The third start puts the frame back where it was closed.
    {
        Start();
        const std::optional<XWindow> window = WaitForWindow(QStringLiteral("^Untitled - Ulmatra$"));
        ASSERT_TRUE(window.has_value()) << Errors().toStdString();
        const std::optional<Placement> again =
            WaitForPlacement(window->id, [&](const Placement& p) { return p.Frame() == closedAt; });
        EXPECT_TRUE(again.has_value()) << PlacementOf(window->id).value_or(Placement{}).Frame().x() << ","
                                       << PlacementOf(window->id).value_or(Placement{}).Frame().y();
        Close(*window);
    }
}

TEST_F(ProgramX11Test, TheWelcomeWindowAsksForATitleBarWithoutButtons)
{
    // A first start: the welcome window comes over the main window.
    Start();
    const QString welcomeCaption = QStringLiteral("^Welcome to Ulmatra$");
    const std::optional<XWindow> welcome = WaitForWindow(welcomeCaption);
    ASSERT_TRUE(welcome.has_value()) << Errors().toStdString();
    const std::optional<QString> props = RunTool(
        QStringLiteral("xprop"),
        {QStringLiteral("-id"), welcome->id, QStringLiteral("_NET_WM_WINDOW_TYPE"), QStringLiteral("WM_TRANSIENT_FOR"),
         QStringLiteral("_MOTIF_WM_HINTS"), QStringLiteral("_NET_WM_ALLOWED_ACTIONS")});
    ASSERT_TRUE(props.has_value());
    EXPECT_TRUE(props->contains(QStringLiteral("_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DIALOG")));
    EXPECT_TRUE(props->contains(QStringLiteral("WM_TRANSIENT_FOR(WINDOW): window id #")));
    // Motif hints: functions given, and only moving and sizing among them
    // (no minimize, maximize or close); the window manager lets it be
    // neither maximized nor resized.
    const QStringList motif = props->section(QStringLiteral("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = "), 1)
                                  .section(QLatin1Char('\n'), 0, 0)
                                  .split(QStringLiteral(", "));
    ASSERT_GE(motif.size(), 3);
    EXPECT_TRUE(motif[0].toUInt(nullptr, 16) & 1);
    EXPECT_EQ(motif[1].toUInt(nullptr, 16) & ~0x6u, 0u);
    const QString actions =
        props->section(QStringLiteral("_NET_WM_ALLOWED_ACTIONS(ATOM) = "), 1).section(QLatin1Char('\n'), 0, 0);
    EXPECT_FALSE(actions.contains(QStringLiteral("MAXIMIZE")));
    EXPECT_FALSE(actions.contains(QStringLiteral("_NET_WM_ACTION_RESIZE")));

    // "No" ends it; the main window's close box ends the program (while
    // the welcome window is open, the window manager's close of the main
    // window is refused).
    ASSERT_TRUE(Activate(*welcome)) << "the welcome window has not the keyboard";
    ASSERT_TRUE(Key(QStringLiteral("alt+n")));
    ASSERT_TRUE(WaitForNoWindow(welcomeCaption)) << "\"No\" did not end the welcome window";
    const std::optional<XWindow> window = WaitForWindow(QStringLiteral("^Untitled - Ulmatra$"));
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(WaitForPlacement(window->id, [](const Placement& p) { return p.maximized; }));
    Close(*window);
}
