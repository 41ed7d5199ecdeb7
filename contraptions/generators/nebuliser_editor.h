// The granular delay's editor: the delay-line granulator's controls and the
// ranges of the grain filters' centres and Qs.
#pragma once

#include "contraptions/generators/dl_granulator_editor.h"

// "Nebuliser".
class TNebuliserForm : public TGrainDelayForm {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 557;
    static constexpr int ClientHeight = 170;

    TNebuliserForm(QWidget* owner, PLContraption* contraption);

    QLabel* FFreqLabel;  // "FFreq"
    KVRangeSlider* FilterFrequencySlider;
    QLabel* FQLabel;  // "FQ"
    KVRangeSlider* FilterQSlider;
};
