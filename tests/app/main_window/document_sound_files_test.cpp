// The program with a patch folder that holds its document and its sample:
// copied to another place, opened there, exported; saved into another
// folder and opened again. The export is the program's own, through its
// dialogs, and is compared with what ulmatra-render makes of the same
// document. Contraptions and presets copied in one document and pasted
// into one in another folder play the file that was copied. A document
// opened through "..", a link or "." names the sample beside it by its
// name; a sample path of any length Linux allows is read back whole. A
// full path a document keeps is the sample's by its real folders; every
// save names the sample the document plays, though a file of its name has
// come first since or the linked folder it was opened through has gone.

#include "tests/app/main_window/main_form_test_support.h"

#include "app/program_windows.h"
#include "app/system_clipboard.h"
#include "contraptions/generators/loop_player_editor.h"
#include "engine/model/contraption_form_state.h"
#include "forms/contraption_form.h"
#include "forms/preset_menu_form.h"
#include "signal/property.h"
#include "soundfile/sound_file_paths.h"
#include "soundfile/ui/export_as_wave_form.h"
#include "soundfile/wave_format.h"

#include <QMenuBar>
#include <QProcess>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

using namespace mainwindow;
namespace fs = std::filesystem;

namespace {

// The presets block of a record: slot 0 as given, the others empty.
std::string Presets(const std::string& first)
{
    std::string text = "{ " + first;
    for (int i = 1; i < PLContraption::PresetCount; ++i)
        text += ", {  }";
    return text + " }";
}

// The values of a loop player playing file at its own rate from the start
// of every bar.
std::string LoopValues(const std::string& file) { return "{ \"" + file + "\", 1, 0, 0, 0 }"; }

// A loop player playing file, into the sound output, its preset 1 playing
// presetFile (none: empty); written by hand, with the view sections the
// program writes.
std::string LoopDocument(const std::string& file, const std::optional<std::string>& presetFile = std::nullopt)
{
    auto form = [](int top) { return "{ }{ 20 " + std::to_string(top) + " F Z Z -1 -1 Z Z Z Z  }\t\n"; };
    return ".plh 0.6\ntempo:\n\t120\ncontraptions:\n\tLoopPlayer\tLoopPlayer_1\t" + LoopValues(file) + "\t" +
        Presets(presetFile ? LoopValues(*presetFile) : "{  }") + form(20) +
        "\tSoundOut\tSoundOut\t{ \"\", 0, 0, 0, 300 }\t" + Presets("{  }") + form(120) +
        "connections:\n\tLoopPlayer_1\t0\tSoundOut\t0\n\tLoopPlayer_1\t1\tSoundOut\t1\ncontrollers:\nend\n";
}

// The interleaved 16-bit samples of a WAVE file (none when it is not one).
std::vector<std::int16_t> Samples(const std::string& path)
{
    SoundfileFormatInfo info;
    ReadWaveFormat(path.c_str(), info);
    if (!info.valid || info.format != PLSampleFormat16)
        return {};
    std::ifstream in(path, std::ios::binary);
    in.seekg(info.dataOffset);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frameCount) * info.channels);
    in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
    return samples;
}

