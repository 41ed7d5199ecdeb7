/*
 * Builds the Risset tones' editor from the shared Risset controls and keeps each control in a
 * named field. It binds the controls to the processor's properties, with "MaxOscillators" as the
 * count property. It also shows how many oscillators the current range and spacing need.
 */
#include "contraptions/generators/risset_tones_editor.h"

#include "contraptions/effects/risset_filters_editor.h"
#include "contraptions/generators/risset_tones.h"
#include "engine/model/contraption.h"

namespace {

[[maybe_unused]] const bool registered = PLRegisterEditor<TRissetTonesForm>("RissetTones");

}  // namespace

TRissetTonesForm::TRissetTonesForm(QWidget* owner, PLContraption* contraption_)
    : TContraptionForm(owner, contraption_), Processor(static_cast<PLRissetTones*>(contraption_->GetProcessor()))
{
    setWindowTitle(QStringLiteral("RissetTones"));
    SetClientSize(ClientWidth, ClientHeight);
    QWidget* client = ClientArea();

    const PLRissetControls controls = PLMakeRissetControls(client, QStringLiteral("Max Oscs:"));
    Label1 = controls.RateCaption;
    RateSlider = controls.Rate;
    Label2 = controls.SpacingCaption;
    SpacingSlider = controls.Spacing;
    Label3 = controls.RangeCaption;
    RangeRangeSlider = controls.Range;
    Label4 = controls.MaxCaption;
    MaxOscsNumberEdit = controls.Max;
    RequiredOscsLabel = controls.Required;

    // The callback refreshes the required count whenever the spacing or the range changes.
    PLBindRissetControls(
        *this, controls, [this](QObject* sender) { ShowRequiredOscillators(sender); }, "MaxOscillators");
    FormCreate();
}

void TRissetTonesForm::FormCreate() { RateSlider->AddTick(0); }

void TRissetTonesForm::ShowRequiredOscillators(QObject*)
{
    // The count comes from the processor's current Range and Spacing; the sender is not read.
    RequiredOscsLabel->setText(PLRissetRequiredCaption(Processor->Range, Processor->Spacing.Get()));
}
