// Real plug-ins' own windows in the program, as a musician uses them: a
// compressor of Debian's zam-plugins and one of its lsp-plugins, each
// opened from a document with its editor open, its window embedded in the
// editor; a knob dragged in it with the mouse reaches the document as a
// value in 0..1, and Ctrl+S pressed after a click into the plug-in's window
// saves the document.
//
// The program is a copy in a folder of its own with the plug-in in its
// "VSTplugins" folder beside it, and a new home of its own, where the
// plug-in meets its first use as with a new user: a plug-in that greets a
// new user with a window of its own has that window closed by its button
// first, as the user closes it. Driven by xdotool under a window manager;
// without an X display, xdotool or the plug-in the test skips.
#include "tests/app/main_window/x11/program_x11_support.h"

#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A plug-in as a screenshot of its window shows it: the window's size (the
// size the plug-in gives its window once open), in it the middle of a knob
// that a drag down turns lower, the parameter that knob changes and its
// value before, the number of parameters, and a spot away from the
// plug-in's controls; and the caption of the window with which it greets a
// new user (or none), with the place of that window's close button from the
// middle of its foot.
struct PluginCase {
    const char* name;
    fs::path library;
    QSize window;
    QPoint knob;
    int index;
    double start;
    int parameters;
    QPoint blank;
    const char* greeting;
    QPoint greetingClose;
};

void PrintTo(const PluginCase& c, std::ostream* os) { *os << c.name; }

const PluginCase Plugins[] = {
    // "Threshold" (0 dB); the click goes to the plug-in's name.
    {"ZamComp", "/usr/lib/vst/ZamComp-vst.so", QSize(800, 107), QPoint(222, 70), 4, 1.0, 8, QPoint(740, 87), nullptr,
     QPoint()},
    // The attack's "Thresh" (-12 dB); the click goes to the empty status
    // bar at the window's foot. LSP greets the first use of its version in
    // a home with "Update notification" over the editor, closed by its
    // "CLOSE" button.
    {"LspCompressorMono", "/usr/lib/vst/lsp-plugins/compressor-mono.so", QSize(972, 525), QPoint(711, 436), 16, 0.8, 32,
     QPoint(500, 515), "^Update notification$", QPoint(0, -28)},
};

// The type name of the plug-in's record: its file's name without ".so",
// blanks as "_".
std::string TypeName(const fs::path& library)
{
    std::string name = library.stem().string();
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

// No welcome window, and a main window of a known place and size, wide
// enough for the widest plug-in window.
class VstWindowX11Test : public ProgramX11Fixture, public ::testing::WithParamInterface<PluginCase> {
protected:
    VstWindowX11Test() : ProgramX11Fixture(QRect(20, 20, 1200, 700)) {}

    void SetUp() override
    {
        if (!fs::exists(GetParam().library))
            GTEST_SKIP() << GetParam().library << " is not installed";
        ProgramX11Fixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        UseProgramBesidePlugin(GetParam().library);
    }
};

}  // namespace