class DocumentSoundFilesTest : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        PLInstallProgramHooks();
        Show();
        dialogs = std::make_unique<PLProgramDialogs>(form.get(), *engine);
        Panel().setFocus();
    }
    void TearDown() override
    {
        dialogs.reset();
        MainFormTest::TearDown();
        PLRemoveProgramHooks();
    }

    // A half-second stereo chord at 44,100 Hz of two tones (Hz), made by
    // sox; false without sox.
    static bool MakeWave(const fs::path& path, const char* left = "440", const char* right = "660")
    {
        const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
        if (sox.isEmpty())
            return false;
        QProcess::execute(sox,
                          {"-R", "-n", "-r", "44100", "-b", "16", "-c", "2", QString::fromStdString(path.string()),
                           "synth", "0.5", "sine", left, "sine", right, "vol", "0.5"});
        return fs::exists(path);
    }

    QWindow* Window() const { return form->windowHandle(); }
    // Ctrl+O, No to the question whether to save a modified document, and
    // the document chosen in the open dialog.
    void Open(const fs::path& path)
    {
        const QString name = QString::fromStdString(path.string());
        if (Doc().IsModified())
            WhenModal([name](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                if (!box) {
                    modal->close();
                    return;
                }
                AnswerFileDialog(name);
                box->done(QMessageBox::No);
            });
        else
            AnswerFileDialog(name);
        QTest::keyClick(Window(), Qt::Key_O, Qt::ControlModifier);
    }
    // File > Save As... with the mouse and its access key, and the name
    // typed into the save dialog.
    void SaveAs(const fs::path& path)
    {
        const QRect title = form->MainMenu->actionGeometry(form->FileMenu->menuAction());
        QTest::mouseClick(Window(), Qt::LeftButton, {}, form->MainMenu->mapTo(form.get(), title.center()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->FileMenu->isVisible(); }, 2000));
        AnswerFileDialog(QString::fromStdString(path.string()));
        QTest::keyClick(form->FileMenu->windowHandle(), Qt::Key_A);
    }
    // Ctrl+E: a timed segment of two seconds without pre-roll, into path.
    void Export(const fs::path& path)
    {
        WhenModal([path](QWidget* modal) {
            auto* dialog = qobject_cast<TExportAsWaveForm*>(modal);
            if (!dialog) {
                modal->close();
                return;
            }
            QTest::mouseClick(dialog->TimedSegmentRadioButton, Qt::LeftButton);
            for (auto [edit, text] : {std::pair{dialog->PreRollNumberEdit, "0"}, {dialog->RecordNumberEdit, "2"}}) {
                edit->Edit()->selectAll();
                QTest::keyClicks(edit->Edit(), QString::fromLatin1(text));
            }
            QTest::mouseClick(dialog->ExportButton, Qt::LeftButton);
            AnswerFileDialog(QString::fromStdString(path.string()));
        });
        QTest::keyClick(Window(), Qt::Key_E, Qt::ControlModifier);
    }
    // ulmatra-render's render of the same document and length.
    static bool Render(const fs::path& document, const fs::path& out)
    {
        return QProcess::execute(QStringLiteral(ULMATRA_RENDER),
                                 {QString::fromStdString(document.string()), QString::fromStdString(out.string()),
                                  "--seconds", "2"}) == 0;
    }
    fs::path Folder() const { return fs::path(folder.path().toStdString()); }
    // The editor of a contraption, opened with a double click on its node.
    TContraptionForm* EditorOf(PLContraption* c)
    {
        DoubleClick(Body(c->PatcherNode));
        return dynamic_cast<TContraptionForm*>(c->GetFormState()->GetForm());
    }
    // The editor's preset button pressed and, in the grid that drops down,
    // cell n clicked (item null: recall) or right-clicked and item chosen
    // from its menu.
    void ChoosePreset(TContraptionForm* editor, int n, QAction* TPresetMenuForm::*item)
    {
        bool shown = false;
        QTimer::singleShot(0, editor, [&] {
            TPresetMenuForm& grid = *PresetMenuForm;
            shown = grid.isVisible();
            const QPoint cell = grid.CellRect(n).center();
            if (!item) {
                Press(&grid, cell);
                Release(&grid, cell);
                return;
            }
            Press(&grid, cell, Qt::RightButton);
            QMenu* menu = grid.PopupMenu;
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(grid.*item).center());
        });
        Press(editor->_PLPresetButton, QPoint(5, 5));
        EXPECT_TRUE(shown);
        EXPECT_FALSE(PresetMenuForm->isVisible());
        // The offscreen platform activated the grid when it was shown, which
        // a desktop does not: the main window has the keys again.
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    // Whether the first samples of an export are the sample's (the player
    // reads 16-bit samples as v / 32768, the export writes v × 32767 cut
    // toward zero).
    static ::testing::AssertionResult Plays(const std::vector<std::int16_t>& exported,
                                            const std::vector<std::int16_t>& sample)
    {
        if (sample.empty() || exported.size() < sample.size())
            return ::testing::AssertionFailure() << "exported " << exported.size() << " of " << sample.size();
        int most = 0;
        for (std::size_t i = 0; i < sample.size(); ++i)
            most = std::max(most, std::abs(exported[i] - sample[i]));
        if (most > 1)
            return ::testing::AssertionFailure() << "differs by up to " << most;
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<PLProgramDialogs> dialogs;
};

}  // namespace

