// The WAVE export as a user runs it under a window manager, again and
// again: Ctrl+E, Return in the export window, a file name in the save
// dialog (the first time the name it suggests), Return; once the file is
// written, the next Ctrl+E must reach the main window. The document holds a
// sound output alone, so an export takes a few milliseconds and often ends
// before the window manager has put the progress window on the screen; an
// export whose progress window then took the keyboard with it would leave
// the next Ctrl+E going nowhere. After the last export the main window's
// other keys: Ctrl+O, Alt+F.
//
// Driven by xdotool; every step waits for the window or the state it needs.
// Keys go wherever the window manager and the program put the keyboard.
// Without an X display the test skips.
#include "contraptions/catalogue.h"
#include "engine/model/patch_document.h"
#include "soundfile/wave_format.h"
#include "tests/app/main_window/x11/program_x11_support.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

// One bar at 120 beats per minute, the export window's first length.
constexpr std::uint32_t OneBar = 88200;

class ExportX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "no X display";
        if (!RunTool(QStringLiteral("xdotool"), {QStringLiteral("version")}))
            GTEST_SKIP() << "no xdotool";
        static int argc = 1;
        static char name[] = "app_export_x11_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            app = std::make_unique<QGuiApplication>(argc, argv);

        ASSERT_TRUE(WriteStartSettings(home.filePath(QStringLiteral("config")).toStdString(), QRect(60, 40, 900, 650)));
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("docs")));
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("takes")));

        // A sound output alone, written by the core.
        PLRegisterBuiltinContraptionTypes();
        PLHeadlessDocumentDialogs dialogs;
        PLDocument document(&dialogs, nullptr);
        ASSERT_NE(document.CreateContraption("SoundOut", "SoundOut"), nullptr);
        ASSERT_TRUE(document.Write(PathOf("docs/song.plh").c_str()));
    }
    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    }

    std::string PathOf(const QString& name) const { return home.filePath(name).toStdString(); }

    void Start(const QStringList& arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(ULMATRA_PROGRAM), arguments);
        ASSERT_TRUE(program.waitForStarted(10000));
    }
    QString Errors() { return QString::fromLocal8Bit(program.readAllStandardError()); }

    static bool Appears(const QString& caption, int timeout = 30000)
    {
        return WaitForWindow(caption, timeout).has_value();
    }
    static bool Gone(const QString& caption) { return WaitForNoWindow(caption); }
    // The window manager has given that window the keyboard.
    static bool HasTheKeyboard(const QString& caption) { return FocusedWindow(caption).has_value(); }
    static bool Key(const QString& keys) { return Xdotool({QStringLiteral("key"), keys}); }
    static bool Type(const QString& text) { return Xdotool({QStringLiteral("type"), text}); }
    static bool Written(const std::string& path)
    {
        return WaitFor([&] {
            SoundfileFormatInfo info;
            ReadWaveFormat(path.c_str(), info);
            return info.valid && info.frameCount == OneBar;
        });
    }

    std::unique_ptr<QGuiApplication> app;
    QTemporaryDir home;
    QProcess program;
};

}  // namespace

TEST_F(ExportX11Test, AfterEveryExportTheKeysReachTheMainWindow)
{
    const QString main = QStringLiteral("^song - Ulmatra$");
    const QString exportWindow = QStringLiteral("^Export as Wave File\\.\\.\\.$");
    const QString saveDialog = QStringLiteral("^Save Pattern as\\.\\.\\.$");
    const QString progress = QStringLiteral("^Exporting Wave File\\.\\.\\.$");
    Start({QString::fromStdString(PathOf(QStringLiteral("docs/song.plh")))});
    ASSERT_TRUE(Appears(main)) << Errors().toStdString();
    ASSERT_TRUE(HasTheKeyboard(main));

    for (int take = 1; take <= 12; ++take) {
        ASSERT_TRUE(Key(QStringLiteral("ctrl+e")));
        ASSERT_TRUE(Appears(exportWindow, 10000)) << "Ctrl+E did nothing after export " << take - 1;
        ASSERT_TRUE(HasTheKeyboard(exportWindow));
        ASSERT_TRUE(Key(QStringLiteral("Return")));
        ASSERT_TRUE(Appears(saveDialog)) << "no save dialog at export " << take;
        ASSERT_TRUE(HasTheKeyboard(saveDialog));
        std::string file;
        if (take == 1) {
            // The name suggested, in the document's folder: the document's.
            file = PathOf(QStringLiteral("docs/song.wav"));
        } else {
            file = PathOf(QStringLiteral("takes/take%1.wav").arg(take));
            ASSERT_TRUE(Key(QStringLiteral("ctrl+a")));
            ASSERT_TRUE(Type(QString::fromStdString(file)));
        }
        ASSERT_TRUE(Key(QStringLiteral("Return")));
        ASSERT_TRUE(Written(file)) << "export " << take << " wrote no " << file;
        ASSERT_TRUE(Gone(progress));
        ASSERT_TRUE(Gone(saveDialog));
        ASSERT_TRUE(Gone(exportWindow));
        ASSERT_TRUE(HasTheKeyboard(main)) << "after export " << take;
    }

    // The main window's other keys.
    ASSERT_TRUE(Key(QStringLiteral("ctrl+o")));
    ASSERT_TRUE(Appears(QStringLiteral("^Open$"), 10000)) << "Ctrl+O did nothing";
    ASSERT_TRUE(HasTheKeyboard(QStringLiteral("^Open$")));
    ASSERT_TRUE(Key(QStringLiteral("Escape")));
    ASSERT_TRUE(Gone(QStringLiteral("^Open$")));
    ASSERT_TRUE(HasTheKeyboard(main));
    ASSERT_TRUE(Key(QStringLiteral("alt+f")));
    EXPECT_TRUE(WaitFor([&] { return !Popups(program.processId()).empty(); }, 10000)) << "Alt+F did nothing";
    ASSERT_TRUE(Key(QStringLiteral("Escape")));
}
