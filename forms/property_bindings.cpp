/*
 * Ties editor controls to contraption properties. Each binding holds its window, property,
 * property info, property index and change group, and copies the property into its control in
 * UpdateControl. On a user edit it writes the control's value back through PLSetPropertyFromDouble
 * (or the range's Set) and calls UserChanged. Values pass as doubles, and PLPropertyAsDouble reads
 * bool, int, double and the high end of a range. Right presses arm the window's shared parameter
 * menu for the binding; knob, slider and range slider also show a value hint while the left button
 * is down.
 */
#include "forms/property_bindings.h"

#include "controls/knob.h"
#include "controls/number_edit.h"
#include "controls/range_slider.h"
#include "controls/slider.h"
#include "engine/model/contraption.h"
#include "forms/contraption_form.h"
#include "signal/property_table.h"

#include <QContextMenuEvent>
#include <QMouseEvent>

#include <climits>
#include <cmath>

double PLPropertyAsDouble(const MGProperty& property)
{
    switch (property.Kind()) {
    case MGBoolKind: return static_cast<const MGBoolProperty&>(property).Get() ? 1.0 : 0.0;
    case MGIntKind: return static_cast<const MGIntProperty&>(property).Get();
    case MGDoubleKind: return static_cast<const MGDoubleProperty&>(property).Get();
    // A range reads as its high end only; its low end is reached only through MGRangeProperty
    // itself.
    case MGRangeKind: return static_cast<const MGRangeProperty&>(property).High();
    default: return 0.0;
    }
}

void PLSetPropertyFromDouble(MGProperty& property, double v)
{
    switch (property.Kind()) {
    // Any non-zero value, NaN included, is true.
    case MGBoolKind: static_cast<MGBoolProperty&>(property).Set(v != 0.0); break;
    case MGIntKind: {
        // Toward zero; values beyond an int (or not a number) held at its ends.
        const double t = std::trunc(v);
        std::int32_t i = 0;
        // Examples: 2.9 gives 2, -2.9 gives -2, 3e10 gives INT_MAX, and NaN, for which t == t
        // fails, leaves 0.
        if (t >= static_cast<double>(INT_MAX))
            i = INT_MAX;
        else if (t <= static_cast<double>(INT_MIN))
            i = INT_MIN;
        else if (t == t)
            i = static_cast<std::int32_t>(t);
        static_cast<MGIntProperty&>(property).Set(i);
        break;
    }
    case MGDoubleKind: static_cast<MGDoubleProperty&>(property).Set(v); break;
    // Ranges and other kinds are left unchanged; ranges are written through their own Set.
    default: break;
    }
}

namespace {

// The control's bounds on the screen.
QRect ScreenBounds(const QWidget* control) { return QRect(control->mapToGlobal(QPoint(0, 0)), control->size()); }

}  // namespace

// --- base ---------------------------------------------------------------------

PLPropertyControlBinding::PLPropertyControlBinding(TContraptionForm* window_, int changeGroup_, int propertyIndex_,
                                                   MGProperty* property_, const MGPropertyInfo* info_)
    : changeGroup(changeGroup_), propertyIndex(propertyIndex_), window(window_), property(property_), info(info_)
{
}

void PLPropertyControlBinding::UserChanged()
{
    // Change group 0 has no handler. The group's handler runs before the window hears of the edit.
    if (changeGroup != 0)
        window->CallChangeHandler(changeGroup);
    window->ControlEdited();
}

void PLPropertyControlBinding::ArmParameterMenu(bool setValueEnabled)
{
    // The action captures this binding, so the binding has to outlive the armed menu. A Set Value
    // that reports success is announced as a change of the property.
    window->ArmParameterMenu(
        [this] {
            if (window->RunSetValue(info, property))
                window->PropertyChanged(property, true);
        },
        setValueEnabled, propertyIndex, info);
}

QString PLPropertyControlBinding::ValueText(double value) const
{
    // The formatting is the property's units' own.
    return QString::fromStdString(info->units->FormatValue(value));
}

// --- knob and slider ------------------------------------------------------------

