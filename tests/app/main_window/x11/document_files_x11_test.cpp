// The sound files of documents as a user meets them under a window manager,
// with documents the program writes and tones made by its WAVE writer: a
// document whose folder is renamed while it is open and is then saved as
// into the renamed folder names its files beside it; a document opened
// through a link to its file (by the command line, the Open dialog and the
// recent files) plays the files beside that file, and Ctrl+S writes that
// file and keeps the link; a Cut whose copied text Paste could not read
// back is refused, and leaves the patch and its selection as they were.
//
// Driven by xdotool; every step waits for the window or the state it needs.
// Without an X display the tests skip.
#include "app/services/app_settings.h"
#include "engine/model/contraption.h"
#include "platform/threads/mutex.h"
#include "signal/property.h"
#include "soundfile/wave_format.h"
#include "soundfile/wave_out_file.h"
#include "tests/app/main_window/x11/program_x11_support.h"

#include <QGuiApplication>
#include <QPalette>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Where the documents put their contraptions on the patcher, and a point
// of a node's body that its caption leaves free.
const QPoint FirstPlayerAt(40, 30);
const QPoint SecondPlayerAt(160, 30);
const QPoint OutAt(40, 130);
const QPoint IntoFill(2, 8);

// Half a second of a stereo tone, period samples long, written by the
// program's WAVE writer; false when it could not be written.
bool MakeTone(const std::string& path, int period)
{
    constexpr std::uint32_t frames = 22050;
    std::vector<short> samples(2 * frames);
    for (std::uint32_t f = 0; f < frames; ++f)
        samples[2 * f] = samples[2 * f + 1] =
            static_cast<short>(16000 * std::sin(6.283185307179586 * static_cast<double>(f % period) / period));
    PLWaveOutFile file(path.c_str(), 44100, 2, true);
    return file.IsOpen() && file.Write(samples.data(), frames) == frames && file.Close();
}

// The largest magnitude of the samples of a 16-bit WAVE file; none when it
// is no such file.
std::optional<int> Peak(const std::string& path)
{
    SoundfileFormatInfo info;
    ReadWaveFormat(path.c_str(), info);
    if (!info.valid || info.format != PLSampleFormat16)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(info.dataOffset));
    std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frameCount) * info.channels);
    in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
    int most = 0;
    for (const std::int16_t v : samples)
        most = std::max(most, std::abs(static_cast<int>(v)));
    return most;
}

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The start of a loop player's record as the document holds it, up to the
// name of the file it plays.
std::string PlayerRecord(int n, const std::string& name)
{
    return "\n\tLoopPlayer\tLoopPlayer_" + std::to_string(n) + "\t{ \"" + name + "\", ";
}

class DocumentFilesX11Test : public ProgramX11Fixture {
protected:
    // A document written by the core at path: a loop player for each name
    // (at FirstPlayerAt, then SecondPlayerAt), the first wired into both
    // inlets of a SoundOut (at OutAt).
    static void WriteLoopDocument(const std::string& path, const std::vector<std::string>& names)
    {
        WriteCoreDocument(path, [&names](PLDocument& d) {
            PLContraption* out = d.CreateContraption("SoundOut", "SoundOut");
            ASSERT_NE(out, nullptr);
            out->SetPatcherPosition(OutAt.x(), OutAt.y());
            for (std::size_t i = 0; i < names.size(); ++i) {
                PLContraption* player = d.CreateContraption("LoopPlayer", "");
                ASSERT_NE(player, nullptr);
                const QPoint at = i == 0 ? FirstPlayerAt : SecondPlayerAt;
                player->SetPatcherPosition(at.x(), at.y());
                {
                    platform::LockGuard graph(d.GetSignalContext()->lock);
                    auto* file =
                        dynamic_cast<MGCStringProperty*>(player->GetProcessor()->GetPropertyTable()->GetProperty(0));
                    ASSERT_NE(file, nullptr);
                    file->Set(names[i].c_str());
                }
                if (i == 0) {
                    ASSERT_TRUE(d.Connect(player, 0, out, 0));
                    ASSERT_TRUE(d.Connect(player, 1, out, 1));
                }
            }
        });
    }

