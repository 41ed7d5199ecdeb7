// The keys in the boxes of the main window and of its toolbars, as a user
// has them under a window manager: with the Transport toolbar floating, a
// click into an editor's box and then into the toolbar's tempo box, and
// the tempo typed there is the tempo saved, no other box changed; the
// program's keys from that box; a click back into the editor, which takes
// the keys back; the toolbar dragged back into its dock with the keys in
// its box, which keeps them, and floated again, which keeps them too;
// presses on other floating toolbars that take no keys, which leave them
// in the tempo box. The File menu's keys from every box, the toolbar
// docked: Ctrl+E, Ctrl+O and Ctrl+N are the program's there, not the box's
// (Ctrl+E is the end of the line in a text box). And after an export, done
// or failed, the keys are in the box that had them before Ctrl+E.
//
// Driven by xdotool; every step waits for the window or the state it needs.
// Keys go wherever the window manager and the program put the keyboard:
// nothing activates a window between the steps. Without an X display the
// tests skip.
#include "engine/model/contraption.h"
#include "soundfile/wave_format.h"
#include "tests/app/main_window/x11/program_x11_support.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace {

const QString MainCaption = QStringLiteral("^combs - Ulmatra$");
const QString TransportCaption = QStringLiteral("^Transport$");
const QString StandardCaption = QStringLiteral("^Standard$");
const QString MetersCaption = QStringLiteral("^Output Meters$");
const QString ExportCaption = QStringLiteral("^Export as Wave File\\.\\.\\.$");
const QString SaveDialogCaption = QStringLiteral("^Save Pattern as\\.\\.\\.$");

// Where the 5Combs lies on the patcher, and comb 4's Frequency box in its
// editor in the properties pane's corner: the editor's frame (3), and the
// box's middle in the editor's client area.
const QPoint CombsAt(40, 30);
const QPoint Comb4Box(3 + 153 + 25, 3 + 145 + 10);
const QPoint Comb1Box(3 + 153 + 25, 3 + 73 + 10);
// The width of the document's patcher pane.
constexpr int PatcherWidth = 200;

// The frequencies of the 5Combs in a saved document: comb 1's (110 Hz
// unless typed), 220, 440, comb 4's, 1760 Hz.
std::string CombsWith(const std::string& comb4, const std::string& comb1 = "110")
{
    return ", " + comb1 + ", 220, 440, " + comb4 + ", 1760, ";
}

