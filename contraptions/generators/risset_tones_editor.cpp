#include "contraptions/generators/risset_tones_editor.h"

#include "contraptions/effects/risset_filters_editor.h"
#include "contraptions/generators/risset_tones.h"
#include "engine/model/contraption.h"

namespace {

[[maybe_unused]] const bool registered = PLRegisterEditor<TRissetTonesForm>("RissetTones");

QLabel* Caption(const QString& text, QWidget* parent, int x, int y)
{
    auto* label = new QLabel(text, parent);
    label->move(x, y);
    label->adjustSize();
    return label;
}

KVDWSlider* HorizontalSlider(QWidget* parent, int x, int y, int w, int h, double min, double max)
{
    auto* slider = new KVDWSlider(parent);
    slider->setGeometry(x, y, w, h);
    slider->SetOrientation(soHorizontal);
    slider->SetMin(min);
    slider->SetMax(max);
    slider->SetFrequency(1);
    return slider;
}

}  // namespace

TRissetTonesForm::TRissetTonesForm(QWidget* owner, PLContraption* contraption_)
    : TContraptionForm(owner, contraption_), Processor(static_cast<PLRissetTones*>(contraption_->GetProcessor()))
{
    setWindowTitle(QStringLiteral("RissetTones"));
    SetClientSize(ClientWidth, ClientHeight);
    QWidget* client = ClientArea();

    Label1 = Caption(QStringLiteral("Rate:"), client, 5, 25);
    RateSlider = HorizontalSlider(client, 57, 17, 140, 31, -1, 1);
    RateSlider->SetTickStyle(tsManual);
    RateSlider->SetEndTicks(false);
    Label2 = Caption(QStringLiteral("Spacing:"), client, 5, 51);
    SpacingSlider = HorizontalSlider(client, 57, 49, 140, 20, 1, 24);
    SpacingSlider->SetValue(1);
    SpacingSlider->SetScale(scOctave);
    Label3 = Caption(QStringLiteral("Range:"), client, 5, 77);
    RangeRangeSlider = new KVRangeSlider(client);
    RangeRangeSlider->setGeometry(57, 75, 140, 20);
    RangeRangeSlider->SetOrientation(rsHorizontal);
    RangeRangeSlider->SetMin(20);
    RangeRangeSlider->SetMax(10000);
    RangeRangeSlider->SetFrequency(1);
    RangeRangeSlider->SetScale(rscLogarithmic);
    Label4 = Caption(QStringLiteral("Max Oscs:"), client, 5, 103);
    MaxOscsNumberEdit = new KVNumberEdit(client);
    MaxOscsNumberEdit->setGeometry(57, 100, 46, 21);
    MaxOscsNumberEdit->SetMax(100);
    MaxOscsNumberEdit->SetValue(99);
    MaxOscsNumberEdit->SetIncrement(1);
    MaxOscsNumberEdit->SetIntegersOnly(true);
    RequiredOscsLabel = new QLabel(QStringLiteral("( 99 required )"), client);
    RequiredOscsLabel->setGeometry(109, 103, 83, 13);

    BindSlider(RateSlider, "Rate", 0);
    BindSlider(SpacingSlider, "Spacing", 1);
    BindRangeSlider(RangeRangeSlider, "Range", 1);
    AddChangeHandler([this](QObject* sender) { ShowRequiredOscillators(sender); }, 1);
    BindNumberEdit(MaxOscsNumberEdit, "MaxOscillators", 0);
    FormCreate();
}

void TRissetTonesForm::FormCreate() { RateSlider->AddTick(0); }

void TRissetTonesForm::ShowRequiredOscillators(QObject*)
{
    RequiredOscsLabel->setText(PLRissetRequiredCaption(Processor->Range, Processor->Spacing.Get()));
}
