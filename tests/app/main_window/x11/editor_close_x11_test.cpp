// An editor closed by its close box, as a user closes one under a window
// manager: a click on its caption gives it the keys, a click on its close
// box closes it; the keys then go where the user sees them (the patcher),
// never into a control of another open editor: a digit and Return typed
// then change no editor's value (in the 5Combs' first frequency box, the
// next in the tab order, they would set 16 Hz), and the pane's view stays
// where it was. For an editor of the program's own and for a plug-in's
// (Debian's ZamComp, where installed).
//
// The program is a copy in a folder of its own with the plug-in in its
// "VSTplugins" folder beside it. Driven by xdotool; every step waits for
// the window or the state it needs. Without an X display or xdotool the
// test skips.
#include "engine/model/contraption.h"
#include "tests/app/main_window/x11/program_x11_support.h"

#include <QDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path Library = "/usr/lib/vst/ZamComp-vst.so";

// The frequencies of the 5Combs in a saved document, as written.
const std::string CombsAsWritten = ", 110, 220, 440, 880, 1760, ";

// Opens the editor of the record of that name at the pane's content point
// left, top, in a document's text as the core wrote it.
void OpenEditorIn(std::string& text, const std::string& name, QPoint at)
{
    const std::size_t record = text.find("\t" + name + "\t");
    ASSERT_NE(record, std::string::npos) << name;
    const std::size_t state = text.find(" F Z Z -1 -1 ", record);
    ASSERT_NE(state, std::string::npos) << text;
    text.replace(state, 13, " T Z Z " + std::to_string(at.y()) + " " + std::to_string(at.x()) + " ");
}

// No welcome window, and a main window wide enough for a plug-in's editor
// in its properties pane.
class EditorCloseX11Test : public ProgramX11Fixture {
protected:
    EditorCloseX11Test() : ProgramX11Fixture(QRect(20, 20, 1200, 700)) {}

    std::optional<XWindow> window;
};

}  // namespace

TEST_F(EditorCloseX11Test, AnEditorClosedByItsCloseBoxLeavesTheKeysToThePatcherNotToAnotherEditor)
{
    const bool plugin = fs::exists(Library);
    if (plugin)
        UseProgramBesidePlugin(Library);
    const struct {
        const char* closed;  // the type of the editor closed, at the pane's corner
        int width;           // its editor's width
    } editors[] = {{"Bassline", 550}, {"ZamComp-vst", 810}};
    for (const auto& e : editors) {
        SCOPED_TRACE(e.closed);
        const std::string type = e.closed;
        if (type == "ZamComp-vst" && !plugin)
            continue;
        if (program.state() != QProcess::NotRunning) {
            ASSERT_NO_FATAL_FAILURE(Close(*window));
        }
        // The closed one's editor at the pane's corner, a 5Combs' editor
        // below it; a patcher pane 180 pixels wide.
        const std::string document = PathOf("patch.plh");
        ASSERT_NO_FATAL_FAILURE(WriteCoreDocument(
            document,
            [&](PLDocument& d) {
                // (The closed one first: its editor opens first, and the
                // 5Combs' controls follow its own in the tab order.)
                if (type == "Bassline") {
                    PLContraption* bassline = d.CreateContraption("Bassline", "");
                    ASSERT_NE(bassline, nullptr);
                    bassline->SetPatcherPosition(20, 20);
                }
                PLContraption* combs = d.CreateContraption("5Combs", "");
                ASSERT_NE(combs, nullptr);
                combs->SetPatcherPosition(20, 120);
            },
            180));
        std::string text = ReadFile(document);
        if (type == "ZamComp-vst")
            text.insert(text.find("contraptions:\n") + 14,
                        "\tZamComp-vst\tZamComp-vst_1\t{ }\t{ }{ }{ 20 20 F Z Z -1 -1 Z Z Z Z  }\t\n");
        ASSERT_NO_FATAL_FAILURE(OpenEditorIn(text, type + "_1", QPoint(0, 0)));
        ASSERT_NO_FATAL_FAILURE(OpenEditorIn(text, "5Combs_1", QPoint(0, 200)));
        std::ofstream(document, std::ios::binary) << text;
        const std::string written = ReadFile(document);

        Start({QString::fromStdString(document)});
        window = FocusedWindow(QStringLiteral("^patch - Ulmatra$"));
        ASSERT_TRUE(window.has_value()) << Errors().toStdString();
        const std::optional<QPoint> patcher = WaitForPatcher(*window);
        ASSERT_TRUE(patcher.has_value()) << "no patcher on the screen";
        // The pane's content origin: level with the patcher's top, at its
        // first tile right of the patcher in a row below the editors.
        const int below = 500;
        std::optional<QPoint> pane = WaitForPane(*window, *patcher + QPoint(0, below));
        ASSERT_TRUE(pane.has_value()) << "no properties pane on the screen";
        *pane -= QPoint(0, below);

        // Where the editors are: the closed one's header and close box,
        // and the 5Combs' first frequency box.
        const QPoint caption = *pane + QPoint(120, 9);
        const QPoint closeBox = *pane + QPoint(e.width - 11, 10);
        const QPoint comb1 = *pane + QPoint(0, 200) + QPoint(3 + 153 + 25, 3 + 73 + 10);
        // (The program's splash may lie over them at first.)
        ASSERT_TRUE(WaitFor([&] {
            return ShowsAt(window->id, caption) && ShowsAt(window->id, closeBox) && ShowsAt(window->id, comb1) &&
                !Tile(Pixel(caption)) && !Tile(Pixel(comb1));
        })) << "the editors are not shown";
        // The 5Combs' editor as the pane shows it, once drawn.
        const QRect combsArea(comb1 - QPoint(200, 100), QSize(400, 200));
        const std::optional<QImage> combs = WaitForDrawn(combsArea);
        ASSERT_TRUE(combs.has_value()) << "the 5Combs' editor is not drawn";

        ASSERT_TRUE(Click(caption));
        ASSERT_TRUE(Click(closeBox));
        ASSERT_TRUE(WaitFor([&] { return Tile(Pixel(caption)); })) << "the close box did not close the editor";
        ASSERT_TRUE(Type(QStringLiteral("7")));
        ASSERT_TRUE(Key(QStringLiteral("Return")));
        ASSERT_TRUE(KeysHandled()) << "the program did not take the keys";
        // The pane's view as it was, once the program has painted it: the
        // 5Combs' editor where it was.
        EXPECT_TRUE(WaitFor([&] { return Grab(combsArea) == *combs; }, 10000)) << "the 5Combs' editor changed or moved";

        ASSERT_TRUE(WaitFor([&] { return HasFocus(window->id); }));
        ASSERT_TRUE(Key(QStringLiteral("ctrl+s")));
        std::string saved;
        ASSERT_TRUE(WaitFor([&] {
            saved = ReadFile(document);
            return saved != written;
        })) << "Ctrl+S did not save the document";
        EXPECT_NE(saved.find(CombsAsWritten), std::string::npos) << "a 5Combs' value changed:\n" << saved;
        EXPECT_NE(saved.find("\t" + type + "_1\t"), std::string::npos) << saved;
    }
    if (window) {
        Close(*window);
    }
}
