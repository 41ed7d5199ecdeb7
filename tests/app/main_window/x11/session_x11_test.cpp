// A session with the program as a new user has it: started with a document,
// a patch built with the mouse (a TestGen and a SoundOut placed from the
// patcher's right-button menu, the generator's outlet wired to both inlets
// of the SoundOut), played on the silent device, saved under a typed name,
// ended by the close box; then reopened, played and saved again. The saved
// files hold what was built, and the reopened patch saves to the same text.
//
// Driven by xdotool under a window manager; every step waits for the window
// or the state it needs, never for a fixed time. Menu items are found on
// the screen: the rows of a menu that carry text, in order. Without an X
// display the test skips.
#include "engine/model/contraption.h"
#include "engine/model/contraption_maker.h"
#include "tests/app/main_window/x11/program_x11_support.h"

#include <QFileInfo>
#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// The rows of a menu's picture that carry its items' texts, top to bottom:
// the middle row of each band of rows in which some pixel stands out from
// the row's own colour (a highlighted item's too). Separators, one or two
// rows of a line, are too thin to count.
std::vector<int> ItemRows(const QImage& menu)
{
    std::vector<int> rows;
    const int left = 4, right = menu.width() - 4;
    int bandStart = -1, lastInk = -10;
    auto close = [&] {
        if (bandStart >= 0 && lastInk - bandStart + 1 >= 5)
            rows.push_back((bandStart + lastInk) / 2);
        bandStart = -1;
    };
    for (int y = 2; y < menu.height() - 2; ++y) {
        std::map<QRgb, int> count;
        for (int x = left; x < right; ++x)
            ++count[menu.pixel(x, y)];
        QRgb mode = 0;
        int most = 0;
        for (const auto& [colour, n] : count)
            if (n > most) {
                mode = colour;
                most = n;
            }
        int ink = 0;
        for (int x = left; x < right; ++x)
            if (!Near(menu.pixel(x, y), mode, 40))
                ++ink;
        if (ink == 0)
            continue;
        if (y - lastInk > 2)
            close();
        if (bandStart < 0)
            bandStart = y;
        lastInk = y;
    }
    close();
    return rows;
}

// What a saved document holds: its tempo, its contraptions (type, name and
// place on the patcher), and its wires as "source outlet -> sink inlet".
struct SavedPatch {
    double tempo = 0.0;
    struct Item {
        std::string type;
        QPoint place;
    };
    std::map<std::string, Item> contraptions;
    std::set<std::string> wires;
};

SavedPatch ReadPatch(const std::string& path)
{
    SavedPatch patch;
    PLRegisterBuiltinContraptionTypes();
    PLHeadlessDocumentDialogs dialogs;
    PLDocument document(&dialogs, nullptr);
    bool cleared = false;
    if (!document.Read(path.c_str(), cleared))
        return patch;
    patch.tempo = document.GetTempo();
    for (int i = 0; i < document.GetContraptionCount(); ++i) {
        const PLContraption* c = document.GetContraption(i);
        int x = 0, y = 0;
        c->GetPatcherPosition(x, y);
        patch.contraptions[c->GetName()] = {c->GetMaker()->GetTypeName(), QPoint(x, y)};
    }
    // The wires, from the text: "\tsource\toutlet\tsink\tinlet" lines.
    std::istringstream text(ReadFile(path));
    std::string line;
    bool inConnections = false;
    while (std::getline(text, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] != '\t') {
            inConnections = line == "connections:";
            continue;
        }
        if (!inConnections)
            continue;
        std::istringstream fields(line);
        std::string source, sink;
        int outlet = -1, inlet = -1;
        fields >> source >> outlet >> sink >> inlet;
        patch.wires.insert(source + " " + std::to_string(outlet) + " -> " + sink + " " + std::to_string(inlet));
    }
    return patch;
}