// The document, in the folder docs: a 5Combs whose editor is open, wired to
// a SoundOut, with a patcher pane 200 pixels wide.
class ToolbarKeysX11Test : public ProgramX11Fixture {
protected:
    void SetUp() override
    {
        ProgramX11Fixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("docs")));
        document = PathOf("docs/combs.plh");
    }

    void WriteDocument()
    {
        ASSERT_NO_FATAL_FAILURE(WriteCoreDocument(
            document,
            [](PLDocument& d) {
                PLContraption* combs = d.CreateContraption("5Combs", "");
                PLContraption* out = d.CreateContraption("SoundOut", "SoundOut");
                ASSERT_TRUE(combs && out);
                combs->SetPatcherPosition(CombsAt.x(), CombsAt.y());
                out->SetPatcherPosition(40, 130);
                ASSERT_TRUE(d.Connect(combs, 0, out, 0));
            },
            PatcherWidth));
    }

    // The Transport toolbar floating with its top-left corner at a point of
    // the screen, as a start after it was left there.
    void FloatTransportAt(QPoint at) { FloatToolbarAt("TransportToolbar", at); }
    // A toolbar of the main window (by its name) so.
    void FloatToolbarAt(const std::string& toolbar, QPoint at)
    {
        PLSettingsStore store{std::filesystem::path(PathOf("config")) / "Fernhollow/Ulmatra/0.8/settings.ini"};
        const std::string key = PLProductSettingsKey("Toolbars\\" + toolbar);
        for (const auto& [name, value] : {std::pair<const char*, std::string>{"Rev", "2"},
                                          {"Visible", "1"},
                                          {"DockedTo", "+"},
                                          {"DockRow", "0"},
                                          {"DockPos", "209"},
                                          {"FloatLeft", std::to_string(at.x())},
                                          {"FloatTop", std::to_string(at.y())},
                                          {"FloatRightX", "0"}})
            ASSERT_TRUE(store.WriteString(key, name, value));
    }

    // Starts the program with the document written anew: the main window
    // with the keys, and where its patcher and its properties pane's
    // content begin on the screen; the 5Combs' editor opened by a double
    // click on its node, in the pane's corner.
    void StartWithDocument()
    {
        ASSERT_NO_FATAL_FAILURE(WriteDocument());
        Start({QString::fromStdString(document)});
        const std::optional<XWindow> window = FocusedWindow(MainCaption);
        ASSERT_TRUE(window.has_value()) << Errors().toStdString();
        main = *window;
        const std::optional<QPoint> patcher = WaitForPatcher(main);
        ASSERT_TRUE(patcher.has_value()) << "no patcher on the screen";
        patcherTop = patcher->y();
        const std::optional<QPoint> corner = WaitForPane(main, *patcher, PatcherWidth);
        ASSERT_TRUE(corner.has_value()) << "no properties pane on the screen";
        pane = *corner;
        ASSERT_TRUE(Click(*patcher + CombsAt + QPoint(20, 9), 2));
        ASSERT_TRUE(WaitFor([&] { return !Tile(Pixel(pane + QPoint(1, 1))); })) << "no editor";
        // The splash, captioned as the program's message boxes are, gone.
        ASSERT_TRUE(WaitForNoWindow(QStringLiteral("^Ulmatra$")));
    }

    // Ctrl+S: the document saved holds the tempo, comb 4's and comb 1's
    // frequencies, and both contraptions.
    void Saved(const std::string& tempo, const std::string& comb4, const std::string& comb1 = "110")
    {
        ASSERT_TRUE(Key(QStringLiteral("ctrl+s")));
        EXPECT_TRUE(WaitFor([&] {
            const std::string text = ReadFile(document);
            return text.find("tempo:\n\t" + tempo + "\n") != std::string::npos &&
                text.find(CombsWith(comb4, comb1)) != std::string::npos &&
                text.find("\tSoundOut\tSoundOut\t") != std::string::npos;
        })) << "tempo "
            << tempo << ", comb 4 " << comb4 << ", comb 1 " << comb1 << " wanted:\n"
            << ReadFile(document);
    }

    // Ctrl+A, the text typed and Return, in the box that has the keys.
    static void TypeIntoBox(const QString& text)
    {
        ASSERT_TRUE(Key(QStringLiteral("ctrl+a")));
        ASSERT_TRUE(Type(text));
        ASSERT_TRUE(Key(QStringLiteral("Return")));
    }

    std::string document;
    XWindow main;
    int patcherTop = 0;
    QPoint pane;
};

// A point in the first white box met from the top of a rectangle of the
// screen, waited for until it is drawn: in the Transport toolbar, floating
// or docked at the top, its tempo box, the first text box below the main
// window's menu. (A box's white is 35 to 60 pixels wide and at least 4
// high above its text; the buttons' raised edges are white lines, and a
// window not drawn yet is white all over.) The point is 10
// pixels into the box, and skip more: each next click into a box comes to
// another point, as xdotool does not wait for the pointer to move where it
// is, and a second click at once at the same point would be a double
// click, which selects a word.
std::optional<QPoint> WaitForWhiteBox(const QRect& area, int skip = 0)
{
    const auto white = [](const QImage& picture, int x, int y, int w, int h) {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                if (picture.pixel(i, j) != qRgb(255, 255, 255))
                    return false;
        return true;
    };
    std::optional<QPoint> found;
    WaitFor([&] {
        const QImage picture = Grab(area);
        for (int y = 0; y + 4 <= picture.height(); ++y)
            for (int x = 1; x + 61 <= picture.width(); ++x)
                if (!white(picture, x - 1, y, 1, 1) && white(picture, x, y, 35, 4) && !white(picture, x, y, 61, 1)) {
                    found = area.topLeft() + QPoint(x + 10 + skip, y + 7);
                    return true;
                }
        return false;
    });
    return found;
}

