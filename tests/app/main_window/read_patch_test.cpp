// A patch as the user reads it: through the open dialog, the recent files,
// Revert and the command line. Nothing of it is selected afterwards, so the
// patcher's keys and the Edit commands act on none of it; and the Reopen
// menu offers the documents that were closed, never the open one.
#include "tests/app/main_window/main_form_test_support.h"

#include "controls/canvas.h"
#include "controls/toolbars/toolbar_button.h"
#include "engine/model/document_dialogs.h"

#include <QMenuBar>

#include <functional>

using namespace mainwindow;

namespace {

class ReadPatchTest : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        document = PathOf("three.plh");
        other = PathOf("other.plh");
        WriteDocument(document, true);
        WriteDocument(other, false);
    }

    // Two test generators wired to a SoundOut (the SoundOut made last), or
    // one test generator alone; written by the core.
    static void WriteDocument(const std::string& path, bool three)
    {
        PLHeadlessDocumentDialogs dialogs;
        PLDocument doc(&dialogs, nullptr);
        PLContraption* left = doc.CreateContraption("TestGen", "");
        ASSERT_NE(left, nullptr);
        left->SetPatcherPosition(20, 20);
        if (three) {
            PLContraption* right = doc.CreateContraption("TestGen", "");
            PLContraption* out = doc.CreateContraption("SoundOut", "SoundOut");
            ASSERT_TRUE(right && out);
            right->SetPatcherPosition(20, 80);
            out->SetPatcherPosition(20, 150);
            ASSERT_TRUE(doc.Connect(left, 0, out, 0));
            ASSERT_TRUE(doc.Connect(right, 0, out, 1));
        }
        ASSERT_TRUE(doc.Write(path.c_str()));
    }

    // The user's clicks: a menu's title on the menu bar; an item of the menu
    // that is open (a sub-menu's item opens the sub-menu).
    bool OpenMenu(QMenu* menu)
    {
        const QRect title = form->MainMenu->actionGeometry(menu->menuAction());
        QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, form->MainMenu->mapTo(form.get(), title.center()));
        return QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000);
    }
    static void ClickItem(QMenu* menu, QAction* item)
    {
        QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }
    // File > Reopen open, as the user opens it; false when it did not open.
    bool OpenReopenMenu()
    {
        if (!OpenMenu(form->FileMenu) || !form->FileReopenItem->menuAction()->isEnabled())
            return false;
        ClickItem(form->FileMenu, form->FileReopenItem->menuAction());
        return QTest::qWaitFor([this] { return form->FileReopenItem->isVisible(); }, 2000);
    }
    std::vector<std::string> ReopenTexts() const
    {
        std::vector<std::string> texts;
        for (const QAction* item : form->FileReopenItem->actions())
            texts.push_back(item->text().toStdString());
        return texts;
    }
    void CloseMenus()
    {
        form->FileReopenItem->hide();
        form->FileMenu->hide();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // A click on the patcher where no node lies.
    void ClickEmptyPatcher() { LeftClick(QPoint(120, 330)); }
    // What the window shows in a node's body.
    QRgb FillOf(const KVPatcherNode* node) const
    {
        return Panel().WindowImage().pixel(node->Right() - 4, node->Bottom() - 8);
    }

    std::string document;
    std::string other;
};

}  // namespace

