// The dialog that chooses which of the 16 level meters the main window shows.
#pragma once

#include "app/services/app_settings.h"

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>

#include <array>

// "Level Meters", client 385 x 206, centred. Showing it ticks the boxes of
// the visible meters; "OK" shows exactly the ticked ones; "Cancel" and the
// close box change nothing.
class TConfigLevelMetersForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 385;
    static constexpr int ClientHeight = 206;

    // Becomes ConfigLevelMetersForm when that is null.
    explicit TConfigLevelMetersForm(QWidget* parent = nullptr);
    ~TConfigLevelMetersForm() override;

    // The meters the dialog edits: inputs SoundIn, AuxIn1..7 and outputs
    // SoundOut, AuxOut1..7 (the main window's). A null entry's box is left
    // as it is and its meter alone. The dialog only observes the meters.
    void SetMeters(const PLMeterRow& inputs, const PLMeterRow& outputs);

    // Ticks each box exactly when its meter is visible (not hidden).
    void FormShow();
    // Shows each meter exactly when its box is ticked, then closes accepted.
    void OKButtonClick();

    QGroupBox* InputGroupBox;                    // "Input Meters"
    QGroupBox* OutputGroupBox;                   // "Output Meters"
    std::array<QCheckBox*, 8> InputCheckBoxes;   // SoundInCheckBox, AuxIn1CheckBox..AuxIn7CheckBox
    std::array<QCheckBox*, 8> OutputCheckBoxes;  // SoundOutCheckBox, AuxOut1CheckBox..AuxOut7CheckBox
    QPushButton* OKButton;                       // "OK", the default button
    QPushButton* Button2;                        // "Cancel"

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::array<QPointer<QWidget>, 8> inputMeters;
    std::array<QPointer<QWidget>, 8> outputMeters;
};

// The program's level-meter dialog (null when none exists).
extern TConfigLevelMetersForm* ConfigLevelMetersForm;
