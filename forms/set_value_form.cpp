/*
 * The set-value dialog lays out its labels and edits at fixed positions and loads one property
 * into them in Prepare. OKButtonClick writes the edited values back to the property. Prepare (or
 * Execute, which calls it) must run before OK can be pressed, since info and property stay null
 * until then. The first dialog constructed registers itself as the global SetValueForm and clears
 * it when destroyed.
 */
#include "forms/set_value_form.h"

#include "engine/model/contraption.h"
#include "forms/form_support.h"
#include "forms/property_bindings.h"
#include "signal/property_table.h"

#include <utility>

TSetValueForm* SetValueForm = nullptr;

TSetValueForm::TSetValueForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    // Only the first instance registers itself; later ones leave the global pointing at it.
    if (!SetValueForm)
        SetValueForm = this;
    setObjectName(QStringLiteral("SetValueForm"));
    setWindowTitle(QStringLiteral("Set Value"));
    setFont(PLFormFont());
    setFixedSize(ClientWidth, ClientHeight);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setGeometry(304, 6, 75, 25);
    // Being the default button, OK answers the Enter key.
    OKButton->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setGeometry(304, 35, 75, 25);
    PrimaryValueLabel = PLMakeLabel(this, 8, 71);
    PrimaryValueEdit = new KVNumberEdit(this);
    PrimaryValueEdit->setGeometry(111, 68, 149, 21);
    SecondaryValueEdit = new KVNumberEdit(this);
    SecondaryValueEdit->setGeometry(111, 95, 149, 21);
    Label2 = PLMakeLabel(this, 8, 9, QStringLiteral("Parameter:"));
    ParameterNameLabel = PLMakeLabel(this, 114, 9);
    TotalRangeLabel = PLMakeLabel(this, 114, 31);
    Label3 = PLMakeLabel(this, 8, 31, QStringLiteral("Total Range:"));
    SecondaryValueLabel = PLMakeLabel(this, 8, 98);
    SecondaryUnitsLabel = PLMakeLabel(this, 273, 98);
    PrimaryUnitsLabel = PLMakeLabel(this, 273, 71);
    // Both edits take the focus in the tab order, the value (or maximum)
    // first.
    PrimaryValueEdit->SetEditTabStop(true);
    SecondaryValueEdit->SetEditTabStop(true);
    setTabOrder(PrimaryValueEdit, SecondaryValueEdit);

    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    // Cancel closes without writing anything to the property.
    connect(Button2, &QPushButton::clicked, this, [this] { done(ResultCancel); });
    PLCentreOnScreen(*this);
}

TSetValueForm::~TSetValueForm()
{
    // Only the registered instance clears the global, so destroying another dialog leaves it
    // intact.
    if (SetValueForm == this)
        SetValueForm = nullptr;
}

void TSetValueForm::Prepare(PLContraption* contraption, const MGPropertyInfo* info_, MGProperty* property_)
{
    info = info_;
    property = property_;
    // info must not be null here: its units are dereferenced at once.
    const MGPropertyUnits& units = *info->units;
    PLSetCaption(ParameterNameLabel,
                 QString::fromStdString(contraption->GetName()) + QLatin1Char('.') + QString::fromUtf8(info->Name()));
    // Panning is recognised by the address of its units object and gets a fixed range caption
    // instead of the formatted ends.
    if (info->units == &mgPanningUnits)
        PLSetCaption(TotalRangeLabel, QStringLiteral("-100% (left) to 100% (right)"));
    else
        PLSetCaption(TotalRangeLabel,
                     QString::fromStdString(units.FormatValue(info->minimum)) + QStringLiteral(" to ") +
                         QString::fromStdString(units.FormatValue(info->maximum)));
    // The edits' limits and values are in display units. The property keeps its own units, and
    // OKButtonClick converts back.
    const double shownMinimum = units.ToDisplay(info->minimum);
    const double shownMaximum = units.ToDisplay(info->maximum);
    const QString unitName = QString::fromUtf8(units.UnitName());
    // The second edit, its label and its units are shown only for a range property.
    const bool range = property->Kind() == MGRangeKind;
    SecondaryUnitsLabel->setVisible(range);
    SecondaryValueEdit->setVisible(range);
    SecondaryValueLabel->setVisible(range);
    if (range) {
        const auto* r = static_cast<const MGRangeProperty*>(property);
        float low = 0.0f;
        float high = 0.0f;
        r->Get(low, high);
        PLSetCaption(PrimaryValueLabel, QStringLiteral("Maximum Value:"));
        PLSetCaption(SecondaryValueLabel, QStringLiteral("Minimum Value:"));
        // Both ends share the property's full range as their limits.
        for (KVNumberEdit* edit : {PrimaryValueEdit, SecondaryValueEdit}) {
            edit->SetMin(shownMinimum);
            edit->SetMax(shownMaximum);
        }
        PrimaryValueEdit->SetValue(units.ToDisplay(high));
        SecondaryValueEdit->SetValue(units.ToDisplay(low));
        PLSetCaption(SecondaryUnitsLabel, unitName);
    } else {
        PLSetCaption(PrimaryValueLabel, QStringLiteral("Value:"));
        PrimaryValueEdit->SetMin(shownMinimum);
        PrimaryValueEdit->SetMax(shownMaximum);
        // Bool, int and double properties show their value; any other kind shows 0, converted to
        // display units.
        PrimaryValueEdit->SetValue(units.ToDisplay(PLPropertyAsDouble(*property)));
    }
    PLSetCaption(PrimaryUnitsLabel, unitName);
    // The edits show their values afresh, whatever was typed last time.
    PrimaryValueEdit->UpdateText();
    SecondaryValueEdit->UpdateText();
}

int TSetValueForm::Execute(PLContraption* contraption, const MGPropertyInfo* info_, MGProperty* property_)
{
    Prepare(contraption, info_, property_);
    // Any result other than ResultOK, such as closing the window, is reported as ResultCancel.
    return exec() == ResultOK ? ResultOK : ResultCancel;
}

void TSetValueForm::OKButtonClick()
{
    const MGPropertyUnits& units = *info->units;
    if (property->Kind() == MGRangeKind) {
        // Each value is converted back from display units, then narrowed to float as the range
        // property stores it.
        auto upper = static_cast<float>(units.FromDisplay(PrimaryValueEdit->Value()));
        auto lower = static_cast<float>(units.FromDisplay(SecondaryValueEdit->Value()));
        // For example, a maximum of 2 and a minimum of 5 are stored as the range 2..5.
        if (lower > upper)
            std::swap(lower, upper);
        static_cast<MGRangeProperty*>(property)->Set(lower, upper);
    } else {
        // An int property receives the value truncated toward zero, as PLSetPropertyFromDouble
        // does.
        PLSetPropertyFromDouble(*property, units.FromDisplay(PrimaryValueEdit->Value()));
    }
    // The value belongs to the document: quitting must ask to save it.
    MarkDocumentModified();
    done(ResultOK);
}

void TSetValueForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The focus is set after the base show, so the value (or maximum) edit takes the keys each
    // time the dialog appears.
    PrimaryValueEdit->setFocus(Qt::OtherFocusReason);
}
