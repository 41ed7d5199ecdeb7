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
#include "engine/model/contraption_form_state.h"
#include "engine/model/contraption_maker.h"
#include "engine/model/document_dialogs.h"
#include "engine/model/document_text.h"
#include "engine/model/patch_document.h"
#include "engine/realtime/realtime_engine.h"
#include "platform/threads/mutex.h"
#include "signal/number_text.h"

#include <QAction>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <sstream>

namespace {

constexpr std::string_view ContraptionsHeader = "contraptions:";
// The most of the clipboard's text that is looked at to tell a patch.
constexpr std::size_t PatchTestLength = 62;

// Reads one decimal integer that fits an int.
bool ReadInt(std::istream& is, int& value)
{
    long long v = 0;
    if (!MGReadInteger(is, v) || v < INT_MIN || v > INT_MAX)
        return false;
    value = static_cast<int>(v);
    return true;
}

}  // namespace

bool TMainForm::ClipboardHasPatch() const
{
    std::string text;
    if (!PLGetTextClipboard().GetText(text))
        return false;
    const std::string_view head = std::string_view(text).substr(0, PatchTestLength);
    return head.size() > ContraptionsHeader.size() && head.substr(0, ContraptionsHeader.size()) == ContraptionsHeader;
}

std::string TMainForm::SelectionPatchText()
{
    const int count = PatcherPanel->SelectedNodeCount();
    if (count == 0)
        return {};
    int minLeft = INT_MAX;
    int minTop = INT_MAX;
    for (int i = 0; i < count; ++i) {
        minLeft = std::min(minLeft, PatcherPanel->SelectedNodes(i)->Left());
        minTop = std::min(minTop, PatcherPanel->SelectedNodes(i)->Top());
    }
    PasteOffset = QPoint(minLeft, minTop);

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
        WriteContraptionRecord(os, *c, PLSoundfileNameForm::Portable);
        os << '\n';
        c->SetPatcherPosition(storedLeft, storedTop);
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
    return os.str();
}

void TMainForm::CopySelectionToClipboard()
{
    const std::string text = SelectionPatchText();
    if (!text.empty())
        PLGetTextClipboard().SetText(text);
}

void TMainForm::PatcherPasteItemClick()
{
    PasteOffset = LastRightClickPoint;
    PasteItemClick();
}

void TMainForm::PasteRecords(std::istream& is, std::vector<KVPatcherNode*>& made, std::vector<std::string>& unknown,
                             std::string& shared)
{
    // Names in the text to the contraptions made from them; the first of a
    // name wins.
    std::map<std::string, PLContraption*, std::less<>> byName;
    // The contraptions made from the records of each name: a name given to
    // more than one cannot tell their wires apart, which the paste then
    // says.
    std::map<std::string, int, std::less<>> records;
    std::string line;
    while (ReadDocumentLine(is, line)) {
        if (line == "end")
            break;
        if (line == ContraptionsHeader) {
            // Each record is its whole line, whatever a record leaves
            // unread.
            while (is.peek() == '\t' && ReadDocumentLine(is, line)) {
                std::istringstream ls(line);
                ls.imbue(std::locale::classic());
                std::string type;
                std::string name;
                if (!ReadWord(ls, type) || !ReadWord(ls, name))
                    continue;
                PLContraption* c = nullptr;
                try {
                    c = document->CreateContraption(type, name);
                } catch (const PLUnknownContraptionTypeError& e) {
                    unknown.push_back(e.TypeName());
                    continue;
                } catch (const PLContraptionCreationError& e) {
                    unknown.push_back(e.TypeName());  // every name of the type is in use
                    continue;
                }
                if (!c)
                    continue;  // the maker refused (an input or output slot in use)
                byName.emplace(name, c);
                ++records[name];
                {
                    platform::LockGuard graph(document->GetSignalContext()->lock);
                    ReadContraptionBody(ls, *c, false);
                }
                int x = 0;
                int y = 0;
                c->GetPatcherPosition(x, y);
                // The text may hold any position: the sum is formed in 64 bits
                // and the panel places the node within its range.
                auto at = [](int offset, int v) {
                    return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{offset} + v, INT_MIN, INT_MAX));
                };
                KVPatcherNode* node = PatcherPanel->AddNode(at(PasteOffset.x(), x), at(PasteOffset.y(), y),
                                                            QString::fromStdString(c->GetName()), c->GetInletCount(),
                                                            c->GetOutletCount(), c);
                c->SetPatcherPosition(node->Left(), node->Top());
                c->PatcherNode = node;
                made.push_back(node);
                if (c->GetFormState()->WasOpenInText())
                    c->ShowForm();
            }
        } else if (line == "connections:") {
            while (is.peek() == '\t' && ReadDocumentLine(is, line)) {
                std::istringstream ls(line);
                ls.imbue(std::locale::classic());
                std::string from;
                std::string to;
                int outlet = 0;
                int inlet = 0;
                if (!ReadWord(ls, from) || !ReadInt(ls, outlet) || !ReadWord(ls, to) || !ReadInt(ls, inlet))
                    continue;
                const auto s = byName.find(from);
                const auto d = byName.find(to);
                if (s == byName.end() || d == byName.end())
                    continue;
                // The text may name ports the contraptions do not have: the
                // panel shows the wire only when the graph took it.
                if (document->Connect(s->second, outlet, d->second, inlet))
                    PatcherPanel->AddConnection(s->second->PatcherNode, outlet, d->second->PatcherNode, inlet);
            }
        } else {
            // A section this program does not know, with its lines.
            while (is.peek() == '\t')
                SkipDocumentLine(is);
        }
    }
    for (const auto& [name, count] : records)
        if (count > 1)
            shared += "More than one pasted contraption is named \"" + name +
                "\": the connections that name it have been given to the one pasted as \"" +
                byName.at(name)->GetName() + "\".\n";
}

void TMainForm::PastePatchText(const std::string& text)
{
    if (!document)
        return;
    std::vector<KVPatcherNode*> made;
    std::vector<std::string> unknown;
    std::string shared;
    {
        // Window updates come back, and the transport and Edit controls
        // follow the engine, whatever the paste throws.
        const ControlsResync resync{this};
        struct Updates {
            QWidget* window;
            ~Updates() { window->setUpdatesEnabled(true); }
        } updates{this};
        setUpdatesEnabled(false);
        std::istringstream is(text);
        is.imbue(std::locale::classic());
        PasteRecords(is, made, unknown, shared);
        PatcherPanel->ClearSelection();
        for (KVPatcherNode* node : made)
            PatcherPanel->AddNodeToSelection(node);
        PatcherPanel->Redraw();
        PasteOffset += QPoint(PasteStep, PasteStep);
        engine.RestartIfIOChanged();
    }
    if (!unknown.empty() && DocumentDialogs)
        DocumentDialogs->ReportUnpastedContraptions(unknown);
    if (!shared.empty() && DocumentDialogs) {
        shared.pop_back();  // the last line end
        DocumentDialogs->ShowMessage(shared, "Ulmatra");
    }
}
