// Property bindings: each ties one control of an editor window to one
// property of the edited contraption's processor. A user change of the
// control writes the property; the window's refresh cycle copies a value
// changed elsewhere back into the control (UpdateControl), never counting
// that as a user edit.
#pragma once

#include <QCheckBox>
#include <QObject>
#include <QRadioButton>

#include <atomic>
#include <functional>
#include <vector>

class KVDWKnob;
class KVDWSlider;
class KVNumberEdit;
class KVRangeSlider;
class MGDoubleProperty;
class MGIntProperty;
class MGProperty;
class MGPropertyInfo;
class TContraptionForm;

// The value of a bool, int or double property as a double (a range: its
// high end; other kinds 0).
double PLPropertyAsDouble(const MGProperty& property);
// Stores v into a bool (v != 0), int (truncated toward zero, kept to the
// int range) or double property and sets its changed bit; other kinds are
// left alone.
void PLSetPropertyFromDouble(MGProperty& property, double v);

// The base of every binding. GUI thread, but for the dirty flag, which any
// thread may set.
class PLPropertyControlBinding {
public:
    PLPropertyControlBinding(TContraptionForm* window, int changeGroup, int propertyIndex, MGProperty* property,
                             const MGPropertyInfo* info);
    virtual ~PLPropertyControlBinding() = default;
    PLPropertyControlBinding(const PLPropertyControlBinding&) = delete;
    PLPropertyControlBinding& operator=(const PLPropertyControlBinding&) = delete;

    // Copies the property's value into the control; never runs the
    // binding's change path. Called only by the window's refresh cycle.
    virtual void UpdateControl() = 0;

    // The control is to be refreshed at the next flush.
    void MarkDirty() { dirty.store(true, std::memory_order_release); }
    // Clears the dirty flag and says whether it was set.
    bool TakeDirty() { return dirty.exchange(false, std::memory_order_acq_rel); }
    bool IsDirty() const { return dirty.load(std::memory_order_acquire); }

    int ChangeGroup() const { return changeGroup; }
    int PropertyIndex() const { return propertyIndex; }
    MGProperty* Property() const { return property; }
    const MGPropertyInfo* Info() const { return info; }
    TContraptionForm* Window() const { return window; }

protected:
    // What every user change ends with: the change group's handler (group
    // not 0), then the window's ControlEdited.
    void UserChanged();
    // Points the window's parameter menu at this binding's item handlers,
    // "Set Value..." enabled as given (a right press on the control).
    void ArmParameterMenu(bool setValueEnabled);
    // The hint text of the property's value in its units.
    QString ValueText(double value) const;

    std::atomic<bool> dirty{false};  // refresh the control at the next flush
    int changeGroup;                 // 0 = none, else a handler id of the window
    int propertyIndex;               // in the processor's property table
    TContraptionForm* window;        // the editor that owns the binding
    MGProperty* property;            // of the contraption's processor; not owned
    const MGPropertyInfo* info;      // name, units, range; not owned
};

// A knob or a single slider on a double property.
template <class Control>
class PLValueBinding final : public PLPropertyControlBinding {
public:
    PLValueBinding(TContraptionForm* window, int changeGroup, int propertyIndex, MGProperty* property,
                   const MGPropertyInfo* info, Control* control);
    void UpdateControl() override;

private:
    void Changed(double value);

    Control* control;       // not owned
    int hintWidth = 0;      // pixels: the widest value text of the property's range
    bool updating = false;  // inside UpdateControl
};

// A range slider on a range property: Value0 the low end, Value1 the high.
class PLRangeSliderBinding final : public PLPropertyControlBinding {
public:
    PLRangeSliderBinding(TContraptionForm* window, int changeGroup, int propertyIndex, MGProperty* property,
                         const MGPropertyInfo* info, KVRangeSlider* control);
    void UpdateControl() override;

private:
    void Changed(double value0, double value1);
    // The hint's two lines: the high end's text, then the low end's.
    QString RangeText(double low, double high) const;

    KVRangeSlider* control;  // not owned
    int hintWidth = 0;       // pixels
};

// A number edit on an int property (typed values truncated toward zero)
// or on any other kind (written as a double).
template <class P, class V>
class PLNumberEditBinding final : public PLPropertyControlBinding {
public:
    PLNumberEditBinding(TContraptionForm* window, int changeGroup, int propertyIndex, MGProperty* property,
                        const MGPropertyInfo* info, KVNumberEdit* control);
    void UpdateControl() override;

private:
    void Changed(double value);

    KVNumberEdit* control;  // not owned
};

// A check box on a bool property; checked means valueWhenChecked.
class PLCheckBoxBinding final : public QObject, public PLPropertyControlBinding {
public:
    PLCheckBoxBinding(TContraptionForm* window, int changeGroup, int propertyIndex, MGProperty* property,
                      const MGPropertyInfo* info, QCheckBox* control, bool valueWhenChecked);
    void UpdateControl() override;

protected:
    // A right press arms the parameter menu; a context-menu request pops it.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Clicked();

    bool updating = false;  // inside UpdateControl
    QCheckBox* control;     // not owned
    bool valueWhenChecked;
};

// One radio button of a choice binding and the value it stands for.
struct PLChoice {
    QRadioButton* button;  // not owned
    int value;
};

// A group of radio buttons on an int or bool property: the button of the
// property's value is checked, none for a value that no button stands for.
// A click on a button writes its value (even the checked one's), an edit
// of a control as with every other binding; a right
// press on a button pops the parameter menu up there, without "Set
// Value...". The buttons of one binding share a parent of their own, so
// that the group's exclusivity is theirs alone.
class PLChoiceBinding final : public QObject, public PLPropertyControlBinding {
public:
    PLChoiceBinding(TContraptionForm* window, int changeGroup, int propertyIndex, MGProperty* property,
                    const MGPropertyInfo* info, std::vector<PLChoice> choices);
    void UpdateControl() override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Clicked(int value);

    std::vector<PLChoice> choices;
};

// No control: the editor's own method shows the property (it receives the
// property index) whenever the property is refreshed.
class PLNotifyEventBinding final : public PLPropertyControlBinding {
public:
    using Handler = std::function<void(int propertyIndex)>;
    PLNotifyEventBinding(TContraptionForm* window, int changeGroup, int propertyIndex, MGProperty* property,
                         const MGPropertyInfo* info, Handler handler);
    void UpdateControl() override;

private:
    Handler handler;
};

// No control and no display: gives a property a change group that runs
// whenever the property is refreshed.
class PLNullBinding final : public PLPropertyControlBinding {
public:
    using PLPropertyControlBinding::PLPropertyControlBinding;
    void UpdateControl() override {}
};

extern template class PLValueBinding<KVDWKnob>;
extern template class PLValueBinding<KVDWSlider>;
extern template class PLNumberEditBinding<MGIntProperty, int>;
extern template class PLNumberEditBinding<MGDoubleProperty, double>;
