#include "contraptions/effects/flanger_phaser_editor.h"

#include "contraptions/effects/flanger_phaser.h"
#include "engine/model/contraption.h"

namespace {

[[maybe_unused]] const bool registered =
    PLRegisterEditor<TFlangerForm>("Flanger") && PLRegisterEditor<TPhaserForm>("Phaser");

// The controls' column and size, pixels.
constexpr int ControlLeft = 68;
constexpr int ControlWidth = 140;
constexpr int ControlHeight = 20;

// The caption at left 5 beside a control whose top is y.
QLabel* Caption(const QString& text, QWidget* parent, int y)
{
    auto* label = new QLabel(text, parent);
    label->move(5, y + 2);
    label->adjustSize();
    return label;
}

KVDWSlider* Slider(QWidget* parent, int y, bool logarithmic)
{
    auto* slider = new KVDWSlider(parent);
    slider->setGeometry(ControlLeft, y, ControlWidth, ControlHeight);
    slider->SetOrientation(soHorizontal);
    if (logarithmic)
        slider->SetScale(scLogarithmic);
    return slider;
}

KVRangeSlider* RangeSlider(QWidget* parent, int y)
{
    auto* slider = new KVRangeSlider(parent);
    slider->setGeometry(ControlLeft, y, ControlWidth, ControlHeight);
    slider->SetOrientation(rsHorizontal);
    slider->SetScale(rscLogarithmic);
    return slider;
}

}  // namespace

TFlangerForm::TFlangerForm(QWidget* owner, PLContraption* contraption_)
    : TContraptionForm(owner, contraption_), Processor(static_cast<PLFlanger*>(contraption_->GetProcessor()))
{
    SetClientSize(ClientWidth, ClientHeight);
    QWidget* client = ClientArea();
    RangeLabel = Caption(QStringLiteral("Range:"), client, 23);
    FrequencyRangeSlider = RangeSlider(client, 23);
    RateLabel = Caption(QStringLiteral("Rate:"), client, 49);
    RateSlider = Slider(client, 49, true);
    FeedbackLabel = Caption(QStringLiteral("Feedback:"), client, 75);
    FeedbackSlider = Slider(client, 75, false);
    WetnessLabel = Caption(QStringLiteral("Wet/dry mix:"), client, 101);
    WetnessSlider = Slider(client, 101, false);

    BindRangeSlider(FrequencyRangeSlider, "FrequencyRange", 0);
    BindSlider(RateSlider, "Rate", 0);
    BindSlider(FeedbackSlider, "Feedback", 0);
    BindSlider(WetnessSlider, "WetDryMix", 0);
}

TPhaserForm::TPhaserForm(QWidget* owner, PLContraption* contraption_)
    : TContraptionForm(owner, contraption_), Processor(static_cast<PLPhaser*>(contraption_->GetProcessor()))
{
    SetClientSize(ClientWidth, ClientHeight);
    QWidget* client = ClientArea();
    RangeLabel = Caption(QStringLiteral("Range:"), client, 23);
    FrequencyRangeSlider = RangeSlider(client, 23);
    RateLabel = Caption(QStringLiteral("Rate:"), client, 49);
    RateSlider = Slider(client, 49, true);
    FeedbackLabel = Caption(QStringLiteral("Feedback:"), client, 75);
    FeedbackSlider = Slider(client, 75, false);
    DepthLabel = Caption(QStringLiteral("Depth:"), client, 101);
    DepthSlider = Slider(client, 101, false);

    BindRangeSlider(FrequencyRangeSlider, "FrequencyRange", 0);
    BindSlider(RateSlider, "Rate", 0);
    BindSlider(FeedbackSlider, "Feedback", 0);
    BindSlider(DepthSlider, "Depth", 0);
}