    // Keys typed into a dialog of that caption once it has the keyboard:
    // the path typed over its file name, then Return.
    static void TypeIntoDialog(const QString& caption, const std::string& path)
    {
        ASSERT_TRUE(FocusedWindow(caption).has_value()) << "no " << caption.toStdString() << " with the keys";
        ASSERT_TRUE(Key(QStringLiteral("ctrl+a")));
        ASSERT_TRUE(Type(QString::fromStdString(path)));
        ASSERT_TRUE(Key(QStringLiteral("Return")));
        ASSERT_TRUE(WaitForNoWindow(caption));
    }

    // At least count menus of the program are shown, waited for.
    bool MenusShown(std::size_t count)
    {
        return WaitFor([&] { return Popups(program.processId()).size() >= count; }, 10000);
    }

    // File > Save As... by its keys, the path typed into the save dialog;
    // the caption then names the file saved.
    void SaveAs(const std::string& path)
    {
        ASSERT_TRUE(Key(QStringLiteral("alt+f")));
        ASSERT_TRUE(MenusShown(1)) << "the File menu did not open";
        ASSERT_TRUE(Key(QStringLiteral("a")));
        ASSERT_NO_FATAL_FAILURE(TypeIntoDialog(QStringLiteral("^Save$"), path));
        const QString title = QStringLiteral("^") + QString::fromStdString(fs::path(path).stem().string()) +
            QStringLiteral(" - Ulmatra$");
        ASSERT_TRUE(FocusedWindow(title).has_value()) << "the caption does not name " << path;
    }

    // Ctrl+E, Return in the export window, the path typed into its save
    // dialog: one bar exported into path, and the main window of that
    // caption has the keys again.
    void Export(const QString& main, const std::string& path)
    {
        ASSERT_TRUE(Key(QStringLiteral("ctrl+e")));
        ASSERT_TRUE(FocusedWindow(QStringLiteral("^Export as Wave File\\.\\.\\.$")).has_value())
            << "Ctrl+E showed no export window";
        ASSERT_TRUE(Key(QStringLiteral("Return")));
        ASSERT_NO_FATAL_FAILURE(TypeIntoDialog(QStringLiteral("^Save Pattern as\\.\\.\\.$"), path));
        ASSERT_TRUE(WaitFor([&] {
            SoundfileFormatInfo info;
            ReadWaveFormat(path.c_str(), info);
            return info.valid && info.frameCount == 88200;
        })) << "the export wrote no "
            << path;
        ASSERT_TRUE(FocusedWindow(main).has_value()) << "the main window has not the keys after the export";
    }
};

}  // namespace

// proj/doc.plh plays a.wav and sub/b.wav beside it. Opened, its folder
// renamed to proj2 (as a file manager does it), saved as proj2/saved.plh:
// the saved document names both files by the path below itself, where they
// are now, as the same files the document played.
TEST_F(DocumentFilesX11Test, ADocumentWhoseFolderWasRenamedNamesItsFilesWhereTheyAreNow)
{
    const fs::path proj = fs::path(PathOf("proj"));
    fs::create_directories(proj / "sub");
    ASSERT_TRUE(MakeTone((proj / "a.wav").string(), 100));
    ASSERT_TRUE(MakeTone((proj / "sub" / "b.wav").string(), 150));
    ASSERT_NO_FATAL_FAILURE(WriteLoopDocument((proj / "doc.plh").string(), {"a.wav", "sub/b.wav"}));

    Start({QString::fromStdString((proj / "doc.plh").string())});
    ASSERT_TRUE(FocusedWindow(QStringLiteral("^doc - Ulmatra$")).has_value()) << Errors().toStdString();
    const fs::path proj2 = fs::path(PathOf("proj2"));
    fs::rename(proj, proj2);

    ASSERT_NO_FATAL_FAILURE(SaveAs((proj2 / "saved.plh").string()));
    const std::string saved = ReadFile((proj2 / "saved.plh").string());
    EXPECT_NE(saved.find(PlayerRecord(1, "a.wav")), std::string::npos) << saved;
    EXPECT_NE(saved.find(PlayerRecord(2, "sub/b.wav")), std::string::npos) << saved;
    EXPECT_EQ(Count(saved, "\n\tLoopPlayer\t"), 2) << saved;
    const std::optional<XWindow> window = FocusedWindow(QStringLiteral("^saved - Ulmatra$"));
    ASSERT_TRUE(window.has_value());
    Close(*window);
}

