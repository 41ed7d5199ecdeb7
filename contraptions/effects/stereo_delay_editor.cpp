/*
 * Builds the stereo delay's editor: a units list, two whole-number delay edits and two knobs, with
 * the edits and knobs tied to the processor's properties by the form's bindings. The units list is
 * handled here. A user's choice converts both stored delay times and writes them straight to the
 * processor. The "DelayUnits" notification and the form's showing only select the list item and
 * set the edits' range.
 */
#include "contraptions/effects/stereo_delay_editor.h"

#include "contraptions/effects/stereo_delay.h"
#include "engine/model/contraption.h"
#include "forms/form_support.h"

#include <QProxyStyle>
#include <QStyleOptionComplex>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Runs during static initialisation, so the form is registered for "SDelay" with no call from
// elsewhere; the value itself is never read.
[[maybe_unused]] const bool registered = PLRegisterEditor<TSDelayForm>("SDelay");

// The application's style, with the narrow drop-down button of the class
// library's lists, so "Semiquavers" fits the list's 86 pixels.
class PLNarrowListStyle final : public QProxyStyle {
public:
    static constexpr int ButtonWidth = 17;  // pixels of the drop-down button

    // Only the combo box's text field and arrow rectangles are replaced; every other request goes
    // to the wrapped style. For the 86-pixel list at x 0, the arrow spans x 69..85 (85 - 17 + 1 =
    // 69), and the text field starts at x 2 with width 86 - 17 - 3 = 66.
    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* option, SubControl sc,
                         const QWidget* widget) const override
    {
        if (cc == CC_ComboBox && (sc == SC_ComboBoxEditField || sc == SC_ComboBoxArrow)) {
            const QRect r = option->rect;
            return sc == SC_ComboBoxArrow
                ? QRect(r.right() - ButtonWidth + 1, r.top(), ButtonWidth, r.height())
                : QRect(r.left() + 2, r.top() + 2, r.width() - ButtonWidth - 3, r.height() - 4);
        }
        return QProxyStyle::subControlRect(cc, option, sc, widget);
    }
};

// A caption centred above a 35-pixel knob at left x.
QLabel* KnobCaption(const QString& text, QWidget* parent, int x, int y)
{
    auto* label = new QLabel(text, parent);
    // The label is at least as wide as the knob, and a wider one is shifted left by half the
    // excess: a 60-pixel caption at x 113 goes to 113 + (35 - 60) / 2 = 101.
    const int w = std::max(label->sizeHint().width(), 35);
    label->setGeometry(x + (35 - w) / 2, y, w, 13);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

KVNumberEdit* DelayEdit(QWidget* parent, int x, int y)
{
    auto* edit = new KVNumberEdit(parent);
    edit->setGeometry(x, y, 55, 21);
    edit->SetIntegersOnly(true);
    edit->SetIncrement(1);
    return edit;
}

KVDWKnob* Knob(QWidget* parent, int x, int y)
{
    auto* knob = new KVDWKnob(parent);
    knob->setGeometry(x, y, 35, 35);
    return knob;
}

// x truncated toward zero to a stored delay time; values beyond the
// property's range (or no number) are held at its ends.
std::int32_t TruncatedDelay(double x)
{
    // NaN comes through std::clamp unchanged, because every comparison with it is false, so it is
    // mapped to 0 first.
    if (std::isnan(x))
        return 0;
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    // Converting a double outside int32's range is undefined, so the truncated value is clamped
    // before the cast: 3e9 becomes 2147483647.
    return static_cast<std::int32_t>(std::clamp(std::trunc(x), lo, hi));
}

}  // namespace