// The grip of the toolbar docked in the second row of the main window's top
// dock (the Transport toolbar below the Standard one), waited for until it
// is drawn: a point a few pixels into the row's first toolbar, whose edge is
// the first pixel of the row, at the height of its tempo box, unlike the
// dock's ground at the window's left edge.
std::optional<QPoint> WaitForDockedGrip(const XWindow& window)
{
    const std::optional<QPoint> patcher = WaitForPatcher(window);
    if (!patcher)
        return std::nullopt;
    const QRect& w = window.rect;
    const std::optional<QPoint> tempo = WaitForWhiteBox(QRect(w.x(), w.y(), w.width(), patcher->y() - w.y()));
    if (!tempo)
        return std::nullopt;
    std::optional<QPoint> found;
    WaitFor([&] {
        const QImage row = Grab(QRect(w.x(), tempo->y(), tempo->x() - w.x(), 1));
        for (int x = 1; x < row.width(); ++x)
            if (!Near(row.pixel(x, 0), row.pixel(0, 0), 4)) {
                found = QPoint(w.x() + x + 5, tempo->y());
                return true;
            }
        return false;
    });
    return found;
}

}  // namespace

// The reported steps, with the toolbar floating over the main window and
// away from it.
TEST_F(ToolbarKeysX11Test, TheTempoTypedIntoTheFloatingToolbarIsTheTempoSaved)
{
    for (const QPoint at : {QPoint(560, 520), QPoint(900, 800)}) {
        SCOPED_TRACE(at.x() == 560 ? "over the main window" : "away from the main window");
        if (program.state() != QProcess::NotRunning) {
            ASSERT_NO_FATAL_FAILURE(Close(main));
        }
        ASSERT_NO_FATAL_FAILURE(FloatTransportAt(at));
        ASSERT_NO_FATAL_FAILURE(StartWithDocument());
        const std::optional<XWindow> transport = ShownWindow(TransportCaption);
        ASSERT_TRUE(transport.has_value());
        ASSERT_TRUE(WaitFor([&] {
            const std::optional<XWindow> now = WindowInfo(transport->id);
            return now && now->rect.topLeft() == at;
        })) << "the toolbar is not where it was left";
        const std::optional<QPoint> tempo = WaitForWhiteBox(transport->rect);
        ASSERT_TRUE(tempo.has_value()) << "no tempo box in the toolbar";

        // Comb 4's box, then the toolbar's tempo box: its window has the
        // keys; the tempo typed there is the tempo saved.
        ASSERT_TRUE(Click(pane + Comb4Box));
        ASSERT_TRUE(Click(*tempo));
        ASSERT_TRUE(WaitFor([&] { return HasFocus(transport->id); })) << "the toolbar did not take the keys";
        ASSERT_TRUE(Key(QStringLiteral("ctrl+a")));
        ASSERT_TRUE(Type(QStringLiteral("100")));
        ASSERT_TRUE(Key(QStringLiteral("Return")));
        ASSERT_NO_FATAL_FAILURE(Saved("100", "880"));

        // Ctrl+E from there, and Escape.
        ASSERT_TRUE(Key(QStringLiteral("ctrl+e")));
        ASSERT_TRUE(FocusedWindow(ExportCaption, 10000).has_value()) << "Ctrl+E did nothing";
        ASSERT_TRUE(Key(QStringLiteral("Escape")));
        ASSERT_TRUE(WaitForNoWindow(ExportCaption));

        // A click back into comb 4's box takes the keys back.
        ASSERT_TRUE(Click(pane + Comb4Box + QPoint(10, 0)));
        ASSERT_TRUE(WaitFor([&] { return HasFocus(main.id); })) << "the main window did not take the keys back";
        ASSERT_TRUE(Key(QStringLiteral("ctrl+a")));
        ASSERT_TRUE(Type(QStringLiteral("500")));
        ASSERT_TRUE(Key(QStringLiteral("Return")));
        ASSERT_NO_FATAL_FAILURE(Saved("100", "500"));

        // The tempo box again; the toolbar dragged by its caption into the
        // top dock, beside the Standard toolbar: the box keeps the keys.
        ASSERT_TRUE(Click(*tempo + QPoint(15, 0)));
        ASSERT_TRUE(WaitFor([&] { return HasFocus(transport->id); }));
        const QPoint from = transport->rect.topLeft() + QPoint(40, 8);
        const QPoint to(main.rect.x() + 320, patcherTop - 14);
        ASSERT_TRUE(Drag(from, to, 8));
        ASSERT_TRUE(WaitForNoWindow(TransportCaption)) << "the toolbar did not dock";
        ASSERT_TRUE(WaitFor([&] { return HasFocus(main.id); }));
        ASSERT_TRUE(Key(QStringLiteral("ctrl+a")));
        ASSERT_TRUE(Type(QStringLiteral("90")));
        ASSERT_TRUE(Key(QStringLiteral("Return")));
        ASSERT_NO_FATAL_FAILURE(Saved("90", "500"));

        // Dragged by its grip out of the dock again, floating: the box
        // still has the keys.
        const std::optional<QPoint> grip = WaitForDockedGrip(main);
        ASSERT_TRUE(grip.has_value()) << "no docked toolbar's grip";
        ASSERT_TRUE(Drag(*grip, at + QPoint(40, 8), 8));
        const std::optional<XWindow> floating = ShownWindow(TransportCaption);
        ASSERT_TRUE(floating.has_value()) << "the toolbar did not float";
        ASSERT_TRUE(WaitFor([&] { return HasFocus(floating->id); })) << "the floating toolbar did not take the keys";
        ASSERT_NO_FATAL_FAILURE(TypeIntoBox(QStringLiteral("95")));
        ASSERT_NO_FATAL_FAILURE(Saved("95", "500"));
    }
    Close(main);
}

