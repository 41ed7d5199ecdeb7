/*
 * Builds the flanger's and the phaser's editors, which share every row except the last: a
 * logarithmic range slider for the sweep, a logarithmic rate slider, a linear feedback slider, and
 * a linear fourth slider for wet/dry mix or depth. BuildRows is a template so one body can fill
 * either form's members by name. It sizes the client area, lays out rows 26 pixels apart from y
 * 23, then binds each control to its property. Both editors register during static initialisation
 * under their type names.
 */
#include "contraptions/effects/flanger_phaser_editor.h"

#include "contraptions/effects/flanger_phaser.h"
#include "engine/model/contraption.h"

namespace {

// Because of the &&, the phaser's registration runs only if the flanger's returns true.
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
    // The caption is placed 2 pixels below the control's top.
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
    // The sweep range spans 20..4000 Hz, which a logarithmic scale spreads evenly by octave.
    slider->SetScale(rscLogarithmic);
    return slider;
}

// The rows the two editors share, top to bottom: the sweep's range, the rate,
// the feedback, then the last slider (its caption and property name given).
template <class Form>
void BuildRows(Form& form, const QString& lastCaption, QLabel*& lastLabel, KVDWSlider*& lastSlider,
               const char* lastName)
{
    // Form must provide ClientWidth, ClientHeight and the Range, Rate and Feedback label and
    // slider members named here.
    form.SetClientSize(Form::ClientWidth, Form::ClientHeight);
    QWidget* client = form.ClientArea();
    form.RangeLabel = Caption(QStringLiteral("Range:"), client, 23);
    form.FrequencyRangeSlider = RangeSlider(client, 23);
    form.RateLabel = Caption(QStringLiteral("Rate:"), client, 49);
    // Rate covers 0.001..100 Hz, five decades, hence the logarithmic scale.
    form.RateSlider = Slider(client, 49, true);
    form.FeedbackLabel = Caption(QStringLiteral("Feedback:"), client, 75);
    form.FeedbackSlider = Slider(client, 75, false);
    lastLabel = Caption(lastCaption, client, 101);
    // The last row at y 101 ends at 121 pixels.
    lastSlider = Slider(client, 101, false);

    form.BindRangeSlider(form.FrequencyRangeSlider, "FrequencyRange", 0);
    form.BindSlider(form.RateSlider, "Rate", 0);
    form.BindSlider(form.FeedbackSlider, "Feedback", 0);
    // Each binding names a property, which must match the one registered in the processor's
    // property table.
    form.BindSlider(lastSlider, lastName, 0);
}

}  // namespace

TFlangerForm::TFlangerForm(QWidget* owner, PLContraption* contraption_)
    : TContraptionForm(owner, contraption_), Processor(static_cast<PLFlanger*>(contraption_->GetProcessor()))
{
    // The static_cast requires the processor to be a PLFlanger. The fourth row is the wet/dry mix.
    BuildRows(*this, QStringLiteral("Wet/dry mix:"), WetnessLabel, WetnessSlider, "WetDryMix");
}

TPhaserForm::TPhaserForm(QWidget* owner, PLContraption* contraption_)
    : TContraptionForm(owner, contraption_), Processor(static_cast<PLPhaser*>(contraption_->GetProcessor()))
{
    // The static_cast requires the processor to be a PLPhaser. The fourth row is Depth.
    BuildRows(*this, QStringLiteral("Depth:"), DepthLabel, DepthSlider, "Depth");
}
