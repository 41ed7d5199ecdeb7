// The keyboard after the program's dialogs, as a user has it under a window
// manager: a path typed into the Open dialog (its completion list open) and
// Return, then the main window's keys at once, and the patcher's keys still
// the patcher's after the export window; a text box of an editor
// focused, a name typed into Save As and Return, then clicks and keys on
// the patcher, which take the keys from the text box: deleting the
// contraption whose editor was open, a band selection that shows and is
// cut, the document saved by its key.
//
// Driven by xdotool; every step waits for the window or the state it needs.
// Keys go wherever the window manager and the program put the keyboard:
// nothing activates a window between the steps. Without an X display the
// tests skip.
#include "engine/model/contraption.h"
#include "tests/app/main_window/x11/program_x11_support.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QPalette>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

namespace {

// Where the document puts its two contraptions on the patcher, and how far
// into a node its body can be clicked.
const QPoint GenAt(40, 30);
const QPoint OutAt(40, 130);
const QPoint IntoBody(20, 9);
// The width of the document's patcher pane.
constexpr int PatcherWidth = 300;

// No welcome window, a window of a known place and size, the sound output
// on the silent device, and in the folder docs a TestGen wired to a
// SoundOut with a patcher pane 300 pixels wide.
class KeysX11Test : public ProgramX11Fixture {
protected:
    void SetUp() override
    {
        ProgramX11Fixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("docs")));
        document = PathOf("docs/document.plh");
        ASSERT_NO_FATAL_FAILURE(WriteCoreDocument(
            document,
            [](PLDocument& d) {
                PLContraption* gen = d.CreateContraption("TestGen", "");
                PLContraption* out = d.CreateContraption("SoundOut", "SoundOut");
                ASSERT_TRUE(gen && out);
                gen->SetPatcherPosition(GenAt.x(), GenAt.y());
                out->SetPatcherPosition(OutAt.x(), OutAt.y());
                ASSERT_TRUE(d.Connect(gen, 0, out, 0));
            },
            PatcherWidth));
    }

    // Types a path into the file dialog of that caption: the folder and the
    // start of the name, then, once the completion list shows the files
    // that begin so, the rest; Return while the list is still open.
    void TypePath(const QString& caption, const QString& folder, const QString& start, const QString& rest)
    {
        ASSERT_TRUE(FocusedWindow(caption).has_value()) << "no dialog with the keyboard " << caption.toStdString();
        ASSERT_TRUE(Key(QStringLiteral("ctrl+a")));
        ASSERT_TRUE(Type(folder + QLatin1Char('/') + start));
        ASSERT_TRUE(WaitFor([&] { return !Popups(program.processId()).empty(); }))
            << "the completion list did not open";
        ASSERT_TRUE(Type(rest));
        // (It may close and open again while the list is filtered.)
        ASSERT_TRUE(WaitFor([&] { return !Popups(program.processId()).empty(); }))
            << "the completion list did not stay open";
        ASSERT_TRUE(Key(QStringLiteral("Return")));
    }

    std::string document;
};

}  // namespace