TEST_P(VstWindowX11Test, AKnobDraggedInThePluginsWindowIsSavedByCtrlSAfterAClickIntoIt)
{
    const PluginCase& c = GetParam();
    const std::string type = TypeName(c.library);
    // The plug-in with its editor open, its parameters the plug-in's own
    // (an empty value list); the patcher pane narrow enough for the widest
    // plug-in window beside it.
    const std::string document = PathOf("patch.plh");
    {
        std::ofstream out(document, std::ios::binary);
        out << ".plh 0.6\ntempo:\n\t120\nsplitter:\n\t100\nvisual1:\n\t100\n\t1\n\t1\ncontraptions:\n\t" << type << "\t"
            << type << "_1\t{ }\t{ }{ }{ 20 20 T Z Z 0 0 Z Z Z Z  }\t\nconnections:\ncontrollers:\nend\n";
    }
    const std::string written = ReadFile(document);
    Start({QString::fromStdString(document)});
    const std::optional<XWindow> window = WaitForWindow(QStringLiteral("^patch - Ulmatra$"));
    ASSERT_TRUE(window.has_value()) << Errors().toStdString();
    const std::optional<XWindow> plugin = WaitForPluginWindow(window->id, c.window);
    ASSERT_TRUE(plugin.has_value()) << "the plug-in's window is not embedded";
    if (c.greeting) {
        // The plug-in's greeting of a new user, closed by its button once
        // the user sees it (the program's splash may lie over it at first).
        const QString caption = QString::fromLatin1(c.greeting);
        const std::optional<XWindow> greeting = ShownWindow(caption);
        ASSERT_TRUE(greeting.has_value()) << "the plug-in did not greet a new user";
        const QPoint button = QPoint(greeting->rect.center().x(), greeting->rect.bottom()) + c.greetingClose;
        ASSERT_TRUE(WaitFor([&] { return ShowsAt(greeting->id, button); })) << "the greeting's button is hidden";
        ASSERT_TRUE(WaitForDrawn(QRect(button - QPoint(40, 10), QSize(80, 20))))
            << "the greeting's button is not drawn";
        ASSERT_TRUE(Click(button));
        ASSERT_TRUE(WaitForNoWindow(caption)) << "the greeting's button did not close it";
    }
    const QPoint knob = plugin->rect.topLeft() + c.knob;
    // The knob drawn where it is expected (the area around its middle is
    // not of one colour, and a second look finds it as the first did, so
    // the plug-in has done drawing it): its picture, once the pointer has
    // left it, changes with a drag.
    const QRect knobArea(knob - QPoint(25, 25), QSize(50, 50));
    ASSERT_TRUE(WaitFor([&] { return ShowsAt(plugin->id, knob); })) << "the plug-in's window is hidden";
    const std::optional<QImage> drawn = WaitForDrawn(knobArea);
    ASSERT_TRUE(drawn.has_value()) << "the plug-in's window is not drawn";
    const QImage before = *drawn;

    // The knob dragged down, a step at a time as a hand would.
    ASSERT_TRUE(DragKnobDown(knob));

    // A click into the plug-in's window away from its controls, then Ctrl+S
    // with the pointer still there, at once: the program handles the key
    // after the plug-in has taken the drag, however late the program is
    // with its events.
    const QPoint blank = plugin->rect.topLeft() + c.blank;
    ASSERT_TRUE(
        Xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(blank.x()),
                 QString::number(blank.y()), QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("sleep"),
                 QStringLiteral("0.2"), QStringLiteral("key"), QStringLiteral("ctrl+s")}));
    EXPECT_TRUE(WaitFor([&] { return Grab(knobArea) != before; }, 10000)) << "the knob did not move";
    ASSERT_TRUE(WaitFor([&] { return ReadFile(document) != written; }, 10000))
        << "Ctrl+S did not save the document" << Errors().toStdString();

    // The dragged value in the saved document, as the plug-in holds it:
    // within 0..1 and below where it started.
    std::vector<double> values;
    ASSERT_TRUE(WaitFor([&] {
        values = SavedPluginValues(ReadFile(document), type);
        return values.size() == static_cast<std::size_t>(c.parameters);
    })) << ReadFile(document);
    EXPECT_GE(values[c.index], 0.0);
    EXPECT_LT(values[c.index], c.start);
    for (double v : values) {
        EXPECT_GE(v, 0.0) << ReadFile(document);
        EXPECT_LE(v, 1.0) << ReadFile(document);
    }

    // The close box ends the program with the plug-in's window open.
    Close(*window);
}

INSTANTIATE_TEST_SUITE_P(Plugins, VstWindowX11Test, ::testing::ValuesIn(Plugins),
                         [](const ::testing::TestParamInfo<PluginCase>& instance) {
                             return std::string(instance.param.name);
                         });
