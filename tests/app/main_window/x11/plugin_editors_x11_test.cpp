// A plug-in's own window among the editors of the properties pane, as a
// musician meets it: Debian's ZamComp (zam-plugins) open over a Bassline's
// editor. The editor opened or clicked last is drawn whole on top, the
// plug-in's window included, and a click lands on what the screen shows
// where the pointer is: a click into the plug-in's window where it covers
// the Bassline's Rand button leaves the Bassline's pattern as it was, and
// once the Bassline's editor is clicked and on top, the same click presses
// Rand. A plug-in's editor wider than the pane opens with its left edge and
// header in view, and its close box at the pane's right edge. Where the pane
// shows a narrow strip of an editor, the header's buttons drawn there take
// their clicks. A plug-in's editor opened while the pane is hidden is drawn
// by the plug-in once the pane is shown. Beside a 5Combs' editor, a number
// typed into its frequency box with the pointer resting on the plug-in's
// window reaches the box, also after a dialog; a click into the plug-in's
// window (a knob dragged) gives the plug-in the keys wherever the pointer
// is, while Ctrl+S still saves; a click into a box takes them back.
//
// The program is a copy in a folder of its own with the plug-in in its
// "VSTplugins" folder beside it. Driven by xdotool under a window manager;
// without an X display, xdotool or the plug-in the test skips.
#include "engine/model/contraption.h"
#include "tests/app/main_window/x11/program_x11_support.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path Library = "/usr/lib/vst/ZamComp-vst.so";
// The size of ZamComp's window, and where it stands in its editor (the
// editor's frame, then the panel's margin and the editor's header).
const QSize PluginSize(800, 107);
const QPoint PluginInEditor(5, 20);

// A Bassline with the pattern of a piece, and its editor open at the
// content position left, top of the pane, then the plug-in's record with
// the plug-in's own values and its editor at its place, open unless
// pluginOpen is false, in a document whose patcher pane is patcherWidth
// wide and whose properties pane is shown unless paneShown is false.
// Written by hand, as a user's document may be.
std::string Document(int patcherWidth, std::optional<QPoint> bassline, QPoint plugin, bool paneShown = true,
                     bool pluginOpen = true)
{
    const std::string width = std::to_string(patcherWidth);
    std::string text = ".plh 0.6\ntempo:\n\t120\nsplitter:\n\t" + width + "\nvisual1:\n\t" + width + "\n\t1\n\t" +
        (paneShown ? "1" : "0") + "\ncontraptions:\n";
    if (bassline)
        text += "\tBassline\tBassline_1\t{ 0.8, 0, 1, 0.35, 0.6, 0.7, 0.4, 0.8, 0.5, 0.3, 0.4, 61375, 4369, 2052, "
                "33 45 33 36 0 40 43 33 , 31 43 31 38 36 0 45 28  }\t{ {  }, {  }, {  }, {  }, {  }, {  }, {  }, "
                "{  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  }, {  } }{ }{ 20 20 T Z Z " +
            std::to_string(bassline->y()) + " " + std::to_string(bassline->x()) + " Z Z Z Z  }\t\n";
    text += std::string("\tZamComp-vst\tZamComp-vst_1\t{ }\t{ }{ }{ 20 60 ") + (pluginOpen ? "T" : "F") + " Z Z " +
        std::to_string(plugin.y()) + " " + std::to_string(plugin.x()) +
        " Z Z Z Z  }\t\nconnections:\ncontrollers:\nend\n";
    return text;
}

// The Bassline's values in a document's text, as written: its pattern with
// its knobs.
std::string BasslineValues(const std::string& text)
{
    const std::string record = "\tBassline\tBassline_1\t";
    const std::size_t at = text.find(record);
    if (at == std::string::npos)
        return {};
    return text.substr(at + record.size(), text.find('}', at) + 1 - at - record.size());
}

