#include "tests/app/main_window/main_form_test_support.h"

#include "app/main_window/main_form_hooks.h"
#include "controls/number_edit.h"
#include "controls/patterned_scroll_box.h"
#include "controls/toolbars/toolbar_button.h"
#include "engine/model/contraption_editor.h"
#include "engine/model/contraption_form_state.h"
#include "engine/model/contraption_maker.h"

#include <QClipboard>
#include <QLineEdit>

#include <utility>

using namespace mainwindow;

namespace {

// An editor window as the core sees one: it remembers how often it was
// placed and brought into view.
class FakeEditor final : public PLContraptionEditor {
public:
    explicit FakeEditor(PLContraption* c) : contraption(c) { ++made; }
    ~FakeEditor() override
    {
        if (state)
            state->FormDestroyed();
    }
    void ShowInPane(TContraptionFormState& s) override
    {
        state = &s;
        shown.push_back(contraption->GetName());
    }
    void BringIntoView() override { ++broughtIntoView; }
    void SavePosition() override {}
    void PropertyChanged(MGProperty*, bool) override {}
    void RefreshBindings(bool) override {}

    static std::unique_ptr<PLContraptionEditor> Create(PLContraption* c) { return std::make_unique<FakeEditor>(c); }

    static inline int made = 0;
    static inline int broughtIntoView = 0;
    static inline std::vector<std::string> shown;

private:
    PLContraption* contraption;
    TContraptionFormState* state = nullptr;
};

class PatcherEditingTest : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        Show();
        Panel().setFocus();
    }

    int GraphWires() const
    {
        int n = 0;
        for (int i = 0; i < Doc().GetContraptionCount(); ++i)
            n += Doc().GetContraption(i)->GetInputConnectionCount();
        return n;
    }
    std::vector<std::string> SelectedNames() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < Panel().SelectedNodeCount(); ++i)
            names.push_back(TMainForm::ContraptionOf(Panel().SelectedNodes(i))->GetName());
        return names;
    }
};

}  // namespace

TEST_F(PatcherEditingTest, ContraptionsAreMadeWhereTheRightButtonWasPressed)
{
    PLContraption* gen = Create("TestGen", QPoint(40, 30));
    ASSERT_NE(gen, nullptr);
    EXPECT_EQ(gen->GetName(), "TestGen_1");
    ASSERT_NE(gen->PatcherNode, nullptr);
    EXPECT_EQ(gen->PatcherNode->Data, gen);
    EXPECT_EQ(gen->PatcherNode->Caption(), QStringLiteral("TestGen_1"));
    EXPECT_EQ(QPoint(gen->PatcherNode->Left(), gen->PatcherNode->Top()), QPoint(40, 30));
    int x = 0;
    int y = 0;
    gen->GetPatcherPosition(x, y);
    EXPECT_EQ(QPoint(x, y), QPoint(40, 30));
    EXPECT_EQ(gen->PatcherNode->InletCount(), gen->GetInletCount());
    EXPECT_EQ(gen->PatcherNode->OutletCount(), gen->GetOutletCount());
    EXPECT_TRUE(Doc().IsModified());
    EXPECT_EQ(SelectedNames(), std::vector<std::string>{"TestGen_1"});
    EXPECT_EQ(form->LastRightClickPoint, QPoint(40, 30));

    PLContraption* second = Create("TestGen", QPoint(200, 30));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetName(), "TestGen_2");
    EXPECT_EQ(Panel().NodeCount(), 2);
}

