// The Risset tones' editor: the glide rate, the spacing, the range and the
// most oscillators that may sound with the number the range needs.
#pragma once

#include "controls/number_edit.h"
#include "controls/range_slider.h"
#include "controls/slider.h"
#include "forms/contraption_form.h"

#include <QLabel>

class PLRissetTones;

class TRissetTonesForm : public TContraptionForm {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 200;
    static constexpr int ClientHeight = 123;

    TRissetTonesForm(QWidget* owner, PLContraption* contraption);

    // Change group 1 (the spacing and the range): the required count.
    void ShowRequiredOscillators(QObject* sender);

    QLabel* Label1;
    KVDWSlider* RateSlider;
    QLabel* Label2;
    KVDWSlider* SpacingSlider;
    QLabel* Label3;
    KVRangeSlider* RangeRangeSlider;
    QLabel* Label4;
    KVNumberEdit* MaxOscsNumberEdit;
    QLabel* RequiredOscsLabel;

private:
    // Adds the rate slider's tick at 0.
    void FormCreate();

    PLRissetTones* Processor;
};
