// The ring and amplitude modulator's editor: the oscillator's frequency on
// a knob and the kind of modulation on two radio buttons.
#pragma once

#include "controls/knob.h"
#include "forms/contraption_form.h"

#include <QLabel>
#include <QRadioButton>

class PLRingAM;

class TRingAMForm : public TContraptionForm {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 132;
    static constexpr int ClientHeight = 73;

    TRingAMForm(QWidget* owner, PLContraption* contraption);

    // Checks "AM" while the property "AM" is true, else "Ring Mod".
    void ShowMode(int propertyIndex);

    QLabel* Label1;
    KVDWKnob* FrequencyKnob;
    QRadioButton* RingRadioButton;
    QRadioButton* AMRadioButton;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // "AM" := false ("Ring Mod") or true ("AM"). A change of the stored
    // value marks the document modified; the current preset stays.
    void RingRadioButtonClick();
    void AMRadioButtonClick();
    void SetMode(bool am);
    // A right press on either radio button: the parameter menu of "AM",
    // without "Set Value...".
    void RingRadioButtonMouseDown(QRadioButton* button, QPoint at);

    PLRingAM* Processor;
};
