#include "contraptions/mixing/crossfader_editor.h"

#include "contraptions/mixing/crossfader.h"
#include "engine/model/contraption.h"

namespace {

[[maybe_unused]] const bool registered = PLRegisterEditor<TCrossfaderForm>("Crossfader");

QLabel* CentredLabel(const QString& caption, QWidget* parent, int x, int y, int w, int h)
{
    auto* label = new QLabel(caption, parent);
    label->setGeometry(x, y, w, h);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

KVDWKnob* TrimKnob(QWidget* parent, int x, int y)
{
    auto* knob = new KVDWKnob(parent);
    knob->setGeometry(x, y, 35, 35);
    knob->SetFrequency(1.0);
    return knob;
}

}  // namespace

TCrossfaderForm::TCrossfaderForm(QWidget* owner, PLContraption* contraption_)
    : TContraptionForm(owner, contraption_), Processor(static_cast<PLCrossfader*>(contraption_->GetProcessor()))
{
    setWindowTitle(QStringLiteral("CrossfaderForm"));
    SetClientSize(ClientWidth, ClientHeight);
    QWidget* client = ClientArea();
    Label3 = CentredLabel(QStringLiteral("Master"), client, -2, 20, 46, 13);
    MasterKnob = TrimKnob(client, 3, 34);
    // The inlets, counted from 1: source A on 1 and 2, source B on 3 and 4.
    Label1 = CentredLabel(QStringLiteral("1 & 2"), client, 41, 20, 56, 13);
    Knob1 = TrimKnob(client, 51, 34);
    Fader = new KVDWSlider(client);
    Fader->setGeometry(96, 34, 144, 35);
    Fader->SetFrequency(1.0);
    Fader->SetOrientation(soHorizontal);
    Label2 = CentredLabel(QStringLiteral("3 & 4"), client, 241, 20, 56, 13);
    Knob2 = TrimKnob(client, 251, 34);

    BindSlider(Fader, "Fade", 0);
    BindKnob(Knob1, "TrimA", 0);
    BindKnob(Knob2, "TrimB", 0);
    BindKnob(MasterKnob, "MasterGain", 0);
}
