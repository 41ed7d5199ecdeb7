// Where the keys go beside a real plug-in's own window (Debian's ZamComp,
// zam-plugins) in the properties pane, as a musician types: a number typed
// into a 5Combs' frequency box with the pointer resting on the plug-in's
// window reaches the box, also after a dialog; a click into the plug-in's
// window (a knob dragged) gives the plug-in the keys wherever the pointer
// is, while Ctrl+S still saves; a click into a box takes them back.
//
// The program is a copy in a folder of its own with the plug-in in its
// "VSTplugins" folder beside it. Driven by xdotool under a window manager;
// every step waits for the window or the state it needs. Without an X
// display, xdotool or the plug-in the test skips.
#include "engine/model/contraption.h"
#include "tests/app/main_window/x11/program_x11_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path Library = "/usr/lib/vst/ZamComp-vst.so";
const QSize PluginSize(800, 107);

// A 5Combs whose editor is open at the pane's content origin, and ZamComp's
// editor below it, with a sound output, in a document whose patcher pane is
// 180 wide.
void WriteDocument(const std::string& path)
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

class PluginKeysX11Test : public ProgramX11Fixture {
protected:
    PluginKeysX11Test() : ProgramX11Fixture(QRect(20, 20, 1200, 700)) {}

    void SetUp() override
    {
        if (!fs::exists(Library))
            GTEST_SKIP() << Library << " is not installed";
        ProgramX11Fixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        UseProgramBesidePlugin(Library);
    }

    // Ctrl+S, and what was written once it differs from before.
    std::string Save(const std::string& document, const std::string& before)
    {
        EXPECT_TRUE(Key(QStringLiteral("ctrl+s")));
        std::string saved;
        EXPECT_TRUE(WaitFor([&] {
            saved = ReadFile(document);
            return saved != before;
        })) << "Ctrl+S did not save the document";
        return saved;
    }
};

}  // namespace

TEST_F(PluginKeysX11Test, KeysTypedIntoABoxReachItWithThePointerOnThePluginsWindowUntilAClickIntoIt)
{
    const std::string document = PathOf("patch.plh");
    ASSERT_NO_FATAL_FAILURE(WriteDocument(document));
    const std::string written = ReadFile(document);
    ASSERT_NE(written.find(Combs("110", "220")), std::string::npos) << written;
    Start({QString::fromStdString(document)});
    const std::optional<XWindow> window = FocusedWindow(QStringLiteral("^patch - Ulmatra$"));
    ASSERT_TRUE(window.has_value()) << Errors().toStdString();
    const std::optional<XWindow> plugin = WaitForPluginWindow(window->id, PluginSize);
    ASSERT_TRUE(plugin.has_value()) << "the plug-in's window is not embedded";

    // Places on the screen, from the plug-in's window (its editor at the
    // content position (0, 210), the plug-in's window 5, 20 into it): the
    // 5Combs' first two frequency boxes, a blank part of its editor, and
    // ZamComp's Threshold knob and the middle of its window.
    const QPoint combs = plugin->rect.topLeft() - QPoint(5, 20) - QPoint(0, 210);
    const auto box = [&](int row) { return combs + QPoint(3 + 153 + 25, 3 + 73 + 24 * row + 10); };
    const QPoint blank = combs + QPoint(300, 30);
    const QPoint knob = plugin->rect.topLeft() + QPoint(222, 70);
    const QPoint onPlugin = plugin->rect.center();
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
    ASSERT_TRUE(Key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(Type(QStringLiteral("301")));
    ASSERT_TRUE(Key(QStringLiteral("Return")));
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
    ASSERT_TRUE(Key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(Type(QStringLiteral("302")));
    ASSERT_TRUE(Key(QStringLiteral("Return")));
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
    ASSERT_TRUE(Key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(Type(QStringLiteral("330")));
    ASSERT_TRUE(Key(QStringLiteral("Return")));
    const std::string fourth = Save(document, third);
    EXPECT_NE(fourth.find(Combs("302", "330")), std::string::npos) << "the box did not take 330:\n" << fourth;

    Close(*window);
}
