#include "contraptions/generators/test_signal_generator_editor.h"

#include "contraptions/generators/test_signal_generator.h"
#include "engine/model/contraption.h"
#include "forms/form_support.h"

#include <QMouseEvent>

namespace {

[[maybe_unused]] const bool registered = PLRegisterEditor<TTestGenForm>("TestGen");

// Sets a radio button without the group's exclusivity, so both may end up
// unchecked.
void SetChecked(QRadioButton* button, bool checked)
{
    button->setAutoExclusive(false);
    button->setChecked(checked);
    button->setAutoExclusive(true);
}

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
    FrequencyEdit->SetMin(10);
    FrequencyEdit->SetMax(20000);
    FrequencyEdit->SetValue(20000);
    FrequencyEdit->SetIncrement(1);
    Label2 = new QLabel(QStringLiteral("(Hz)"), client);
    // As wide as the room before the knob, so that a wider font is not cut.
    Label2->setGeometry(113, 25, 24, 13);
    PLFitCaption(Label2, Label2->width());
    VolumeKnob = new KVDWKnob(client);
    VolumeKnob->setGeometry(140, 35, 35, 35);
    VolumeKnob->SetMax(1.0);
    VolumeKnob->SetFrequency(1.0);
    Label1 = new QLabel(QStringLiteral("Volume"), client);
    Label1->setGeometry(137, 21, 40, 13);
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setTabOrder(SineRadioButton, NoiseRadioButton);
    setTabOrder(NoiseRadioButton, FrequencyEdit);

    for (QRadioButton* button : {SineRadioButton, NoiseRadioButton}) {
        connect(button, &QRadioButton::clicked, this, [this] { SineRadioButtonClick(); });
        button->installEventFilter(this);
    }

    BindKnob(VolumeKnob, "Amplitude", 0);
    BindNumberEdit(FrequencyEdit, "Frequency", 0);
    BindNotifyEvent([this](int index) { ShowWaveform(index); }, "Waveform", 0);
}

void TTestGenForm::ShowWaveform(int)
{
    const int waveform = Processor->Waveform.Get();
    SetChecked(SineRadioButton, waveform == 1);
    SetChecked(NoiseRadioButton, waveform == 0);
}

void TTestGenForm::SineRadioButtonClick()
{
    Processor->Waveform.Set(SineRadioButton->isChecked() ? 1 : 0);
    ControlEdited();
}

void TTestGenForm::SineRadioButtonMouseDown(QRadioButton* button, QPoint at)
{
    _PLPropPopupSetValue->setEnabled(false);
    const QPoint screen = button->mapToGlobal(at);
    ShowParameterMenu(screen.x(), screen.y(), "Waveform");
}

bool TTestGenForm::eventFilter(QObject* watched, QEvent* e)
{
    if ((watched == SineRadioButton || watched == NoiseRadioButton) && e->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::RightButton) {
            TContraptionForm::eventFilter(watched, e);
            SineRadioButtonMouseDown(static_cast<QRadioButton*>(watched), me->position().toPoint());
            return true;
        }
    }
    return TContraptionForm::eventFilter(watched, e);
}