// Whether a click at the point goes to that window or a window inside it.
bool ShowsWindowAt(const XWindow& window, QPoint at)
{
    const QString shown = WindowAt(at);
    if (shown.isEmpty())
        return false;
    if (shown == window.id)
        return true;
    for (const XWindow& inside : WindowsInside(window.id))
        if (inside.id == shown)
            return true;
    return false;
}

// The right edge of what the properties pane shows, on the screen: past
// the last of its background in the row y, which no editor covers.
int PaneViewEnd(QPoint pane, const XWindow& window, int y)
{
    const QImage row = Grab(QRect(pane.x(), y, window.rect.right() - pane.x(), 1));
    int end = 0;
    for (int x = 0; x < row.width(); ++x)
        if (Tile(row.pixel(x, 0)))
            end = pane.x() + x + 1;
    return end;
}

// Whether something dark (a glyph) is drawn in the rectangle of the screen.
bool GlyphIn(const QRect& area)
{
    const QImage picture = Grab(area);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qGray(picture.pixel(x, y)) < 64)
                return true;
    return false;
}

// A 5Combs whose editor is open at the pane's content origin, and ZamComp's
// editor below it, with a sound output, in a document whose patcher pane is
// 180 wide.
void WriteCombsDocument(const std::string& path)
{
    WriteCoreDocument(
        path,
        [](PLDocument& d) {
            PLContraption* combs = d.CreateContraption("5Combs", "");
            ASSERT_NE(combs, nullptr);
            combs->SetPatcherPosition(20, 20);
            // (An output, so that the patch can be exported.)
            PLContraption* out = d.CreateContraption("SoundOut", "SoundOut");
            ASSERT_NE(out, nullptr);
            out->SetPatcherPosition(20, 220);
        },
        180);
    std::string text = ReadFile(path);
    const std::size_t state = text.find(" F Z Z -1 -1 ");
    ASSERT_NE(state, std::string::npos) << text;
    text.replace(state, 13, " T Z Z 0 0 ");
    text.insert(text.find("connections:\n"),
                "\tZamComp-vst\tZamComp-vst_1\t{ }\t{ }{ }{ 20 120 T Z Z 210 0 Z Z Z Z  }\t\n");
    std::ofstream(path, std::ios::binary) << text;
}

// The frequencies of the 5Combs in a saved document, as written.
std::string Combs(const std::string& first, const std::string& second)
{
    return ", " + first + ", " + second + ", 440, 880, 1760, ";
}

// No welcome window, and a main window of a known place and size.
class PluginEditorsX11Test : public ProgramX11Fixture {
protected:
    PluginEditorsX11Test() : ProgramX11Fixture(QRect(20, 20, 1200, 700)) {}

    void SetUp() override
    {
        if (!fs::exists(Library))
            GTEST_SKIP() << Library << " is not installed";
        ProgramX11Fixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        UseProgramBesidePlugin(Library);
    }

    // Starts the program with the document and waits for its window.
    void StartWith(const std::string& document)
    {
        Start({QString::fromStdString(document)});
        window = WaitForWindow(QStringLiteral("^patch - Ulmatra$"));
        ASSERT_TRUE(window.has_value()) << Errors().toStdString();
    }
    // Starts the program with the document and waits for its window, with
    // the plug-in's window in it.
    void Open(const std::string& document)
    {
        ASSERT_NO_FATAL_FAILURE(StartWith(document));
        plugin = WaitForPluginWindow(window->id, PluginSize);
        ASSERT_TRUE(plugin.has_value()) << "the plug-in's window is not embedded";
    }

    // Saves with Ctrl+S and gives what was written, once it differs from
    // before.
    std::string Save(const std::string& document, const std::string& before)
    {
        EXPECT_TRUE(WaitFor([&] { return HasFocus(window->id); })) << "the main window does not have the keys";
        EXPECT_TRUE(Key(QStringLiteral("ctrl+s")));
        std::string saved;
        EXPECT_TRUE(WaitFor([&] {
            saved = ReadFile(document);
            return saved != before;
        })) << "Ctrl+S did not save the document";
        return saved;
    }

