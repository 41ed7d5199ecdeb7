// The main window's patcher editing: the contraption menu, wiring,
// deleting, moving, editors and help from the patcher panel, and the Edit
// menu, which works on the patcher panel or on the text control that has
// the keyboard focus.

#include "app/main_window/main_form.h"

#include "controls/number_edit.h"
#include "controls/patcher_panel.h"
#include "controls/toolbars/toolbar_button.h"
#include "engine/model/contraption.h"
#include "engine/model/contraption_editor.h"
#include "engine/model/contraption_form_state.h"
#include "engine/model/patch_document.h"
#include "engine/realtime/realtime_engine.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// The Edit commands on a text control: a line edit (also inside a spin box
// or an editable combo box) or a text edit. Anything else answers that it
// can do nothing, as a control that is not an edit control answers the
// edit messages.
class TextControl {
public:
    // Wraps whatever widget has the focus; with null or an unrecognised widget all three pointers
    // stay null, so every command below does nothing and every query answers false.
    explicit TextControl(QWidget* w)
    {
        if (!w)
            return;
        line = qobject_cast<QLineEdit*>(w);
        // A spin box or an editable combo box does its typing in a child QLineEdit, so the Edit
        // commands go to the first one findChild returns.
        if (!line && (qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w)))
            line = w->findChild<QLineEdit*>();
        // The two text-edit casts are tried only when no line edit was found; QTextEdit and
        // QPlainTextEdit are unrelated classes, so at most one of them is set.
        if (!line) {
            text = qobject_cast<QTextEdit*>(w);
            plain = qobject_cast<QPlainTextEdit*>(w);
        }
    }

    // Undo is offered only when the control has a step to undo and also accepts typing, so a
    // read-only field never shows an enabled Undo.
    bool CanUndo() const
    {
        if (line)
            return line->isUndoAvailable() && !line->isReadOnly();
        if (text)
            return text->document()->isUndoAvailable() && !text->isReadOnly();
        if (plain)
            return plain->document()->isUndoAvailable() && !plain->isReadOnly();
        return false;
    }
    bool HasSelection() const
    {
        if (line)
            return line->hasSelectedText();
        if (text)
            return text->textCursor().hasSelection();
        if (plain)
            return plain->textCursor().hasSelection();
        return false;
    }
    void Undo()
    {
        if (line)
            line->undo();
        else if (text)
            text->undo();
        else if (plain)
            plain->undo();
    }
    void Cut()
    {
        if (line)
            line->cut();
        else if (text)
            text->cut();
        else if (plain)
            plain->cut();
    }
    void Copy()
    {
        if (line)
            line->copy();
        else if (text)
            text->copy();
        else if (plain)
            plain->copy();
    }
    void Paste()
    {
        if (line)
            line->paste();
        else if (text)
            text->paste();
        else if (plain)
            plain->paste();
    }
    // The selection replaced by nothing, as a step that can be undone.
    void Clear()
    {
        // Each branch checks read-only itself, since insert and removeSelectedText would otherwise
        // change a field the user cannot type in; textCursor returns a copy, but removing through
        // it still edits the control's document.
        if (line && !line->isReadOnly())
            line->insert(QString());
        else if (text && !text->isReadOnly())
            text->textCursor().removeSelectedText();
        else if (plain && !plain->isReadOnly())
            plain->textCursor().removeSelectedText();
    }
    void SelectAll()
    {
        if (line)
            line->selectAll();
        else if (text)
            text->selectAll();
        else if (plain)
            plain->selectAll();
    }

private:
    QLineEdit* line = nullptr;
    QTextEdit* text = nullptr;
    QPlainTextEdit* plain = nullptr;
};

// True when the system clipboard holds any text at all; a clipboard with no data answers false.
bool ClipboardHoldsText()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText();
}

}  // namespace

// Nodes are added with their contraption as the last argument of AddNode, which the panel keeps in
// Data; a null node gives null.
PLContraption* TMainForm::ContraptionOf(const KVPatcherNode* node)
{
    return node ? static_cast<PLContraption*>(node->Data) : nullptr;
}

