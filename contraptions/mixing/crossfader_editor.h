// The crossfader's editor: the master gain, the trims of sources A and B,
// and the fader between them.
#pragma once

#include "controls/knob.h"
#include "controls/slider.h"
#include "forms/contraption_form.h"

#include <QLabel>

class PLCrossfader;

class TCrossfaderForm : public TContraptionForm {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 292;
    static constexpr int ClientHeight = 74;

    TCrossfaderForm(QWidget* owner, PLContraption* contraption);

    QLabel* Label3;
    KVDWKnob* MasterKnob;
    QLabel* Label1;
    KVDWKnob* Knob1;
    KVDWSlider* Fader;
    QLabel* Label2;
    KVDWKnob* Knob2;

private:
    PLCrossfader* Processor;
};
