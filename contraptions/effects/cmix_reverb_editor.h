// The reverb's editor: reverb time and wet/dry mix on two sliders.
#pragma once

#include "controls/slider.h"
#include "forms/contraption_form.h"

#include <QLabel>

class PLCmixReverb;

class TNastyReverbForm : public TContraptionForm {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 212;
    static constexpr int ClientHeight = 73;

    TNastyReverbForm(QWidget* owner, PLContraption* contraption);

    QLabel* ReverbTimeLabel;
    KVDWSlider* ReverbTimeSlider;
    QLabel* WetnessLabel;
    KVDWSlider* WetnessSlider;

private:
    PLCmixReverb* Processor;
};
