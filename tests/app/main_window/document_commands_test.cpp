#include "tests/app/main_window/main_form_test_support.h"

#include "app/main_window/main_form_hooks.h"
#include "app/windows/unknown_contraptions_form.h"
#include "controls/patterned_scroll_box.h"
#include "controls/splitter.h"
#include "controls/toolbars/toolbar_button.h"
#include "engine/model/property_controller.h"

#include <QComboBox>
#include <QMenuBar>
#include <QTreeWidget>
#include <QWindow>

#include <algorithm>
#include <cstring>

using namespace mainwindow;

namespace {

constexpr const char* SaveQuestion = "The current document has been modified.\n\nDo you want to save the changes?";
constexpr const char* RevertQuestion =
    "Reverting the document will discard all changes since the last save operation\n\n"
    "Are you sure you want to revert?";

class DocumentCommandsTest : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        Show();
        Panel().setFocus();
    }

    // Saves the document as name in the test's folder (the dialog answered).
    std::string SaveAs(const std::string& name)
    {
        const std::string path = PathOf(name);
        AnswerFileDialog(QString::fromStdString(path));
        form->FileSaveAsItemClick();
        return path;
    }
    // A document of one generator saved as name; the window is left with a
    // new untitled document.
    std::string SavedDocument(const std::string& name)
    {
        Create("TestGen", QPoint(30, 30));
        const std::string path = SaveAs(name);
        form->FileNewItemClick();
        return path;
    }
    const std::vector<std::string>& Recent() const { return form->RecentFiles.Files(); }
    QString Caption() const { return form->windowTitle(); }
};

}  // namespace

TEST_F(DocumentCommandsTest, NewAsksToSaveAndCancelChangesNothing)
{
    Create("TestGen", QPoint(30, 30));
    auto box = AnswerBox(QMessageBox::Cancel);
    form->FileNewItemClick();
    EXPECT_EQ(box->text, QString::fromLatin1(SaveQuestion));
    EXPECT_EQ(box->caption, QStringLiteral("Ulmatra"));
    EXPECT_EQ(Doc().GetContraptionCount(), 1);
    EXPECT_EQ(Panel().NodeCount(), 1);
    EXPECT_TRUE(Doc().IsModified());

    AnswerBox(QMessageBox::No);
    form->FileNewItemClick();
    EXPECT_EQ(Doc().GetContraptionCount(), 0);
    EXPECT_EQ(Panel().NodeCount(), 0);
    EXPECT_EQ(Caption(), QStringLiteral("Untitled - Ulmatra"));
    EXPECT_TRUE(Recent().empty());  // an untitled document enters no list
}

TEST_F(DocumentCommandsTest, SaveCaptionsAndTheCommandsTheFileMenuEnables)
{
    Create("TestGen", QPoint(30, 30));
    const std::string path = SaveAs("first take.plh");
    EXPECT_EQ(Caption(), QStringLiteral("first take - Ulmatra"));
    EXPECT_FALSE(Doc().IsModified());
    form->FileMenuClick();
    EXPECT_FALSE(form->FileSaveItem->isEnabled());
    EXPECT_FALSE(form->FileRevertItem->isEnabled());

    // A change enables Save and Revert; Save writes to the same file.
    Drag(Body(Doc().GetContraption(0)->PatcherNode), Body(Doc().GetContraption(0)->PatcherNode) + QPoint(40, 0));
    EXPECT_TRUE(Doc().IsModified());
    form->FileMenuClick();
    EXPECT_TRUE(form->FileSaveItem->isEnabled());
    EXPECT_TRUE(form->FileRevertItem->isEnabled());
    form->FileSaveItemClick();
    EXPECT_FALSE(Doc().IsModified());
    EXPECT_NE(ReadFile(path).find("{ 70 30 F"), std::string::npos);

    // A cancelled Save As keeps the name.
    AnswerFileDialog(QString());
    form->FileSaveAsItemClick();
    EXPECT_EQ(Caption(), QStringLiteral("first take - Ulmatra"));
}

