// The dialog that lists the contraption types a document uses but this
// program does not have.
#pragma once

#include "forms/static_memo.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <string>
#include <vector>

// Where the unavailable types were met: a document being opened, or a
// patch fragment being pasted.
enum class PLUnavailableIn { Document, Paste };

// "Document Contains Unavailable Contraptions", 434 x 307, centred: the
// explanation, and one row per type with the times the document used it.
// For a paste: "Paste Contains Unavailable Contraptions", and what
// became of the paste.
class TUnknownContraptionsForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 434;
    static constexpr int ClientHeight = 307;

    // Becomes UnknownContraptionsForm when that is null.
    explicit TUnknownContraptionsForm(QWidget* parent = nullptr);
    ~TUnknownContraptionsForm() override;

    // Fills the list (FillList), sets the caption and the explanation for
    // where the types were met, and shows the dialog modally.
    void ShowList(const std::vector<std::string>& typeNames, PLUnavailableIn where = PLUnavailableIn::Document);
    // One row per distinct name (names compare exactly) with the number of
    // times it occurs, as decimal text; rows sorted by name without regard
    // to case (names that differ only in case: exact order).
    void FillList(const std::vector<std::string>& typeNames);

    QLabel* Image1;  // the exclamation icon
    PLStaticMemo* Memo1;
    QTreeWidget* ListView1;  // columns "Contraption " (248 px) and "Times Used" (100 px)
    QPushButton* OKButton;   // "OK", the default button
};

// The program's dialog (null when none exists).
extern TUnknownContraptionsForm* UnknownContraptionsForm;
