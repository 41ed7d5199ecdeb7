// What the tests of the real program under a window manager share: besides
// the X display's tools, the user's pointer and keys, and the lookup of
// windows and popups of every test under a window manager
// (tests/x11_test_support.h: WaitForWindow is the way to find a window of
// the program), the program's start settings, documents written by the
// core, looking at the screen and at the program's windows, and
// ProgramX11Fixture, the fixture that starts the program in folders of the
// test's own.
#pragma once

#include "contraptions/catalogue.h"
#include "engine/model/document_dialogs.h"
#include "engine/model/patch_document.h"
#include "platform/settings/settings_store.h"
#include "tests/x11_test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The threads of a process, by name ("ulm-wave-out": the wave stream plays).
inline std::set<std::string> ThreadNames(qint64 pid)
{
    std::set<std::string> names;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::string name = ReadFile((task.path() / "comm").string());
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
            name.pop_back();
        names.insert(name);
    }
    return names;
}

// A number after "label" in a tool's output ("Width: 800" and the like).
inline int NumberAfter(const QString& text, const QString& label)
{
    return text.section(label, 1).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
}

// The settings of a start of the program under test, in the settings file
// of the configuration folder configHome: no welcome window, the main window
// at window (not maximized), and the sound output on no device, which the
// silent device then takes whatever devices the machine has. False when the
// file could not be written.
inline bool WriteStartSettings(const std::filesystem::path& configHome, const QRect& window)
{
    PLSettingsStore store{configHome / "Fernhollow/Ulmatra/0.8/settings.ini"};
    if (!store.CreateKey(PLProductSettingsKey("Don't Request Initial Help")))
        return false;
    const std::string key = PLProductSettingsKey("Main Window");
    store.WriteInteger(key, "Left", window.x());
    store.WriteInteger(key, "Top", window.y());
    store.WriteInteger(key, "Width", window.width());
    store.WriteInteger(key, "Height", window.height());
    store.WriteInteger(key, "Maximized", 0);
    store.WriteInteger(PLProductSettingsKey("WaveStream"), "OutDevice0", 0);
    return true;
}

// The program's window of that caption (a regular expression), waited
// for, with its client area on the screen.
inline std::optional<XWindow> ShownWindow(const QString& caption, int timeout = 30000)
{
    return WaitForWindow(caption, timeout, [](const XWindow& w) { return w.rect.width() > 100; });
}

// A window of that caption shown, and given the keyboard by the window
// manager: the keys typed next are its. Each look takes every window of
// the caption shown then, so that another of that caption (the splash,
// "Ulmatra" as a message box is) shown first does not stand for the one
// that gets the keys.
inline std::optional<XWindow> FocusedWindow(const QString& caption, int timeout = 30000)
{
    std::optional<XWindow> focused;
    WaitFor(
        [&] {
            for (const XWindow& w : ShownWindows(caption))
                if (w.rect.width() > 100 && HasFocus(w.id)) {
                    focused = w;
                    return true;
                }
            return false;
        },
        timeout);
    return focused;
}

// Asks the window manager to activate the window, and waits until it has
// the keyboard: the keys typed next are its.
inline bool Activate(const XWindow& window)
{
    return Xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window.id}) &&
        WaitFor([&] { return HasFocus(window.id); });
}

// What the screen shows in a rectangle (the test needs a QGuiApplication).
// A grab that comes back empty (the X server answered with an error, as it
// may while windows change on a busy machine) is taken again, for at most
// 10 s.
inline QImage Grab(const QRect& screenRect)
{
    QImage picture;
    WaitFor(
        [&] {
            picture = QGuiApplication::primaryScreen()
                          ->grabWindow(0, screenRect.x(), screenRect.y(), screenRect.width(), screenRect.height())
                          .toImage()
                          .convertToFormat(QImage::Format_RGB32);
            return !picture.isNull();
        },
        10000);
    return picture;
}

// Each channel within tolerance.
inline bool Near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
        std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// A pixel of the screen.
inline QRgb Pixel(QPoint at) { return Grab(QRect(at, QSize(1, 1))).pixel(0, 0); }

// What the screen shows in the rectangle once whatever draws there has
// done drawing: a picture not of one colour that a second look finds as
// the first did; nothing when there is none after timeout (ms).
inline std::optional<QImage> WaitForDrawn(const QRect& area, int timeout = 30000)
{
    QImage picture;
    bool drawn = false;
    WaitFor(
        [&] {
            const QImage last = picture;
            picture = Grab(area);
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    if (picture.pixel(x, y) != picture.pixel(0, 0))
                        return drawn = picture == last;
            return false;
        },
        timeout);
    return drawn ? std::optional<QImage>(picture) : std::nullopt;
}

