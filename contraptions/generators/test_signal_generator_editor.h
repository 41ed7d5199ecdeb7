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

    TTestGenForm(QWidget* owner, PLContraption* contraption);

    // Checks the radio button of the "Waveform" value (neither for a value
    // other than 0 and 1).
    void ShowWaveform(int propertyIndex);

    QRadioButton* SineRadioButton;
    QRadioButton* NoiseRadioButton;
    KVNumberEdit* FrequencyEdit;
    QLabel* Label2;
    KVDWKnob* VolumeKnob;
    QLabel* Label1;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Either radio button clicked: "Waveform" := 1 for the sine, else 0.
    void SineRadioButtonClick();
    // A right press on either radio button: the parameter menu of
    // "Waveform", without "Set Value...".
    void SineRadioButtonMouseDown(QRadioButton* button, QPoint at);

    PLTestSignalGenerator* Processor;
};