// ---- the contraption menu and the panel's events ---------------------------

void TMainForm::NewContraptionItemClick(QAction* item)
{
    if (!document || !item)
        return;
    // The menu item's data is the contraption type's index, the same value PatcherPanelMouseDown
    // passes to CanCreateContraption.
    PLContraption* made = document->CreateContraptionByIndex(item->data().toInt());
    if (!made)
        return;
    KVPatcherNode* node =
        PatcherPanel->AddNode(LastRightClickPoint.x(), LastRightClickPoint.y(), QString::fromStdString(made->GetName()),
                              made->GetInletCount(), made->GetOutletCount(), made);
    // The panel may place the node away from the click point, so the contraption records where the
    // node actually is, and PatcherNode links it back for wiring and rebuilding.
    made->SetPatcherPosition(node->Left(), node->Top());
    made->PatcherNode = node;
    // A new input or output contraption can change what the audio stream must open, hence the
    // restart check; the resync sets the transport controls from the engine afterwards.
    const ControlsResync resync{this};
    engine.RestartIfIOChanged();
}

// Only right clicks matter here; the point is kept for placing a new contraption and for a paste
// from the popup.
void TMainForm::PatcherPanelMouseDown(Qt::MouseButton button, int x, int y)
{
    if (button != Qt::RightButton)
        return;
    LastRightClickPoint = QPoint(x, y);
    // The popup depends on the selection: nodes give the object menu with Copy, Cut and Help on,
    // and Edit only if some node has an editor; wires alone give the same menu with those off;
    // nothing selected gives the empty-area menu, whose Paste and new contraption items follow the
    // clipboard and the document.
    if (PatcherPanel->SelectedNodeCount() > 0) {
        PatcherPanel->PopupMenu = PatcherObjectPopup;
        bool anyEditor = false;
        for (int i = 0; i < PatcherPanel->SelectedNodeCount(); ++i) {
            const PLContraption* c = ContraptionOf(PatcherPanel->SelectedNodes(i));
            if (c && c->HasForm())
                anyEditor = true;
        }
        PatcherEditItem->setEnabled(anyEditor);
        PatcherCopyItem->setEnabled(true);
        PatcherCutItem->setEnabled(true);
        PatcherHelpItem->setEnabled(true);
    } else if (PatcherPanel->SelectedConnectionCount() > 0) {
        PatcherPanel->PopupMenu = PatcherObjectPopup;
        PatcherCopyItem->setEnabled(false);
        PatcherCutItem->setEnabled(false);
        PatcherHelpItem->setEnabled(false);
        PatcherEditItem->setEnabled(false);
    } else {
        PatcherPanel->PopupMenu = PatcherNoObjectPopup;
        PatcherPasteItem->setEnabled(ClipboardHasPatch());
        for (QAction* item : contraptionItems)
            item->setEnabled(document && document->CanCreateContraption(item->data().toInt()));
    }
}

void TMainForm::PatcherPanelDblClick()
{
    // The editor a double click opened is where the user goes on: it takes
    // the keys (F1 is its type's help). Of several, the last, on top.
    if (QWidget* editor = ShowSelectedEditors())
        editor->setFocus(Qt::MouseFocusReason);
}

void TMainForm::PatcherPanelCreateConnection(KVPatcherConnection* connection, bool& abort)
{
    // A wire the graph does not take leaves the panel again, so the two
    // never disagree.
    if (!document ||
        !document->Connect(ContraptionOf(connection->SourceNode()), connection->SourceOutlet(),
                           ContraptionOf(connection->DestNode()), connection->DestInlet()))
        abort = true;
    // Save and Revert are refreshed whether or not the graph took the wire.
    UpdateFileCommands();
}

void TMainForm::PatcherPanelDeleteConnection(KVPatcherConnection* connection, bool&)
{
    if (document)
        document->Disconnect(ContraptionOf(connection->SourceNode()), connection->SourceOutlet(),
                             ContraptionOf(connection->DestNode()), connection->DestInlet());
    UpdateEditControls();
    UpdateFileCommands();
}

