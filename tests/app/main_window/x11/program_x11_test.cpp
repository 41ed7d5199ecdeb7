// The program itself under a window manager: started with a document and
// "/STARTDACS", it plays on whatever device opens (the silent one on a
// machine without sound hardware), and its window's close box ends it with
// the settings written and the document untouched. Driven by xdotool;
// without an X display the test skips.
#include "contraptions/catalogue.h"
#include "engine/model/contraption.h"
#include "engine/model/patch_document.h"
#include "platform/settings/settings_store.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Runs a tool of the X display; its standard output, trimmed, or nothing
// when it failed or took longer than timeout.
std::optional<QString> RunTool(const QString& program, const QStringList& args, int timeout = 20000)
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

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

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
    const std::optional<QString> found = RunTool(QStringLiteral("xdotool"),
                                                 {QStringLiteral("search"), QStringLiteral("--sync"),
                                                  QStringLiteral("--name"), QStringLiteral("^song - Ulmatra$")});
    ASSERT_TRUE(found.has_value()) << program.readAllStandardError().toStdString();
    const QString window = found->section(QLatin1Char('\n'), 0, 0);

    // It plays for a moment.
    std::this_thread::sleep_for(std::chrono::seconds(2));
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