TEST_F(DocumentCommandsTest, ASaveThatFailsNamesTheFileAndTheSystemsReason)
{
    // A document saved on a stick; the stick is pulled out, the document
    // changed and Ctrl+S pressed.
    std::filesystem::create_directory(PathOf("stick"));
    Create("TestGen", QPoint(30, 30));
    const std::string path = SaveAs("stick/take.plh");
    ASSERT_EQ(Caption(), QStringLiteral("take - Ulmatra"));
    std::filesystem::remove_all(PathOf("stick"));
    Drag(Body(Doc().GetContraption(0)->PatcherNode), Body(Doc().GetContraption(0)->PatcherNode) + QPoint(40, 0));
    const std::shared_ptr<BoxAnswer> box = AnswerBox(QMessageBox::Ok);
    QTest::keyClick(form->windowHandle(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(box->caption, QStringLiteral("Ulmatra"));
    EXPECT_EQ(box->text,
              QString::fromStdString("An error occurred while saving the document.\n" + path +
                                     ": No such file or directory"));
    // Nothing is lost: the document is still the changed one, under its name.
    EXPECT_TRUE(Doc().IsModified());
    EXPECT_EQ(Caption(), QStringLiteral("take - Ulmatra"));
}

TEST_F(DocumentCommandsTest, OpenRevertAndTheRecentFiles)
{
    const std::string a = SavedDocument("a.plh");
    const std::string b = SavedDocument("b.plh");
    EXPECT_EQ(Recent(), (std::vector<std::string>{b, a}));

    // The open dialog starts in the folder of the last document, on "*.plh".
    auto shown = AnswerFileDialog(QString::fromStdString(a));
    form->FileOpenItemClick();
    EXPECT_EQ(*shown, QString::fromStdString(std::filesystem::path(a).parent_path().string()));
    EXPECT_EQ(form->OpenDialog->selectedNameFilter(), QStringLiteral("Ulmatra document (*.plh)"));
    EXPECT_EQ(form->OpenDialog->windowTitle(), QStringLiteral("Open"));
    EXPECT_EQ(form->SaveDialog->windowTitle(), QStringLiteral("Save"));
    // The filters as the dialogs show them.
    const auto shownFilters = [](QFileDialog* dialog) {
        QStringList texts;
        if (const auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
            for (int i = 0; i < types->count(); ++i)
                texts << types->itemText(i);
        }
        return texts;
    };
    EXPECT_EQ(shownFilters(form->OpenDialog), (QStringList{"Ulmatra document (*.plh)", "All files (*.*)"}));
    EXPECT_EQ(shownFilters(form->SaveDialog), (QStringList{"Ulmatra document (*.plh)", "All documents (*.*)"}));
    EXPECT_EQ(Caption(), QStringLiteral("a - Ulmatra"));
    EXPECT_EQ(Panel().NodeCount(), 1);
    EXPECT_EQ(Recent(), (std::vector<std::string>{b, a}));  // opening enters nothing

    // Revert reads the file again after its question.
    Create("MGain", QPoint(100, 100));
    auto box = AnswerBox(QMessageBox::No);
    form->FileRevertItemClick();
    EXPECT_EQ(box->text, QString::fromLatin1(RevertQuestion));
    EXPECT_EQ(Panel().NodeCount(), 2);
    AnswerBox(QMessageBox::Yes);
    form->FileRevertItemClick();
    EXPECT_EQ(Panel().NodeCount(), 1);
    EXPECT_EQ(Doc().GetContraptionCount(), 1);
    EXPECT_FALSE(Doc().IsModified());

    // Reopen lists the closed documents but not the open one; its first
    // entry opens, and the document open before it goes first.
    const auto reopenTexts = [&] {
        form->FileMenuClick();
        QStringList texts;
        for (const QAction* item : form->FileReopenItem->actions())
            texts << item->text();
        return texts;
    };
    EXPECT_EQ(reopenTexts(), QStringList{QStringLiteral("&0 ") + QString::fromStdString(b)});
    form->FileReopenItem->actions()[0]->trigger();
    EXPECT_EQ(Caption(), QStringLiteral("b - Ulmatra"));
    EXPECT_EQ(Recent(), (std::vector<std::string>{a, b}));
    EXPECT_EQ(reopenTexts(), QStringList{QStringLiteral("&0 ") + QString::fromStdString(a)});
}

TEST_F(DocumentCommandsTest, ACancelledOrFailedOpenChangesNothing)
{
    const std::string a = SavedDocument("a.plh");
    const std::string b = SavedDocument("b.plh");
    form->ReopenItemClick(a);
    Create("MGain", QPoint(100, 100));
    const std::vector<std::string> recent = Recent();
    ASSERT_EQ(recent, (std::vector<std::string>{b, a}));  // the open one is not first

    // Cancelled dialog: the patch, its file, its changes and the list stay.
    AnswerBox(QMessageBox::No);
    AnswerFileDialog(QString());
    form->FileOpenItemClick();
    EXPECT_EQ(Doc().GetContraptionCount(), 2);
    EXPECT_EQ(Panel().NodeCount(), 2);
    EXPECT_TRUE(Doc().IsModified());
    EXPECT_EQ(Caption(), QStringLiteral("a - Ulmatra"));
    EXPECT_EQ(Recent(), recent);

    // Cancel in the save question: no dialog at all.
    AnswerBox(QMessageBox::Cancel);
    form->FileOpenItemClick();
    EXPECT_EQ(Doc().GetContraptionCount(), 2);
    EXPECT_EQ(Recent(), recent);

    // A file that is not a document: the reader's message, nothing else.
    form->FileSaveItemClick();
    const std::string junk = PathOf("notes.plh");
    WriteFile(junk, "shopping list\n");
    auto error = AnswerBox(QMessageBox::Ok);
    form->ReopenItemClick(junk);
    EXPECT_EQ(error->text, QStringLiteral("The specified file is not an Ulmatra document."));
    EXPECT_EQ(Doc().GetContraptionCount(), 2);
    EXPECT_EQ(Caption(), QStringLiteral("a - Ulmatra"));
    EXPECT_EQ(Recent(), recent);
}

TEST_F(DocumentCommandsTest, UnavailableTypesAreListedSortedWithCounts)
{
    const std::string path = PathOf("borrowed.plh");
    const std::string record = "\t{ }\t{ }{ }{ 0 0 F Z Z -1 -1 Z Z Z Z  }\t\n";
    WriteFile(path,
              ".plh 0.6\ntempo:\n\t100\ncontraptions:\n\tZeta\tZeta_1" + record + "\tbeta\tbeta_1" + record +
                  "\tZeta\tZeta_2" + record + "\tTestGen\tTestGen_1\t{ 0, 440, 1 }" + record.substr(4) +
                  "\tAlpha\tAlpha_1" + record + "connections:\nend\n");
    auto rows = std::make_shared<QStringList>();
    WhenModal([rows](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), QStringLiteral("Document Contains Unavailable Contraptions"));
        if (auto* list = modal->findChild<QTreeWidget*>()) {
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                *rows << list->topLevelItem(i)->text(0) + QLatin1Char(' ') + list->topLevelItem(i)->text(1);
        }
        modal->close();
    });
    form->ReopenItemClick(path);
    EXPECT_EQ(*rows, (QStringList{"Alpha 1", "beta 1", "Zeta 2"}));
    // What could be read, as an untitled document.
    EXPECT_EQ(Caption(), QStringLiteral("Untitled - Ulmatra"));
    ASSERT_EQ(Doc().GetContraptionCount(), 1);
    EXPECT_EQ(Doc().GetContraption(0)->GetName(), "TestGen_1");
    EXPECT_EQ(Panel().NodeCount(), 1);
    EXPECT_EQ(Doc().GetTempo(), 100.0);
}

