/*
 * Builds the editor of the delay-line granulator along with helpers that every granular editor
 * shares: a quantise combo box with a narrow drop-down button, vertical sliders and range sliders,
 * and the "Max Grains" edit. TGrainDelayForm sizes its client area, places labelled controls from
 * left to right, and binds each one to a processor property by name. The quantise grid is handled
 * apart from the other bindings. The form looks up the QuantizeClocks property once, as it is
 * built. The combo box writes the user's choice into that property, and a notify binding selects
 * the matching item when the value changes.
 */
#include "contraptions/generators/dl_granulator_editor.h"

#include "contraptions/generators/grain_engine.h"
#include "engine/model/contraption.h"
#include "signal/property_table.h"
#include "signal/signal_processor.h"

#include <QProxyStyle>
#include <QStyleOptionComplex>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

// Runs at static initialisation and registers the form for "DLGranulator". The variable exists
// only so the call is made.
[[maybe_unused]] const bool registered = PLRegisterEditor<TDLGranulatorForm>("DLGranulator");

// The application's style with the class library's narrow drop-down button.
class PLNarrowDropDownStyle final : public QProxyStyle {
public:
    // The same width sizes the arrow rectangle and is added into the combo box's width, so the
    // text and the button never overlap.
    static constexpr int ButtonWidth = 17;  // pixels of the drop-down button

    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* option, SubControl sc,
                         const QWidget* widget) const override
    {
        // Worked example for a 49 x 21 box at x 0: right() is 48, so the arrow spans x 32..48 and
        // is 17 wide. The edit field starts at x 2 and is 49 - 17 - 3 = 29 wide and 17 high.
        if (cc == CC_ComboBox && (sc == SC_ComboBoxEditField || sc == SC_ComboBoxArrow)) {
            const QRect r = option->rect;
            return sc == SC_ComboBoxArrow
                ? QRect(r.right() - ButtonWidth + 1, r.top(), ButtonWidth, r.height())
                : QRect(r.left() + 2, r.top() + 2, r.width() - ButtonWidth - 3, r.height() - 4);
        }
        // Every other control, and every other part of a combo box, keeps the application's style.
        return QProxyStyle::subControlRect(cc, option, sc, widget);
    }
};

}  // namespace

// --- what the granular editors share ---------------------------------------------------------

PLQuantizeComboBox::PLQuantizeComboBox(QWidget* parent, int x, int y, std::function<void(int index)> choose)
    : QComboBox(parent), listStyle(std::make_unique<PLNarrowDropDownStyle>())
{
    // The widget does not own the style, which is held by listStyle. The destructor clears it so
    // that nothing still uses it once it is gone.
    setStyle(listStyle.get());
    int widest = 0;
    for (const QuantizeClockChoice& choice : QuantizeClockChoices) {
        addItem(QString::fromLatin1(choice.text));
        // The widest item is measured with the box's own font, over the same texts that were just
        // added.
        widest = std::max(widest, fontMetrics().horizontalAdvance(QString::fromLatin1(choice.text)));
    }
    // At least 49 pixels, and wide enough that the widest item ("[none]")
    // shows whole beside the button, in the box and in its list.
    setGeometry(x, y, std::max(MinWidth, widest + PLNarrowDropDownStyle::ButtonWidth + TextMargin), 21);
    // Only the user's choices: selecting an item from code reports nothing.
    connect(this, &QComboBox::activated, this, [choose = std::move(choose)](int index) { choose(index); });
}

// The list's popup and views use the style; they go before it.
PLQuantizeComboBox::~PLQuantizeComboBox() { setStyle(nullptr); }

void PLQuantizeComboBox::ShowClocks(std::int32_t clocks)
{
    // A negative index means no choice has these clocks.
    const int index = QuantizeClockChoiceIndex(clocks);
    if (index >= 0)
        setCurrentIndex(index);
}

