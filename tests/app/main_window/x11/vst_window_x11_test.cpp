// A real plug-in's own window in the program, as a musician uses it: the
// compressor of Debian's zam-plugins opened from a document with its editor
// open, its window embedded in the editor; a knob dragged in it with the
// mouse reaches the document as a value in 0..1, and Ctrl+S pressed after a
// click into the plug-in's window saves the document.
//
// The program is a copy in a folder of its own with the plug-in in its
// "VSTplugins" folder beside it. Driven by xdotool under a window manager;
// without an X display, xdotool or the plug-in the test skips.
#include "platform/settings/settings_store.h"
#include "tests/app/main_window/x11/program_x11_support.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path PluginLibrary = "/usr/lib/vst/ZamComp-vst.so";
// The plug-in's window (its editor rectangle) and, in it, the middle of
// the "Threshold" knob (parameter 4), as a screenshot shows them.
const QSize PluginWindowSize(800, 107);
const QPoint ThresholdKnob(222, 70);
constexpr int ThresholdIndex = 4;

// The parameter values of the plug-in's record in a saved document; empty
// when there is none.
std::vector<double> SavedValues(const std::string& text)
{
    std::vector<double> values;
    const std::string record = "\tZamComp-vst\tZamComp-vst_1\t{";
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

// Where a window of the program lies on the screen.
std::optional<QRect> ScreenRect(const QString& id)
{
    const std::optional<QString> info = RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    if (!info)
        return std::nullopt;
    return QRect(NumberAfter(*info, QStringLiteral("Absolute upper-left X:")),
                 NumberAfter(*info, QStringLiteral("Absolute upper-left Y:")),
                 NumberAfter(*info, QStringLiteral("Width:")), NumberAfter(*info, QStringLiteral("Height:")));
}

class VstWindowX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "no X display";
        if (!RunTool(QStringLiteral("xdotool"), {QStringLiteral("version")}))
            GTEST_SKIP() << "no xdotool";
        if (!fs::exists(PluginLibrary))
            GTEST_SKIP() << "zam-plugins are not installed";
        static int argc = 1;
        static char name[] = "app_vst_window_x11_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            app = std::make_unique<QGuiApplication>(argc, argv);
        ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);

        // The program beside its plug-in folder.
        const fs::path folder = PathOf("program");
        fs::create_directories(folder / "VSTplugins");
        // (A second name of the same file where the folders allow, else a
        // copy.)
        std::error_code linked;
        fs::create_hard_link(ULMATRA_PROGRAM, folder / "ulmatra", linked);
        if (linked)
            fs::copy_file(ULMATRA_PROGRAM, folder / "ulmatra");
        fs::create_symlink(PluginLibrary, folder / "VSTplugins" / PluginLibrary.filename());
        program = (folder / "ulmatra").string();

        // No welcome window and a main window of a known place and size.
        PLSettingsStore store{PathOf("config/Fernhollow/Ulmatra/0.8/settings.ini")};
        ASSERT_TRUE(store.CreateKey(PLProductSettingsKey("Don't Request Initial Help")));
        const std::string window = PLProductSettingsKey("Main Window");
        store.WriteInteger(window, "Left", 20);
        store.WriteInteger(window, "Top", 20);
        store.WriteInteger(window, "Width", 1200);
        store.WriteInteger(window, "Height", 700);
        store.WriteInteger(window, "Maximized", 0);
        store.WriteInteger(PLProductSettingsKey("WaveStream"), "OutDevice0", 0);
    }
    void TearDown() override
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    fs::path PathOf(const char* name) const { return fs::path(home.path().toStdString()) / name; }

    void Start(const std::string& document)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(PathOf("config").string()));
        env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(PathOf("data").string()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process.setProcessEnvironment(env);
        process.start(QString::fromStdString(program), {QString::fromStdString(document)});
        ASSERT_TRUE(process.waitForStarted(10000));
    }
    QString Errors() { return QString::fromLocal8Bit(process.readAllStandardError()); }

    // The id of the program's window of that caption (a regular
    // expression), waited for.
    std::optional<QString> ShownWindow(const QString& caption)
    {
        std::optional<QString> found;
        WaitFor([&] {
            const std::optional<QString> ids =
                RunTool(QStringLiteral("xdotool"),
                        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), caption});
            if (ids && !ids->isEmpty())
                found = ids->section(QLatin1Char('\n'), 0, 0);
            return found.has_value();
        });
        return found;
    }

    // The plug-in's window inside the program's window, on the screen: the
    // window of the editor's size in the program's tree of windows.
    std::optional<QRect> PluginWindow(const QString& top)
    {
        std::optional<QRect> found;
        const QString size = QStringLiteral("%1x%2+").arg(PluginWindowSize.width()).arg(PluginWindowSize.height());
        WaitFor([&] {
            const std::optional<QString> tree =
                RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-tree"), QStringLiteral("-id"), top});
            if (!tree)
                return false;
            for (const QString& line : tree->split(QLatin1Char('\n')))
                if (line.contains(QStringLiteral(" ") + size)) {
                    const QString id = line.trimmed().section(QLatin1Char(' '), 0, 0);
                    found = ScreenRect(id);
                    return found.has_value();
                }
            return false;
        });
        return found;
    }

    QImage Grab(const QRect& rect)
    {
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height())
            .toImage();
    }

    std::unique_ptr<QGuiApplication> app;
    QTemporaryDir home;
    std::string program;
    QProcess process;
};

}  // namespace

