/*
 * Builds the reverb's editor form: two captioned horizontal sliders bound by name to ReverbTime
 * and WetDryMix. The form is registered for "NastyReverb" while the file's statics initialise.
 */
#include "contraptions/effects/cmix_reverb_editor.h"

#include "contraptions/effects/cmix_reverb.h"
#include "engine/model/contraption.h"
#include "forms/form_support.h"

namespace {

[[maybe_unused]] const bool registered = PLRegisterEditor<TNastyReverbForm>("NastyReverb");

KVDWSlider* HorizontalSlider(QWidget* parent, int x, int y)
{
    auto* slider = new KVDWSlider(parent);
    slider->setGeometry(x, y, 140, 20);
    slider->SetOrientation(soHorizontal);
    return slider;
}

}  // namespace

TNastyReverbForm::TNastyReverbForm(QWidget* owner, PLContraption* contraption_)
    : TContraptionForm(owner, contraption_), Processor(static_cast<PLCmixReverb*>(contraption_->GetProcessor()))
{
    SetClientSize(ClientWidth, ClientHeight);
    QWidget* client = ClientArea();
    ReverbTimeLabel = PLMakeLabel(client, 5, 25, QStringLiteral("Reverb time:"));
    ReverbTimeSlider = HorizontalSlider(client, 68, 23);
    WetnessLabel = PLMakeLabel(client, 5, 51, QStringLiteral("Wet/dry mix:"));
    WetnessSlider = HorizontalSlider(client, 68, 49);
    // The captions end 3 pixels before the sliders, whatever the font.
    for (QLabel* caption : {ReverbTimeLabel, WetnessLabel}) {
        // Both sliders sit at x 68, so each caption gets 68 - 5 - 3 = 60 pixels to fit its text
        // into.
        PLFitCaption(caption, ReverbTimeSlider->x() - caption->x() - 3);
        caption->adjustSize();
    }
    BindSlider(ReverbTimeSlider, "ReverbTime", 0);
    BindSlider(WetnessSlider, "WetDryMix", 0);
}