TSDelayForm::TSDelayForm(QWidget* owner, PLContraption* contraption_)
    : TContraptionForm(owner, contraption_), Processor(static_cast<PLSDelay*>(contraption_->GetProcessor()))
{
    SetClientSize(ClientWidth, ClientHeight);
    QWidget* client = ClientArea();

    Label1 = PLMakeLabel(client, 5, 21, QStringLiteral("Delay units:"));
    UnitsComboBox = new QComboBox(client);
    UnitsComboBox->setGeometry(5, 35, 86, 21);
    listStyle = std::make_unique<PLNarrowListStyle>();
    UnitsComboBox->setStyle(listStyle.get());
    UnitsComboBox->addItems({QStringLiteral("Milliseconds"), QStringLiteral("Semiquavers")});
    Label2 = PLMakeLabel(client, 5, 61, QStringLiteral("Delay times:"));
    Label3 = PLMakeLabel(client, 5, 80, QStringLiteral("Left:"));
    LeftDelayNumberEdit = DelayEdit(client, 36, 77);
    Label4 = PLMakeLabel(client, 5, 105, QStringLiteral("Right:"));
    RightDelayNumberEdit = DelayEdit(client, 36, 102);
    Label5 = KnobCaption(QStringLiteral("Feedback"), client, 113, 21);
    FeedbackKnob = Knob(client, 113, 35);
    Label6 = KnobCaption(QStringLiteral("Wet/Dry mix"), client, 113, 76);
    WetDryMixKnob = Knob(client, 113, 90);
    // activated fires only on a user's choice, not on setCurrentIndex, so ShowUnitsItem's
    // selection never starts a conversion.
    connect(UnitsComboBox, &QComboBox::activated, this, [this] { UnitsComboBoxChange(); });

    BindNotifyEvent([this](int index) { ShowDelayUnits(index); }, "DelayUnits", 0);
    BindNumberEdit(LeftDelayNumberEdit, "LeftDelay", 0);
    BindNumberEdit(RightDelayNumberEdit, "RightDelay", 0);
    BindKnob(FeedbackKnob, "Feedback", 0);
    BindKnob(WetDryMixKnob, "WetDryMix", 0);
}

// Members are destroyed before the QWidget base deletes its children, so without this the list
// would outlive listStyle, the style it still uses.
TSDelayForm::~TSDelayForm() { delete UnitsComboBox; }

void TSDelayForm::ShowUnitsItem()
{
    const std::int32_t units = Processor->DelayUnits.Get();
    // Units other than 0 and 1 have no item, so the list shows no selection rather than a wrong
    // one.
    UnitsComboBox->setCurrentIndex(units == 0 || units == 1 ? units : -1);
}

void TSDelayForm::SetEditRange(int min, int max)
{
    LeftDelayNumberEdit->SetMin(min);
    RightDelayNumberEdit->SetMin(LeftDelayNumberEdit->Min());
    LeftDelayNumberEdit->SetMax(max);
    RightDelayNumberEdit->SetMax(LeftDelayNumberEdit->Max());
}

void TSDelayForm::ShowDelayUnits(int)
{
    ShowUnitsItem();
    if (Processor->DelayUnits.Get() != 1)
        SetEditRange(MinMilliseconds, MaxMilliseconds);
    else
        SetEditRange(MinSemiquavers, MaxSemiquavers);
}

void TSDelayForm::showEvent(QShowEvent* e)
{
    ShowUnitsItem();
    TContraptionForm::showEvent(e);
}

void TSDelayForm::UnitsComboBoxChange()
{
    const int chosen = UnitsComboBox->currentIndex();
    const std::int32_t units = Processor->DelayUnits.Get();
    // Returns when the chosen units are already stored, or when no item is selected (-1), so a
    // time is never converted twice.
    if (chosen == units || chosen < 0)
        return;
    const double u = Processor->MsPerSemiquaver();
    std::int32_t l = 0;
    std::int32_t r = 0;
    // The processor counts semiquavers only for units 1; every other value
    // counts milliseconds, and choosing milliseconds then converts nothing.
    if (chosen == 1) {
        // With u = 125 ms per semiquaver, 250 ms gives trunc(251 / 125) = 2, and 20 ms gives
        // trunc(21 / 125) = 0, which is raised to 1.
        l = std::max(TruncatedDelay((Processor->LeftDelay.Get() + 1.0) / u), std::int32_t{1});
        r = std::max(TruncatedDelay((Processor->RightDelay.Get() + 1.0) / u), std::int32_t{1});
        Processor->LeftDelay.Set(l);
        Processor->RightDelay.Set(r);
        Processor->DelayUnits.Set(1);
        SetEditRange(MinSemiquavers, MaxSemiquavers);
    } else {
        const bool fromSemiquavers = units == 1;
        // Only a time stored in semiquavers is multiplied: with u = 125, 3 semiquavers become 375
        // ms.
        l = fromSemiquavers ? TruncatedDelay(Processor->LeftDelay.Get() * u) : Processor->LeftDelay.Get();
        r = fromSemiquavers ? TruncatedDelay(Processor->RightDelay.Get() * u) : Processor->RightDelay.Get();
        Processor->DelayUnits.Set(0);
        Processor->LeftDelay.Set(l);
        Processor->RightDelay.Set(r);
        SetEditRange(MinMilliseconds, MaxMilliseconds);
    }
    // The edits get the new times after their range is set, and ControlEdited then reports the
    // change as an edit by the user.
    LeftDelayNumberEdit->SetValue(l);
    RightDelayNumberEdit->SetValue(r);
    ControlEdited();
}