void TMainForm::PatcherPanelDeleteNode(KVPatcherNode* node)
{
    PLContraption* contraption = ContraptionOf(node);
    // Data is cleared before anything else, so the node never points at a contraption the document
    // has deleted, even on the early return.
    node->Data = nullptr;
    if (!document || !contraption)
        return;
    document->DeleteContraption(contraption);
    const ControlsResync resync{this};
    engine.RestartIfIOChanged();
}

void TMainForm::PatcherPanelMoveNode(KVPatcherNode* node)
{
    PLContraption* contraption = ContraptionOf(node);
    if (!contraption || !document)
        return;
    // The panel has already moved the node; the contraption takes its new corner and the document
    // is marked modified, which UpdateFileCommands then shows on Save.
    contraption->SetPatcherPosition(node->Left(), node->Top());
    document->SetModified();
    UpdateFileCommands();
}

void TMainForm::PatcherEditItemClick() { ShowSelectedEditors(); }

QWidget* TMainForm::ShowSelectedEditors()
{
    // Showing an editor may add to the selection's windows; work on a copy.
    std::vector<PLContraption*> selected;
    for (int i = 0; i < PatcherPanel->SelectedNodeCount(); ++i)
        selected.push_back(ContraptionOf(PatcherPanel->SelectedNodes(i)));
    QWidget* last = nullptr;
    for (PLContraption* c : selected) {
        if (!c || !c->HasForm())
            continue;
        // Only a contraption with an editor is shown; the returned widget is the form of the last
        // one shown, or null when none had one.
        c->ShowForm();
        if (const TContraptionFormState* state = c->GetFormState())
            last = dynamic_cast<QWidget*>(state->GetForm());
    }
    return last;
}

void TMainForm::PatcherHelpItemClick()
{
    if (PatcherPanel->SelectedNodeCount() == 0)
        return;
    // Help is shown for the first selected node only.
    if (const PLContraption* c = ContraptionOf(PatcherPanel->SelectedNodes(0)))
        c->ShowHelp();
}

void TMainForm::PatcherDeleteItemClick()
{
    const ControlsResync resync{this};
    // The restart check follows the deletion because the selection may have held an input or
    // output contraption.
    PatcherPanel->DeleteSelected();
    engine.RestartIfIOChanged();
}

// ---- the Edit menu ---------------------------------------------------------

void TMainForm::UndoItemClick()
{
    // The Edit commands act on whatever has the keyboard focus; Undo works only in text controls.
    TextControl focused(QApplication::focusWidget());
    if (focused.CanUndo())
        focused.Undo();
    UpdateEditControls();
}

void TMainForm::RedoItemClick() {}

void TMainForm::CutItemClick()
{
    QWidget* focus = QApplication::focusWidget();
    if (focus == PatcherPanel) {
        // What could not be copied is not deleted.
        if (CopySelectionToClipboard())
            PatcherPanel->DeleteSelected();
    } else {
        TextControl(focus).Cut();
    }
    UpdateEditControls();
}

void TMainForm::CopyItemClick()
{
    QWidget* focus = QApplication::focusWidget();
    if (focus == PatcherPanel) {
        // SelectionPatchText set PasteOffset to the selection's corner, so stepping it here makes
        // the next paste land PasteStep right of and below the copied nodes instead of on top of
        // them.
        if (CopySelectionToClipboard())
            PasteOffset += QPoint(PasteStep, PasteStep);
    } else {
        TextControl(focus).Copy();
    }
    UpdateEditControls();
}

void TMainForm::PasteItemClick()
{
    QWidget* focus = QApplication::focusWidget();
    if (focus == PatcherPanel) {
        std::string text;
        // The text is read only when it starts with the patch header; other clipboard text is
        // ignored on the panel.
        if (ClipboardHasPatch() && PLGetTextClipboard().GetText(text))
            PastePatchText(text);
    } else {
        TextControl(focus).Paste();
    }
    UpdateEditControls();
}