TEST_F(VstWindowX11Test, AKnobDraggedInThePluginsWindowIsSavedByCtrlSAfterAClickIntoIt)
{
    // The compressor with its editor open, its parameters the plug-in's own
    // (an empty value list).
    const std::string document = PathOf("zam.plh").string();
    {
        std::ofstream out(document, std::ios::binary);
        out << ".plh 0.6\ntempo:\n\t120\nsplitter:\n\t300\nvisual1:\n\t300\n\t1\n\t1\ncontraptions:\n"
               "\tZamComp-vst\tZamComp-vst_1\t{ }\t{ }{ }{ 20 20 T Z Z 0 0 Z Z Z Z  }\t\n"
               "connections:\ncontrollers:\nend\n";
    }
    const std::string written = ReadFile(document);
    Start(document);
    const std::optional<QString> window = ShownWindow(QStringLiteral("^zam - Ulmatra$"));
    ASSERT_TRUE(window.has_value()) << Errors().toStdString();
    const std::optional<QRect> plugin = PluginWindow(*window);
    ASSERT_TRUE(plugin.has_value()) << "the plug-in's window is not embedded";
    const QPoint knob = plugin->topLeft() + ThresholdKnob;
    // The knob drawn where it is expected: its picture changes with a drag.
    const QRect knobArea(knob - QPoint(25, 25), QSize(50, 50));
    QImage before;
    ASSERT_TRUE(WaitFor([&] {
        before = Grab(knobArea);
        return !before.isNull() && before.pixel(0, 0) != before.pixel(25, 25);
    })) << "the plug-in's window is not drawn";

    // The knob dragged down, a step at a time as a hand would.
    QStringList drag = {QStringLiteral("mousemove"), QStringLiteral("--sync"),    QString::number(knob.x()),
                        QString::number(knob.y()),   QStringLiteral("mousedown"), QStringLiteral("1")};
    for (int step = 1; step <= 10; ++step)
        drag << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mousemove")
             << QStringLiteral("--sync") << QString::number(knob.x()) << QString::number(knob.y() + 4 * step);
    drag << QStringLiteral("sleep") << QStringLiteral("0.1") << QStringLiteral("mouseup") << QStringLiteral("1");
    ASSERT_TRUE(Xdotool(drag));
    EXPECT_TRUE(WaitFor([&] { return Grab(knobArea) != before; }, 10000)) << "the knob did not move";

    // A click into the plug-in's window away from its controls (its name),
    // then Ctrl+S with the pointer still there.
    const QPoint logo = plugin->topLeft() + QPoint(PluginWindowSize.width() - 60, PluginWindowSize.height() - 20);
    ASSERT_TRUE(
        Xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(logo.x()),
                 QString::number(logo.y()), QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("sleep"),
                 QStringLiteral("0.2"), QStringLiteral("key"), QStringLiteral("ctrl+s")}));
    ASSERT_TRUE(WaitFor([&] { return ReadFile(document) != written; }, 10000))
        << "Ctrl+S did not save the document" << Errors().toStdString();

    // The dragged value in the saved document, as the plug-in holds it:
    // within 0..1 and below the top it started at.
    std::vector<double> values;
    ASSERT_TRUE(WaitFor([&] {
        values = SavedValues(ReadFile(document));
        return values.size() == 8;
    })) << ReadFile(document);
    EXPECT_GE(values[ThresholdIndex], 0.0);
    EXPECT_LT(values[ThresholdIndex], 1.0);
    for (double v : values) {
        EXPECT_GE(v, 0.0) << ReadFile(document);
        EXPECT_LE(v, 1.0) << ReadFile(document);
    }

    // The close box ends the program with the plug-in's window open.
    const std::optional<QRect> frame = ScreenRect(*window);
    ASSERT_TRUE(frame.has_value());
    ASSERT_TRUE(
        Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), *window, QString::number(frame->width() - 10),
                 QStringLiteral("-10"), QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(process.waitForFinished(30000)) << "the close box did not end the program";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << Errors().toStdString();
}