TEST_F(ReadPatchTest, NothingOfAPatchJustReadIsSelected)
{
    const std::string closedFiles = PLProductSettingsKey("Closed Files");
    const struct {
        const char* how;
        std::function<void()> read;
    } cases[] = {
        {"Ctrl+O, the path typed",
         [&] {
             Show();
             ClickEmptyPatcher();
             AnswerFileDialog(QString::fromStdString(document));
             QTest::keyClick(form->windowHandle(), Qt::Key_O, Qt::ControlModifier);
         }},
        {"File > Reopen",
         [&] {
             store.WriteString(closedFiles, "File_0", document);
             Show();
             ClickEmptyPatcher();
             ASSERT_TRUE(OpenReopenMenu());
             ASSERT_EQ(form->FileReopenItem->actions().size(), 1);
             ClickItem(form->FileReopenItem, form->FileReopenItem->actions()[0]);
         }},
        {"File > Revert after a node was moved",
         [&] {
             Show({QString::fromStdString(document)});
             ClickEmptyPatcher();
             const KVPatcherNode* gen = Doc().GetContraption(0)->PatcherNode;
             Drag(Body(gen), Body(gen) + QPoint(0, 40));
             ASSERT_EQ(Panel().SelectedNodeCount(), 1);
             ASSERT_TRUE(Doc().IsModified());
             AnswerBox(QMessageBox::Yes);
             ASSERT_TRUE(OpenMenu(form->FileMenu));
             ClickItem(form->FileMenu, form->FileRevertItem);
         }},
        {"the command line", [&] { Show({QString::fromStdString(document)}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        form.reset();
        store.DeleteKey(closedFiles);
        WriteDocument(document, true);
        c.read();
        ASSERT_EQ(form->windowTitle(), QStringLiteral("three - Ulmatra"));
        ASSERT_EQ(Panel().NodeCount(), 3);
        ASSERT_FALSE(Doc().IsModified());

        EXPECT_EQ(Panel().SelectedNodeCount(), 0);
        EXPECT_EQ(Panel().SelectedConnectionCount(), 0);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(FillOf(Doc().GetContraption(i)->PatcherNode),
                      KVSystemColor(Panel().palette(), KVSysColor::BtnFace).rgb())
                << Doc().GetContraption(i)->GetName() << " is drawn selected";

        // The keys on the patcher (a click on its empty space gives it
        // them, and keeps a selection when it had them not) delete, cut
        // and copy nothing; Ctrl+S saves the patch as it was read.
        if (!Panel().hasFocus())
            ClickEmptyPatcher();
        ASSERT_TRUE(Panel().hasFocus());
        EXPECT_FALSE(form->CutItem->isEnabled());
        EXPECT_FALSE(form->CopyItem->isEnabled());
        EXPECT_FALSE(form->CutToolButton->isEnabled());
        EXPECT_FALSE(form->CopyToolButton->isEnabled());
        EXPECT_FALSE(form->ClearItem->isEnabled());
        PLGetTextClipboard().SetText("untouched");
        QTest::keyClick(form->windowHandle(), Qt::Key_Delete);
        QTest::keyClick(form->windowHandle(), Qt::Key_X, Qt::ControlModifier);
        QTest::keyClick(form->windowHandle(), Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(form->windowHandle(), Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(Doc().GetContraptionCount(), 3);
        EXPECT_EQ(Panel().ConnectionCount(), 2);
        std::string clipboard;
        EXPECT_TRUE(PLGetTextClipboard().GetText(clipboard));
        EXPECT_EQ(clipboard, "untouched");
        const std::string saved = ReadFile(document);
        EXPECT_NE(saved.find("\tSoundOut\t"), std::string::npos) << saved;
    }
}

TEST_F(ReadPatchTest, ReopenOffersTheClosedDocumentsNotTheOpenOne)
{
    // The document closed last time is opened from the command line; the
    // list still holds it, and another one closed before it.
    store.WriteString(PLProductSettingsKey("Closed Files"), "File_0", document);
    store.WriteString(PLProductSettingsKey("Closed Files"), "File_1", other);
    Show({QString::fromStdString(document)});
    ASSERT_TRUE(OpenReopenMenu());
    EXPECT_EQ(ReopenTexts(), std::vector<std::string>{"&0 " + other});

    // That one chosen: the document left is offered, the open one is not.
    ClickItem(form->FileReopenItem, form->FileReopenItem->actions()[0]);
    ASSERT_EQ(form->windowTitle(), QStringLiteral("other - Ulmatra"));
    ASSERT_TRUE(OpenReopenMenu());
    EXPECT_EQ(ReopenTexts(), std::vector<std::string>{"&0 " + document});
    CloseMenus();

    // A new document: both are there to reopen.
    QTest::keyClick(form->windowHandle(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(OpenReopenMenu());
    EXPECT_EQ(ReopenTexts(), (std::vector<std::string>{"&0 " + other, "&1 " + document}));
    CloseMenus();
}
