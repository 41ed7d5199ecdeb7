// The parametric equalisers' editor, shared by the mono and the stereo
// type: one row of knobs per section (high shelf, two peaking sections, low
// shelf), each with its frequency, the peaking sections also with their
// bandwidth, and its gain.
#pragma once

#include "controls/knob.h"
#include "forms/contraption_form.h"

#include <QLabel>

class PLMonoParametric;

// "MParaEQ" and "SParaEQ".
class TParaEQForm : public TContraptionForm {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 182;
    static constexpr int ClientHeight = 183;

    TParaEQForm(QWidget* owner, PLContraption* contraption);

    // Row captions.
    QLabel* HiLabel;    // "Hi:"
    QLabel* Mid1Label;  // "Mid1:"
    QLabel* Mid2Label;  // "Mid2:"
    QLabel* LowLabel;   // "Low:"

    // Frequency ("Cf") and bandwidth ("Bw") knobs are logarithmic, gain knobs
    // linear.
    KVDWKnob* hsCFKnob;
    KVDWKnob* hsGainKnob;
    KVDWKnob* bp1CFKnob;
    KVDWKnob* bp1BWKnob;
    KVDWKnob* bp1GainKnob;
    KVDWKnob* bp2CFKnob;
    KVDWKnob* bp2BWKnob;
    KVDWKnob* bp2GainKnob;
    KVDWKnob* lsCFKnob;
    KVDWKnob* lsGainKnob;

private:
    PLMonoParametric* Processor;  // the stereo type's too: its base
};