template <class Control>
PLValueBinding<Control>::PLValueBinding(TContraptionForm* window_, int changeGroup_, int propertyIndex_,
                                        MGProperty* property_, const MGPropertyInfo* info_, Control* control_)
    : PLPropertyControlBinding(window_, changeGroup_, propertyIndex_, property_, info_), control(control_)
{
    control->SetMin(info->minimum);
    control->SetMax(info->maximum);
    // Measured once, over the widest text between minimum and maximum, so the hint keeps one width
    // while the value changes.
    hintWidth =
        window->ValueHintTextWidth(QString::fromStdString(info->units->WidestText(info->minimum, info->maximum)));
    control->OnChange = [this](QObject*, double value) { Changed(value); };
    // A left press opens the hint on the control's screen bounds, showing the property's value as
    // it stands at the press; Changed updates its text and the release hides it. A right press
    // arms the menu with Set Value enabled, unlike number edits, check boxes and choices.
    control->OnMouseDown = [this](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
        if (button == Qt::LeftButton)
            window->ShowValueHint(ScreenBounds(control), ValueText(PLPropertyAsDouble(*property)), hintWidth);
        else if (button == Qt::RightButton)
            ArmParameterMenu(true);
    };
    control->OnMouseUp = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        window->HideValueHint();
    };
    // Every binding hands its control the window's one parameter menu.
    control->PopupMenu = window->_PLParameterPopupMenu;
}

template <class Control>
void PLValueBinding<Control>::UpdateControl()
{
    // The knob reports a position moved by code as a change, too.
    updating = true;
    control->SetValue(PLPropertyAsDouble(*property));
    // Without the flag, Changed would run for a change the user never made, calling the change
    // handler and ControlEdited.
    updating = false;
}

template <class Control>
void PLValueBinding<Control>::Changed(double value)
{
    if (updating)
        return;
    // The property is written first, then the hint text, then the notification, so handlers see
    // the new value.
    PLSetPropertyFromDouble(*property, value);
    window->UpdateValueHint(ValueText(value));
    UserChanged();
}

// The template's bodies are in this file, so these two control types are the only ones it is built
// for.
template class PLValueBinding<KVDWKnob>;
template class PLValueBinding<KVDWSlider>;

// --- range slider ----------------------------------------------------------------

PLRangeSliderBinding::PLRangeSliderBinding(TContraptionForm* window_, int changeGroup_, int propertyIndex_,
                                           MGProperty* property_, const MGPropertyInfo* info_, KVRangeSlider* control_)
    : PLPropertyControlBinding(window_, changeGroup_, propertyIndex_, property_, info_), control(control_)
{
    control->SetMin(info->minimum);
    control->SetMax(info->maximum);
    hintWidth =
        window->ValueHintTextWidth(QString::fromStdString(info->units->WidestText(info->minimum, info->maximum)));
    control->OnChange = [this](QObject*, double value0, double value1) { Changed(value0, value1); };
    control->OnMouseDown = [this](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
        if (button == Qt::LeftButton) {
            float low = 0.0f;
            float high = 0.0f;
            // The range is read as two floats, low then high.
            static_cast<MGRangeProperty*>(property)->Get(low, high);
            window->ShowValueHint(ScreenBounds(control), RangeText(low, high), hintWidth);
        } else if (button == Qt::RightButton) {
            ArmParameterMenu(true);
        }
    };
    control->OnMouseUp = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        window->HideValueHint();
    };
    control->PopupMenu = window->_PLParameterPopupMenu;
}

QString PLRangeSliderBinding::RangeText(double low, double high) const
{
    // Two lines joined by CR LF, the high end first.
    return ValueText(high) + QStringLiteral("\r\n") + ValueText(low);
}

void PLRangeSliderBinding::UpdateControl()
{
    float low = 0.0f;
    float high = 0.0f;
    static_cast<MGRangeProperty*>(property)->Get(low, high);
    control->SetValue0(low);
    control->SetValue1(high);
}

void PLRangeSliderBinding::Changed(double value0, double value1)
{
    // value0 is the low end and value1 the high end, both narrowed to float.
    static_cast<MGRangeProperty*>(property)->Set(static_cast<float>(value0), static_cast<float>(value1));
    window->UpdateValueHint(RangeText(value0, value1));
    UserChanged();
}

// --- number edits ----------------------------------------------------------------

