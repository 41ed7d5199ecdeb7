#include "contraptions/effects/ring_am_editor.h"

#include "contraptions/effects/ring_am.h"
#include "engine/model/contraption.h"
#include "forms/form_support.h"

#include <QMouseEvent>

namespace {

[[maybe_unused]] const bool registered = PLRegisterEditor<TRingAMForm>("RingAM");

// Sets a radio button without the group's exclusivity, so a refresh never
// counts as a click.
void SetChecked(QRadioButton* button, bool checked)
{
    button->setAutoExclusive(false);
    button->setChecked(checked);
    button->setAutoExclusive(true);
}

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
    RingRadioButton->setChecked(true);
    AMRadioButton = new QRadioButton(QStringLiteral("AM"), client);
    AMRadioButton->setGeometry(55, 45, 76, 21);

    connect(RingRadioButton, &QRadioButton::clicked, this, [this] { RingRadioButtonClick(); });
    connect(AMRadioButton, &QRadioButton::clicked, this, [this] { AMRadioButtonClick(); });
    RingRadioButton->installEventFilter(this);
    AMRadioButton->installEventFilter(this);

    BindKnob(FrequencyKnob, "Frequency", 0);
    BindNotifyEvent([this](int index) { ShowMode(index); }, "AM", 0);
}

void TRingAMForm::ShowMode(int)
{
    const bool am = Processor->AM.Get();
    SetChecked(AMRadioButton, am);
    SetChecked(RingRadioButton, !am);
}

void TRingAMForm::RingRadioButtonClick() { SetMode(false); }

void TRingAMForm::AMRadioButtonClick() { SetMode(true); }

void TRingAMForm::SetMode(bool am)
{
    const bool changed = Processor->AM.Get() != am;
    Processor->AM.Set(am);
    // No edit of a control: the current preset stays, but the document
    // holds a new value and must ask to be saved.
    if (changed)
        MarkDocumentModified();
}

void TRingAMForm::RingRadioButtonMouseDown(QRadioButton* button, QPoint at)
{
    _PLPropPopupSetValue->setEnabled(false);
    const QPoint screen = button->mapToGlobal(at);
    ShowParameterMenu(screen.x(), screen.y(), "AM");
}

bool TRingAMForm::eventFilter(QObject* watched, QEvent* e)
{
    if ((watched == RingRadioButton || watched == AMRadioButton) && e->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::RightButton) {
            TContraptionForm::eventFilter(watched, e);
            RingRadioButtonMouseDown(static_cast<QRadioButton*>(watched), me->position().toPoint());
            return true;
        }
    }
    return TContraptionForm::eventFilter(watched, e);
}