// With the Transport toolbar's tempo box holding the keys, presses that
// take no keys on the other floating toolbars (a drag of the Standard
// toolbar by its caption, a press on an empty part of it, a press on the
// floating meters) leave them there: the tempo typed next is the tempo
// saved, and the editor's box keeps its value.
TEST_F(ToolbarKeysX11Test, APressOnAnotherFloatingToolbarLeavesTheKeysInTheTempoBox)
{
    ASSERT_NO_FATAL_FAILURE(FloatToolbarAt("StandardToolbar", QPoint(100, 620)));
    ASSERT_NO_FATAL_FAILURE(FloatTransportAt(QPoint(72, 376)));
    ASSERT_NO_FATAL_FAILURE(FloatToolbarAt("OutputMetersToolbar", QPoint(700, 760)));
    ASSERT_NO_FATAL_FAILURE(StartWithDocument());
    const std::optional<XWindow> transport = ShownWindow(TransportCaption);
    ASSERT_TRUE(transport.has_value());
    ASSERT_TRUE(ShownWindow(StandardCaption).has_value());
    const std::optional<XWindow> meters = WaitForWindow(MetersCaption);
    ASSERT_TRUE(meters.has_value());
    // (The program's splash may lie over the toolbar at first.)
    ASSERT_TRUE(WaitFor([&] {
        const QRect r = transport->rect.adjusted(2, 2, -2, -2);
        return ShowsAt(transport->id, r.topLeft()) && ShowsAt(transport->id, r.bottomRight());
    })) << "the toolbar is not shown whole";
    const std::optional<QPoint> tempo = WaitForWhiteBox(transport->rect);
    ASSERT_TRUE(tempo.has_value()) << "no tempo box in the toolbar";

    ASSERT_TRUE(Click(pane + Comb1Box));
    ASSERT_NO_FATAL_FAILURE(TypeIntoBox(QStringLiteral("300")));
    ASSERT_TRUE(Click(*tempo));
    ASSERT_TRUE(WaitFor([&] { return HasFocus(transport->id); })) << "the toolbar did not take the keys";
    ASSERT_NO_FATAL_FAILURE(TypeIntoBox(QStringLiteral("150")));
    ASSERT_NO_FATAL_FAILURE(Saved("150", "880", "300"));

    // The Standard toolbar where it is now.
    const auto standard = [] {
        const std::optional<XWindow> shown = ShownWindow(StandardCaption);
        return shown ? shown->rect : QRect();
    };
    const struct {
        const char* what;
        std::function<bool()> press;
        const char* tempo;  // typed after the press
    } presses[] = {
        {"Standard's caption dragged down",
         [&] {
             const QPoint caption = standard().topLeft() + QPoint(40, 7);
             return Drag(caption, caption + QPoint(0, 170), 8) &&
                 WaitFor([&] { return standard().topLeft().y() > caption.y() + 100; });
         },
         "160"},
        {"an empty part of Standard pressed", [&] { return Click(standard().bottomRight() - QPoint(8, 8)); }, "170"},
        {"the floating meters pressed", [&] { return Click(meters->rect.center()); }, "180"},
    };
    for (const auto& p : presses) {
        SCOPED_TRACE(p.what);
        ASSERT_TRUE(p.press());
        ASSERT_TRUE(WaitFor([&] { return HasFocus(transport->id); })) << "the toolbar lost the keys";
        ASSERT_NO_FATAL_FAILURE(TypeIntoBox(QString::fromLatin1(p.tempo)));
        ASSERT_NO_FATAL_FAILURE(Saved(p.tempo, "880", "300"));
    }
    Close(main);
}

