/*
 * Builds the Nebuliser's editor on the grain-delay form. It adds two vertical range sliders, one
 * for the filter frequency on a logarithmic scale and one for the filter Q, and binds each to its
 * property.
 */
#include "contraptions/generators/nebuliser_editor.h"

namespace {

[[maybe_unused]] const bool registered = PLRegisterEditor<TNebuliserForm>("Nebuliser");

}  // namespace

TNebuliserForm::TNebuliserForm(QWidget* owner, PLContraption* contraption_)
    : TGrainDelayForm(owner, contraption_, ClientWidth, ClientHeight, 34)
{
    QWidget* client = ClientArea();
    FFreqLabel = PLMakeLabel(client, 481, 20, QStringLiteral("FFreq"));
    FilterFrequencySlider = PLVerticalRangeSlider(client, 481, 34, 35, 111);
    FilterFrequencySlider->SetScale(rscLogarithmic);
    FQLabel = PLMakeLabel(client, 514, 20, QStringLiteral("FQ"));
    FilterQSlider = PLVerticalRangeSlider(client, 519, 34, 35, 111);

    BindRangeSlider(FilterFrequencySlider, "FilterFrequency", 0);
    BindRangeSlider(FilterQSlider, "FilterQ", 0);
}
