// What the patch document asks of windows that the application shell
// answers the same way for every document: the report of unavailable
// contraption types and plain message boxes. The document's questions
// (save, revert, file names) are left to the main window's dialogs, which
// derive from this class.
#pragma once

#include "engine/model/document_dialogs.h"

class PLWindowDocumentDialogs : public PLDocumentDialogs {
public:
    // Shows the types in UnknownContraptionsForm (a dialog of its own when
    // the program made none), modally.
    void ReportUnknownContraptions(const std::vector<std::string>& typeNames) override;
    // The same list for the types a paste left out, saying what became of
    // the paste.
    void ReportUnpastedContraptions(const std::vector<std::string>& typeNames);
    // A message box with the text, the caption and an OK button, over the
    // active window.
    void ShowMessage(const std::string& text, const std::string& caption) override;
    // With the exclamation icon.
    void ShowWarning(const std::string& text, const std::string& caption) override;
};
