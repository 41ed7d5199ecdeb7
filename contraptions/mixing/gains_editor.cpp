#include "contraptions/mixing/gains_editor.h"

#include "contraptions/mixing/gains.h"
#include "engine/model/contraption.h"

namespace {

[[maybe_unused]] const bool registered = PLRegisterEditor<TGainForm>("MGain") && PLRegisterEditor<TGainForm>("SGain") &&
    PLRegisterEditor<TGainForm>("QGain") && PLRegisterEditor<TGainForm>("OGain");

}  // namespace

TGainForm::TGainForm(QWidget* owner, PLContraption* contraption_)
    : TContraptionForm(owner, contraption_), Processor(static_cast<PLGain*>(contraption_->GetProcessor()))
{
    SetClientSize(ClientWidth, ClientHeight);
    Label2 = new QLabel(QStringLiteral("Gain:"), ClientArea());
    Label2->setGeometry(0, 21, 28, 13);
    GainKnob = new KVDWKnob(ClientArea());
    GainKnob->setGeometry(25, 25, 35, 35);
    GainKnob->SetFrequency(1.0);
    BindKnob(GainKnob, "Gain", 0);
}