    // The pane's content origin on the screen once the screen shows the
    // pane where the plug-in's window is: the patcher and the pane found
    // from what the screen shows, and the plug-in's window looked at again,
    // until agree says they agree (what the screen shows lags behind the
    // windows' places on a busy machine, where the program paints late);
    // plugin is then the window as it is. The last pane found where they
    // never agree, for the test to report.
    std::optional<QPoint> PaneAgreeingWithPlugin(const std::function<bool(QPoint pane, const QRect& plugin)>& agree)
    {
        std::optional<QPoint> pane;
        WaitFor([&] {
            const std::optional<QPoint> patcher = FindPatcher(*window);
            const std::optional<QPoint> found = patcher ? FindPane(*window, *patcher) : std::nullopt;
            const std::optional<XWindow> now = WindowInfo(plugin->id);
            if (!found || !now)
                return false;
            pane = found;
            plugin = now;
            return agree(*pane, plugin->rect);
        });
        return pane;
    }

    std::optional<XWindow> window;
    std::optional<XWindow> plugin;
};

}  // namespace

TEST_F(PluginEditorsX11Test, TheEditorClickedLastIsDrawnWholeOnTopAndTakesTheClicksThere)
{
    // The Bassline's editor (550 x 140) at content (20, 20), ZamComp's
    // (810 x 130) opened after it at (250, 70), over the Bassline's right
    // part, its Rand button included.
    const std::string document = PathOf("patch.plh");
    std::ofstream(document, std::ios::binary) << Document(100, QPoint(20, 20), QPoint(250, 70));
    const std::string written = ReadFile(document);
    ASSERT_NO_FATAL_FAILURE(Open(document));

    // Places on the screen, from the plug-in's window: the pane's content
    // origin; the middle of the Bassline's Rand button; a blank part of the
    // Bassline's header, clear of the plug-in's editor; the plug-in's name,
    // clear of the Bassline; and where the plug-in's window covers the
    // Bassline's editor.
    const QPoint origin = plugin->rect.topLeft() - QPoint(250, 70) - PluginInEditor;
    const QPoint rand = origin + QPoint(20, 20) + QPoint(454, 98);
    const QPoint basslineHeader = origin + QPoint(20, 20) + QPoint(200, 11);
    const QPoint pluginName = plugin->rect.topLeft() + QPoint(740, 87);
    const QRect overlap(origin + QPoint(255, 90), origin + QPoint(569, 159));
    ASSERT_TRUE(plugin->rect.contains(rand));
    ASSERT_TRUE(plugin->rect.contains(overlap));

    // Opened last, the plug-in's editor is on top: its window is what the
    // screen shows over the Bassline and what a click there reaches.
    ASSERT_TRUE(WaitFor([&] { return ShowsWindowAt(*plugin, rand); })) << "the plug-in's window is not on top";
    const std::optional<QImage> pluginPicture = WaitForDrawn(plugin->rect);
    ASSERT_TRUE(pluginPicture.has_value()) << "the plug-in's window is not drawn";
    const QImage pluginPart = pluginPicture->copy(QRect(overlap.topLeft() - plugin->rect.topLeft(), overlap.size()));

    // A click on the Bassline's header brings its editor whole above the
    // plug-in's window: drawn there (not a blank block, not the plug-in's
    // picture), and taking the clicks there.
    ASSERT_TRUE(Click(basslineHeader));
    ASSERT_TRUE(WaitFor([&] { return !ShowsWindowAt(*plugin, rand) && ShowsWindowAt(*window, rand); }))
        << "the Bassline's editor did not come above the plug-in's window";
    ASSERT_TRUE(WaitFor([&] { return Grab(overlap) != pluginPart; }));
    const std::optional<QImage> basslinePart = WaitForDrawn(overlap, 10000);
    ASSERT_TRUE(basslinePart.has_value()) << "the Bassline's editor is not drawn over the plug-in's window";
    EXPECT_NE(*basslinePart, pluginPart);

    // A click into the plug-in's window, where the Bassline does not cover
    // it, brings the plug-in's editor whole on top again, drawn by the
    // plug-in as before.
    ASSERT_TRUE(Click(pluginName));
    ASSERT_TRUE(WaitFor([&] { return ShowsWindowAt(*plugin, rand); }))
        << "a click into the plug-in's window left its editor under the Bassline's";
    EXPECT_TRUE(WaitFor([&] { return Grab(overlap) == pluginPart; }, 10000))
        << "the plug-in's window is not drawn whole over the Bassline's editor";

    // A click where the plug-in's window covers Rand goes to the plug-in.
    // Then the plug-in's Threshold knob dragged down, a step at a time as a
    // hand would, still reaches the plug-in; saved, it is lower than its
    // 0 dB (1.0), and the Bassline is as it was written.
    ASSERT_TRUE(Click(rand));
    const QPoint knob = plugin->rect.topLeft() + QPoint(222, 70);
    ASSERT_TRUE(DragKnobDown(knob));
    const std::string first = Save(document, written);
    const std::vector<double> values = SavedPluginValues(first, "ZamComp-vst");
    ASSERT_EQ(values.size(), 8u) << first;
    EXPECT_LT(values[4], 1.0) << "the knob's drag did not reach the plug-in";
    ASSERT_FALSE(BasslineValues(written).empty());
    EXPECT_EQ(BasslineValues(first), BasslineValues(written)) << "the click reached the Bassline's Rand button";

    // The other way round: the Bassline's editor clicked and on top, the
    // same click presses its Rand button, which changes the pattern.
    ASSERT_TRUE(Click(basslineHeader));
    ASSERT_TRUE(WaitFor([&] { return !ShowsWindowAt(*plugin, rand) && ShowsWindowAt(*window, rand); }))
        << "the Bassline's editor did not come above the plug-in's window";
    ASSERT_TRUE(WaitForDrawn(overlap, 10000).has_value()) << "the Bassline's editor is not drawn";
    ASSERT_TRUE(Click(rand));
    const std::string second = Save(document, first);
    EXPECT_NE(BasslineValues(second), BasslineValues(written)) << "Rand did not take the click";

    Close(*window);
}

