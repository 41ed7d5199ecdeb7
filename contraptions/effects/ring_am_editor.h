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

    // The radio buttons choose "AM": false "Ring Mod", true "AM"; a click is
    // an edit of a control.
    TRingAMForm(QWidget* owner, PLContraption* contraption);

    QLabel* Label1;
    KVDWKnob* FrequencyKnob;
    QRadioButton* RingRadioButton;
    QRadioButton* AMRadioButton;

private:
    PLRingAM* Processor;
};
