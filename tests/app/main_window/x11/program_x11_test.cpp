// The program itself under a window manager: started with a document and
// "/STARTDACS", it plays on whatever device opens (the silent one on a
// machine without sound hardware), and its window's close box ends it with
// the settings written and the document untouched; its window comes back
// where it was closed. Driven by xdotool; without an X display the test
// skips.
#include "contraptions/catalogue.h"
#include "engine/model/contraption.h"
#include "engine/model/patch_document.h"
#include "platform/settings/settings_store.h"
#include "tests/app/main_window/x11/program_x11_support.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace {

// A generator heard on SoundOut, written by the core.
void WriteDocument(const std::string& path)
{
    PLRegisterBuiltinContraptionTypes();
    PLHeadlessDocumentDialogs dialogs;
    PLDocument document(&dialogs, nullptr);
    PLContraption* gen = document.CreateContraption("TestGen", "");
    PLContraption* out = document.CreateContraption("SoundOut", "SoundOut");
    ASSERT_TRUE(gen && out);
    static_cast<MGDoubleProperty*>(gen->GetProcessor()->GetPropertyTable()->FindProperty("Amplitude"))->Set(0.25);
    gen->SetPatcherPosition(40, 30);
    out->SetPatcherPosition(40, 130);
    ASSERT_TRUE(document.Connect(gen, 0, out, 0));
    ASSERT_TRUE(document.Connect(gen, 0, out, 1));
    ASSERT_TRUE(document.Write(path.c_str()));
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

class ProgramX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "no X display";
        if (!RunTool(QStringLiteral("xdotool"), {QStringLiteral("version")}))
            GTEST_SKIP() << "no xdotool";
        static int argc = 1;
        static char name[] = "app_program_x11_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            app = std::make_unique<QCoreApplication>(argc, argv);
    }

    std::string SettingsFile() const
    {
        return home.filePath(QStringLiteral("config/Fernhollow/Ulmatra/0.8/settings.ini")).toStdString();
    }
    // Starts the program with the test's settings and data folders.
    void Start(QProcess& program, const QStringList& arguments = {}) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(ULMATRA_PROGRAM), arguments);
        ASSERT_TRUE(program.waitForStarted(10000));
    }
    // The program's window of that caption (a regular expression), waited
    // for until shown.
    static QString Window(const QString& caption)
    {
        const std::optional<XWindow> found = WaitForWindow(caption);
        return found ? found->id : QString();
    }
    // A click on the title bar of a window, dx pixels from the right edge of
    // its client area (the close box at 10, the maximize box at 26 with
    // openbox's title layout).
    static bool ClickTitleBar(const QString& window, int fromRight)
    {
        const std::optional<Placement> p = PlacementOf(window);
        if (!p)
            return false;
        return RunTool(QStringLiteral("xdotool"),
                       {QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                        QString::number(p->client.width() - fromRight), QStringLiteral("-10"), QStringLiteral("click"),
                        QStringLiteral("1")})
            .has_value();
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

    std::unique_ptr<QCoreApplication> app;
    QTemporaryDir home;
};

}  // namespace