// The patcher's empty ground.
inline bool White(QRgb p) { return Near(p, qRgb(255, 255, 255), 8); }
// The properties pane's tiles.
inline bool Tile(QRgb p) { return qRed(p) < 140 && qBlue(p) > qRed(p) + 8; }

// The top-left corner of the patcher panel's client area on the screen,
// as the window shows it now: the first of 30 white rows below the
// toolbars at the window's left edge, and the first white column of that
// band; nothing where it shows none.
inline std::optional<QPoint> FindPatcher(const XWindow& window)
{
    const QImage picture = Grab(window.rect);
    for (int y = 0; y + 30 < picture.height(); ++y) {
        bool band = true;
        for (int k = 0; k < 30 && band; ++k)
            band = White(picture.pixel(8, y + k));
        if (!band)
            continue;
        for (int x = 0; x < 30; ++x)
            if (White(picture.pixel(x, y + 40)))
                return window.rect.topLeft() + QPoint(x, y);
        return std::nullopt;
    }
    return std::nullopt;
}

// FindPatcher, waited for until the window shows the patcher.
inline std::optional<QPoint> WaitForPatcher(const XWindow& window)
{
    std::optional<QPoint> origin;
    WaitFor([&] { return (origin = FindPatcher(window)).has_value(); });
    return origin;
}

// The top-left corner of the properties pane's content, as the window shows
// it now: the first tile right of the patcher, level with its top (looked
// for near the top, where the splash does not lie); nothing where it shows
// none. What the screen shows may lag behind the windows' places on a busy
// machine (the program has not painted the pane where it moved yet): a
// test that compares the pane's place with a window's waits until they
// agree.
inline std::optional<QPoint> FindPane(const XWindow& window, QPoint patcher)
{
    const QImage picture = Grab(window.rect);
    const int y = patcher.y() - window.rect.y() + 20;
    for (int x = patcher.x() - window.rect.x(); x < picture.width(); ++x)
        if (Tile(picture.pixel(x, y)))
            return QPoint(window.rect.x() + x, patcher.y());
    return std::nullopt;
}

// FindPane, waited for until the window shows the pane; with a
// patcherWidth (the document's), until it shows the pane just right of a
// patcher that wide: a picture of the window laid out before the document
// was read (the patcher as wide as the program starts it) is not the
// window as it is.
inline std::optional<QPoint> WaitForPane(const XWindow& window, QPoint patcher, int patcherWidth = 0)
{
    std::optional<QPoint> origin;
    WaitFor([&] {
        origin = FindPane(window, patcher);
        if (!origin || patcherWidth <= 0)
            return origin.has_value();
        const int right = origin->x() - patcher.x();
        return right >= patcherWidth && right <= patcherWidth + 20;
    });
    return origin;
}

// Writes a document made by the core: build makes its contraptions and
// wires; a patcherWidth gives its patcher pane that width in pixels (as the
// main window writes it, after the tempo).
inline void WriteCoreDocument(const std::string& path, const std::function<void(PLDocument&)>& build,
                              int patcherWidth = 0)
{
    PLRegisterBuiltinContraptionTypes();
    PLHeadlessDocumentDialogs dialogs;
    PLDocument document(&dialogs, nullptr);
    build(document);
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(document.Write(path.c_str()));
    if (patcherWidth <= 0)
        return;
    std::string text = ReadFile(path);
    const std::size_t contraptions = text.find("contraptions:");
    ASSERT_NE(contraptions, std::string::npos);
    text.insert(contraptions, "splitter:\n\t" + std::to_string(patcherWidth) + "\n");
    std::ofstream(path, std::ios::binary) << text;
}

// The parameter values of a plug-in's record in a document's text: the
// first record of that type, named as the program names its first
// contraption of it; empty when there is none.
inline std::vector<double> SavedPluginValues(const std::string& text, const std::string& type)
{
    std::vector<double> values;
    const std::string record = "\t" + type + "\t" + type + "_1\t{";
    const std::size_t at = text.find(record);
    if (at == std::string::npos)
        return values;
    std::istringstream list(text.substr(at + record.size(), text.find('}', at) - at - record.size()));
    std::string item;
    while (std::getline(list, item, ','))
        if (item.find_first_not_of(" \t") != std::string::npos)
            values.push_back(std::stod(item));
    return values;
}