TEST_F(PatcherEditingTest, WiresSelectionMovesAndDeletionsReachTheDocument)
{
    PLContraption* gen = Create("TestGen", QPoint(20, 20));
    PLContraption* mixer = Create("M2Mixer", QPoint(20, 110));
    PLContraption* out = Create("SoundOut", QPoint(20, 200));
    ASSERT_TRUE(gen && mixer && out);

    // Wiring with the mouse connects in the graph.
    Wire(gen, 0, mixer, 1);
    Wire(mixer, 0, out, 0);
    Wire(mixer, 0, out, 1);
    ASSERT_EQ(Panel().ConnectionCount(), 3);
    EXPECT_EQ(GraphWires(), 3);
    int inlet = -1;
    PLContraption* source = nullptr;
    int outlet = -1;
    ASSERT_TRUE(mixer->GetInputConnection(0, inlet, source, outlet));
    EXPECT_EQ(inlet, 1);
    EXPECT_EQ(source, gen);
    EXPECT_EQ(outlet, 0);

    // A click selects one node, a shifted click adds another.
    LeftClick(Body(gen->PatcherNode));
    EXPECT_EQ(SelectedNames(), std::vector<std::string>{"TestGen_1"});
    LeftClick(Body(mixer->PatcherNode), Qt::ShiftModifier);
    EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"TestGen_1", "M2Mixer_1"}));

    // Dragging moves both; their stored positions follow.
    Drag(Body(gen->PatcherNode), Body(gen->PatcherNode) + QPoint(30, 5));
    int x = 0;
    int y = 0;
    gen->GetPatcherPosition(x, y);
    EXPECT_EQ(QPoint(x, y), QPoint(50, 25));
    mixer->GetPatcherPosition(x, y);
    EXPECT_EQ(QPoint(x, y), QPoint(50, 115));

    // A band from the empty area selects the nodes it touches.
    Drag(QPoint(5, 100), QPoint(300, 400));
    EXPECT_EQ(Panel().SelectedNodeCount(), 2);
    EXPECT_TRUE(mixer->PatcherNode->Selected);
    EXPECT_TRUE(out->PatcherNode->Selected);
    EXPECT_FALSE(gen->PatcherNode->Selected);

    // The popup on a node: Edit with the mixer's editor; Delete removes the
    // mixer and, first, its wires.
    LeftClick(QPoint(600, 500));
    RightClick(Body(mixer->PatcherNode));
    EXPECT_EQ(Panel().PopupMenu, form->PatcherObjectPopup);
    EXPECT_TRUE(form->PatcherEditItem->isEnabled());
    EXPECT_TRUE(form->PatcherCutItem->isEnabled());
    EXPECT_TRUE(form->PatcherCopyItem->isEnabled());
    EXPECT_TRUE(form->PatcherHelpItem->isEnabled());
    EXPECT_TRUE(form->PatcherDeleteItem->isEnabled());
    form->PatcherDeleteItem->trigger();
    EXPECT_EQ(Doc().GetContraptionCount(), 2);
    EXPECT_EQ(PLContraptionFactory::Instance().FindContraption("M2Mixer_1"), nullptr);
    EXPECT_EQ(Panel().NodeCount(), 2);
    EXPECT_EQ(Panel().ConnectionCount(), 0);
    EXPECT_EQ(GraphWires(), 0);
}

TEST_F(PatcherEditingTest, WiresAloneAndSelectAll)
{
    PLContraption* gen = Create("TestGen", QPoint(20, 20));
    PLContraption* gain = Create("MGain", QPoint(20, 120));
    ASSERT_TRUE(gen && gain);
    Wire(gen, 0, gain, 0);
    ASSERT_EQ(Panel().ConnectionCount(), 1);
    const QPoint onWire = (Panel().Connections(0)->StartPoint() + Panel().Connections(0)->EndPoint()) / 2;

    // A selected wire: its popup offers Delete only; Cut and Copy are off,
    // Clear is on.
    LeftClick(QPoint(600, 500));
    RightClick(onWire);
    EXPECT_EQ(Panel().SelectedConnectionCount(), 1);
    EXPECT_EQ(Panel().PopupMenu, form->PatcherObjectPopup);
    for (const QAction* a : {form->PatcherEditItem, form->PatcherHelpItem, form->PatcherCutItem, form->PatcherCopyItem})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    EXPECT_TRUE(form->PatcherDeleteItem->isEnabled());
    form->UpdateEditControls();
    EXPECT_FALSE(form->CutItem->isEnabled());
    EXPECT_FALSE(form->CopyItem->isEnabled());
    EXPECT_FALSE(form->CutToolButton->isEnabled());
    EXPECT_TRUE(form->ClearItem->isEnabled());

    // Copy with only a wire copies nothing.
    PLGetTextClipboard().SetText("unchanged");
    form->CopyItem->setEnabled(true);
    form->CopyItemClick();
    std::string text;
    ASSERT_TRUE(PLGetTextClipboard().GetText(text));
    EXPECT_EQ(text, "unchanged");

    // Clear deletes the wire alone.
    form->ClearItemClick();
    EXPECT_EQ(Panel().ConnectionCount(), 0);
    EXPECT_EQ(GraphWires(), 0);
    EXPECT_EQ(Doc().GetContraptionCount(), 2);

    // Select All takes every node and no wire.
    Wire(gen, 0, gain, 0);
    Panel().SelectConnection(Panel().Connections(0));
    form->SelectAllItemClick();
    EXPECT_EQ(Panel().SelectedNodeCount(), 2);
    EXPECT_EQ(Panel().SelectedConnectionCount(), 0);
    EXPECT_TRUE(form->CutItem->isEnabled());
    EXPECT_TRUE(form->CopyToolButton->isEnabled());
    EXPECT_TRUE(form->ClearItem->isEnabled());
    EXPECT_TRUE(form->SelectAllItem->isEnabled());
    EXPECT_FALSE(form->UndoItem->isEnabled());  // patch edits are not undone
}