TEST_F(PluginEditorsX11Test, APluginEditorWiderThanThePaneOpensWithItsLeftEdgeAndHeaderInView)
{
    // A pane narrower than ZamComp's editor (810 x 130), whose stored place
    // lies right of and below what the pane shows at first.
    const std::string document = PathOf("patch.plh");
    std::ofstream(document, std::ios::binary) << Document(650, std::nullopt, QPoint(300, 900));
    const std::string written = ReadFile(document);
    ASSERT_NO_FATAL_FAILURE(Open(document));
    // The editor's left edge at the pane's left edge, its header below the
    // pane's top.
    const std::optional<QPoint> pane = PaneAgreeingWithPlugin([](QPoint shown, const QRect& embedded) {
        const QPoint editor = embedded.topLeft() - PluginInEditor;
        return editor.x() == shown.x() && editor.y() >= shown.y();
    });
    ASSERT_TRUE(pane.has_value()) << "the properties pane is not shown";
    const QRect editor(plugin->rect.topLeft() - PluginInEditor, QSize(810, 130));
    EXPECT_EQ(editor.left(), pane->x()) << "the pane did not scroll to the editor's left edge";
    EXPECT_GE(editor.top(), pane->y()) << "the editor's header is above the pane";

    // The pane's right edge: the last of its background at its top, above
    // the editor.
    ASSERT_GT(editor.top(), pane->y() + 5);
    const int viewEnd = PaneViewEnd(*pane, *window, pane->y() + 5);
    ASSERT_GT(viewEnd, pane->x()) << "no pane background above the editor";
    ASSERT_LT(viewEnd, editor.right()) << "the pane shows the whole editor";
    // The close box, the header's last button, at the pane's right edge
    // beside the caption: its glyph drawn there.
    const QRect closeBox(viewEnd - 15, editor.top() + 4, 15, 13);
    const auto glyphShown = [&] { return GlyphIn(closeBox); };
    EXPECT_TRUE(WaitFor(glyphShown)) << "no close box at the pane's right edge";

    // Scrolled right by the wheel to the end, the close box is still there,
    // and closes the editor.
    ASSERT_TRUE(WaitFor([&] { return HasFocus(window->id); }));
    ASSERT_TRUE(Click(*pane + QPoint(40, 40), 40, 7));
    ASSERT_TRUE(KeysHandled()) << "the program did not take the scrolling";
    const std::optional<XWindow> scrolled = WindowInfo(plugin->id);
    ASSERT_TRUE(scrolled.has_value());
    ASSERT_LT(scrolled->rect.left(), plugin->rect.left()) << "the wheel did not scroll the pane";
    EXPECT_TRUE(WaitFor(glyphShown)) << "no close box at the pane's right edge once scrolled";
    ASSERT_TRUE(ShowsWindowAt(*window, closeBox.center()));
    ASSERT_TRUE(Click(closeBox.center()));
    EXPECT_TRUE(WaitFor([&] { return !WindowInfo(plugin->id).has_value(); }))
        << "the close box did not close the plug-in's editor";
    // Closed, the editor is saved as closed, at its place.
    const std::string saved = Save(document, written);
    EXPECT_NE(saved.find(" F Z Z 900 300 "), std::string::npos) << saved;

    Close(*window);
}

