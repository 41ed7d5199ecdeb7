// What the tests of the real program under a window manager share: running
// the X display's tools and reading what they and the program wrote.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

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