TEST_F(PatcherEditingTest, TheEditCommandsFollowTheFocusIntoTheTempoEdit)
{
    Create("TestGen", QPoint(20, 20));
    QLineEdit* edit = form->TempoNumberEdit->Edit();
    edit->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    form->UpdateEditControls();
    EXPECT_FALSE(form->CutItem->isEnabled());  // nothing selected in the edit
    EXPECT_FALSE(form->ClearItem->isEnabled());

    // Any text on the clipboard enables Paste; Copy and Paste work on the text.
    QGuiApplication::clipboard()->setText(QStringLiteral("not a patch"));
    form->UpdateEditControls();
    EXPECT_TRUE(form->PasteItem->isEnabled());
    EXPECT_TRUE(form->PasteToolButton->isEnabled());
    form->SelectAllItemClick();
    EXPECT_TRUE(form->CopyItem->isEnabled());
    EXPECT_TRUE(form->CutToolButton->isEnabled());
    form->CopyItemClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("120.0"));
    QGuiApplication::clipboard()->setText(QStringLiteral("96"));
    form->SelectAllItemClick();
    form->PasteItemClick();
    EXPECT_EQ(edit->text(), QStringLiteral("96"));
    EXPECT_TRUE(form->UndoItem->isEnabled());
    form->UndoItemClick();
    EXPECT_EQ(edit->text(), QStringLiteral("120.0"));
    // The patch is left alone.
    EXPECT_EQ(Doc().GetContraptionCount(), 1);
    EXPECT_EQ(Panel().NodeCount(), 1);

    // Back on the panel with a node selected: Cut, Copy and Clear on; Paste
    // only for a patch.
    Panel().setFocus();
    LeftClick(Body(Doc().GetContraption(0)->PatcherNode));
    EXPECT_TRUE(form->CutItem->isEnabled());
    EXPECT_TRUE(form->ClearItem->isEnabled());
    EXPECT_FALSE(form->PasteItem->isEnabled());
    EXPECT_FALSE(form->PasteToolButton->isEnabled());
}

