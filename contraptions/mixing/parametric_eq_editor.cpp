/*
 * Builds the equaliser's editor window, used for both the mono and the stereo type. It sizes the
 * client area, places four row captions and ten 35-pixel knobs at fixed positions, and adds small
 * captions over the knobs' corners. It then binds each knob to the processor property of the same
 * name. Caption and Knob keep the placement code in one place, and frequency and bandwidth knobs
 * get the logarithmic scale.
 */
#include "contraptions/mixing/parametric_eq_editor.h"

#include "contraptions/mixing/parametric_eq.h"
#include "engine/model/contraption.h"

#include <algorithm>

namespace {

// Runs during static initialisation; because of &&, the stereo type is registered only when the
// mono registration returns true.
[[maybe_unused]] const bool registered =
    PLRegisterEditor<TParaEQForm>("MParaEQ") && PLRegisterEditor<TParaEQForm>("SParaEQ");

// A caption at (x, y), w pixels wide or as wide as its text needs; a
// right-aligned one keeps its right edge when it grows. Presses go through
// it to what lies below.
QLabel* Caption(const QString& text, QWidget* parent, int x, int y, int w = 0, bool right = false)
{
    auto* label = new QLabel(text, parent);
    // Example: for x = 64, w = 20 and a text that needs 30 pixels, a right-aligned caption gets
    // width 30 and starts at 54, so its right edge stays at 84.
    const int needed = std::max(w, label->sizeHint().width());
    label->setGeometry(right ? x + w - needed : x, y, needed, 13);
    label->setAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

KVDWKnob* Knob(QWidget* parent, int x, int y, bool logarithmic)
{
    auto* knob = new KVDWKnob(parent);
    knob->setGeometry(x, y, 35, 35);
    knob->SetFrequency(1.0);
    if (logarithmic)
        knob->SetScale(ksLogarithmic);
    return knob;
}

}  // namespace

TParaEQForm::TParaEQForm(QWidget* owner, PLContraption* contraption_)
    : TContraptionForm(owner, contraption_), Processor(static_cast<PLMonoParametric*>(contraption_->GetProcessor()))
{
    setWindowTitle(QStringLiteral("ParaEQ"));
    SetClientSize(ClientWidth, ClientHeight);
    QWidget* client = ClientArea();

    HiLabel = Caption(QStringLiteral("Hi:"), client, 3, 42);
    Mid1Label = Caption(QStringLiteral("Mid1:"), client, 3, 79);
    Mid2Label = Caption(QStringLiteral("Mid2:"), client, 3, 120);
    LowLabel = Caption(QStringLiteral("Low:"), client, 3, 161);

    hsCFKnob = Knob(client, 87, 25, true);
    hsGainKnob = Knob(client, 145, 24, false);
    bp1CFKnob = Knob(client, 35, 65, true);
    bp1BWKnob = Knob(client, 85, 65, true);
    bp1GainKnob = Knob(client, 145, 65, false);
    bp2CFKnob = Knob(client, 35, 106, true);
    bp2BWKnob = Knob(client, 85, 106, true);
    bp2GainKnob = Knob(client, 146, 105, false);
    lsCFKnob = Knob(client, 85, 146, true);
    lsGainKnob = Knob(client, 145, 146, false);

    // The small captions beside the knobs, row by row; they stand over the
    // corners of the knobs' squares, which the round faces leave free.
    Caption(QStringLiteral("Cf"), client, 64, 21, 20, true);
    Caption(QStringLiteral("Gain"), client, 122, 21, 26);
    Caption(QStringLiteral("Cf"), client, 22, 61, 11);
    Caption(QStringLiteral("Bw"), client, 64, 60);
    Caption(QStringLiteral("Gain"), client, 122, 61);
    Caption(QStringLiteral("Cf"), client, 22, 102);
    Caption(QStringLiteral("Bw"), client, 64, 102);
    Caption(QStringLiteral("Gain"), client, 122, 102);
    Caption(QStringLiteral("Cf"), client, 64, 142);
    Caption(QStringLiteral("Gain"), client, 122, 142);

    // The names are the ones PLMonoParametric::GetPropertyTable registers.
    BindKnob(hsCFKnob, "HSCutoffFrequency", 0);
    BindKnob(hsGainKnob, "HSGain", 0);
    BindKnob(bp1CFKnob, "BP1CenterFrequency", 0);
    BindKnob(bp1BWKnob, "BP1Bandwidth", 0);
    BindKnob(bp1GainKnob, "BP1Gain", 0);
    BindKnob(bp2CFKnob, "BP2CenterFrequency", 0);
    BindKnob(bp2BWKnob, "BP2Bandwidth", 0);
    BindKnob(bp2GainKnob, "BP2Gain", 0);
    BindKnob(lsCFKnob, "LSCutoffFrequency", 0);
    BindKnob(lsGainKnob, "LSGain", 0);
}
