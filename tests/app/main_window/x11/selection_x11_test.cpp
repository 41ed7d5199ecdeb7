// The patcher's selection as a user sees it under a window manager: a
// document opened through the Open dialog shows nothing selected, and its
// keys delete nothing; a selection stays on the screen while an editor is
// dragged, so the click and the Delete that follow act on what the user
// saw; and F1 right after a double-click on a node shows the help of the
// editor that the double-click opened.
//
// Driven by xdotool; every step waits for the window or the state it needs.
// Keys go wherever the window manager and the program put the keyboard:
// nothing activates a window between the steps. Without an X display the
// tests skip.
#include "engine/model/contraption.h"
#include "tests/app/main_window/x11/program_x11_support.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPalette>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

namespace {

// Where the document puts its contraptions on the patcher (two test
// generators and, made last, the SoundOut they are wired to), and a point
// of a node's body that its caption leaves free.
const QPoint LeftGenAt(40, 30);
const QPoint RightGenAt(160, 30);
const QPoint OutAt(40, 130);
const QPoint IntoFill(2, 8);
// The width of the document's patcher pane.
constexpr int PatcherWidth = 300;

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

QColor PaletteColor(QPalette::ColorRole role) { return QGuiApplication::palette().color(QPalette::Active, role); }

// The document in the folder docs, with a patcher pane 300 pixels wide,
// and a desktop opener of the test's own.
class SelectionX11Test : public ProgramX11Fixture {
protected:
    void SetUp() override
    {
        ProgramX11Fixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("docs")));
        document = PathOf("docs/three.plh");
        ASSERT_NO_FATAL_FAILURE(WriteCoreDocument(
            document,
            [](PLDocument& d) {
                PLContraption* left = d.CreateContraption("TestGen", "");
                PLContraption* right = d.CreateContraption("TestGen", "");
                PLContraption* out = d.CreateContraption("SoundOut", "SoundOut");
                ASSERT_TRUE(left && right && out);
                left->SetPatcherPosition(LeftGenAt.x(), LeftGenAt.y());
                right->SetPatcherPosition(RightGenAt.x(), RightGenAt.y());
                out->SetPatcherPosition(OutAt.x(), OutAt.y());
                ASSERT_TRUE(d.Connect(left, 0, out, 0));
                ASSERT_TRUE(d.Connect(right, 0, out, 1));
            },
            PatcherWidth));

        // The desktop's opener, as the program finds it on the path: it
        // notes the pages it is asked to show.
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("bin")));
        const QString opener = home.filePath(QStringLiteral("bin/xdg-open"));
        std::ofstream(opener.toStdString(), std::ios::binary)
            << "#!/bin/sh\necho \"$1\" >> '" << PathOf("opened.txt") << "'\n";
        ASSERT_TRUE(QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        environment.insert(QStringLiteral("PATH"),
                           home.filePath(QStringLiteral("bin")) + QLatin1Char(':') + environment.value("PATH"));
    }

    // The fill of each node, as the screen shows it, near one colour.
    bool NodesShow(QPoint patcher, const QColor& color)
    {
        return WaitFor([&] {
            for (const QPoint at : {LeftGenAt, RightGenAt, OutAt})
                if (!Near(Pixel(patcher + at + IntoFill), color.rgb(), 12))
                    return false;
            return true;
        });
    }

    std::string document;
};

}  // namespace