// p/doc.plh plays a.wav beside it; elsewhere/link.plh is a link to
// ../p/doc.plh. Opened through the link by each of the program's doors, the
// document is p/doc.plh: its caption names it, its export plays the tone,
// and after an edit Ctrl+S writes p/doc.plh and keeps the link.
TEST_F(DocumentFilesX11Test, ADocumentOpenedThroughALinkIsTheFileItLeadsTo)
{
    const fs::path p = fs::path(PathOf("p"));
    const fs::path elsewhere = fs::path(PathOf("elsewhere"));
    fs::create_directories(p);
    fs::create_directories(elsewhere);
    ASSERT_TRUE(MakeTone((p / "a.wav").string(), 100));
    fs::create_symlink("../p/doc.plh", elsewhere / "link.plh");
    const QString link = QString::fromStdString((elsewhere / "link.plh").string());
    // The main window, however its caption names the document; the caption
    // is checked on its own.
    const QString main = QStringLiteral("^(doc|link) - Ulmatra$");
    enum class Door { CommandLine, OpenDialog, RecentFiles };
    const std::pair<Door, const char*> doors[] = {{Door::CommandLine, "the command line"},
                                                  {Door::OpenDialog, "the Open dialog"},
                                                  {Door::RecentFiles, "recent files"}};
    for (const auto& [door, what] : doors) {
        SCOPED_TRACE(what);
        ASSERT_NO_FATAL_FAILURE(WriteLoopDocument((p / "doc.plh").string(), {"a.wav"}));
        const std::string before = ReadFile((p / "doc.plh").string());
        // The program's recent files: the link, as a run before left it.
        PLSettingsStore(PathOf("config") + "/Fernhollow/Ulmatra/0.8/settings.ini")
            .WriteString(PLProductSettingsKey(PLClosedFilesKey), "File_0", link.toStdString());

        if (door == Door::CommandLine) {
            Start({link});
        } else {
            Start({});
            ASSERT_TRUE(FocusedWindow(QStringLiteral("^Untitled - Ulmatra$")).has_value()) << Errors().toStdString();
            if (door == Door::OpenDialog) {
                ASSERT_TRUE(Key(QStringLiteral("ctrl+o")));
                ASSERT_NO_FATAL_FAILURE(TypeIntoDialog(QStringLiteral("^Open$"), link.toStdString()));
            } else {
                // File > Reopen > its first entry, by their keys.
                ASSERT_TRUE(Key(QStringLiteral("alt+f")));
                ASSERT_TRUE(MenusShown(1)) << "the File menu did not open";
                ASSERT_TRUE(Key(QStringLiteral("r")));
                ASSERT_TRUE(MenusShown(2)) << "the Reopen menu did not open";
                ASSERT_TRUE(Key(QStringLiteral("0")));
            }
        }
        const std::optional<XWindow> window = FocusedWindow(main);
        ASSERT_TRUE(window.has_value()) << "the document did not open " << Errors().toStdString();
        EXPECT_FALSE(ShownWindows(QStringLiteral("^doc - Ulmatra$")).empty()) << "the caption does not name doc.plh";

        // The tone beside p/doc.plh plays.
        const std::string exported = PathOf("export.wav");
        fs::remove(exported);
        ASSERT_NO_FATAL_FAILURE(Export(main, exported));
        EXPECT_GT(Peak(exported).value_or(0), 10000) << "the export is silent";

        // The loop player dragged 40 pixels right, and Ctrl+S.
        const std::optional<QPoint> patcher = WaitForPatcher(*window);
        ASSERT_TRUE(patcher.has_value()) << "no patcher on the screen";
        const QPoint node = *patcher + FirstPlayerAt + QPoint(20, 9);
        ASSERT_TRUE(Drag(node, node + QPoint(40, 0), 4));
        ASSERT_TRUE(Key(QStringLiteral("ctrl+s")));
        ASSERT_TRUE(WaitFor([&] {
            return ReadFile((p / "doc.plh").string()) != before || !fs::is_symlink(elsewhere / "link.plh");
        })) << "Ctrl+S wrote nothing";
        EXPECT_NE(ReadFile((p / "doc.plh").string()), before) << "Ctrl+S did not write p/doc.plh";
        ASSERT_TRUE(fs::is_symlink(elsewhere / "link.plh")) << "the save replaced the link";
        EXPECT_EQ(fs::read_symlink(elsewhere / "link.plh"), "../p/doc.plh");
        const std::string saved = ReadFile((p / "doc.plh").string());
        EXPECT_NE(saved.find(PlayerRecord(1, "a.wav")), std::string::npos) << saved;
        ASSERT_NO_FATAL_FAILURE(Close(*window));
    }
}