MGIntProperty& PLQuantizeClocksOf(TContraptionForm& form)
{
    // The property is looked up by name on each call.
    MGPropertyTable* table = form.GetContraption()->GetProcessor()->GetPropertyTable();
    auto* property = dynamic_cast<MGIntProperty*>(table->FindProperty("QuantizeClocks"));
    // A missing property, or one that is not an int property, throws. Because the form calls this
    // in its initialiser list, its construction fails with the exception.
    if (!property)
        throw std::invalid_argument("The processor has no int property QuantizeClocks");
    return *property;
}

bool PLStoreQuantizeChoice(MGIntProperty& quantizeClocks, int index)
{
    // Rejects -1, which QComboBox reports when no item is current, as well as any index past the
    // list.
    if (index < 0 || index >= QuantizeClockChoiceCount)
        return false;
    quantizeClocks.Set(QuantizeClockChoices[index].clocks);
    return true;
}

KVDWSlider* PLVerticalSlider(QWidget* parent, int x, int y, int w, int h)
{
    auto* slider = new KVDWSlider(parent);
    slider->setGeometry(x, y, w, h);
    slider->SetOrientation(soVertical);
    return slider;
}

KVRangeSlider* PLVerticalRangeSlider(QWidget* parent, int x, int y, int w, int h)
{
    auto* slider = new KVRangeSlider(parent);
    slider->setGeometry(x, y, w, h);
    slider->SetOrientation(rsVertical);
    return slider;
}

// The single manual tick sits at 1.0, so the transposition slider marks unity pitch.
void PLSetUpPitchSlider(KVRangeSlider* slider)
{
    slider->SetScale(rscOctave);
    slider->SetTickStyle(tsManual);
    slider->SetEndTicks(false);
    slider->SetFrequency(0.5);
    slider->AddTick(1.0);
}

void PLSetUpSkewSlider(KVRangeSlider* slider)
{
    slider->SetTickStyle(tsManual);
    slider->SetEndTicks(false);
    // Places the skew slider's only tick at 0.5, the middle of its range.
    slider->AddTick(0.5);
}

KVNumberEdit* PLMaxGrainsEdit(QWidget* parent, int x, int y)
{
    auto* edit = new KVNumberEdit(parent);
    edit->setGeometry(x, y, 40, 21);
    edit->SetIncrement(1);
    edit->SetIntegersOnly(true);
    edit->SetAutoIncrement(false);
    return edit;
}

// --- the delay-line granulators ------------------------------------------------------------

