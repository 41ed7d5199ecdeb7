// The "Set Value" dialog: the exact value of one double property in its
// display units, or both ends of a range property.
#pragma once

#include "controls/number_edit.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>

class MGProperty;
class MGPropertyInfo;
class PLContraption;

class TSetValueForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 383;
    static constexpr int ClientHeight = 131;
    // Modal results.
    static constexpr int ResultOK = 1;
    static constexpr int ResultCancel = 2;

    // Becomes SetValueForm when that is null.
    explicit TSetValueForm(QWidget* owner = nullptr);
    ~TSetValueForm() override;

    // Fills the dialog for the property (Prepare) and shows it modally.
    // ResultOK after "OK" (the value is then stored and the document marked
    // modified), ResultCancel after "Cancel" or closing.
    int Execute(PLContraption* contraption, const MGPropertyInfo* info, MGProperty* property);
    // The dialog's content for a property: its name, its whole range, and
    // its value (a range property: both ends) in display units.
    void Prepare(PLContraption* contraption, const MGPropertyInfo* info, MGProperty* property);
    // Stores the edited value (a range: the two ends, swapped when the
    // minimum is above the maximum), marks the document modified and
    // closes with ResultOK.
    void OKButtonClick();

    QPushButton* OKButton;  // "OK", the default button
    QPushButton* Button2;   // "Cancel"
    QLabel* PrimaryValueLabel;
    KVNumberEdit* PrimaryValueEdit;
    KVNumberEdit* SecondaryValueEdit;
    QLabel* Label2;
    QLabel* ParameterNameLabel;
    QLabel* TotalRangeLabel;
    QLabel* Label3;
    QLabel* SecondaryValueLabel;
    QLabel* SecondaryUnitsLabel;
    QLabel* PrimaryUnitsLabel;

protected:
    void showEvent(QShowEvent* e) override;

private:
    const MGPropertyInfo* info = nullptr;  // of the property edited; not owned
    MGProperty* property = nullptr;        // the property edited; not owned
};

// The program's set-value dialog (null while none exists).
extern TSetValueForm* SetValueForm;