// A patch folder 4,035 characters deep, opened through a short link to it,
// holds a loop player of a file whose name is 150 characters long: the
// document keeps the name, and a copy the file's full path, longer than a
// document keeps. Ctrl+A and Ctrl+X: the Cut is refused with a message, and
// the patch and its selection stay; Ctrl+V finds nothing to paste; saved
// as, the document holds both contraptions.
TEST_F(DocumentFilesX11Test, ACutThatPasteCouldNotReadBackIsRefused)
{
    std::string deep = PathOf("deep");
    for (char c = 'a'; deep.size() + 241 < 4035; ++c)
        deep += "/" + std::string(240, c);
    deep += "/" + std::string(4035 - deep.size() - 1, 'z');
    ASSERT_EQ(deep.size(), 4035u);
    fs::create_directories(deep);
    const std::string shortcut = PathOf("short");
    fs::create_directory_symlink(deep, shortcut);
    const std::string name = std::string(146, 's') + ".wav";
    // The file's own path is longer than the system takes: it is reached
    // through the link, and removed that way at the end.
    struct Remove {
        std::string file;
        ~Remove() { fs::remove(file); }
    } sample{shortcut + "/" + name};
    ASSERT_TRUE(MakeTone(sample.file, 100));
    ASSERT_NO_FATAL_FAILURE(WriteLoopDocument(shortcut + "/doc.plh", {name}));

    Start({QString::fromStdString(shortcut + "/doc.plh")});
    const QString main = QStringLiteral("^doc - Ulmatra$");
    const std::optional<XWindow> window = FocusedWindow(main);
    ASSERT_TRUE(window.has_value()) << Errors().toStdString();
    const std::optional<QPoint> patcher = WaitForPatcher(*window);
    ASSERT_TRUE(patcher.has_value()) << "no patcher on the screen";
    ASSERT_TRUE(Click(*patcher + QPoint(150, 300)));
    ASSERT_TRUE(Key(QStringLiteral("ctrl+a")));
    const QColor selected = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
    auto nodesShow = [&](const QColor& color) {
        return WaitFor([&] {
            for (const QPoint at : {FirstPlayerAt, OutAt})
                if (!Near(Pixel(*patcher + at + IntoFill), color.rgb(), 12))
                    return false;
            return true;
        });
    };
    ASSERT_TRUE(nodesShow(selected)) << "Ctrl+A shows no selection";

    ASSERT_TRUE(Key(QStringLiteral("ctrl+x")));
    ASSERT_TRUE(FocusedWindow(QStringLiteral("^Ulmatra$"), 10000).has_value()) << "the Cut was not refused";
    ASSERT_TRUE(Key(QStringLiteral("Return")));
    ASSERT_TRUE(WaitForNoWindow(QStringLiteral("^Ulmatra$")));
    ASSERT_TRUE(FocusedWindow(main).has_value());
    EXPECT_TRUE(nodesShow(selected)) << "a node is gone or no longer selected";

    ASSERT_TRUE(Key(QStringLiteral("ctrl+v")));
    ASSERT_TRUE(Key(QStringLiteral("ctrl+s")));
    ASSERT_TRUE(KeysHandled()) << "Alt+F did nothing";
    ASSERT_NO_FATAL_FAILURE(SaveAs(PathOf("kept.plh")));
    const std::string kept = ReadFile(PathOf("kept.plh"));
    EXPECT_EQ(Count(kept, "\n\tLoopPlayer\tLoopPlayer_1\t"), 1) << kept;
    EXPECT_EQ(Count(kept, "\n\tSoundOut\tSoundOut\t"), 1) << kept;
    EXPECT_EQ(Count(kept, "\n\tLoopPlayer\t"), 1) << kept;
    const std::optional<XWindow> saved = FocusedWindow(QStringLiteral("^kept - Ulmatra$"));
    ASSERT_TRUE(saved.has_value());
    Close(*saved);
}
