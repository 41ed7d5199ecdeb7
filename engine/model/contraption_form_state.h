// The editor-window state every contraption owns: its patcher node position,
// its open editor and where that editor sits in the properties pane.
#pragma once

#include <atomic>
#include <iosfwd>
#include <memory>

class PLContraption;
class PLContraptionEditor;

// Text form, one fragment of a contraption record:
// "{ nodeLeft nodeTop T|F Z Z formTop formLeft Z Z Z Z  }".
//
// Threads: GUI thread; the audio thread only asks whether an editor is open
// (GetForm), to decide whether a deferred refresh is worth noting.
class TContraptionFormState {
public:
    // Node at (0, 0), no editor, editor position (-1, -1).
    explicit TContraptionFormState(PLContraption* contraption_) : contraption(contraption_) {}
    // Closes the open editor, if any.
    ~TContraptionFormState();
    TContraptionFormState(const TContraptionFormState&) = delete;
    TContraptionFormState& operator=(const TContraptionFormState&) = delete;

    // Opens the editor when none is open (nothing for a type without one),
    // then brings it into view. The state owns the editor it opened.
    void ShowForm();
    // Called by the editor window as it is destroyed: no editor open now
    // (one that its window destroys is no longer the state's to delete);
    // marks the document modified.
    void FormDestroyed();

    // When an editor is open, stores its position first; then writes the
    // text form.
    std::ostream& Write(std::ostream& os);
    // Reads the text form; a "T" flag opens the editor, unless openEditor is
    // false (the caller then opens it later, see WasOpenInText). A number
    // that cannot be read leaves its field and fails the stream (and opens
    // nothing).
    std::istream& Read(std::istream& is, bool openEditor = true);
    // Whether the text last read said the editor was open.
    bool WasOpenInText() const { return openInText; }

    PLContraption* GetContraption() const { return contraption; }
    PLContraptionEditor* GetForm() const { return form.load(std::memory_order_acquire); }
    int GetNodeLeft() const { return nodeLeft; }
    int GetNodeTop() const { return nodeTop; }
    void SetNodePosition(int left, int top)
    {
        nodeLeft = left;
        nodeTop = top;
    }
    int GetFormTop() const { return formTop; }
    int GetFormLeft() const { return formLeft; }
    void SetFormPosition(int top, int left)
    {
        formTop = top;
        formLeft = left;
    }

private:
    int nodeLeft = 0;                                 // patcher node x, pixels
    int nodeTop = 0;                                  // patcher node y, pixels
    PLContraption* contraption;                       // the owner; not owned
    std::unique_ptr<PLContraptionEditor> ownedForm;   // the open editor, unless it is going by itself (GUI thread)
    std::atomic<PLContraptionEditor*> form{nullptr};  // the open editor, for any thread; null = closed
    int formTop = -1;                                 // editor top in pane content coordinates; -1 = never placed
    int formLeft = -1;                                // editor left in pane content coordinates; -1 = never placed
    bool openInText = false;                          // the last text read had the "T" flag
};