// A document edited by hand so that two generators are both named "Lead",
// each with its wire and its controller: opened with Ctrl+O, it loads both,
// says which name is shared and on which lines, and is untitled, so that
// Ctrl+S asks for a name instead of writing over the file what was read.
TEST_F(DocumentCommandsTest, TwoRecordsOfOneNameAreSaidAndTheDocumentOpensUntitled)
{
    PLContraption* lead = Create("TestGen", QPoint(30, 30));
    PLContraption* bass = Create("TestGen", QPoint(30, 100));
    PLContraption* mixer = Create("M2Mixer", QPoint(150, 60));
    ASSERT_TRUE(lead && bass && mixer);
    Wire(lead, 0, mixer, 0);
    Wire(bass, 0, mixer, 1);
    for (PLContraption* c : {lead, bass})
        c->GetControllerTable()->GetController(0)->GetPrimaryClient()->SetSource(0xB0, 0, c == lead ? 7 : 8);
    const std::string saved = SaveAs("lead.plh");
    std::string edited = ReadFile(saved);
    for (const char* name : {"\tTestGen_1\t", "\tTestGen_2\t"})
        for (std::size_t at = edited.find(name); at != std::string::npos; at = edited.find(name, at))
            edited.replace(at, std::strlen(name), "\tLead\t");
    ASSERT_EQ(edited.find("TestGen_"), std::string::npos);
    WriteFile(saved, edited);
    const long firstLine =
        std::count(edited.begin(), edited.begin() + static_cast<long>(edited.find("\tTestGen\t")), '\n') + 1;
    form->FileNewItemClick();

    std::shared_ptr<BoxAnswer> box;
    WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(QString::fromStdString(saved));
        box = AnswerBox(QMessageBox::Ok);
        static_cast<QDialog*>(dialog)->accept();
    });
    QTest::keyClick(form->windowHandle(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->caption, QStringLiteral("Error Reading Document"));
    EXPECT_EQ(box->text.toStdString(),
              "More than one contraption of the document is named \"Lead\" (lines " + std::to_string(firstLine) +
                  " and " + std::to_string(firstLine + 1) +
                  "): the connections and controllers that name it have been given to the one loaded as "
                  "\"TestGen_1\".\nThe document has been loaded as a new untitled document.");
    EXPECT_EQ(Caption(), QStringLiteral("Untitled - Ulmatra"));
    ASSERT_EQ(Doc().GetContraptionCount(), 3);
    EXPECT_EQ(Panel().NodeCount(), 3);
    EXPECT_EQ(Panel().ConnectionCount(), 2);

    // Ctrl+S asks where to save; cancelled, the file stays as edited.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    const std::shared_ptr<QString> asked = AnswerFileDialog(QString());
    QTest::keyClick(form->windowHandle(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(asked->isEmpty());
    EXPECT_EQ(ReadFile(saved), edited);
}

TEST_F(DocumentCommandsTest, TheViewSectionsByteForByte)
{
    Create("TestGen", QPoint(30, 30));
    std::string path = SaveAs("panes.plh");
    const std::string both = "splitter:\n\t180\nvisual1:\n\t180\n\t1\n\t1\ncontraptions:";
    EXPECT_NE(ReadFile(path).find("tempo:\n\t120\n" + both), std::string::npos) << ReadFile(path);

    // Without the properties pane the patcher pane is as wide as the window.
    form->PropertiesPaneItemClick();
    form->FileSaveItemClick();
    const std::string width = std::to_string(form->width());
    EXPECT_NE(ReadFile(path).find("splitter:\n\t" + width + "\nvisual1:\n\t" + width + "\n\t1\n\t0\n"),
              std::string::npos);
    form->PropertiesPaneItemClick();
    form->PatcherPaneItemClick();
    path = SaveAs("properties only.plh");
    EXPECT_NE(ReadFile(path).find("\n\t0\n\t1\ncontraptions:"), std::string::npos);
    form->PatcherPaneItemClick();

    // Reading them sets the panes; a width beyond the window is cut to it.
    const std::string props = PathOf("wide.plh");
    WriteFile(props, ".plh 0.6\ntempo:\n\t120\nsplitter:\n\t5000\nvisual1:\n\t5000\n\t1\n\t1\nend\n");
    form->ReopenItemClick(props);
    EXPECT_FALSE(form->ScrollBox->isHidden());
    EXPECT_EQ(form->Panel2->width(), form->width() - 30);
    const std::string hidden = PathOf("hidden.plh");
    WriteFile(hidden, ".plh 0.6\ntempo:\n\t120\nsplitter:\n\t250\nvisual1:\n\t250\n\t1\n\t0\nend\n");
    form->ReopenItemClick(hidden);
    EXPECT_TRUE(form->ScrollBox->isHidden());
    EXPECT_EQ(form->Panel2->width(), form->width());
    form->ReopenItemClick(props);
    EXPECT_FALSE(form->ScrollBox->isHidden());
    EXPECT_FALSE(form->Panel2->isHidden());
}

TEST_F(DocumentCommandsTest, ACloseRefusedByCancelOrAFailedSaveLeavesEverythingAsItWas)
{
    Create("SoundOut", QPoint(30, 30));
    form->EnableAudioItemClick();
    ASSERT_TRUE(engine->IsAudioEnabled());
    const std::string settings = ReadFile(store.FilePath().string());

    auto box = AnswerBox(QMessageBox::Cancel);
    EXPECT_FALSE(form->close());
    EXPECT_EQ(box->text, QString::fromLatin1(SaveQuestion));
    // Yes on an untitled document: Save As, cancelled, so the save fails.
    AnswerBox(QMessageBox::Yes);
    AnswerFileDialog(QString());
    EXPECT_FALSE(form->close());
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(engine->IsAudioEnabled());
        ASSERT_NE(form->Document(), nullptr);
        EXPECT_EQ(Doc().GetContraptionCount(), 1);
        EXPECT_TRUE(Doc().IsModified());
    }
    EXPECT_EQ(ReadFile(store.FilePath().string()), settings);

    // No: the window closes, audio goes off and the document with it.
    AnswerBox(QMessageBox::No);
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(engine->IsAudioEnabled());
    EXPECT_EQ(form->Document(), nullptr);
    EXPECT_EQ(PLDocument::Instance(), nullptr);
    EXPECT_EQ(Panel().NodeCount(), 0);
    form.reset();
    EXPECT_NE(ReadFile(store.FilePath().string()), settings);
}

TEST_F(DocumentCommandsTest, ExportStopsAudioAroundItself)
{
    std::vector<bool> audioDuringExport;
    MainFormHooks().ExportAsWave = [this, &audioDuringExport] {
        audioDuringExport.push_back(engine->IsAudioEnabled());
    };
    form->FileMenuClick();
    EXPECT_FALSE(form->ExportAsWaveItem->isEnabled());  // no SoundOut
    Create("SoundOut", QPoint(30, 30));
    form->FileMenuClick();
    EXPECT_TRUE(form->ExportAsWaveItem->isEnabled());

    form->EnableAudioItemClick();
    form->ExportAsWaveItemClick();
    EXPECT_TRUE(engine->IsAudioEnabled());
    EXPECT_TRUE(form->EnableAudioToolButton->Down());
    form->EnableAudioItemClick();
    form->ExportAsWaveItemClick();
    EXPECT_FALSE(engine->IsAudioEnabled());
    EXPECT_EQ(audioDuringExport, (std::vector<bool>{false, false}));
    MainFormHooks().ExportAsWave = nullptr;
}

TEST_F(DocumentCommandsTest, SaveAndExportKeysActOnTheStateWhenPressed)
{
    int exports = 0;
    MainFormHooks().ExportAsWave = [&exports] { ++exports; };
    QWindow* window = form->windowHandle();
    ASSERT_NE(window, nullptr);
    // The user opens the File menu from the menu bar and closes it again.
    auto openAndCloseFileMenu = [&] {
        const QRect title = form->MainMenu->actionGeometry(form->FileMenu->menuAction());
        QTest::mouseClick(window, Qt::LeftButton, {}, form->MainMenu->mapTo(form.get(), title.center()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->FileMenu->isVisible(); }, 2000));
        QTest::keyClick(form->FileMenu->windowHandle(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->FileMenu->isVisible(); }, 2000));
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        Panel().setFocus();
    };

    // A saved document: the menu shows Save and Export disabled.
    Create("TestGen", QPoint(30, 30));
    const std::string path = SaveAs("keys.plh");
    openAndCloseFileMenu();
    EXPECT_FALSE(form->FileSaveItem->isEnabled());
    EXPECT_FALSE(form->ExportAsWaveItem->isEnabled());

    // A node moved, then Ctrl+S: saved.
    PLContraption* gen = Doc().GetContraption(0);
    Drag(Body(gen->PatcherNode), Body(gen->PatcherNode) + QPoint(40, 0));
    ASSERT_TRUE(Doc().IsModified());
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(Doc().IsModified());
    EXPECT_NE(ReadFile(path).find("{ 70 30 F"), std::string::npos);

    // A SoundOut added, then Ctrl+E: the export.
    Create("SoundOut", QPoint(30, 120));
    QTest::keyClick(window, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(exports, 1);
    // Without it again the key does nothing.
    LeftClick(Body(Doc().GetContraption(1)->PatcherNode));
    QTest::keyClick(window, Qt::Key_Delete);
    ASSERT_FALSE(engine->HasSoundOut());
    QTest::keyClick(window, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(exports, 1);
    MainFormHooks().ExportAsWave = nullptr;
}

TEST_F(DocumentCommandsTest, TheRecentFilesKeepTheTenLastClosed)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 12; ++i)
        paths.push_back(SavedDocument("d" + std::to_string(i) + ".plh"));
    ASSERT_EQ(Recent().size(), 10u);
    EXPECT_EQ(Recent().front(), paths[11]);
    EXPECT_EQ(Recent().back(), paths[2]);
    // One that is in the list moves to the top instead of entering twice.
    form->ReopenItemClick(paths[5]);
    form->FileNewItemClick();
    EXPECT_EQ(Recent().size(), 10u);
    EXPECT_EQ(Recent().front(), paths[5]);
    // The list is written when the window goes, File_0 first.
    form.reset();
    EXPECT_EQ(store.ReadString(PLProductSettingsKey("Closed Files"), "File_0"), paths[5]);
    EXPECT_TRUE(store.ValueExists(PLProductSettingsKey("Closed Files"), "File_9"));
}

