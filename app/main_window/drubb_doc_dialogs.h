// The main window's side of the patch document: the questions the document
// asks its user (save, revert, which file), and the document's view
// sections, which keep the layout of the patcher and properties panes.
#pragma once

#include "app/windows/window_document_dialogs.h"
#include "engine/model/document_dialogs.h"

#include <iosfwd>
#include <optional>
#include <string>

class TMainForm;

// The document's dialogs: message boxes captioned "Ulmatra" and the main
// window's open and save dialogs. Owned by the main window; the document
// only points to it. GUI thread.
class DrubbDocDialogs final : public PLWindowDocumentDialogs {
public:
    explicit DrubbDocDialogs(TMainForm& form_) : form(form_) {}

    // "The current document has been modified.\n\nDo you want to save the
    // changes?" with Yes, No and Cancel.
    bool AskSaveChanges(bool& cancelled) override;
    // "Reverting the document will discard all changes since the last save
    // operation\n\nAre you sure you want to revert?" with Yes and No.
    bool ConfirmRevert() override;
    // The open dialog in the remembered document folder with "*.plh"; the
    // chosen file's folder is remembered.
    std::optional<std::string> AskOpenFileName() override;
    // The save dialog on the document's file, when it has one; the chosen
    // file's folder is remembered.
    std::optional<std::string> AskSaveFileName() override;

private:
    TMainForm& form;
};

// The view sections of the document text, read into and written from the
// main window's panes:
//   "splitter:" / tab, the patcher pane's width
//   "visual1:"  / tab, the width / tab, 0 or 1: patcher pane shown
//               / tab, 0 or 1: properties pane shown
// Made by the main window, owned by the document. GUI thread.
class DrubbDocAppData final : public PLDocAppData {
public:
    explicit DrubbDocAppData(TMainForm& form_) : form(form_) {}

    bool ReadSection(const std::string& line, std::istream& is) override;
    void WriteSections(std::ostream& os) override;

private:
    TMainForm& form;
};