TGrainDelayForm::TGrainDelayForm(QWidget* owner, PLContraption* contraption_, int clientWidth, int clientHeight,
                                 int gDurTop)
    : TContraptionForm(owner, contraption_), quantizeClocks(PLQuantizeClocksOf(*this))
{
    // The client size is set first, so every control below is placed inside the final area.
    SetClientSize(clientWidth, clientHeight);
    QWidget* client = ClientArea();
    // All sliders share this top and height, except the grain duration slider, whose top comes
    // from the derived form.
    constexpr int top = 34;      // the sliders' top
    constexpr int height = 111;  // and height
    constexpr int captionTop = 20;

    // Each label sits a few pixels left of or above its slider. The Trans and Skew sliders are 45
    // wide instead of 35, so they start further left than their labels.
    InGainLabel = PLMakeLabel(client, 1, captionTop, QStringLiteral("InGain"));
    InputGainSlider = PLVerticalSlider(client, 3, top, 35, height);
    AmpLabel = PLMakeLabel(client, 41, captionTop, QStringLiteral("Amp"));
    AmpSlider = PLVerticalRangeSlider(client, 41, top, 35, height);
    PanLabel = PLMakeLabel(client, 79, captionTop, QStringLiteral("Pan"));
    PanSlider = PLVerticalRangeSlider(client, 79, top, 35, height);
    DelayLabel = PLMakeLabel(client, 117, captionTop, QStringLiteral("Delay"));
    DelaySlider = PLVerticalRangeSlider(client, 117, top, 35, height);
    FeedLabel = PLMakeLabel(client, 155, captionTop, QStringLiteral("Feed"));
    FeedbackSlider = PLVerticalSlider(client, 155, top, 35, height);
    MixLabel = PLMakeLabel(client, 191, captionTop, QStringLiteral("Mix"));
    MixSlider = PLVerticalSlider(client, 193, top, 35, height);
    TransLabel = PLMakeLabel(client, 237, captionTop, QStringLiteral("Trans"));
    PitchSlider = PLVerticalRangeSlider(client, 232, top, 45, height);
    PLSetUpPitchSlider(PitchSlider);
    IOTLabel = PLMakeLabel(client, 280, captionTop, QStringLiteral("IOT"));
    IOTSlider = PLVerticalRangeSlider(client, 280, top, 35, height);
    IOTSlider->SetScale(rscLogarithmic);
    QuantLabel = PLMakeLabel(client, 316, captionTop, QStringLiteral("Quant"));
    QuantSlider = PLVerticalSlider(client, 318, top, 35, height);
    GDurLabel = PLMakeLabel(client, 356, captionTop, QStringLiteral("GDur"));
    GDurSlider = PLVerticalRangeSlider(client, 356, gDurTop, 35, height);
    GDurSlider->SetScale(rscLogarithmic);
    ShapeLabel = PLMakeLabel(client, 389, captionTop, QStringLiteral("Shape"));
    TrapFactSlider = PLVerticalRangeSlider(client, 394, top, 35, height);
    SkewLabel = PLMakeLabel(client, 437, captionTop, QStringLiteral("Skew"));
    SkewSlider = PLVerticalRangeSlider(client, 432, top, 45, height);
    PLSetUpSkewSlider(SkewSlider);

    // A second row below the sliders holds the freeze switch, the grain count and the quantise
    // list, at y 147..150.
    FreezeCheckBox = new QCheckBox(QStringLiteral("Freeze"), client);
    FreezeCheckBox->setGeometry(117, 149, 56, 17);
    MaxGrainsLabel = PLMakeLabel(client, 214, 150, QStringLiteral("Max Grains:"));
    MaxGrainsNumberEdit = PLMaxGrainsEdit(client, 275, 147);
    // The lambda drops the index because QuantComboBoxChange reads currentIndex itself.
    QuantComboBox = new PLQuantizeComboBox(client, 318, 147, [this](int) { QuantComboBoxChange(); });

    BindRangeSlider(DelaySlider, "DelayTime", 0);
    BindRangeSlider(AmpSlider, "Amplitude", 0);
    BindRangeSlider(PanSlider, "Panning", 0);
    BindRangeSlider(PitchSlider, "PitchScaler", 0);
    BindRangeSlider(IOTSlider, "InteronsetTime", 0);
    BindRangeSlider(GDurSlider, "GrainDuration", 0);
    BindRangeSlider(TrapFactSlider, "AttDecRatio", 0);
    BindRangeSlider(SkewSlider, "GrainSkew", 0);
    BindSlider(FeedbackSlider, "Feedback", 0);
    BindCheckBox(FreezeCheckBox, "Freeze", true, 0);
    BindSlider(MixSlider, "WetDryMix", 0);
    BindSlider(QuantSlider, "QuantizeAmount", 0);
    BindNumberEdit(MaxGrainsNumberEdit, "MaxGrains", 0);
    BindSlider(InputGainSlider, "InputGain", 0);
    // ShowQuantizeClocks ignores the property index it gets and reads the stored value. A grid set
    // from outside the box therefore still shows in it.
    BindNotifyEvent([this](int index) { ShowQuantizeClocks(index); }, "QuantizeClocks", 0);
}

void TGrainDelayForm::QuantComboBoxChange()
{
    // A call counts as an edit only when a real item was stored. An index that matches no item
    // changes nothing and marks nothing.
    if (PLStoreQuantizeChoice(quantizeClocks, QuantComboBox->currentIndex()))
        ControlEdited();
}

// A stored value that matches no item leaves the current selection showing.
void TGrainDelayForm::ShowQuantizeClocks(int) { QuantComboBox->ShowClocks(quantizeClocks.Get()); }

// Passes 33 as the grain duration slider's top, one pixel above the others' 34.
TDLGranulatorForm::TDLGranulatorForm(QWidget* owner, PLContraption* contraption_)
    : TGrainDelayForm(owner, contraption_, ClientWidth, ClientHeight, 33)
{
    MaxGrainsNumberEdit->SetEditTabStop(true);
}