// Comb 4's box has the keys; Ctrl+E (or the File menu's item), Return, a
// file name and Return export the patch (a short export, often done before
// the progress window shows) or fail (a folder that takes no file, whoever
// the user is: /sys). Then the keys are in comb 4's box again, as after
// every other dialog: Ctrl+A and Delete empty the box, not the patch, and
// what is typed is comb 4's frequency. With the Transport toolbar docked
// and floating.
TEST_F(ToolbarKeysX11Test, AfterAnExportTheKeysAreInTheBoxThatHadThemBefore)
{
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("takes")));
    const struct {
        const char* what;
        bool floating;
        const char* file;
        bool fails;
        const char* typed;
        bool byMenu = false;  // File > Export as Wave File (Alt+F, E) in place of Ctrl+E
    } exports[] = {
        {"an export done", false, "takes/done.wav", false, "301"},
        {"an export failed", false, "/sys/failed.wav", true, "302"},
        {"an export done from the File menu", false, "takes/menu.wav", false, "304", true},
        {"an export done, the toolbar floating", true, "takes/floating.wav", false, "303"},
    };
    int k = 0;
    for (const auto& e : exports) {
        SCOPED_TRACE(e.what);
        if (program.state() != QProcess::NotRunning) {
            ASSERT_NO_FATAL_FAILURE(Close(main));
        }
        if (e.floating) {
            ASSERT_NO_FATAL_FAILURE(FloatTransportAt(QPoint(900, 800)));
        }
        ASSERT_NO_FATAL_FAILURE(StartWithDocument());
        if (e.floating) {
            ASSERT_TRUE(ShownWindow(TransportCaption).has_value());
        }
        ASSERT_TRUE(Click(pane + Comb4Box + QPoint(2 * k++, 0)));

        if (e.byMenu) {
            ASSERT_TRUE(Key(QStringLiteral("alt+f")));
            ASSERT_TRUE(WaitFor([&] { return !Popups(program.processId()).empty(); })) << "no File menu";
            ASSERT_TRUE(Key(QStringLiteral("e")));
        } else {
            ASSERT_TRUE(Key(QStringLiteral("ctrl+e")));
        }
        ASSERT_TRUE(FocusedWindow(ExportCaption, 10000).has_value()) << "the export window did not open";
        ASSERT_TRUE(Key(QStringLiteral("Return")));
        ASSERT_TRUE(FocusedWindow(SaveDialogCaption).has_value()) << "no file dialog";
        const QString name = QString::fromLatin1(e.file);
        const std::string file = name.startsWith(QLatin1Char('/')) ? name.toStdString() : PathOf(name);
        ASSERT_TRUE(Key(QStringLiteral("ctrl+a")));
        ASSERT_TRUE(Type(QString::fromStdString(file)));
        ASSERT_TRUE(Key(QStringLiteral("Return")));
        if (e.fails) {
            // Said as a file that cannot be made, or (where the user may
            // write there, as root) as a drive without space, after which
            // the export window asks again and Escape gives up.
            const QString message = QStringLiteral("^(Ulmatra|Not enough disk space)$");
            const QString noSpace = QStringLiteral("^Not enough disk space$");
            ASSERT_TRUE(FocusedWindow(message).has_value()) << "the failure was not said";
            const bool asksAgain = !ShownWindows(noSpace).empty();
            ASSERT_TRUE(Key(QStringLiteral("Return")));
            ASSERT_TRUE(WaitForNoWindow(message));
            if (asksAgain) {
                ASSERT_TRUE(FocusedWindow(ExportCaption).has_value());
                ASSERT_TRUE(Key(QStringLiteral("Escape")));
            }
        } else {
            ASSERT_TRUE(WaitFor([&] {
                SoundfileFormatInfo info;
                ReadWaveFormat(file.c_str(), info);
                return info.valid && info.frameCount > 0;
            })) << "nothing exported";
        }
        ASSERT_TRUE(WaitForNoWindow(QStringLiteral("^Exporting Wave File\\.\\.\\.$")));
        ASSERT_TRUE(WaitForNoWindow(SaveDialogCaption));
        ASSERT_TRUE(WaitForNoWindow(ExportCaption));
        ASSERT_TRUE(FocusedWindow(MainCaption).has_value());

        ASSERT_TRUE(Key(QStringLiteral("ctrl+a")));
        ASSERT_TRUE(Key(QStringLiteral("Delete")));
        ASSERT_TRUE(Type(QString::fromLatin1(e.typed)));
        ASSERT_TRUE(Key(QStringLiteral("Return")));
        ASSERT_NO_FATAL_FAILURE(Saved("120", e.typed));
    }
    Close(main);
}

