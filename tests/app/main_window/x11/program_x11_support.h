// What the tests of the real program under a window manager share: besides
// the X display's tools and the lookup of windows and popups of every test
// under a window manager (tests/x11_test_support.h: WaitForWindow is the way
// to find a window of the program), the program's start settings, looking at
// the screen, and reading what the tools and the program wrote.
#pragma once

#include "platform/settings/settings_store.h"
#include "tests/x11_test_support.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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

// The window of that caption shown, and given the keyboard by the window
// manager: the keys typed next are its.
inline std::optional<XWindow> FocusedWindow(const QString& caption, int timeout = 30000)
{
    const std::optional<XWindow> window = ShownWindow(caption, timeout);
    if (!window || !WaitFor([&] { return HasFocus(window->id); }, timeout))
        return std::nullopt;
    return window;
}

// What the screen shows in a rectangle (the test needs a QGuiApplication).
inline QImage Grab(const QRect& screenRect)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, screenRect.x(), screenRect.y(), screenRect.width(), screenRect.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Each channel within tolerance.
inline bool Near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
        std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}