TEST_F(PluginEditorsX11Test, AnEditorShownByANarrowStripAtThePanesEdgeKeepsItsHeadersButtonsWorking)
{
    // The Bassline's editor (550 x 140) at content (0, 40) and ZamComp's
    // (810 x 130) at (0, 220), in a pane narrower than either.
    const std::string document = PathOf("patch.plh");
    std::ofstream(document, std::ios::binary) << Document(650, QPoint(0, 40), QPoint(0, 220));
    const std::string written = ReadFile(document);
    ASSERT_NO_FATAL_FAILURE(Open(document));
    const std::optional<QPoint> pane = PaneAgreeingWithPlugin([](QPoint shown, const QRect& embedded) {
        return embedded.topLeft() == shown + QPoint(0, 220) + PluginInEditor;
    });
    ASSERT_TRUE(pane.has_value()) << "the properties pane is not shown";
    ASSERT_EQ(plugin->rect.topLeft(), *pane + QPoint(0, 220) + PluginInEditor) << "the pane is scrolled";
    // The pane's right edge, from a row between the editors.
    const int viewEnd = PaneViewEnd(*pane, *window, pane->y() + 200);
    ASSERT_GT(viewEnd, pane->x() + 300) << "no pane background between the editors";

    // Where an editor whose top is at top on the screen shows its header's
    // buttons when the pane shows a strip of it: at the pane's right edge.
    const auto preset = [&](int top) { return QPoint(viewEnd - 41, top + 10); };
    const auto help = [&](int top) { return QPoint(viewEnd - 23, top + 10); };
    const auto closeBox = [&](int top) { return QRect(viewEnd - 15, top + 4, 15, 13); };
    // Drags an editor whose top is at top, at the content's left edge, by
    // its caption until a strip of it remains at the pane's right edge;
    // gives the content position it went to.
    const auto dragToTheEdge = [&](int top, int strip) {
        const QPoint caption(pane->x() + 3 + 10, top + 3 + 8);
        const int by = viewEnd - strip - pane->x();
        EXPECT_TRUE(Drag(caption, caption + QPoint(by, 0), 20));
        return by / 10 * 10;
    };
    // The preset button opens the preset menu; Escape closes it.
    const auto presetMenuOpens = [&](int top) {
        if (!Click(preset(top)) || !WaitFor([&] { return !Popups(program.processId()).empty(); }, 10000))
            return false;
        return Key(QStringLiteral("Escape")) && WaitFor([&] { return Popups(program.processId()).empty(); }, 10000);
    };

    // The Bassline's editor dragged until about 80 pixels of it remain:
    // its close box drawn at the strip's right end; its preset button opens
    // the menu; its help button pressed and dragged off shows no help and
    // leaves the editor where it is; its close box closes it.
    const int bassline = pane->y() + 40;
    ASSERT_TRUE(WaitFor([&] { return HasFocus(window->id); })) << "the main window does not have the keys";
    // (Beside the plug-in's window, the Bassline's editor has a window of
    // its own, which shows where the drag has taken it.)
    const std::optional<XWindow> basslineWindow = WaitForPluginWindow(window->id, QSize(550, 140));
    ASSERT_TRUE(basslineWindow.has_value());
    const int basslineLeft = dragToTheEdge(bassline, 80);
    ASSERT_TRUE(WaitFor([&] {
        const std::optional<XWindow> moved = WindowInfo(basslineWindow->id);
        return moved && moved->rect.left() == pane->x() + basslineLeft;
    })) << "the drag did not take the editor there";
    EXPECT_TRUE(WaitFor([&] { return GlyphIn(closeBox(bassline)); })) << "no close box at the strip's right end";
    EXPECT_TRUE(presetMenuOpens(bassline)) << "the Bassline's preset button opened no menu";
    ASSERT_TRUE(Drag(help(bassline), help(bassline) - QPoint(40, 0), 4));
    ASSERT_TRUE(Click(closeBox(bassline).center()));
    EXPECT_TRUE(WaitFor([&] { return Tile(Pixel(QPoint(viewEnd - 40, bassline + 60))); }, 10000))
        << "the close box did not close the Bassline's editor";

    // ZamComp's editor dragged until about 125 pixels of it remain: the
    // same, the plug-in's window going with the editor.
    const int zamComp = pane->y() + 220;
    const int zamCompLeft = dragToTheEdge(zamComp, 125);
    EXPECT_TRUE(WaitFor([&] {
        const std::optional<XWindow> moved = WindowInfo(plugin->id);
        return moved && moved->rect.left() == pane->x() + zamCompLeft + PluginInEditor.x();
    })) << "the drag did not take the plug-in's editor there";
    EXPECT_TRUE(presetMenuOpens(zamComp)) << "the plug-in's preset button opened no menu";
    ASSERT_TRUE(Click(closeBox(zamComp).center()));
    EXPECT_TRUE(WaitFor([&] { return !WindowInfo(plugin->id).has_value(); }, 10000))
        << "the close box did not close the plug-in's editor";

    // Saved: both closed, where they were dragged to.
    const std::string saved = Save(document, written);
    EXPECT_NE(saved.find(" F Z Z 40 " + std::to_string(basslineLeft) + " "), std::string::npos) << saved;
    EXPECT_NE(saved.find(" F Z Z 220 " + std::to_string(zamCompLeft) + " "), std::string::npos) << saved;

    Close(*window);
}