// A plug-in's window embedded in the program's window top: the window of
// the plug-in window's size in top's tree of windows, waited for (a plug-in
// may size its window after it opened).
inline std::optional<XWindow> WaitForPluginWindow(const QString& top, QSize size)
{
    std::optional<XWindow> found;
    WaitFor([&] {
        for (const XWindow& w : WindowsInside(top))
            if (w.rect.size() == size) {
                found = w;
                return true;
            }
        return false;
    });
    return found;
}

// A test of the real program (ULMATRA_PROGRAM, which the test's build
// defines), started as a user starts it but with its home, settings and
// data in folders of the test's own: home/home, home/config and home/data,
// new for each test. Without an X display or xdotool the test skips. Before
// each test the start settings (WriteStartSettings) are written with the
// main window at the place the fixture is made with; a fixture made with
// none writes no settings, and its tests write their own. After the test a
// program still running is killed.
class ProgramX11Fixture : public ::testing::Test {
protected:
    explicit ProgramX11Fixture(std::optional<QRect> mainWindow = QRect(60, 40, 900, 650)) : startWindow(mainWindow) {}

    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "no X display";
        if (!Xdotool({QStringLiteral("version")}))
            GTEST_SKIP() << "no xdotool";
        static int argc = 1;
        static char name[] = "ulmatra_x11_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            app = std::make_unique<QGuiApplication>(argc, argv);
        ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
        ASSERT_TRUE(home.isValid());
        // A home of the program's own, where plug-ins keep their files and
        // meet their first use, whatever the user's home holds.
        ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("home"))));
        environment.insert(QStringLiteral("HOME"), home.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("home/.cache")));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("home/.local/state")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        if (startWindow) {
            ASSERT_TRUE(WriteStartSettings(PathOf("config"), *startWindow));
        }
    }
    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    }

    std::string PathOf(const QString& name) const { return home.filePath(name).toStdString(); }

    // Starts the program (again, once it has ended) with the arguments.
    void Start(const QStringList& arguments = {})
    {
        program.setProcessEnvironment(environment);
        program.start(executable, arguments);
        ASSERT_TRUE(program.waitForStarted(10000));
    }
    // From now on starts a copy of the program in a folder of the test's
    // own (a second name of the same file where the folders allow, else a
    // copy), with the plug-in library in its "VSTplugins" folder beside it.
    void UseProgramBesidePlugin(const std::filesystem::path& library)
    {
        const std::filesystem::path folder = PathOf("program");
        std::filesystem::create_directories(folder / "VSTplugins");
        std::error_code linked;
        std::filesystem::create_hard_link(ULMATRA_PROGRAM, folder / "ulmatra", linked);
        if (linked)
            std::filesystem::copy_file(ULMATRA_PROGRAM, folder / "ulmatra");
        std::filesystem::create_symlink(library, folder / "VSTplugins" / library.filename());
        executable = QString::fromStdString((folder / "ulmatra").string());
    }
    // What the program wrote to its standard error since the last look.
    QString Errors() { return QString::fromLocal8Bit(program.readAllStandardError()); }

    // The keys typed before have been handled once the File menu, which
    // Alt+F opens after them, shows; Escape closes it again.
    bool KeysHandled()
    {
        if (!Key(QStringLiteral("alt+f")) || !WaitFor([&] { return !Popups(program.processId()).empty(); }, 10000))
            return false;
        return Key(QStringLiteral("Escape")) && WaitFor([&] { return Popups(program.processId()).empty(); }, 10000);
    }

    // A click on the window's close box, at the right end of its title bar
    // (openbox's title layout), as wide as the window is now: the program
    // ends, and well.
    void Close(const XWindow& window)
    {
        const std::optional<XWindow> now = WindowInfo(window.id);
        ASSERT_TRUE(now.has_value()) << "the window is gone";
        ASSERT_GT(now->rect.width(), 100);
        ASSERT_TRUE(Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window.id,
                             QString::number(now->rect.width() - 10), QStringLiteral("-10"), QStringLiteral("click"),
                             QStringLiteral("1")}));
        ASSERT_TRUE(program.waitForFinished(30000)) << "the close box did not end the program";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << Errors().toStdString();
    }

    std::unique_ptr<QGuiApplication> app;
    QTemporaryDir home;
    // The program's environment: the system's, with its folders and the X
    // display's platform; a test may add to it before Start.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The program that Start starts.
    QString executable = QStringLiteral(ULMATRA_PROGRAM);
    QProcess program;

private:
    std::optional<QRect> startWindow;
};
