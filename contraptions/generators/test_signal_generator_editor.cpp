#include "contraptions/generators/test_signal_generator_editor.h"

#include "contraptions/generators/test_signal_generator.h"
#include "engine/model/contraption.h"
#include "forms/form_support.h"

namespace {

[[maybe_unused]] const bool registered = PLRegisterEditor<TTestGenForm>("TestGen");

}  // namespace

TTestGenForm::TTestGenForm(QWidget* owner, PLContraption* contraption_)
    : TContraptionForm(owner, contraption_),
      Processor(static_cast<PLTestSignalGenerator*>(contraption_->GetProcessor()))
{
    setWindowTitle(QStringLiteral("Test Signal Generator"));
    SetClientSize(ClientWidth, ClientHeight);
    QWidget* client = ClientArea();

    SineRadioButton = new QRadioButton(QStringLiteral("Sine"), client);
    SineRadioButton->setGeometry(2, 20, 49, 25);
    SineRadioButton->setChecked(true);
    NoiseRadioButton = new QRadioButton(QStringLiteral("Noise"), client);
    NoiseRadioButton->setGeometry(2, 50, 49, 19);
    FrequencyEdit = new KVNumberEdit(client);
    FrequencyEdit->setGeometry(45, 22, 66, 21);
    FrequencyEdit->SetIncrement(1);
    Label2 = new QLabel(QStringLiteral("(Hz)"), client);
    // As wide as the room before the knob, so that a wider font is not cut.
    Label2->setGeometry(113, 25, 24, 13);
    PLFitCaption(Label2, Label2->width());
    VolumeKnob = new KVDWKnob(client);
    VolumeKnob->setGeometry(140, 35, 35, 35);
    VolumeKnob->SetFrequency(1.0);
    Label1 = new QLabel(QStringLiteral("Volume"), client);
    Label1->setGeometry(137, 21, 40, 13);
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setTabOrder(SineRadioButton, NoiseRadioButton);
    setTabOrder(NoiseRadioButton, FrequencyEdit);

    BindKnob(VolumeKnob, "Amplitude", 0);
    BindNumberEdit(FrequencyEdit, "Frequency", 0);
    BindChoice({{SineRadioButton, 1}, {NoiseRadioButton, 0}}, "Waveform", 0);
    // The description's value, in the range the binding gave the edit; the
    // first refresh replaces it.
    FrequencyEdit->SetValue(20000);
}