TEST_F(PluginEditorsX11Test, APluginEditorOpenedWhileThePropertiesPaneIsHiddenDrawsOnceThePaneIsShown)
{
    // ZamComp's editor closed, in a document whose properties pane is
    // hidden.
    const std::string document = PathOf("patch.plh");
    std::ofstream(document, std::ios::binary) << Document(650, std::nullopt, QPoint(0, 0), false, false);
    const std::string written = ReadFile(document);
    ASSERT_NO_FATAL_FAILURE(StartWith(document));
    const std::optional<QPoint> patcher = WaitForPatcher(*window);
    ASSERT_TRUE(patcher.has_value());
    ASSERT_TRUE(WaitFor([&] { return HasFocus(window->id); })) << "the main window does not have the keys";
    // View > Properties Pane.
    const auto togglePane = [&] {
        ASSERT_TRUE(Key(QStringLiteral("alt+v")));
        ASSERT_TRUE(WaitFor([&] { return !Popups(program.processId()).empty(); }, 10000)) << "no View menu";
        ASSERT_TRUE(Key(QStringLiteral("r")));
        ASSERT_TRUE(WaitFor([&] { return Popups(program.processId()).empty(); }, 10000));
    };
    // The pane shown, the plug-in's window embedded in it and drawn by the
    // plug-in; its Threshold knob's picture.
    QRect knobArea;
    std::optional<QImage> knob;
    const auto pluginDrawn = [&] {
        plugin = WaitForPluginWindow(window->id, PluginSize);
        ASSERT_TRUE(plugin.has_value()) << "the plug-in's window is not embedded once the pane is shown";
        ASSERT_TRUE(WaitForDrawn(plugin->rect).has_value()) << "the plug-in's window is not drawn";
        knobArea = QRect(plugin->rect.topLeft() + QPoint(222 - 25, 70 - 25), QSize(50, 50));
        knob = WaitForDrawn(knobArea);
        ASSERT_TRUE(knob.has_value()) << "the plug-in's knob is not drawn";
    };

    // A double-click on ZamComp's node opens its editor in the hidden pane;
    // shown, the pane holds the plug-in's window, whose knob takes a drag.
    ASSERT_TRUE(Click(*patcher + QPoint(20, 60) + QPoint(20, 9), 2));
    ASSERT_NO_FATAL_FAILURE(togglePane());
    ASSERT_NO_FATAL_FAILURE(pluginDrawn());
    ASSERT_TRUE(DragKnobDown(knobArea.center()));
    ASSERT_TRUE(WaitFor([&] { return Grab(knobArea) != *knob; }, 10000)) << "the knob did not move";

    // Saved with the pane hidden and the editor open, and opened again: the
    // same once the pane is shown, the knob where it was turned to.
    ASSERT_NO_FATAL_FAILURE(togglePane());
    const std::string saved = Save(document, written);
    ASSERT_NE(saved.find("\n\t1\n\t0\ncontraptions:\n"), std::string::npos) << saved;
    ASSERT_NE(saved.find(" T Z Z 0 0 "), std::string::npos) << saved;
    const std::vector<double> values = SavedPluginValues(saved, "ZamComp-vst");
    ASSERT_EQ(values.size(), 8u) << saved;
    EXPECT_LT(values[4], 1.0) << "the knob's drag did not reach the plug-in";
    Close(*window);
    ASSERT_NO_FATAL_FAILURE(StartWith(document));
    ASSERT_TRUE(WaitFor([&] { return HasFocus(window->id); })) << "the main window does not have the keys";
    ASSERT_NO_FATAL_FAILURE(togglePane());
    ASSERT_NO_FATAL_FAILURE(pluginDrawn());

    Close(*window);
}