// No welcome window, a window of a known place and size, and the sound
// output on the silent device.
class SessionX11Test : public ProgramX11Fixture {
protected:
    // Waits for a menu that is not among before to open and show at least
    // count items; the rows of its items, on the screen.
    std::optional<std::pair<XWindow, std::vector<int>>> NewMenu(const std::vector<XWindow>& before, int count)
    {
        std::optional<XWindow> menu;
        std::vector<int> rows, last;
        const bool shown = WaitFor([&] {
            if (!menu) {
                for (const XWindow& w : Popups(program.processId())) {
                    bool known = false;
                    for (const XWindow& b : before)
                        known = known || b.id == w.id;
                    if (!known)
                        menu = w;
                }
                return false;
            }
            // Painted once two looks agree.
            rows = ItemRows(Grab(menu->rect));
            const bool steady = static_cast<int>(rows.size()) >= count && rows == last;
            last = rows;
            return steady;
        });
        if (!shown)
            return std::nullopt;
        for (int& r : rows)
            r += menu->rect.y();
        return std::make_pair(*menu, rows);
    }

    // Opens the patcher's menu with the right button at a point of the
    // screen and picks New > the category at that index > the type at that
    // index: a contraption appears where the click was.
    void PlaceContraption(QPoint at, int category, int type)
    {
        ASSERT_TRUE(Popups(program.processId()).empty());
        ASSERT_TRUE(Click(at, 1, 3));
        std::vector<XWindow> open;
        const auto pick = [&](int index, int count) {
            const auto menu = NewMenu(open, count);
            if (!menu)
                return false;
            const std::vector<int>& rows = menu->second;
            const int row = index < 0 ? rows.back() : rows.at(static_cast<std::size_t>(index));
            open.push_back(menu->first);
            return Click(QPoint(menu->first.rect.center().x(), row));
        };
        ASSERT_TRUE(pick(-1, 1)) << "no patcher menu";  // New, its last item
        ASSERT_TRUE(pick(category, category + 1)) << "no New menu";
        ASSERT_TRUE(pick(type, type + 1)) << "no menu of the category";
        ASSERT_TRUE(WaitFor([&] { return Popups(program.processId()).empty(); })) << "the menus stayed open";
    }

    // Where the outlets of a node placed at a point of the screen can be
    // grabbed: the band below its body, found on the screen.
    std::optional<QPoint> OutletOf(QPoint node)
    {
        std::optional<QPoint> outlet;
        WaitFor([&] {
            const QImage picture = Grab(QRect(node - QPoint(10, 10), QSize(60, 90)));
            const QRgb empty = picture.pixel(4, 20);  // the patcher beside the node
            // Down the body, right of the first outlet, to where the patcher
            // shows again: three rows above the bottom of the node.
            for (int y = 10 + 8; y < picture.height(); ++y)
                if (Near(picture.pixel(10 + 30, y), empty, 8)) {
                    if (y > 10 + 12)
                        outlet = node + QPoint(12, y - 10);
                    break;
                }
            return outlet.has_value();
        });
        return outlet;
    }

    // Control > Enable Audio; audio runs once the silent device's thread
    // does.
    void EnableAudio(const XWindow& window)
    {
        const std::vector<XWindow> before = Popups(program.processId());
        ASSERT_TRUE(Activate(window)) << "the main window has not the keyboard";
        ASSERT_TRUE(Key(QStringLiteral("alt+c")));
        const auto menu = NewMenu(before, 1);
        ASSERT_TRUE(menu.has_value()) << "the Control menu did not open";
        ASSERT_TRUE(Click(QPoint(menu->first.rect.center().x(), menu->second.front())));
        ExpectPlaying();
    }
    void ExpectPlaying()
    {
        EXPECT_TRUE(WaitFor([&] { return ThreadNames(program.processId()).count("ulm-silent-out") > 0; }))
            << "no audio on the silent device";
    }

    // File > Save As..., the name typed into the dialog; the window's
    // caption then names the document.
    void SaveAs(const XWindow& window, const QString& name)
    {
        const std::vector<XWindow> before = Popups(program.processId());
        ASSERT_TRUE(Activate(window)) << "the main window has not the keyboard";
        ASSERT_TRUE(Key(QStringLiteral("alt+f")));
        ASSERT_TRUE(NewMenu(before, 1).has_value()) << "the File menu did not open";
        ASSERT_TRUE(Key(QStringLiteral("a")));
        const std::optional<XWindow> dialog = ShownWindow(QStringLiteral("^Save$"));
        ASSERT_TRUE(dialog.has_value()) << "no save dialog";
        ASSERT_TRUE(Activate(*dialog)) << "the save dialog has not the keyboard";
        ASSERT_TRUE(Key(QStringLiteral("ctrl+a")));
        ASSERT_TRUE(Type(name));
        ASSERT_TRUE(Key(QStringLiteral("Return")));
        const QString title = QStringLiteral("^") + QFileInfo(name).completeBaseName() + QStringLiteral(" - Ulmatra$");
        ASSERT_TRUE(ShownWindow(title).has_value()) << "the caption does not name " << name.toStdString();
    }
};

}  // namespace

