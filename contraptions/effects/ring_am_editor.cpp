/*
 * Builds the RingAM editor: a caption and knob for the frequency, and two radio buttons for the
 * kind of modulation, all at fixed client geometry. The knob is bound to "Frequency" and the
 * buttons to "AM".
 */
#include "contraptions/effects/ring_am_editor.h"

#include "contraptions/effects/ring_am.h"
#include "engine/model/contraption.h"
#include "forms/form_support.h"

namespace {

[[maybe_unused]] const bool registered = PLRegisterEditor<TRingAMForm>("RingAM");

}  // namespace

TRingAMForm::TRingAMForm(QWidget* owner, PLContraption* contraption_)
    : TContraptionForm(owner, contraption_), Processor(static_cast<PLRingAM*>(contraption_->GetProcessor()))
{
    SetClientSize(ClientWidth, ClientHeight);
    QWidget* client = ClientArea();

    Label1 = new QLabel(QStringLiteral("Frequency"), client);
    Label1->setGeometry(0, 21, 56, 13);
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    PLFitCaption(Label1, 48);  // centred, it ends 3 pixels before the radio buttons
    FrequencyKnob = new KVDWKnob(client);
    FrequencyKnob->setGeometry(10, 35, 35, 35);
    RingRadioButton = new QRadioButton(QStringLiteral("Ring Mod"), client);
    RingRadioButton->setGeometry(55, 25, 76, 21);
    // Ring is checked at the start, matching AM's default of false, until the binding shows the
    // stored value.
    RingRadioButton->setChecked(true);
    AMRadioButton = new QRadioButton(QStringLiteral("AM"), client);
    AMRadioButton->setGeometry(55, 45, 76, 21);

    BindKnob(FrequencyKnob, "Frequency", 0);
    // Ring stands for AM value 0 and AM for value 1.
    BindChoice({{RingRadioButton, 0}, {AMRadioButton, 1}}, "AM", 0);
}