TEST_F(KeysX11Test, AfterTheOpenDialogTheKeysReachTheMainWindowAtOnce)
{
    Start({});
    const std::optional<XWindow> untitled = FocusedWindow(QStringLiteral("^Untitled - Ulmatra$"));
    ASSERT_TRUE(untitled.has_value()) << Errors().toStdString();
    // A click on the empty patcher gives it the keys; Ctrl+O.
    const std::optional<QPoint> patcher = WaitForPatcher(*untitled);
    ASSERT_TRUE(patcher.has_value()) << "no patcher on the screen";
    ASSERT_TRUE(Click(*patcher + QPoint(150, 300)));
    ASSERT_TRUE(Key(QStringLiteral("ctrl+o")));
    ASSERT_NO_FATAL_FAILURE(TypePath(QStringLiteral("^Open$"), QString::fromStdString(PathOf("docs")),
                                     QStringLiteral("do"), QStringLiteral("cument.plh")));
    // (The window manager gives the keyboard back to the main window when
    // the dialog goes.)
    ASSERT_TRUE(FocusedWindow(QStringLiteral("^document - Ulmatra$")).has_value()) << "the document did not open";
    // The completion list went with its dialog.
    EXPECT_TRUE(Popups(program.processId()).empty());

    // Ctrl+E: the export window; Escape closes it.
    ASSERT_TRUE(Key(QStringLiteral("ctrl+e")));
    ASSERT_TRUE(FocusedWindow(QStringLiteral("^Export as Wave File\\.\\.\\.$"), 10000).has_value())
        << "Ctrl+E did nothing";
    ASSERT_TRUE(Key(QStringLiteral("Escape")));
    ASSERT_TRUE(WaitForNoWindow(QStringLiteral("^Export as Wave File\\.\\.\\.$")));

    // The keys are still the patcher's: Ctrl+A and Delete empty it, Ctrl+S
    // saves that.
    ASSERT_TRUE(FocusedWindow(QStringLiteral("^document - Ulmatra$")).has_value());
    ASSERT_TRUE(Key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(Key(QStringLiteral("Delete")));
    ASSERT_TRUE(Key(QStringLiteral("ctrl+s")));
    EXPECT_TRUE(WaitFor([&] { return ReadFile(document).find("contraptions:\nconnections:\n") != std::string::npos; }))
        << ReadFile(document);

    // Alt+F: the File menu; Escape closes it.
    EXPECT_TRUE(KeysHandled()) << "Alt+F did nothing";
}

TEST_F(KeysX11Test, AfterSaveAsAClickOnThePatcherTakesTheKeysFromAnEditorsTextBox)
{
    Start({QString::fromStdString(document)});
    std::optional<XWindow> window = FocusedWindow(QStringLiteral("^document - Ulmatra$"));
    ASSERT_TRUE(window.has_value()) << Errors().toStdString();
    const std::optional<QPoint> patcher = WaitForPatcher(*window);
    ASSERT_TRUE(patcher.has_value()) << "no patcher on the screen";
    const std::optional<QPoint> pane = WaitForPane(*window, *patcher, PatcherWidth);
    ASSERT_TRUE(pane.has_value()) << "no properties pane on the screen";

    // The TestGen's editor, opened by a double click on its node, comes to
    // the pane's corner; a click in its frequency box.
    ASSERT_TRUE(Click(*patcher + GenAt + IntoBody, 2));
    ASSERT_TRUE(WaitFor([&] { return !Tile(Pixel(*pane + QPoint(1, 1))); })) << "no editor";
    ASSERT_TRUE(Click(*pane + QPoint(3 + 45 + 20, 3 + 22 + 10)));

    // File > Save As..., a name typed that begins another file's name, so
    // the completion list stays open.
    std::ofstream(PathOf("docs/dotted.plh"), std::ios::binary) << ReadFile(document);
    ASSERT_TRUE(Key(QStringLiteral("alt+f")));
    ASSERT_TRUE(WaitFor([&] { return !Popups(program.processId()).empty(); })) << "no File menu";
    ASSERT_TRUE(Key(QStringLiteral("a")));
    ASSERT_NO_FATAL_FAILURE(TypePath(QStringLiteral("^Save$"), QString::fromStdString(PathOf("docs")),
                                     QStringLiteral("do"), QStringLiteral("t")));
    window = FocusedWindow(QStringLiteral("^dot - Ulmatra$"));
    ASSERT_TRUE(window.has_value()) << "not saved";
    EXPECT_TRUE(Popups(program.processId()).empty());

    // A click on the TestGen's node and Delete: the contraption goes with
    // its editor, not the text box's digit.
    ASSERT_TRUE(Click(*patcher + GenAt + IntoBody));
    ASSERT_TRUE(Key(QStringLiteral("Delete")));
    ASSERT_TRUE(WaitFor([&] { return Tile(Pixel(*pane + QPoint(1, 1))); })) << "the editor stayed";

    // A band from empty space over the SoundOut selects it and shows it
    // selected; Ctrl+X cuts it to the clipboard.
    const QPoint from = *patcher + QPoint(150, 250);
    const QPoint to = *patcher + OutAt - QPoint(20, 10);
    ASSERT_TRUE(Drag(from, to, 6));
    const QColor highlight = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
    const QPoint fill = *patcher + OutAt + QPoint(2, 8);
    EXPECT_TRUE(WaitFor([&] { return Near(Pixel(fill), highlight.rgb(), 12); }))
        << "the band's selection does not show";
    ASSERT_TRUE(Key(QStringLiteral("ctrl+x")));
    EXPECT_TRUE(WaitFor([] {
        return QGuiApplication::clipboard()->text().startsWith(QStringLiteral("contraptions:\n\tSoundOut\tSoundOut"));
    })) << "Ctrl+X did not cut the SoundOut";

    // Ctrl+S: the patch is empty.
    const std::string saved = PathOf("docs/dot.plh");
    ASSERT_TRUE(Key(QStringLiteral("ctrl+s")));
    EXPECT_TRUE(WaitFor([&] { return ReadFile(saved).find("contraptions:\nconnections:\n") != std::string::npos; }))
        << ReadFile(saved);
}