// The toolbar docked: Ctrl+E and Ctrl+O from an editor's box and from the
// tempo box open the export window and the Open dialog, and Ctrl+S from
// each saves what was typed there.
TEST_F(ToolbarKeysX11Test, TheFileMenusKeysWorkFromEveryBox)
{
    ASSERT_NO_FATAL_FAILURE(StartWithDocument());
    const std::optional<QPoint> tempo =
        WaitForWhiteBox(QRect(main.rect.x(), main.rect.y(), main.rect.width(), patcherTop - main.rect.y()));
    ASSERT_TRUE(tempo.has_value()) << "no tempo box in the top dock";
    const struct {
        const char* box;
        QPoint at;
        const char* typed;
        const char* tempo;  // saved after the typing
        const char* comb4;
    } boxes[] = {
        {"comb 4's box", pane + Comb4Box, "500", "120", "500"},
        {"the tempo box", *tempo, "130", "130", "500"},
    };
    const struct {
        const char* key;
        QString window;  // the window it opens, which Escape closes again
    } keys[] = {
        {"ctrl+e", ExportCaption},
        {"ctrl+o", QStringLiteral("^Open$")},
    };
    int k = 0;
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.box);
        // (Each click at another point: see WaitForWhiteBox.)
        ASSERT_TRUE(Click(b.at + QPoint(2 * k++, 0)));
        ASSERT_TRUE(FocusedWindow(MainCaption).has_value());
        ASSERT_TRUE(Key(QStringLiteral("ctrl+a")));
        ASSERT_TRUE(Type(QString::fromLatin1(b.typed)));
        ASSERT_TRUE(Key(QStringLiteral("Return")));
        ASSERT_NO_FATAL_FAILURE(Saved(b.tempo, b.comb4));
        for (const auto& key : keys) {
            SCOPED_TRACE(key.key);
            ASSERT_TRUE(Click(b.at + QPoint(2 * k++, 0)));
            ASSERT_TRUE(FocusedWindow(MainCaption).has_value());
            ASSERT_TRUE(Key(QString::fromLatin1(key.key)));
            EXPECT_TRUE(FocusedWindow(key.window, 10000).has_value()) << "the key did nothing";
            ASSERT_TRUE(Key(QStringLiteral("Escape")));
            ASSERT_TRUE(WaitForNoWindow(key.window));
        }
    }
    ASSERT_TRUE(FocusedWindow(MainCaption).has_value());
    Close(main);
}
