// The bit and rate reducer's editor: the input gain, the bit depth and the
// decimation on three sliders.
#pragma once

#include "controls/slider.h"
#include "forms/contraption_form.h"

#include <QLabel>

class PLDigiGrunge;

class TDigiGrunge : public TContraptionForm {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 213;
    static constexpr int ClientHeight = 103;

    TDigiGrunge(QWidget* owner, PLContraption* contraption);

    QLabel* Label1;
    KVDWSlider* InputGainSlider;
    QLabel* Label2;
    KVDWSlider* BitDepthSlider;
    QLabel* Label3;
    KVDWSlider* DecimationSlider;

private:
    PLDigiGrunge* Processor;
};
