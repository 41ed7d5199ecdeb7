// The stereo delay's editor: the units of the delay times (milliseconds or
// semiquavers of the tempo), the two delay times, the feedback and the
// wet/dry mix.
#pragma once

#include "controls/knob.h"
#include "controls/number_edit.h"
#include "forms/contraption_form.h"

#include <QComboBox>
#include <QLabel>
#include <QStyle>

#include <memory>

class PLSDelay;

// "SDelay".
class TSDelayForm : public TContraptionForm {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 162;
    static constexpr int ClientHeight = 133;
    // The delay edits' ranges: milliseconds, and semiquavers.
    static constexpr int MinMilliseconds = 20;
    static constexpr int MaxMilliseconds = 2000;
    static constexpr int MinSemiquavers = 1;
    static constexpr int MaxSemiquavers = 32;

    TSDelayForm(QWidget* owner, PLContraption* contraption);
    // The list goes before the style it is drawn in.
    ~TSDelayForm() override;

    // Notify binding of "DelayUnits": the list shows the units, and the
    // edits take their range (semiquavers for units 1, else milliseconds).
    void ShowDelayUnits(int propertyIndex);
    // The user chose units in the list: both delay times are converted at
    // the document's tempo (to semiquavers: (ms + 1) / ms per semiquaver,
    // truncated, at least 1; to milliseconds: semiquavers x ms per
    // semiquaver, truncated), the units stored, the edits given their range
    // and the new times: an edit of a control. Choosing the units already in use does nothing.
    void UnitsComboBoxChange();

    QLabel* Label1;            // "Delay units:"
    QComboBox* UnitsComboBox;  // "Milliseconds", "Semiquavers"
    QLabel* Label2;            // "Delay times:"
    QLabel* Label3;            // "Left:"
    KVNumberEdit* LeftDelayNumberEdit;
    QLabel* Label4;  // "Right:"
    KVNumberEdit* RightDelayNumberEdit;
    QLabel* Label5;  // "Feedback"
    KVDWKnob* FeedbackKnob;
    QLabel* Label6;  // "Wet/Dry mix"
    KVDWKnob* WetDryMixKnob;

protected:
    // FormShow: the list shows the units.
    void showEvent(QShowEvent* e) override;

private:
    // The list's item for units: 0 and 1 are items, others none (-1).
    void ShowUnitsItem();
    // Both edits' range: the left's Min, the right's copy, the left's Max,
    // the right's copy.
    void SetEditRange(int min, int max);

    std::unique_ptr<QStyle> listStyle;  // the list's style (the destructor removes the list first)
    PLSDelay* Processor;
};