template <class P, class V>
PLNumberEditBinding<P, V>::PLNumberEditBinding(TContraptionForm* window_, int changeGroup_, int propertyIndex_,
                                               MGProperty* property_, const MGPropertyInfo* info_,
                                               KVNumberEdit* control_)
    : PLPropertyControlBinding(window_, changeGroup_, propertyIndex_, property_, info_), control(control_)
{
    control->SetMin(info->minimum);
    control->SetMax(info->maximum);
    control->OnChange = [this](QObject*, double value) { Changed(value); };
    // Number edits get no value hint; a right press arms the menu with Set Value disabled.
    control->OnMouseDown = [this](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
        if (button == Qt::RightButton)
            ArmParameterMenu(false);
    };
    // Releases do nothing.
    control->OnMouseUp = [](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {};
    control->PopupMenu = window->_PLParameterPopupMenu;
}

template <class P, class V>
void PLNumberEditBinding<P, V>::UpdateControl()
{
    control->SetValue(PLPropertyAsDouble(*property));
}

template <class P, class V>
void PLNumberEditBinding<P, V>::Changed(double value)
{
    // The int edit writes the typed value truncated toward zero.
    PLSetPropertyFromDouble(*property, value);
    UserChanged();
}

// As above, only the int and double edits are built.
template class PLNumberEditBinding<MGIntProperty, int>;
template class PLNumberEditBinding<MGDoubleProperty, double>;

// --- check box -----------------------------------------------------------------------

PLCheckBoxBinding::PLCheckBoxBinding(TContraptionForm* window_, int changeGroup_, int propertyIndex_,
                                     MGProperty* property_, const MGPropertyInfo* info_, QCheckBox* control_,
                                     bool valueWhenChecked_)
    : PLPropertyControlBinding(window_, changeGroup_, propertyIndex_, property_, info_), control(control_),
      valueWhenChecked(valueWhenChecked_)
{
    // clicked: the user's clicks (and key presses) only, never setChecked.
    QObject::connect(control, &QCheckBox::clicked, this, [this] { Clicked(); });
    // The filter gives the check box the shared parameter menu.
    control->installEventFilter(this);
}

void PLCheckBoxBinding::UpdateControl()
{
    updating = true;
    // valueWhenChecked sets the sense: with it false, a true property shows unchecked, and a click
    // that checks the box writes false.
    control->setChecked((PLPropertyAsDouble(*Property()) != 0.0) == valueWhenChecked);
    updating = false;
}

void PLCheckBoxBinding::Clicked()
{
    if (updating)
        return;
    // isChecked is already the new state when clicked fires.
    const bool value = control->isChecked() ? valueWhenChecked : !valueWhenChecked;
    PLSetPropertyFromDouble(*Property(), value ? 1.0 : 0.0);
    UserChanged();
}

bool PLCheckBoxBinding::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == control) {
        if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
            // The press is not consumed, so the check box still handles it; the context menu event
            // that follows opens the armed menu and is consumed.
            ArmParameterMenu(false);
        } else if (e->type() == QEvent::ContextMenu) {
            window->_PLParameterPopupMenu->popup(static_cast<QContextMenuEvent*>(e)->globalPos());
            return true;
        }
    }
    return QObject::eventFilter(watched, e);
}

// --- choice ------------------------------------------------------------------------

PLChoiceBinding::PLChoiceBinding(TContraptionForm* window_, int changeGroup_, int propertyIndex_, MGProperty* property_,
                                 const MGPropertyInfo* info_, std::vector<PLChoice> choices_)
    : PLPropertyControlBinding(window_, changeGroup_, propertyIndex_, property_, info_), choices(std::move(choices_))
{
    for (const PLChoice& choice : choices) {
        // clicked: the user's clicks (and key presses) only, never setChecked.
        QObject::connect(choice.button, &QRadioButton::clicked, this, [this, value = choice.value] { Clicked(value); });
        choice.button->installEventFilter(this);
    }
}

void PLChoiceBinding::UpdateControl()
{
    const double value = PLPropertyAsDouble(*Property());
    for (const PLChoice& choice : choices) {
        // Without the group's exclusivity, so that a value no button stands
        // for leaves every button unchecked.
        choice.button->setAutoExclusive(false);
        // The comparison is exact, the property as a double against the button's int value, so 2.5
        // matches no button.
        choice.button->setChecked(value == choice.value);
        choice.button->setAutoExclusive(true);
    }
}

void PLChoiceBinding::Clicked(int value)
{
    // The button's int passes through the double conversion unchanged.
    PLSetPropertyFromDouble(*Property(), value);
    UserChanged();
}

bool PLChoiceBinding::eventFilter(QObject* watched, QEvent* e)
{
    // Only a right press on one of this binding's buttons is taken: it arms the menu, opens it at
    // the press point and is consumed, so the button never sees it. Presses on other watched
    // objects pass on.
    if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
        for (const PLChoice& choice : choices) {
            if (watched != choice.button)
                continue;
            ArmParameterMenu(false);
            const QPoint at = static_cast<QMouseEvent*>(e)->position().toPoint();
            window->_PLParameterPopupMenu->popup(choice.button->mapToGlobal(at));
            return true;
        }
    }
    return QObject::eventFilter(watched, e);
}

// --- notify --------------------------------------------------------------------------

PLNotifyEventBinding::PLNotifyEventBinding(TContraptionForm* window_, int changeGroup_, int propertyIndex_,
                                           MGProperty* property_, const MGPropertyInfo* info_, Handler handler_)
    : PLPropertyControlBinding(window_, changeGroup_, propertyIndex_, property_, info_), handler(std::move(handler_))
{
}

void PLNotifyEventBinding::UpdateControl()
{
    // There is no control to set: the handler is given the property's index to update whatever it
    // shows, and with no handler nothing happens.
    if (handler)
        handler(propertyIndex);
}
