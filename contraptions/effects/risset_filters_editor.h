// The Risset filters' editor: the glide rate, the spacing, the range, the
// most filters that may sound with the number the range needs, and the Q.
#pragma once

#include "controls/number_edit.h"
#include "controls/range_slider.h"
#include "controls/slider.h"
#include "forms/contraption_form.h"

#include <QLabel>

class MGRangeProperty;
class PLRissetFilters;

// "( n required )": the voices a range needs at a spacing, as the ring of
// voices counts them, so any stored values give a whole number.
QString PLRissetRequiredCaption(const MGRangeProperty& range, double spacing);

// The controls the Risset editors share, top to bottom: the rate, spacing and
// range sliders, the most voices and the count the range needs, each with its
// caption on the left; maxCaption names the voices.
struct PLRissetControls {
    QLabel* RateCaption;
    KVDWSlider* Rate;
    QLabel* SpacingCaption;
    KVDWSlider* Spacing;
    QLabel* RangeCaption;
    KVRangeSlider* Range;
    QLabel* MaxCaption;
    KVNumberEdit* Max;
    QLabel* Required;
};
PLRissetControls PLMakeRissetControls(QWidget* client, const QString& maxCaption);
// Binds them to the form's "Rate", "Spacing", "Range" and maxName
// properties; the spacing and the range form change group 1, which calls
// showRequired.
void PLBindRissetControls(TContraptionForm& form, const PLRissetControls& controls,
                          TContraptionForm::ChangeHandler showRequired, const char* maxName);

class TRissetFiltersForm : public TContraptionForm {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 202;
    static constexpr int ClientHeight = 149;

    TRissetFiltersForm(QWidget* owner, PLContraption* contraption);

    // Change group 1 (the spacing and the range): the required count.
    void ShowRequiredFilters(QObject* sender);

    QLabel* Label1;
    KVDWSlider* RateSlider;
    QLabel* Label2;
    KVDWSlider* SpacingSlider;
    QLabel* Label3;
    KVRangeSlider* RangeRangeSlider;
    QLabel* Label5;
    KVNumberEdit* MaxFiltsNumberEdit;
    QLabel* RequiredFiltsLabel;
    QLabel* Label4;
    KVDWSlider* QSlider;

private:
    // Adds the rate slider's tick at 0.
    void FormCreate();

    PLRissetFilters* Processor;
};