TEST_F(SessionX11Test, APatchBuiltByMouseIsPlayedSavedAndReopened)
{
    // A document with a tempo of its own and a wide patcher pane.
    const std::string start = PathOf("start.plh");
    {
        std::ofstream out(start, std::ios::binary);
        out << ".plh 0.6\ntempo:\n\t100\nsplitter:\n\t500\nvisual1:\n\t500\n\t1\n\t1\n"
               "contraptions:\nconnections:\ncontrollers:\nend\n";
    }
    const std::string started = ReadFile(start);

    Start({QString::fromStdString(start)});
    std::optional<XWindow> window = ShownWindow(QStringLiteral("^start - Ulmatra$"));
    ASSERT_TRUE(window.has_value()) << Errors().toStdString();

    // A TestGen (Signal Generators, first) and below it a SoundOut
    // (Input / Output, second), on the patcher pane at the left.
    const QPoint gen = window->rect.topLeft() + QPoint(60, 140);
    const QPoint out = window->rect.topLeft() + QPoint(90, 300);
    PlaceContraption(gen, 1, 0);
    PlaceContraption(out, 0, 1);
    const std::optional<QPoint> outlet = OutletOf(gen);
    ASSERT_TRUE(outlet.has_value()) << "no TestGen on the patcher";
    // Its outlet to the SoundOut's left inlet, and again to the right one.
    ASSERT_TRUE(Drag(*outlet, out + QPoint(12, 2), 8));
    ASSERT_TRUE(Drag(*outlet, out + QPoint(32, 2), 8));

    EnableAudio(*window);
    SaveAs(*window, QStringLiteral("session.plh"));
    window = ShownWindow(QStringLiteral("^session - Ulmatra$"));
    ASSERT_TRUE(window.has_value());
    ASSERT_NO_FATAL_FAILURE(Close(*window));

    // The saved patch: the two contraptions where they were placed, the
    // two wires, the document's tempo; the document started with is as it
    // was.
    const std::string session = PathOf("session.plh");
    const SavedPatch saved = ReadPatch(session);
    EXPECT_EQ(saved.tempo, 100.0);
    ASSERT_EQ(saved.contraptions.size(), 2u) << ReadFile(session);
    ASSERT_EQ(saved.contraptions.count("TestGen_1"), 1u) << ReadFile(session);
    ASSERT_EQ(saved.contraptions.count("SoundOut"), 1u) << ReadFile(session);
    EXPECT_EQ(saved.contraptions.at("TestGen_1").type, "TestGen");
    EXPECT_EQ(saved.contraptions.at("SoundOut").type, "SoundOut");
    EXPECT_EQ(saved.contraptions.at("SoundOut").place - saved.contraptions.at("TestGen_1").place, out - gen);
    EXPECT_EQ(saved.wires, (std::set<std::string>{"TestGen_1 0 -> SoundOut 0", "TestGen_1 0 -> SoundOut 1"}));
    EXPECT_EQ(ReadFile(start), started);

    // Reopened, it plays at once and saves to the same text.
    Start({QString::fromStdString(session), QStringLiteral("/STARTDACS")});
    window = ShownWindow(QStringLiteral("^session - Ulmatra$"));
    ASSERT_TRUE(window.has_value()) << Errors().toStdString();
    ExpectPlaying();
    SaveAs(*window, QStringLiteral("again.plh"));
    window = ShownWindow(QStringLiteral("^again - Ulmatra$"));
    ASSERT_TRUE(window.has_value());
    Close(*window);
    EXPECT_EQ(ReadFile(PathOf("again.plh")), ReadFile(session));
}