void TMainForm::ClearItemClick()
{
    QWidget* focus = QApplication::focusWidget();
    if (focus == PatcherPanel) {
        const ControlsResync resync{this};
        // Clear on the panel deletes nodes and wires without copying them; the restart check
        // follows because an input or output contraption may be gone.
        PatcherPanel->DeleteSelected();
        engine.RestartIfIOChanged();
        return;
    }
    TextControl(focus).Clear();
    UpdateEditControls();
}

void TMainForm::SelectAllItemClick()
{
    QWidget* focus = QApplication::focusWidget();
    if (focus == PatcherPanel)
        PatcherPanel->SelectAll();
    else
        TextControl(focus).SelectAll();
    UpdateEditControls();
}

void TMainForm::UpdateEditControls()
{
    // Once the window is closed its menu items and buttons are left as they are.
    if (closed)
        return;
    QWidget* focus = QApplication::focusWidget();
    TextControl text(focus);
    // Undo is never offered while the patcher panel has the focus.
    UndoItem->setEnabled(focus != PatcherPanel && text.CanUndo());
    bool cutCopy = false;
    bool clear = false;
    bool paste = false;
    // On the panel, Cut and Copy need selected nodes, since only nodes are copied, while Clear
    // also takes selected wires; in a text control all three follow its selection and Paste needs
    // any text on the clipboard. With no focus, everything but Select All is off.
    if (focus == PatcherPanel) {
        cutCopy = PatcherPanel->SelectedNodeCount() > 0;
        clear = cutCopy || PatcherPanel->SelectedConnectionCount() > 0;
        paste = ClipboardHasPatch();
    } else if (focus) {
        cutCopy = text.HasSelection();
        clear = cutCopy;
        paste = ClipboardHoldsText();
    }
    CutItem->setEnabled(cutCopy);
    CopyItem->setEnabled(cutCopy);
    CutToolButton->setEnabled(cutCopy);
    CopyToolButton->setEnabled(cutCopy);
    ClearItem->setEnabled(clear);
    PasteItem->setEnabled(paste);
    PasteToolButton->setEnabled(paste);
    SelectAllItem->setEnabled(true);
}

// ---- the panel from the document --------------------------------------------

void TMainForm::RebuildPatcherView()
{
    if (!document)
        return;
    setUpdatesEnabled(false);
    TempoNumberEdit->SetValue(document->GetTempo());
    // With the panel's events unhooked, emptying and refilling it does not call back into the
    // handlers above, which would delete the contraptions from the document or connect them a
    // second time.
    HookPatcherEvents(false);
    PatcherPanel->DeleteAll();
    const int count = document->GetContraptionCount();
    // All nodes are made first, so every contraption has its PatcherNode before any wire needs it
    // as a source.
    for (int i = 0; i < count; ++i) {
        PLContraption* c = document->GetContraption(i);
        int x = 0;
        int y = 0;
        c->GetPatcherPosition(x, y);
        c->PatcherNode = PatcherPanel->AddNode(x, y, QString::fromStdString(c->GetName()), c->GetInletCount(),
                                               c->GetOutletCount(), c);
    }
    for (int i = 0; i < count; ++i) {
        PLContraption* c = document->GetContraption(i);
        // Wires are read from each contraption's input side only, so each one is added once; a
        // wire whose source has no node is left out.
        for (int k = 0; k < c->GetInputConnectionCount(); ++k) {
            int inlet = 0;
            PLContraption* source = nullptr;
            int outlet = 0;
            if (c->GetInputConnection(k, inlet, source, outlet) && source && source->PatcherNode)
                PatcherPanel->AddConnection(source->PatcherNode, outlet, c->PatcherNode, inlet);
        }
    }
    // Each node came selected as it was added; a patch that was just read
    // has nothing selected, so no key or command acts on any of it.
    PatcherPanel->ClearSelection();
    PatcherPanel->Redraw();
    HookPatcherEvents(true);
    setUpdatesEnabled(true);
}
