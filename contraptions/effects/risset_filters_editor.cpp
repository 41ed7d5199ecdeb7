#include "contraptions/effects/risset_filters_editor.h"

#include "contraptions/effects/risset_filters.h"
#include "engine/model/contraption.h"

namespace {

[[maybe_unused]] const bool registered = PLRegisterEditor<TRissetFiltersForm>("RissetFilters");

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

QString PLRissetRequiredCaption(const MGRangeProperty& range, double spacing)
{
    float low, high;
    range.Get(low, high);
    return QStringLiteral("( %1 required )").arg(PLRissetRequiredCount(low, high, spacing));
}

TRissetFiltersForm::TRissetFiltersForm(QWidget* owner, PLContraption* contraption_)
    : TContraptionForm(owner, contraption_), Processor(static_cast<PLRissetFilters*>(contraption_->GetProcessor()))
{
    setWindowTitle(QStringLiteral("RissetFilters"));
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
    Label5 = Caption(QStringLiteral("Max Filts:"), client, 5, 103);
    MaxFiltsNumberEdit = new KVNumberEdit(client);
    MaxFiltsNumberEdit->setGeometry(57, 100, 46, 21);
    MaxFiltsNumberEdit->SetMax(100);
    MaxFiltsNumberEdit->SetValue(99);
    MaxFiltsNumberEdit->SetIncrement(1);
    MaxFiltsNumberEdit->SetIntegersOnly(true);
    RequiredFiltsLabel = new QLabel(QStringLiteral("( 99 required )"), client);
    RequiredFiltsLabel->setGeometry(109, 103, 83, 13);
    Label4 = Caption(QStringLiteral("Q:"), client, 5, 129);
    QSlider = HorizontalSlider(client, 57, 126, 140, 20, 1, 48);
    QSlider->SetValue(1);

    BindSlider(RateSlider, "Rate", 0);
    BindSlider(SpacingSlider, "Spacing", 1);
    BindRangeSlider(RangeRangeSlider, "Range", 1);
    AddChangeHandler([this](QObject* sender) { ShowRequiredFilters(sender); }, 1);
    BindNumberEdit(MaxFiltsNumberEdit, "MaxFilters", 0);
    BindSlider(QSlider, "FilterQ", 0);
    FormCreate();
}

void TRissetFiltersForm::FormCreate() { RateSlider->AddTick(0); }

void TRissetFiltersForm::ShowRequiredFilters(QObject*)
{
    RequiredFiltsLabel->setText(PLRissetRequiredCaption(Processor->Range, Processor->Spacing.Get()));
}
