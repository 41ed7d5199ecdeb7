/*
 * Builds the controls the Risset editors share and binds them to their properties, and uses both
 * to make the RissetFilters editor. That editor adds a Q slider below the shared controls. Spacing
 * and range edits fall in change group 1, whose handler rewrites the required count from the
 * processor's stored Range and Spacing.
 */
#include "contraptions/effects/risset_filters_editor.h"

#include "contraptions/effects/risset_filters.h"
#include "engine/model/contraption.h"
#include "forms/form_support.h"

#include <utility>

namespace {

[[maybe_unused]] const bool registered = PLRegisterEditor<TRissetFiltersForm>("RissetFilters");

// Every horizontal slider here uses a frequency of 1. Callers then set the scale, ticks or start
// value.
KVDWSlider* HorizontalSlider(QWidget* parent, int x, int y, int w, int h)
{
    auto* slider = new KVDWSlider(parent);
    slider->setGeometry(x, y, w, h);
    slider->SetOrientation(soHorizontal);
    slider->SetFrequency(1);
    return slider;
}

}  // namespace

// For example, range 80..4000 at spacing 1.5 gives ceil(ln 50 / ln 1.5) = ceil(9.65) = 10, so the
// caption reads "( 10 required )".
QString PLRissetRequiredCaption(const MGRangeProperty& range, double spacing)
{
    float low, high;
    range.Get(low, high);
    return QStringLiteral("( %1 required )").arg(PLRissetRequiredCount(low, high, spacing));
}

PLRissetControls PLMakeRissetControls(QWidget* client, const QString& maxCaption)
{
    PLRissetControls c{};
    c.RateCaption = PLMakeLabel(client, 5, 25, QStringLiteral("Rate:"));
    c.Rate = HorizontalSlider(client, 57, 17, 140, 31);
    c.Rate->SetTickStyle(tsManual);
    c.Rate->SetEndTicks(false);
    c.SpacingCaption = PLMakeLabel(client, 5, 51, QStringLiteral("Spacing:"));
    c.Spacing = HorizontalSlider(client, 57, 49, 140, 20);
    c.Spacing->SetScale(scOctave);
    c.RangeCaption = PLMakeLabel(client, 5, 77, QStringLiteral("Range:"));
    c.Range = new KVRangeSlider(client);
    c.Range->setGeometry(57, 75, 140, 20);
    c.Range->SetOrientation(rsHorizontal);
    c.Range->SetFrequency(1);
    c.Range->SetScale(rscLogarithmic);
    c.MaxCaption = PLMakeLabel(client, 5, 103, maxCaption);
    c.Max = new KVNumberEdit(client);
    c.Max->setGeometry(57, 100, 46, 21);
    c.Max->SetValue(99);
    c.Max->SetIncrement(1);
    c.Max->SetIntegersOnly(true);
    c.Required = new QLabel(QStringLiteral("( 99 required )"), client);
    c.Required->setGeometry(109, 103, 83, 13);
    // The captions end 4 pixels before their controls, whatever the font.
    for (QLabel* caption : {c.RateCaption, c.SpacingCaption, c.RangeCaption, c.MaxCaption}) {
        PLFitCaption(caption, c.Max->x() - caption->x() - 4);
        caption->adjustSize();
    }
    return c;
}

void PLBindRissetControls(TContraptionForm& form, const PLRissetControls& controls,
                          TContraptionForm::ChangeHandler showRequired, const char* maxName)
{
    form.BindSlider(controls.Rate, "Rate", 0);
    form.BindSlider(controls.Spacing, "Spacing", 1);
    form.BindRangeSlider(controls.Range, "Range", 1);
    // The handler joins group 1 after the spacing and range bindings, the same group those two are
    // bound in.
    form.AddChangeHandler(std::move(showRequired), 1);
    form.BindNumberEdit(controls.Max, maxName, 0);
}

TRissetFiltersForm::TRissetFiltersForm(QWidget* owner, PLContraption* contraption_)
    : TContraptionForm(owner, contraption_), Processor(static_cast<PLRissetFilters*>(contraption_->GetProcessor()))
{
    setWindowTitle(QStringLiteral("RissetFilters"));
    SetClientSize(ClientWidth, ClientHeight);
    QWidget* client = ClientArea();

    const PLRissetControls controls = PLMakeRissetControls(client, QStringLiteral("Max Filts:"));
    Label1 = controls.RateCaption;
    RateSlider = controls.Rate;
    Label2 = controls.SpacingCaption;
    SpacingSlider = controls.Spacing;
    Label3 = controls.RangeCaption;
    RangeRangeSlider = controls.Range;
    Label5 = controls.MaxCaption;
    MaxFiltsNumberEdit = controls.Max;
    RequiredFiltsLabel = controls.Required;
    Label4 = PLMakeLabel(client, 5, 129, QStringLiteral("Q:"));
    QSlider = HorizontalSlider(client, 57, 126, 140, 20);
    QSlider->SetValue(1);

    PLBindRissetControls(
        *this, controls, [this](QObject* sender) { ShowRequiredFilters(sender); }, "MaxFilters");
    // FilterQ has its own slider outside the shared set, bound in group 0, so it does not refresh
    // the required count.
    BindSlider(QSlider, "FilterQ", 0);
    FormCreate();
}

void TRissetFiltersForm::FormCreate() { RateSlider->AddTick(0); }

void TRissetFiltersForm::ShowRequiredFilters(QObject*)
{
    // The count is taken from the stored values through PLRissetRequiredCount. Non-finite,
    // too-small or reversed values are therefore adjusted as the ring adjusts them before
    // counting.
    RequiredFiltsLabel->setText(PLRissetRequiredCaption(Processor->Range, Processor->Spacing.Get()));
}