TEST_F(PatcherEditingTest, DoubleClickAndEditOpenEveryEditorOfTheSelection)
{
    const PLEditorCreator realEditor = PLFindEditorCreator("TestGen");
    PLRegisterEditorCreator("TestGen", &FakeEditor::Create);
    FakeEditor::made = 0;
    FakeEditor::broughtIntoView = 0;
    FakeEditor::shown.clear();
    PLContraption* a = Create("TestGen", QPoint(20, 20));
    PLContraption* b = Create("TestGen", QPoint(20, 250));
    PLContraption* buss = Create("M2Buss", QPoint(20, 120));  // no editor
    ASSERT_TRUE(a && b && buss);
    EXPECT_TRUE(a->HasForm());
    EXPECT_FALSE(buss->HasForm());

    // Two selected by a band, the third added with Shift; a plain click on
    // one of them keeps all three, and a double click opens both editors.
    Drag(QPoint(5, 5), QPoint(100, 200));
    ASSERT_EQ(Panel().SelectedNodeCount(), 2);
    // The clicks reach the window as the window system's would.
    auto onWindow = [&](PLContraption* c) { return Viewport()->mapTo(form.get(), Body(c->PatcherNode)); };
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, Qt::ShiftModifier, onWindow(b));
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, Qt::NoModifier, onWindow(a));
    EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"TestGen_1", "M2Buss_1", "TestGen_2"}));
    QTest::mouseDClick(form->windowHandle(), Qt::LeftButton, Qt::NoModifier, onWindow(b));
    EXPECT_EQ(FakeEditor::shown, (std::vector<std::string>{"TestGen_1", "TestGen_2"}));
    EXPECT_NE(a->GetFormState()->GetForm(), nullptr);
    EXPECT_EQ(buss->GetFormState()->GetForm(), nullptr);
    EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"TestGen_1", "M2Buss_1", "TestGen_2"}));

    // "Edit" brings the open editors of the selection into view again,
    // making none anew.
    RightClick(Body(a->PatcherNode));
    EXPECT_TRUE(form->PatcherEditItem->isEnabled());
    const int seen = FakeEditor::broughtIntoView;
    form->PatcherEditItem->trigger();
    EXPECT_EQ(FakeEditor::made, 2);
    EXPECT_EQ(FakeEditor::broughtIntoView, seen + 2);

    // Deleting a contraption closes its editor with it.
    LeftClick(QPoint(150, 400));  // empty space: nothing selected
    EXPECT_EQ(Panel().SelectedNodeCount(), 0);
    LeftClick(Body(a->PatcherNode));
    form->ClearItemClick();
    EXPECT_EQ(Doc().GetContraptionCount(), 2);
    PLRegisterEditorCreator("TestGen", realEditor);
}

TEST_F(PatcherEditingTest, HelpShowsTheFirstSelectedType)
{
    static std::vector<std::pair<int, std::string>> asked;
    asked.clear();
    const PLHelpHandler previous = PLGetHelpHandler();
    PLSetHelpHandler([](int context, const char* typeName) { asked.emplace_back(context, typeName); });
    PLContraption* mixer = Create("M2Mixer", QPoint(20, 20));
    Create("TestGen", QPoint(150, 20));
    LeftClick(Body(mixer->PatcherNode));
    LeftClick(Body(Doc().GetContraption(1)->PatcherNode), Qt::ShiftModifier);
    form->PatcherHelpItemClick();
    EXPECT_EQ(asked, (std::vector<std::pair<int, std::string>>{{1016, "M2Mixer"}}));
    LeftClick(QPoint(600, 500));
    form->PatcherHelpItemClick();  // nothing selected: nothing
    EXPECT_EQ(asked.size(), 1u);

    // A type without a help context asks for its help all the same (by its
    // name), from the node's menu.
    PLContraption* arpeggiator = Create("Arpeggiator", QPoint(20, 120));
    RightClick(Body(arpeggiator->PatcherNode));
    ASSERT_TRUE(form->PatcherHelpItem->isEnabled());
    form->PatcherHelpItem->trigger();
    EXPECT_EQ(asked.back(), std::make_pair(0, std::string("Arpeggiator")));
    PLSetHelpHandler(previous);
}

using EditorHookTest = MainFormTest;

TEST_F(EditorHookTest, ThePropertiesPaneIsHandedToTheEditorsAndTakenBack)
{
    std::vector<TPatternedScrollBox*> panes;
    MainFormHooks().SetPropertiesPane = [&panes](TPatternedScrollBox* pane) { panes.push_back(pane); };
    TMainForm& f = Make();
    ASSERT_EQ(panes.size(), 1u);
    EXPECT_EQ(panes[0], f.ScrollBox);
    form.reset();
    ASSERT_EQ(panes.size(), 2u);
    EXPECT_EQ(panes[1], nullptr);
    MainFormHooks().SetPropertiesPane = nullptr;
}
