// The test generator's editor: sine or noise, the sine's frequency and the
// volume.
#pragma once

#include "controls/knob.h"
#include "controls/number_edit.h"
#include "forms/contraption_form.h"

#include <QLabel>
#include <QRadioButton>

class PLTestSignalGenerator;

class TTestGenForm : public TContraptionForm {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 182;
    static constexpr int ClientHeight = 73;

    // The radio buttons choose "Waveform": 1 "Sine", 0 "Noise" (neither
    // checked for another value); a click is an edit of a control.
    TTestGenForm(QWidget* owner, PLContraption* contraption);

    QRadioButton* SineRadioButton;
    QRadioButton* NoiseRadioButton;
    KVNumberEdit* FrequencyEdit;
    QLabel* Label2;
    KVDWKnob* VolumeKnob;
    QLabel* Label1;

private:
    PLTestSignalGenerator* Processor;
};