TEST_F(DocumentSoundFilesTest, ACopiedPatchFolderPlaysItsSampleAndExportsAsTheRenderToolDoes)
{
    const fs::path made = Folder() / "made";
    fs::create_directories(made);
    if (!MakeWave(made / "loop.wav"))
        GTEST_SKIP() << "sox is not installed";
    const std::string text = LoopDocument("loop.wav");
    WriteFile((made / "song.plh").string(), text);
    // The folder on another machine; where it was made is gone.
    const fs::path moved = Folder() / "another machine" / "song";
    fs::create_directories(moved.parent_path());
    fs::copy(made, moved, fs::copy_options::recursive);
    fs::remove_all(made);

    Open(moved / "song.plh");
    ASSERT_EQ(form->windowTitle(), QStringLiteral("song - Ulmatra"));
    ASSERT_EQ(Doc().GetContraptionCount(), 2);
    Export(moved / "export.wav");
    const std::vector<std::int16_t> exported = Samples((moved / "export.wav").string());
    ASSERT_EQ(exported.size(), 2u * 2 * 44100);

    // The sample plays from the start of the export at its own rate (the
    // player reads 16-bit samples as v / 32768, the export writes v × 32767
    // cut toward zero), and the rest of the bar is silent.
    const std::vector<std::int16_t> sample = Samples((moved / "loop.wav").string());
    ASSERT_EQ(sample.size(), 2u * 22050);
    int most = 0;
    for (std::size_t i = 0; i < sample.size(); ++i)
        most = std::max(most, std::abs(exported[i] - sample[i]));
    EXPECT_LE(most, 1);
    EXPECT_GT(*std::max_element(exported.begin(), exported.begin() + 4410), 15000);
    EXPECT_TRUE(std::all_of(exported.begin() + 2 * 22052, exported.end(), [](std::int16_t v) { return v == 0; }));

    // The render tool makes the same file of the same document.
    ASSERT_TRUE(Render(moved / "song.plh", moved / "render.wav"));
    EXPECT_EQ(ReadFile((moved / "render.wav").string()), ReadFile((moved / "export.wav").string()));

    // Saved into another folder, opened again: it finds the sample where it
    // is, and exports the same.
    const fs::path elsewhere = Folder() / "elsewhere";
    fs::create_directories(elsewhere);
    SaveAs(elsewhere / "song.plh");
    ASSERT_EQ(form->windowTitle(), QStringLiteral("song - Ulmatra"));
    ASSERT_TRUE(fs::exists(elsewhere / "song.plh"));
    QTest::keyClick(Window(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(Doc().GetContraptionCount(), 0);
    Open(elsewhere / "song.plh");
    ASSERT_EQ(Doc().GetContraptionCount(), 2);
    Export(elsewhere / "export.wav");
    EXPECT_EQ(ReadFile((elsewhere / "export.wav").string()), ReadFile((moved / "export.wav").string()));
    ASSERT_TRUE(Render(elsewhere / "song.plh", elsewhere / "render.wav"));
    EXPECT_EQ(ReadFile((elsewhere / "render.wav").string()), ReadFile((moved / "export.wav").string()));

    // Saved beside its sample again, the document names it as it did.
    SaveAs(moved / "again.plh");
    const std::string again = ReadFile((moved / "again.plh").string());
    EXPECT_NE(again.find("\tLoopPlayer\tLoopPlayer_1\t{ \"loop.wav\", 1, 0, 0, 0 }"), std::string::npos);
    EXPECT_EQ(again.substr(again.find("contraptions:")), text.substr(text.find("contraptions:")));
}

// A loop player copied from a document beside its sample (Ctrl+C on the
// patcher, or Copy of its preset from the preset grid) and pasted into a
// document in another folder that holds a decoy of the same name (Ctrl+V,
// or Paste into a preset): saved, opened again, the pasted player plays the
// copied sample, not the decoy, and the document names it as its folder
// finds it (by the path below itself, or in full).
TEST_F(DocumentSoundFilesTest, WhatIsPastedIntoADocumentElsewherePlaysTheCopiedFile)
{
    const struct {
        const char* what;
        bool preset;         // the preset grid, not the patcher
        const char* target;  // the folder of the document pasted into, beside the sample's "a"
        bool below;          // the sample lies below the target's folder
    } cases[] = {
        {"contraptions into a folder beside", false, "b", false},
        {"contraptions into the folder above", false, ".", true},
        {"a preset into a folder beside", true, "b", false},
        {"a preset into the folder above", true, ".", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path root = Folder() / ("case " + std::to_string(++n));
        const fs::path source = root / "a";
        const fs::path target = (root / c.target).lexically_normal();
        fs::create_directories(source);
        fs::create_directories(target);
        if (!MakeWave(source / "loop.wav") || !MakeWave(target / "loop.wav", "220", "330"))
            GTEST_SKIP() << "sox is not installed";
        const std::vector<std::int16_t> sample = Samples((source / "loop.wav").string());
        ASSERT_FALSE(Plays(Samples((target / "loop.wav").string()), sample));  // the decoy is another sound
        // The source document plays its sample, in the player or in its
        // preset 1; the target has nothing, or a loop player without a file.
        WriteFile((source / "song.plh").string(), c.preset ? LoopDocument("", "loop.wav") : LoopDocument("loop.wav"));
        WriteFile((target / "other.plh").string(),
                  c.preset ? LoopDocument("")
                           : ".plh 0.6\ntempo:\n\t120\ncontraptions:\nconnections:\ncontrollers:\nend\n");

        Open(source / "song.plh");
        ASSERT_EQ(form->windowTitle(), QStringLiteral("song - Ulmatra"));
        if (c.preset) {
            ChoosePreset(EditorOf(Doc().GetContraption(0)), 1, &TPresetMenuForm::CopyItem);
        } else {
            LeftClick(QPoint(300, 300));  // the empty patcher
            QTest::keyClick(Window(), Qt::Key_A, Qt::ControlModifier);
            ASSERT_EQ(Panel().SelectedNodeCount(), 2);
            QTest::keyClick(Window(), Qt::Key_C, Qt::ControlModifier);
        }
        Open(target / "other.plh");
        ASSERT_EQ(form->windowTitle(), QStringLiteral("other - Ulmatra"));
        if (c.preset) {
            ChoosePreset(EditorOf(Doc().GetContraption(0)), 1, &TPresetMenuForm::PasteItem);
        } else {
            LeftClick(QPoint(300, 300));
            QTest::keyClick(Window(), Qt::Key_V, Qt::ControlModifier);
        }
        ASSERT_EQ(Doc().GetContraptionCount(), 2);
        ASSERT_TRUE(Doc().IsModified());
        QTest::keyClick(Window(), Qt::Key_S, Qt::ControlModifier);
        ASSERT_FALSE(Doc().IsModified());

        // The name the document stores finds the copied sample from its
        // folder.
        const std::string stored = c.below ? "a/loop.wav" : (source / "loop.wav").string();
        const std::string saved = ReadFile((target / "other.plh").string());
        const std::string record = c.preset ? "\tLoopPlayer_1\t" + LoopValues("") + "\t{ " + LoopValues(stored)
                                            : "\tLoopPlayer_1\t" + LoopValues(stored);
        EXPECT_NE(saved.find(record), std::string::npos) << saved;

        // Opened again after New, the pasted player plays the copied sample
        // (the preset recalled with a click on its cell).
        QTest::keyClick(Window(), Qt::Key_N, Qt::ControlModifier);
        ASSERT_EQ(Doc().GetContraptionCount(), 0);
        Open(target / "other.plh");
        ASSERT_EQ(Doc().GetContraptionCount(), 2);
        if (c.preset)
            ChoosePreset(EditorOf(Doc().GetContraption(0)), 1, nullptr);
        Export(target / "export.wav");
        EXPECT_TRUE(Plays(Samples((target / "export.wav").string()), sample));
    }
}

// A document of two loop players, one playing a sample whose name holds a
// line end, a sound output and two wires: all of it selected, copied
// through the desktop's clipboard, pasted into a new document and saved
// beside the first, comes back whole, the name with its line end, and
// nothing is said.
TEST_F(DocumentSoundFilesTest, ACopiedDocumentWithALineEndInASampleNameIsPastedWhole)
{
    const fs::path root = fs::canonical(Folder());
    fs::create_directories(root / "samples");
    if (!MakeWave(root / "samples" / "new\nline.wav") || !MakeWave(root / "samples" / "plain.wav", "220", "330"))
        GTEST_SKIP() << "sox is not installed";
    PLInstallSystemClipboard();
    struct Restore {
        ~Restore() { PLSetTextClipboard(nullptr); }
    } restore;
    // The records at (x, y) and, pasted, 25 right of and below.
    auto text = [](int shift) {
        auto editor = [shift](int left, int top) {
            return "{ }{ " + std::to_string(left + shift) + " " + std::to_string(top + shift) +
                " F Z Z -1 -1 Z Z Z Z  }\t\n";
        };
        return "contraptions:\n\tLoopPlayer\tLoopPlayer_1\t" + LoopValues("samples/new\nline.wav") + "\t" +
            Presets("{  }") + editor(20, 20) + "\tLoopPlayer\tLoopPlayer_2\t" + LoopValues("samples/plain.wav") + "\t" +
            Presets("{  }") + editor(120, 20) + "\tSoundOut\tSoundOut\t{ \"\", 0, 0, 0, 300 }\t" + Presets("{  }") +
            editor(20, 120) +
            "connections:\n\tLoopPlayer_1\t0\tSoundOut\t0\n\tLoopPlayer_2\t1\tSoundOut\t1\ncontrollers:\nend\n";
    };
    WriteFile((root / "song.plh").string(), ".plh 0.6\ntempo:\n\t120\n" + text(0));
    Open(root / "song.plh");
    ASSERT_EQ(form->windowTitle(), QStringLiteral("song - Ulmatra"));
    ASSERT_EQ(Doc().GetContraptionCount(), 3);

    LeftClick(QPoint(400, 400));  // the empty patcher
    QTest::keyClick(Window(), Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(Panel().SelectedNodeCount(), 3);
    QTest::keyClick(Window(), Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(Window(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(Doc().GetContraptionCount(), 0);
    QTest::keyClick(Window(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(Doc().GetContraptionCount(), 3);
    EXPECT_EQ(Panel().ConnectionCount(), 2);
    EXPECT_EQ(Panel().SelectedNodeCount(), 3);
    const auto* file = static_cast<const MGCStringProperty*>(
        Doc().GetContraption(0)->GetProcessor()->GetPropertyTable()->GetProperty(0));
    ASSERT_NE(file->Get(), nullptr);
    EXPECT_EQ(std::string(file->Get()), (root / "samples" / "new\nline.wav").string());

    SaveAs(root / "copy.plh");
    ASSERT_EQ(form->windowTitle(), QStringLiteral("copy - Ulmatra"));
    const std::string saved = ReadFile((root / "copy.plh").string());
    EXPECT_EQ(saved.substr(saved.find("contraptions:")), text(25));
}

// A document beside its sample, opened by a path that is not its folder's
// plain one: through "..", through a link to the folder, with a "." in it.
// The sample is chosen again in the loop player's editor and the document
// saved with Ctrl+S, then saved as into the same folder by its plain path:
// each time it names the sample "loop.wav", so the folder can be moved.
TEST_F(DocumentSoundFilesTest, ASampleBesideTheDocumentKeepsItsShortNameWhateverPathOpenedIt)
{
    const fs::path root = fs::canonical(Folder());
    const fs::path proj = root / "proj";
    fs::create_directories(proj);
    fs::create_directories(root / "proj2");
    if (!MakeWave(proj / "loop.wav"))
        GTEST_SKIP() << "sox is not installed";
    fs::create_directory_symlink(proj, root / "link");
    const std::string record = "\tLoopPlayer\tLoopPlayer_1\t" + LoopValues("loop.wav");
    const std::string paths[] = {root.string() + "/proj2/../proj/song.plh", root.string() + "/link/song.plh",
                                 root.string() + "/proj/./song.plh"};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        WriteFile((proj / "song.plh").string(), LoopDocument("loop.wav"));
        fs::remove(proj / "again.plh");  // the last case's
        Open(path);
        ASSERT_EQ(form->windowTitle(), QStringLiteral("song - Ulmatra"));
        ASSERT_EQ(Doc().GetContraptionCount(), 2);
        ASSERT_TRUE(SoundfileExists("loop.wav"));

        // The dialog opens on the sample the player plays; Open takes it.
        auto* editor = dynamic_cast<TLoopPlayerForm*>(EditorOf(Doc().GetContraption(0)));
        ASSERT_NE(editor, nullptr);
        QString chosenIn;
        WhenModal([&chosenIn](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (!dialog) {
                modal->close();
                return;
            }
            chosenIn = dialog->directory().absolutePath();
            static_cast<QDialog*>(dialog)->accept();
        });
        QTest::mouseClick(editor->FileOpenButton, Qt::LeftButton);
        ASSERT_FALSE(chosenIn.isEmpty());
        ASSERT_TRUE(Doc().IsModified());
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(Window(), Qt::Key_S, Qt::ControlModifier);
        ASSERT_FALSE(Doc().IsModified());
        EXPECT_NE(ReadFile((proj / "song.plh").string()).find(record), std::string::npos)
            << "chosen in " << chosenIn.toStdString() << "\n"
            << ReadFile((proj / "song.plh").string());

        SaveAs(proj / "again.plh");
        ASSERT_EQ(form->windowTitle(), QStringLiteral("again - Ulmatra"));
        EXPECT_NE(ReadFile((proj / "again.plh").string()).find(record), std::string::npos)
            << ReadFile((proj / "again.plh").string());
    }
}

// A sample whose full path is longer than 2,047 characters (a deep folder
// beside the document): saved into another folder, the document names it by
// that path, and reopened it plays it, the name read back whole. A name
// longer than any path (4,096 characters, written by hand) is not cut
// short: the document says where it is damaged and opens untitled.
TEST_F(DocumentSoundFilesTest, ALongSamplePathIsReadBackWholeOrRefused)
{
    const fs::path root = fs::canonical(Folder());
    std::string deep;
    for (int i = 0; i < 11; ++i)
        deep += std::string(240, static_cast<char>('a' + i)) + "/";
    const fs::path project = root / "project";
    fs::create_directories(project / deep);
    if (!MakeWave(project / deep / "loop.wav"))
        GTEST_SKIP() << "sox is not installed";
    const std::string full = (project / deep / "loop.wav").string();
    ASSERT_GT(full.size(), 2600u);
    ASSERT_LT(full.size(), 4096u);
    WriteFile((project / "song.plh").string(), LoopDocument(deep + "loop.wav"));
    Open(project / "song.plh");
    ASSERT_EQ(form->windowTitle(), QStringLiteral("song - Ulmatra"));
    Export(project / "export.wav");
    const std::vector<std::int16_t> played = Samples((project / "export.wav").string());
    ASSERT_TRUE(Plays(played, Samples(full)));

    // Saved elsewhere, the name is the full path; opened again after New,
    // it plays the sample, and the next save writes the same.
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directories(elsewhere);
    SaveAs(elsewhere / "song.plh");
    const std::string saved = ReadFile((elsewhere / "song.plh").string());
    EXPECT_NE(saved.find("\tLoopPlayer_1\t" + LoopValues(full)), std::string::npos);
    QTest::keyClick(Window(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(Doc().GetContraptionCount(), 0);
    Open(elsewhere / "song.plh");
    ASSERT_EQ(form->windowTitle(), QStringLiteral("song - Ulmatra"));
    Export(elsewhere / "export.wav");
    EXPECT_TRUE(Plays(Samples((elsewhere / "export.wav").string()), Samples(full)));
    SaveAs(elsewhere / "again.plh");
    EXPECT_EQ(ReadFile((elsewhere / "again.plh").string()), saved);

    // A name no path can have: the reader refuses it and says where.
    const std::string tooLong(4096, 'x');
    const std::string text = LoopDocument(tooLong);
    WriteFile((elsewhere / "hand.plh").string(), text);
    const long line = std::count(text.begin(), text.begin() + static_cast<long>(text.find(tooLong)), '\n') + 1;
    QString said;
    WhenModal([&said, path = elsewhere / "hand.plh"](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(QString::fromStdString(path.string()));
        WhenModal([&said](QWidget* box) {
            if (auto* message = qobject_cast<QMessageBox*>(box))
                said = message->text();
            box->close();
        });
        static_cast<QDialog*>(dialog)->accept();
    });
    QTest::keyClick(Window(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(said.toStdString(),
              "The document is damaged at line " + std::to_string(line) +
                  " and could not be read completely.\n"
                  "The readable part has been loaded as a new untitled document.");
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Untitled - Ulmatra"));
    EXPECT_EQ(ReadFile((elsewhere / "hand.plh").string()), text);
}

// A document that names its sample by a full path, saved as through a link
// and "..": the file goes where the system resolves the path, beside the
// sample's folder, and names it by the path below itself. Saved as into
// another folder, the full path it keeps names the sample by its real
// folders, not through the link it was saved by; opened again, it plays it.
TEST_F(DocumentSoundFilesTest, AKeptFullPathNamesTheSampleByItsRealFolders)
{
    const fs::path p6 = fs::canonical(Folder()) / "p6";
    for (const char* made : {"deep/x", "deep/samples", "a", "b"})
        fs::create_directories(p6 / made);
    if (!MakeWave(p6 / "deep" / "samples" / "z.wav"))
        GTEST_SKIP() << "sox is not installed";
    fs::create_directory_symlink(p6 / "deep" / "x", p6 / "lnk");
    const std::string sample = (p6 / "deep" / "samples" / "z.wav").string();
    WriteFile((p6 / "b" / "orig.plh").string(), LoopDocument(sample));
    Open(p6 / "b" / "orig.plh");
    ASSERT_EQ(form->windowTitle(), QStringLiteral("orig - Ulmatra"));

    SaveAs(p6.string() + "/lnk/../s2.plh");
    ASSERT_EQ(form->windowTitle(), QStringLiteral("s2 - Ulmatra"));
    ASSERT_TRUE(fs::exists(p6 / "deep" / "s2.plh"));
    EXPECT_NE(ReadFile((p6 / "deep" / "s2.plh").string()).find("\tLoopPlayer_1\t" + LoopValues("samples/z.wav")),
              std::string::npos);

    SaveAs(p6 / "a" / "s5.plh");
    ASSERT_EQ(form->windowTitle(), QStringLiteral("s5 - Ulmatra"));
    const std::string saved = ReadFile((p6 / "a" / "s5.plh").string());
    EXPECT_NE(saved.find("\tLoopPlayer_1\t" + LoopValues(sample)), std::string::npos) << saved;
    QTest::keyClick(Window(), Qt::Key_N, Qt::ControlModifier);
    Open(p6 / "a" / "s5.plh");
    ASSERT_EQ(Doc().GetContraptionCount(), 2);
    Export(p6 / "a" / "export.wav");
    EXPECT_TRUE(Plays(Samples((p6 / "a" / "export.wav").string()), Samples(sample)));
}

// A document that plays a sample of a listed folder (Settings >
// Directories) by its name there, and a file of that name put beside the
// document afterwards: saved with Ctrl+S, or saved as into its own folder,
// the document names the sample it plays by its full path, and opened
// again it plays that sample, not the one beside it.
TEST_F(DocumentSoundFilesTest, ASaveNamesTheSampleTheDocumentPlaysThoughAnotherOfItsNameNowComesFirst)
{
    const fs::path root = fs::canonical(Folder());
    const fs::path lib = root / "lib";
    const fs::path other = root / "other";
    fs::create_directories(lib / "perc");
    fs::create_directories(other / "perc");
    if (!MakeWave(lib / "perc" / "clap.wav"))
        GTEST_SKIP() << "sox is not installed";
    const std::string sample = (lib / "perc" / "clap.wav").string();
    SetSoundfileDirectoryList({lib.string()});
    const std::string stored = "\tLoopPlayer_1\t" + LoopValues("perc/clap.wav");
    const struct {
        const char* what;
        const char* saved;  // Ctrl+S when it is the document's own name
    } cases[] = {{"Ctrl+S", "song.plh"}, {"Save As into the same folder", "again.plh"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(other / "perc" / "clap.wav");
        WriteFile((other / "song.plh").string(), LoopDocument("perc/clap.wav"));
        Open(other / "song.plh");
        ASSERT_EQ(form->windowTitle(), QStringLiteral("song - Ulmatra"));
        ASSERT_EQ(Doc().GetContraptionCount(), 2);
        ASSERT_TRUE(MakeWave(other / "perc" / "clap.wav", "220", "330"));
        const KVPatcherNode* node = Doc().GetContraption(0)->PatcherNode;
        Drag(Body(node), Body(node) + QPoint(40, 0));
        ASSERT_TRUE(Doc().IsModified());
        const fs::path saved = other / c.saved;
        if (saved.filename() == "song.plh")
            QTest::keyClick(Window(), Qt::Key_S, Qt::ControlModifier);
        else
            SaveAs(saved);
        ASSERT_FALSE(Doc().IsModified());
        const std::string text = ReadFile(saved.string());
        EXPECT_NE(text.find("\tLoopPlayer_1\t" + LoopValues(sample)), std::string::npos) << text;

        QTest::keyClick(Window(), Qt::Key_N, Qt::ControlModifier);
        Open(saved);
        ASSERT_EQ(Doc().GetContraptionCount(), 2);
        const fs::path exported = other / (saved.stem().string() + ".wav");
        Export(exported);
        EXPECT_TRUE(Plays(Samples(exported.string()), Samples(sample)));
    }
    SetSoundfileDirectoryList({});
}

// A document opened through a link to its folder, the link then removed
// (and, the same, left in place): saved as into another folder, the
// document names its sample by the sample's full path by its real folders,
// which finds it, and opened again it plays it.
TEST_F(DocumentSoundFilesTest, ASampleOfADocumentOpenedThroughALinkGoneSinceKeepsItsFullPath)
{
    const fs::path p5 = fs::canonical(Folder()) / "p5";
    const fs::path real = p5 / "real";
    fs::create_directories(real / "samples");
    fs::create_directories(p5 / "other");
    if (!MakeWave(real / "samples" / "tone.wav"))
        GTEST_SKIP() << "sox is not installed";
    const std::string sample = (real / "samples" / "tone.wav").string();
    WriteFile((real / "doc.plh").string(), LoopDocument("samples/tone.wav"));
    for (const bool removed : {true, false}) {
        SCOPED_TRACE(removed ? "the link removed" : "the link in place");
        fs::create_directory_symlink(real, p5 / "link");
        Open(p5 / "link" / "doc.plh");
        ASSERT_EQ(form->windowTitle(), QStringLiteral("doc - Ulmatra"));
        if (removed)
            fs::remove(p5 / "link");
        const fs::path saved = p5 / "other" / (removed ? "doc2.plh" : "doc3.plh");
        SaveAs(saved);
        ASSERT_EQ(form->windowTitle(), QString::fromStdString(saved.stem().string() + " - Ulmatra"));
        const std::string text = ReadFile(saved.string());
        EXPECT_NE(text.find("\tLoopPlayer_1\t" + LoopValues(sample)), std::string::npos) << text;

        QTest::keyClick(Window(), Qt::Key_N, Qt::ControlModifier);
        Open(saved);
        ASSERT_EQ(Doc().GetContraptionCount(), 2);
        const fs::path exported = p5 / "other" / (removed ? "removed.wav" : "kept.wav");
        Export(exported);
        EXPECT_TRUE(Plays(Samples(exported.string()), Samples(sample)));
        fs::remove(p5 / "link");
    }
}

// A patch folder whose real path is 4,035 characters long, opened through a
// short link to it, with a loop player of a file of a 150-character name:
// the document keeps the short name, but the copied text names the file by
// its full path, longer than a document keeps. Ctrl+C and Ctrl+X refuse the
// selection in the words of Copy, with that text's length, and the patch,
// its selection, the paste offset and the clipboard stay as they were.
TEST_F(DocumentSoundFilesTest, ACopyWhoseSampleFullPathIsTooLongIsRefused)
{
    std::string deep = fs::canonical(Folder()).string() + "/deep";
    for (char c = 'a'; deep.size() + 241 < 4035; ++c)
        deep += "/" + std::string(240, c);
    deep += "/" + std::string(4035 - deep.size() - 1, 'z');
    ASSERT_EQ(deep.size(), 4035u);
    fs::create_directories(deep);
    const fs::path shortcut = Folder() / "short";
    fs::create_directory_symlink(deep, shortcut);
    const std::string name = std::string(146, 's') + ".wav";
    // The sample's own path is longer than the system takes: it is made
    // and removed through the link.
    struct Remove {
        fs::path file;
        ~Remove() { fs::remove(file); }
    } sample{shortcut / name};
    if (!MakeWave(sample.file))
        GTEST_SKIP() << "sox is not installed";
    WriteFile((shortcut / "song.plh").string(), LoopDocument(name));
    PLInstallSystemClipboard();
    struct Restore {
        ~Restore() { PLSetTextClipboard(nullptr); }
    } restore;
    Open(shortcut / "song.plh");
    ASSERT_EQ(form->windowTitle(), QStringLiteral("song - Ulmatra"));
    ASSERT_EQ(Doc().GetContraptionCount(), 2);

    LeftClick(QPoint(300, 300));  // the empty patcher
    QTest::keyClick(Window(), Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(Panel().SelectedNodeCount(), 2);
    PLGetTextClipboard().SetText("kept");
    const QPoint offset = form->PasteOffset;
    const std::string said = "An error occurred while copying the selection.\n\"LoopPlayer_1\" holds a text of " +
        std::to_string(deep.size() + 1 + name.size()) + " characters; a document keeps texts of at most 4095.";
    for (const Qt::Key key : {Qt::Key_C, Qt::Key_X}) {
        const std::shared_ptr<BoxAnswer> box = AnswerBox(QMessageBox::Ok);
        QTest::keyClick(Window(), key, Qt::ControlModifier);
        EXPECT_EQ(box->text.toStdString(), said);
        EXPECT_EQ(box->caption, "Ulmatra");
        std::string clipboard;
        PLGetTextClipboard().GetText(clipboard);
        EXPECT_EQ(clipboard, "kept");
        EXPECT_EQ(form->PasteOffset, offset);
        EXPECT_EQ(Doc().GetContraptionCount(), 2);
        EXPECT_EQ(Panel().NodeCount(), 2);
        EXPECT_EQ(Panel().SelectedNodeCount(), 2);
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
}
