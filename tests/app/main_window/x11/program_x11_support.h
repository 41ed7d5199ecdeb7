// What the tests of the real program under a window manager share: running
// the X display's tools, finding the program's windows and popups, looking
// at the screen, and reading what the tools and the program wrote.
#pragma once

#include "platform/settings/settings_store.h"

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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Runs a tool of the X display; its standard output, trimmed, or nothing
// when it failed or took longer than timeout (ms).
inline std::optional<QString> RunTool(const QString& program, const QStringList& args, int timeout = 30000)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeout) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished();
        return std::nullopt;
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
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

// Runs xdotool; true when it succeeded.
inline bool Xdotool(const QStringList& args) { return RunTool(QStringLiteral("xdotool"), args).has_value(); }

// Polls pass every 50 ms until it holds or timeout (ms) has passed.
inline bool WaitFor(const std::function<bool()>& pass, int timeout = 30000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    while (!pass()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// A top-level window of the X display: its id, where its client area lies
// on the screen, and whether the window manager leaves it alone (menus).
struct XWindow {
    QString id;
    QRect rect;
    bool popup = false;
};

inline std::optional<XWindow> WindowInfo(const QString& id)
{
    const std::optional<QString> info = RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    if (!info)
        return std::nullopt;
    XWindow w;
    w.id = id;
    w.rect = QRect(NumberAfter(*info, QStringLiteral("Absolute upper-left X:")),
                   NumberAfter(*info, QStringLiteral("Absolute upper-left Y:")),
                   NumberAfter(*info, QStringLiteral("Width:")), NumberAfter(*info, QStringLiteral("Height:")));
    w.popup = info->section(QStringLiteral("Override Redirect State:"), 1)
                  .section(QLatin1Char('\n'), 0, 0)
                  .trimmed()
                  .startsWith(QStringLiteral("yes"));
    return w;
}

// The menus (and other popups, such as completion lists) the process
// shows.
inline std::vector<XWindow> Popups(qint64 pid)
{
    std::vector<XWindow> popups;
    const std::optional<QString> ids = RunTool(
        QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid)});
    if (!ids)
        return popups;  // none shown
    for (const QString& id : ids->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const std::optional<XWindow> w = WindowInfo(id.trimmed());
        if (!w || !w->popup || w->rect.width() <= 1)
            continue;
        // A menu, not a tool tip.
        const std::optional<QString> type =
            RunTool(QStringLiteral("xprop"), {QStringLiteral("-id"), w->id, QStringLiteral("_NET_WM_WINDOW_TYPE")});
        if (type && !type->contains(QStringLiteral("TOOLTIP")))
            popups.push_back(*w);
    }
    return popups;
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
