// The patch clipboard: a fragment of a patch as plain text,
//   contraptions:
//   <tab><contraption record>            one per selected node
//   connections:
//   <tab>source<tab>outlet<tab>destination<tab>inlet   one per wire among them
//   end
// with node positions relative to the corner of the selection, and the
// sound files the records name by their full paths, so that the text plays
// the same files in a document in another folder.

#include "app/main_window/main_form.h"

#include "app/main_window/drubb_doc_dialogs.h"
#include "controls/patcher_panel.h"
#include "engine/model/contraption.h"
#include "engine/model/patch_document.h"
#include "engine/realtime/realtime_engine.h"
#include "forms/application.h"
#include "signal/number_text.h"

#include <QAction>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <sstream>
#include <vector>

namespace {

constexpr std::string_view ContraptionsHeader = "contraptions:";
// The most of the clipboard's text that is looked at to tell a patch.
constexpr std::size_t PatchTestLength = 62;

}  // namespace

bool TMainForm::ClipboardHasPatch() const
{
    std::string text;
    if (!PLGetTextClipboard().GetText(text))
        return false;
    const std::string_view head = std::string_view(text).substr(0, PatchTestLength);
    return head.size() > ContraptionsHeader.size() && head.substr(0, ContraptionsHeader.size()) == ContraptionsHeader;
}

std::string TMainForm::SelectionPatchText(std::string* refused)
{
    if (refused)
        refused->clear();
    const int count = PatcherPanel->SelectedNodeCount();
    if (count == 0)
        return {};
    int minLeft = INT_MAX;
    int minTop = INT_MAX;
    for (int i = 0; i < count; ++i) {
        minLeft = std::min(minLeft, PatcherPanel->SelectedNodes(i)->Left());
        minTop = std::min(minTop, PatcherPanel->SelectedNodes(i)->Top());
    }

    std::ostringstream os;
    os.imbue(std::locale::classic());
    os << ContraptionsHeader << '\n';
    for (int i = 0; i < count; ++i) {
        KVPatcherNode* node = PatcherPanel->SelectedNodes(i);
        PLContraption* c = ContraptionOf(node);
        if (!c)
            continue;
        // The record holds the position relative to the selection's corner;
        // the contraption keeps the one it has.
        int storedLeft = 0;
        int storedTop = 0;
        c->GetPatcherPosition(storedLeft, storedTop);
        c->SetPatcherPosition(node->Left() - minLeft, node->Top() - minTop);
        os << '\t';
        std::size_t tooLong = 0;
        WriteContraptionRecord(os, *c, PLSoundfileNameForm::Portable, refused ? &tooLong : nullptr);
        os << '\n';
        c->SetPatcherPosition(storedLeft, storedTop);
        if (tooLong) {
            *refused = PLTooLongTextReason(*c, tooLong);
            return {};
        }
    }
    os << "connections:\n";
    for (int i = 0; i < PatcherPanel->ConnectionCount(); ++i) {
        const KVPatcherConnection* w = PatcherPanel->Connections(i);
        const PLContraption* source = ContraptionOf(w->SourceNode());
        const PLContraption* dest = ContraptionOf(w->DestNode());
        if (!source || !dest || !w->SourceNode()->Selected || !w->DestNode()->Selected)
            continue;
        os << '\t' << source->GetName() << '\t' << MGFormatInt(w->SourceOutlet()) << '\t' << dest->GetName() << '\t'
           << MGFormatInt(w->DestInlet()) << '\n';
    }
    os << "end\n";
    PasteOffset = QPoint(minLeft, minTop);
    return os.str();
}

bool TMainForm::CopySelectionToClipboard()
{
    if (!document)
        return true;
    // A text the reader would not read back whole, as the clipboard gets
    // it (each sound file by its full path, which may be longer than the
    // name the document keeps), is not copied: the clipboard keeps what it
    // holds, and the selection and the paste offset stay.
    std::string refused;
    const std::string text = SelectionPatchText(&refused);
    if (!refused.empty()) {
        if (DocumentDialogs)
            DocumentDialogs->ShowMessage("An error occurred while copying the selection.\n" + refused, PLProductName);
        return false;
    }
    if (!text.empty())
        PLGetTextClipboard().SetText(text);
    return true;
}

void TMainForm::PatcherPasteItemClick()
{
    PasteOffset = LastRightClickPoint;
    PasteItemClick();
}

void TMainForm::AddPastedNodes(const PLPastedFragment& fragment)
{
    // The text may hold any position: the sum is formed in 64 bits and the
    // panel places the node within its range.
    auto at = [](int offset, int v) {
        return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{offset} + v, INT_MIN, INT_MAX));
    };
    for (PLContraption* c : fragment.made) {
        int x = 0;
        int y = 0;
        c->GetPatcherPosition(x, y);
        KVPatcherNode* node =
            PatcherPanel->AddNode(at(PasteOffset.x(), x), at(PasteOffset.y(), y), QString::fromStdString(c->GetName()),
                                  c->GetInletCount(), c->GetOutletCount(), c);
        c->SetPatcherPosition(node->Left(), node->Top());
        c->PatcherNode = node;
    }
    for (const PLPastedFragment::Wire& w : fragment.wires)
        PatcherPanel->AddConnection(w.source->PatcherNode, w.outlet, w.destination->PatcherNode, w.inlet);
    PatcherPanel->ClearSelection();
    for (PLContraption* c : fragment.made)
        PatcherPanel->AddNodeToSelection(c->PatcherNode);
}

void TMainForm::PastePatchText(const std::string& text)
{
    if (!document)
        return;
    PLPastedFragment fragment;
    {
        // Window updates come back, and the transport and Edit controls
        // follow the engine, whatever the paste throws; what it made until
        // then has its nodes.
        const ControlsResync resync{this};
        struct Updates {
            QWidget* window;
            ~Updates() { window->setUpdatesEnabled(true); }
        } updates{this};
        setUpdatesEnabled(false);
        try {
            document->ReadFragment(text, fragment);
        } catch (...) {
            AddPastedNodes(fragment);
            PatcherPanel->Redraw();
            throw;
        }
        AddPastedNodes(fragment);
        PatcherPanel->Redraw();
        PasteOffset += QPoint(PasteStep, PasteStep);
        engine.RestartIfIOChanged();
    }
    if (!fragment.unavailable.empty() && DocumentDialogs)
        DocumentDialogs->ReportUnpastedContraptions(fragment.unavailable);
    if (!fragment.report.empty() && DocumentDialogs)
        DocumentDialogs->ShowMessage(fragment.report, PLProductName);
}