TEST_F(PluginEditorsX11Test, KeysTypedIntoABoxReachItWithThePointerOnThePluginsWindowUntilAClickIntoIt)
{
    const std::string document = PathOf("patch.plh");
    ASSERT_NO_FATAL_FAILURE(WriteCombsDocument(document));
    const std::string written = ReadFile(document);
    ASSERT_NE(written.find(Combs("110", "220")), std::string::npos) << written;
    ASSERT_NO_FATAL_FAILURE(Open(document));
    ASSERT_TRUE(WaitFor([&] { return HasFocus(window->id); })) << "the main window does not have the keys";

    // Places on the screen, from the plug-in's window (its editor at the
    // content position (0, 210), the plug-in's window 5, 20 into it): the
    // 5Combs' first two frequency boxes, a blank part of its editor, and
    // ZamComp's Threshold knob and the middle of its window.
    const QPoint combs = plugin->rect.topLeft() - QPoint(5, 20) - QPoint(0, 210);
    const auto box = [&](int row) { return combs + QPoint(3 + 153 + 25, 3 + 73 + 24 * row + 10); };
    const QPoint blank = combs + QPoint(300, 30);
    const QPoint knob = plugin->rect.topLeft() + QPoint(222, 70);
    const QPoint onPlugin = plugin->rect.center();
    // A number typed into the box that has the keys, over what it holds.
    const auto Enter = [](const QString& number) {
        return Key(QStringLiteral("ctrl+a")) && Type(number) && Key(QStringLiteral("Return"));
    };
    ASSERT_TRUE(WaitFor([&] {
        return ShowsAt(window->id, box(0)) && ShowsAt(window->id, box(1)) && ShowsAt(plugin->id, onPlugin) &&
            !Tile(Pixel(box(0))) && !Tile(Pixel(box(1)));
    })) << "the editors are not shown";
    ASSERT_TRUE(WaitForDrawn(QRect(knob - QPoint(25, 25), QSize(50, 50))).has_value())
        << "the plug-in's window is not drawn";

    // The first box clicked, the pointer moved onto the plug-in's window
    // without a click: 301 typed then reaches the box.
    ASSERT_TRUE(Click(box(0)));
    ASSERT_TRUE(MovePointer(onPlugin));
    ASSERT_TRUE(Enter(QStringLiteral("301")));
    const std::string first = Save(document, written);
    ASSERT_NE(first.find(Combs("301", "220")), std::string::npos) << "the box did not take 301:\n" << first;

    // The same after a dialog (the export window, opened by Ctrl+E and
    // closed by Escape) with the pointer still on the plug-in's window.
    ASSERT_TRUE(Key(QStringLiteral("ctrl+e")));
    const QString exportCaption = QStringLiteral("^Export as Wave File\\.\\.\\.$");
    ASSERT_TRUE(FocusedWindow(exportCaption, 10000).has_value()) << "Ctrl+E did nothing";
    ASSERT_TRUE(Key(QStringLiteral("Escape")));
    ASSERT_TRUE(WaitForNoWindow(exportCaption));
    ASSERT_TRUE(WaitFor([&] { return HasFocus(window->id); })) << "the main window does not have the keys";
    ASSERT_TRUE(Enter(QStringLiteral("302")));
    const std::string second = Save(document, first);
    ASSERT_NE(second.find(Combs("302", "220")), std::string::npos) << "the box did not take 302:\n" << second;

    // The plug-in's knob dragged down: the plug-in has the keys, wherever
    // the pointer is. A number typed with the pointer on the 5Combs'
    // editor reaches no box; Ctrl+S saves the knob's value.
    ASSERT_TRUE(DragKnobDown(knob));
    ASSERT_TRUE(MovePointer(blank));
    ASSERT_TRUE(Type(QStringLiteral("7")));
    ASSERT_TRUE(Key(QStringLiteral("Return")));
    const std::string third = Save(document, second);
    const std::vector<double> values = SavedPluginValues(third, "ZamComp-vst");
    ASSERT_EQ(values.size(), 8u) << third;
    EXPECT_LT(values[4], 1.0) << "the knob's drag was not saved";
    EXPECT_NE(third.find(Combs("302", "220")), std::string::npos) << "a box took keys the plug-in had:\n" << third;

    // A click into the second box takes the keys back, with the pointer
    // then on the plug-in's window again.
    ASSERT_TRUE(Click(box(1)));
    ASSERT_TRUE(MovePointer(onPlugin));
    ASSERT_TRUE(Enter(QStringLiteral("330")));
    const std::string fourth = Save(document, third);
    EXPECT_NE(fourth.find(Combs("302", "330")), std::string::npos) << "the box did not take 330:\n" << fourth;

    Close(*window);
}