TEST_F(SelectionX11Test, ADocumentOpenedWithTheOpenDialogHasNothingSelected)
{
    Start({});
    const std::optional<XWindow> untitled = FocusedWindow(QStringLiteral("^Untitled - Ulmatra$"));
    ASSERT_TRUE(untitled.has_value()) << Errors().toStdString();
    const std::optional<QPoint> patcher = WaitForPatcher(*untitled);
    ASSERT_TRUE(patcher.has_value()) << "no patcher on the screen";
    // A click on the empty patcher; Ctrl+O, the path typed, Return.
    ASSERT_TRUE(Click(*patcher + QPoint(150, 300)));
    ASSERT_TRUE(Key(QStringLiteral("ctrl+o")));
    ASSERT_TRUE(FocusedWindow(QStringLiteral("^Open$")).has_value()) << "no Open dialog with the keys";
    ASSERT_TRUE(Key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(Type(QString::fromStdString(document)));
    ASSERT_TRUE(Key(QStringLiteral("Return")));
    ASSERT_TRUE(FocusedWindow(QStringLiteral("^three - Ulmatra$")).has_value()) << "the document did not open";

    // Every node is drawn plain, the SoundOut made last among them.
    EXPECT_TRUE(NodesShow(*patcher, PaletteColor(QPalette::Button))) << "a node is drawn selected";

    // Delete and Ctrl+S: nothing was deleted, and the file keeps the
    // three contraptions and the two wires.
    ASSERT_TRUE(Key(QStringLiteral("Delete")));
    ASSERT_TRUE(Key(QStringLiteral("ctrl+s")));
    ASSERT_TRUE(KeysHandled()) << "Alt+F did nothing";
    const std::string saved = ReadFile(document);
    EXPECT_EQ(Count(saved, "\n\tTestGen\tTestGen_"), 2) << saved;
    EXPECT_EQ(Count(saved, "\n\tSoundOut\tSoundOut\t"), 1) << saved;
    EXPECT_NE(saved.find("connections:\n\tTestGen_1\t0\tSoundOut\t0\n\tTestGen_2\t0\tSoundOut\t1\n"), std::string::npos)
        << saved;
    EXPECT_TRUE(NodesShow(*patcher, PaletteColor(QPalette::Button))) << "a node is gone or drawn selected";
}

TEST_F(SelectionX11Test, ASelectionShowsWhileAnEditorIsDraggedAndF1AfterADoubleClickIsTheEditorsHelp)
{
    Start({QString::fromStdString(document)});
    const std::optional<XWindow> window = FocusedWindow(QStringLiteral("^three - Ulmatra$"));
    ASSERT_TRUE(window.has_value()) << Errors().toStdString();
    const std::optional<QPoint> patcher = WaitForPatcher(*window);
    ASSERT_TRUE(patcher.has_value()) << "no patcher on the screen";
    const std::optional<QPoint> pane = WaitForPane(*window, *patcher, PatcherWidth);
    ASSERT_TRUE(pane.has_value()) << "no properties pane on the screen";

    // A double-click on the left generator opens its editor at the pane's
    // corner; F1 at once shows the test generator's page.
    ASSERT_TRUE(Click(*patcher + LeftGenAt + QPoint(20, 9), 2));
    ASSERT_TRUE(WaitFor([&] { return !Tile(Pixel(*pane + QPoint(1, 1))); })) << "no editor";
    ASSERT_TRUE(Key(QStringLiteral("F1")));
    EXPECT_TRUE(WaitFor([&] { return !ReadFile(PathOf("opened.txt")).empty(); }, 10000)) << "F1 opened nothing";
    EXPECT_NE(ReadFile(PathOf("opened.txt")).find("/help/test-generator.html"), std::string::npos)
        << ReadFile(PathOf("opened.txt"));

    // A click on the empty patcher and Ctrl+A: every node shows selected.
    ASSERT_TRUE(Click(*patcher + QPoint(150, 300)));
    ASSERT_TRUE(Key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(NodesShow(*patcher, PaletteColor(QPalette::Highlight))) << "Ctrl+A shows no selection";

    // The editor dragged by its title bar, 50 pixels right and 30 down:
    // every node still shows selected, in the inactive colours.
    const QPoint grip = *pane + QPoint(60, 8);
    ASSERT_TRUE(Drag(grip, grip + QPoint(50, 30), 5));
    ASSERT_TRUE(WaitFor([&] { return Tile(Pixel(*pane + QPoint(1, 1))); })) << "the editor did not move";
    EXPECT_TRUE(NodesShow(*patcher, PaletteColor(QPalette::Dark))) << "the selection does not show";

    // A click on the SoundOut, which the user sees selected with the
    // others: all three stay selected, in the active colours, and Delete
    // removes what the user saw selected.
    ASSERT_TRUE(Click(*patcher + OutAt + QPoint(20, 9)));
    EXPECT_TRUE(NodesShow(*patcher, PaletteColor(QPalette::Highlight))) << "the click changed the selection";
    ASSERT_TRUE(Key(QStringLiteral("Delete")));
    ASSERT_TRUE(Key(QStringLiteral("ctrl+s")));
    EXPECT_TRUE(WaitFor([&] { return ReadFile(document).find("contraptions:\nconnections:\n") != std::string::npos; }))
        << ReadFile(document);
}
