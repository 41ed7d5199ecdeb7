// The editor of the four gains ("MGain", "SGain", "QGain", "OGain"): one
// knob for the shared gain.
#pragma once

#include "controls/knob.h"
#include "forms/contraption_form.h"

#include <QLabel>

class PLGain;

class TGainForm : public TContraptionForm {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 126;
    static constexpr int ClientHeight = 63;

    TGainForm(QWidget* owner, PLContraption* contraption);

    QLabel* Label2;
    KVDWKnob* GainKnob;

private:
    PLGain* Processor;
};
