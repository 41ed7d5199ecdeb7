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
#include "soundfile/wave_format.h"
#include "tests/app/main_window/x11/program_x11_support.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// One bar at 120 beats per minute, the export window's first length.
constexpr std::uint32_t OneBar = 88200;

// A sound output alone, written by the core, in the folder docs; the
// exports go to the folder takes.
class ExportX11Test : public ProgramX11Fixture {
protected:
    void SetUp() override
    {
        ProgramX11Fixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("docs")));
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("takes")));
        ASSERT_NO_FATAL_FAILURE(WriteCoreDocument(PathOf("docs/song.plh"), [](PLDocument& document) {
            ASSERT_NE(document.CreateContraption("SoundOut", "SoundOut"), nullptr);
        }));
    }

    static bool Written(const std::string& path)
    {
        return WaitFor([&] {
            SoundfileFormatInfo info;
            ReadWaveFormat(path.c_str(), info);
            return info.valid && info.frameCount == OneBar;
        });
    }
};

}  // namespace

TEST_F(ExportX11Test, AfterEveryExportTheKeysReachTheMainWindow)
{
    const QString main = QStringLiteral("^song - Ulmatra$");
    const QString exportWindow = QStringLiteral("^Export as Wave File\\.\\.\\.$");
    const QString saveDialog = QStringLiteral("^Save Pattern as\\.\\.\\.$");
    const QString progress = QStringLiteral("^Exporting Wave File\\.\\.\\.$");
    Start({QString::fromStdString(PathOf("docs/song.plh"))});
    ASSERT_TRUE(WaitForWindow(main).has_value()) << Errors().toStdString();
    ASSERT_TRUE(FocusedWindow(main).has_value());

    for (int take = 1; take <= 12; ++take) {
        ASSERT_TRUE(Key(QStringLiteral("ctrl+e")));
        ASSERT_TRUE(WaitForWindow(exportWindow, 10000).has_value()) << "Ctrl+E did nothing after export " << take - 1;
        ASSERT_TRUE(FocusedWindow(exportWindow).has_value());
        ASSERT_TRUE(Key(QStringLiteral("Return")));
        ASSERT_TRUE(WaitForWindow(saveDialog).has_value()) << "no save dialog at export " << take;
        ASSERT_TRUE(FocusedWindow(saveDialog).has_value());
        std::string file;
        if (take == 1) {
            // The name suggested, in the document's folder: the document's.
            file = PathOf("docs/song.wav");
        } else {
            file = PathOf(QStringLiteral("takes/take%1.wav").arg(take));
            ASSERT_TRUE(Key(QStringLiteral("ctrl+a")));
            ASSERT_TRUE(Type(QString::fromStdString(file)));
        }
        ASSERT_TRUE(Key(QStringLiteral("Return")));
        ASSERT_TRUE(Written(file)) << "export " << take << " wrote no " << file;
        ASSERT_TRUE(WaitForNoWindow(progress));
        ASSERT_TRUE(WaitForNoWindow(saveDialog));
        ASSERT_TRUE(WaitForNoWindow(exportWindow));
        ASSERT_TRUE(FocusedWindow(main).has_value()) << "after export " << take;
    }

    // The main window's other keys.
    ASSERT_TRUE(Key(QStringLiteral("ctrl+o")));
    ASSERT_TRUE(WaitForWindow(QStringLiteral("^Open$"), 10000).has_value()) << "Ctrl+O did nothing";
    ASSERT_TRUE(FocusedWindow(QStringLiteral("^Open$")).has_value());
    ASSERT_TRUE(Key(QStringLiteral("Escape")));
    ASSERT_TRUE(WaitForNoWindow(QStringLiteral("^Open$")));
    ASSERT_TRUE(FocusedWindow(main).has_value());
    EXPECT_TRUE(KeysHandled()) << "Alt+F did nothing";
}