TEST_F(DocumentCommandsTest, TheFileCommandsFollowTheDocumentWithoutTheMenuOpening)
{
    MainFormHooks().ExportAsWave = [] {};
    QWindow* window = form->windowHandle();
    ASSERT_NE(window, nullptr);
    // Save, Revert and Export as the menu would show them now: "SRE" when
    // all three are enabled, "-" for one that is not.
    const auto now = [&] {
        return std::string{form->FileSaveItem->isEnabled() ? 'S' : '-', form->FileRevertItem->isEnabled() ? 'R' : '-',
                           form->ExportAsWaveItem->isEnabled() ? 'E' : '-'};
    };

    EXPECT_EQ(now(), "S--") << "untitled";
    Create("SoundOut", QPoint(30, 30));
    EXPECT_EQ(now(), "S-E") << "a SoundOut made";
    const std::string withOut = SaveAs("with.plh");
    EXPECT_EQ(now(), "--E") << "saved as";
    PLContraption* out = Doc().GetContraption(0);
    Drag(Body(out->PatcherNode), Body(out->PatcherNode) + QPoint(40, 0));
    EXPECT_EQ(now(), "SRE") << "a node moved";
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(now(), "--E") << "saved by Ctrl+S";
    LeftClick(Body(out->PatcherNode));
    QTest::keyClick(window, Qt::Key_Delete);
    EXPECT_EQ(now(), "SR-") << "the SoundOut deleted";
    SaveAs("without.plh");
    AnswerFileDialog(QString::fromStdString(withOut));
    QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(Caption(), QStringLiteral("with - Ulmatra"));
    EXPECT_EQ(now(), "--E") << "read";
    QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(now(), "S--") << "new";
    MainFormHooks().ExportAsWave = nullptr;
}