TEST_F(ProgramX11Test, PlaysADocumentAndEndsByTheCloseBoxLosingNothing)
{
    const QString config = home.filePath(QStringLiteral("config"));
    const QString data = home.filePath(QStringLiteral("data"));
    const std::string settingsFile = (config + QStringLiteral("/Fernhollow/Ulmatra/0.8/settings.ini")).toStdString();
    {
        // No welcome window, and a window of a known place and size.
        PLSettingsStore store{std::filesystem::path(settingsFile)};
        ASSERT_TRUE(store.CreateKey(PLProductSettingsKey("Don't Request Initial Help")));
        const std::string window = PLProductSettingsKey("Main Window");
        store.WriteInteger(window, "Left", 120);
        store.WriteInteger(window, "Top", 90);
        store.WriteInteger(window, "Width", 800);
        store.WriteInteger(window, "Height", 500);
        store.WriteInteger(window, "Maximized", 0);
    }
    const std::string document = home.filePath(QStringLiteral("song.plh")).toStdString();
    WriteDocument(document);
    const std::string written = ReadFile(document);
    ASSERT_FALSE(written.empty());

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(ULMATRA_PROGRAM), {QString::fromStdString(document), QStringLiteral("/STARTDACS")});
    ASSERT_TRUE(program.waitForStarted(10000));

    // The window, captioned with the document's title.
    const std::optional<XWindow> found = WaitForWindow(QStringLiteral("^song - Ulmatra$"));
    ASSERT_TRUE(found.has_value()) << program.readAllStandardError().toStdString();
    const QString window = found->id;

    // It plays: the wave stream's output thread runs.
    EXPECT_TRUE(WaitFor([&] { return ThreadNames(program.processId()).count("ulm-wave-out") > 0; })) << "no audio";
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();

    // The close box: at the right end of the title bar, above the client area.
    const std::optional<QString> info = RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    ASSERT_TRUE(info.has_value());
    const int width = info->section(QStringLiteral("Width: "), 1).section(QLatin1Char('\n'), 0, 0).toInt();
    ASSERT_GT(width, 100);
    ASSERT_TRUE(RunTool(QStringLiteral("xdotool"),
                        {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(width - 10),
                         QStringLiteral("-10"), QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(program.waitForFinished(20000)) << "the close box did not end the program";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    // The document as it was; it heads the recent files; the window, the
    // meters, the toolbars and the engine wrote their settings.
    EXPECT_EQ(ReadFile(document), written);
    PLSettingsStore store{std::filesystem::path(settingsFile)};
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
        QProcess program;
        Start(program);
        const QString window = Window(QStringLiteral("^Untitled - Ulmatra$"));
        ASSERT_FALSE(window.isEmpty());
        ASSERT_TRUE(WaitForPlacement(window, [](const Placement& p) { return p.maximized; }));
        ASSERT_TRUE(ClickTitleBar(window, 10));
        ASSERT_TRUE(program.waitForFinished(20000));
        PLSettingsStore store{std::filesystem::path(SettingsFile())};
        EXPECT_EQ(store.ReadInteger(placement, "Maximized"), 1);
    }
    // The second start is maximized too; its maximize box makes it normal,
    // with the title bar on the screen. Dragged by its title bar, it is
    // closed there.
    QPoint closedAt;
    {
        QProcess program;
        Start(program);
        const QString window = Window(QStringLiteral("^Untitled - Ulmatra$"));
        ASSERT_FALSE(window.isEmpty());
        ASSERT_TRUE(WaitForPlacement(window, [](const Placement& p) { return p.maximized; }));
        ASSERT_TRUE(ClickTitleBar(window, 26));
        const std::optional<Placement> normal =
            WaitForPlacement(window, [](const Placement& p) { return !p.maximized && p.client.width() < 1000; });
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
        ASSERT_TRUE(RunTool(QStringLiteral("xdotool"), drag));
        const std::optional<Placement> moved =
            WaitForPlacement(window, [&](const Placement& p) { return p.Frame().y() >= normal->Frame().y() + 90; });
        ASSERT_TRUE(moved.has_value());
        closedAt = moved->Frame();
        ASSERT_TRUE(ClickTitleBar(window, 10));
        ASSERT_TRUE(program.waitForFinished(20000));
        PLSettingsStore store{std::filesystem::path(SettingsFile())};
        EXPECT_EQ(store.ReadInteger(placement, "Maximized"), 0);
        EXPECT_EQ(store.ReadInteger(placement, "Left"), closedAt.x());
        EXPECT_EQ(store.ReadInteger(placement, "Top"), closedAt.y());
    }
    // The third start puts the frame back where it was closed.
    {
        QProcess program;
        Start(program);
        const QString window = Window(QStringLiteral("^Untitled - Ulmatra$"));
        ASSERT_FALSE(window.isEmpty());
        const std::optional<Placement> again =
            WaitForPlacement(window, [&](const Placement& p) { return p.Frame() == closedAt; });
        EXPECT_TRUE(again.has_value()) << PlacementOf(window).value_or(Placement{}).Frame().x() << ","
                                       << PlacementOf(window).value_or(Placement{}).Frame().y();
        ASSERT_TRUE(ClickTitleBar(window, 10));
        ASSERT_TRUE(program.waitForFinished(20000));
    }
}

TEST_F(ProgramX11Test, TheWelcomeWindowAsksForATitleBarWithoutButtons)
{
    // A first start: the welcome window comes over the main window.
    QProcess program;
    Start(program);
    const QString welcome = Window(QStringLiteral("^Welcome to Ulmatra$"));
    ASSERT_FALSE(welcome.isEmpty());
    const std::optional<QString> props = RunTool(QStringLiteral("xprop"),
                                                 {QStringLiteral("-id"), welcome, QStringLiteral("_NET_WM_WINDOW_TYPE"),
                                                  QStringLiteral("WM_TRANSIENT_FOR"), QStringLiteral("_MOTIF_WM_HINTS"),
                                                  QStringLiteral("_NET_WM_ALLOWED_ACTIONS")});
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
    ASSERT_TRUE(RunTool(QStringLiteral("xdotool"),
                        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), welcome, QStringLiteral("key"),
                         QStringLiteral("alt+n")}));
    ASSERT_TRUE(WaitForNoWindow(QStringLiteral("^Welcome to Ulmatra$"))) << "\"No\" did not end the welcome window";
    const QString window = Window(QStringLiteral("^Untitled - Ulmatra$"));
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(WaitForPlacement(window, [](const Placement& p) { return p.maximized; }));
    ASSERT_TRUE(ClickTitleBar(window, 10));
    ASSERT_TRUE(program.waitForFinished(20000));
}
