/*
 * Builds the bit and rate reducer's editor: three rows, each a caption beside a 140-pixel slider
 * at x 68. The sliders are bound by name to InputGain, BitDepth and Decimation, and only the
 * decimation slider is logarithmic. The form registers for "DigiGrunge" during static
 * initialisation.
 */
#include "contraptions/effects/digi_grunge_editor.h"

#include "contraptions/effects/digi_grunge.h"
#include "engine/model/contraption.h"

namespace {

[[maybe_unused]] const bool registered = PLRegisterEditor<TDigiGrunge>("DigiGrunge");

KVDWSlider* HorizontalSlider(QWidget* parent, int top, KVDWSliderScale scale)
{
    auto* slider = new KVDWSlider(parent);
    slider->setGeometry(68, top, 140, 20);
    slider->SetOrientation(soHorizontal);
    slider->SetScale(scale);
    return slider;
}

// A caption level with its slider's track.
QLabel* Caption(const QString& text, QWidget* parent, int sliderTop)
{
    auto* label = new QLabel(text, parent);
    // The caption sits 2 pixels below the slider's top.
    label->move(5, sliderTop + 2);
    label->adjustSize();
    return label;
}

}  // namespace

TDigiGrunge::TDigiGrunge(QWidget* owner, PLContraption* contraption_)
    : TContraptionForm(owner, contraption_), Processor(static_cast<PLDigiGrunge*>(contraption_->GetProcessor()))
{
    SetClientSize(ClientWidth, ClientHeight);
    QWidget* client = ClientArea();
    // Rows sit 27 pixels apart (23, 50, 77), so the last slider ends at 97, inside the 103-pixel
    // client height.
    Label1 = Caption(QStringLiteral("Input Gain:"), client, 23);
    InputGainSlider = HorizontalSlider(client, 23, scLinear);
    Label2 = Caption(QStringLiteral("Bit Depth:"), client, 50);
    BitDepthSlider = HorizontalSlider(client, 50, scLinear);
    Label3 = Caption(QStringLiteral("Decimation:"), client, 77);
    // Logarithmic, spreading decimation's 1..100 range over the slider.
    DecimationSlider = HorizontalSlider(client, 77, scLogarithmic);

    BindSlider(InputGainSlider, "InputGain", 0);
    BindSlider(BitDepthSlider, "BitDepth", 0);
    BindSlider(DecimationSlider, "Decimation", 0);
}
