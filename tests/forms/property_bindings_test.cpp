/*
 * Tests how a contraption editor's controls are bound to its processor's properties. A user action
 * on a control writes the property, drops the current preset and marks the document modified,
 * while a refresh only shows values. Changes reported as not immediate wait for the next timer
 * pass or FlushBindingUpdates, where each dirty binding is refreshed and each change group's
 * handler runs once. Unbound properties trigger UpdateDisplay instead. The form's counters
 * groupCalls, notified and displayUpdates record those calls, and the tests also cover the drag
 * value hint, the parameter menu, the Set Value dialog and the errors binding refuses.
 */
#include "tests/forms/forms_test_support.h"

#include "forms/set_value_form.h"
#include "forms/value_hint_window.h"

#include <QTest>

#include <cmath>

namespace {

// An opened probe editor with preset 5 current and the document saved.
class BindingTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        probe = Make("EditorProbe");
        processor = static_cast<ProbeProcessor*>(probe->GetProcessor());
        form = Open<TProbeForm>(probe);
        ASSERT_NE(form, nullptr);
        Settle();
    }
    // Preset 5 current, nothing to save, no handler calls counted.
    void Settle()
    {
        // Storing preset 4 makes it current, which shows as caption "5". Saved then clears the
        // modified mark, and the counters are emptied, so each step of a test starts from the same
        // state.
        probe->StorePreset(4);
        Saved();
        form->UpdatePresetCaption();
        form->groupCalls.clear();
        form->notified.clear();
        form->displayUpdates = 0;
    }
    // The user edit left its mark: no current preset, "--", modified.
    void ExpectEdited(const char* what)
    {
        EXPECT_EQ(probe->GetCurrentPreset(), -1) << what;
        EXPECT_EQ(form->_PLPresetButton->Caption(), QStringLiteral("--")) << what;
        EXPECT_TRUE(document->IsModified()) << what;
    }
    void ExpectUntouched(const char* what)
    {
        EXPECT_EQ(probe->GetCurrentPreset(), 4) << what;
        EXPECT_EQ(form->_PLPresetButton->Caption(), QStringLiteral("5")) << what;
        EXPECT_FALSE(document->IsModified()) << what;
    }
    // Selecting all first makes the typed text replace the old value instead of being appended to
    // it.
    static void Type(KVNumberEdit* edit, const QString& text)
    {
        edit->Edit()->selectAll();
        QTest::keyClicks(edit->Edit(), text);
    }
    int IndexOf(const char* name) const { return form->IndexOfProperty(name); }

    PLContraption* probe = nullptr;
    ProbeProcessor* processor = nullptr;
    TProbeForm* form = nullptr;
};

}  // namespace

TEST_F(BindingTest, ControlsTakeTheirRangeFromTheProperty)
{
    EXPECT_EQ(form->Knob->Min(), 0.0);
    EXPECT_EQ(form->Knob->Max(), 1.0);  // the editor had given it 1234
    EXPECT_EQ(form->Slider->Min(), 20.0);
    EXPECT_EQ(form->Slider->Max(), 2000.0);
    EXPECT_EQ(form->Range->Min(), 20.0);
    EXPECT_EQ(form->Range->Max(), 2000.0);
    EXPECT_EQ(form->StepsEdit->Min(), -10.0);
    EXPECT_EQ(form->StepsEdit->Max(), 10.0);
    EXPECT_EQ(form->DepthEdit->Max(), 100.0);
    // Opening showed every value.
    EXPECT_DOUBLE_EQ(form->Knob->GetValue(), 0.5);
    EXPECT_DOUBLE_EQ(form->Slider->GetValue(), 440.0);
    EXPECT_DOUBLE_EQ(form->Range->GetValue0(), 100.0);
    EXPECT_DOUBLE_EQ(form->Range->GetValue1(), 1000.0);
    EXPECT_DOUBLE_EQ(form->DepthEdit->Value(), 10.0);
    // The check box is bound inverted: a checked box means Bypass is false.
    EXPECT_TRUE(form->BypassBox->isChecked());  // Bypass false, checked meaning false
}

TEST_F(BindingTest, UserActionsWriteTheirProperty)
{
    // Thirty steps move the 0-to-1 knob from 0.5 to 0.8. The equality check below confirms the
    // property got exactly the knob's value.
    TurnKnob(form->Knob, 30);
    EXPECT_NEAR(processor->level.Get(), 0.8, 1e-12);
    EXPECT_EQ(processor->level.Get(), form->Knob->GetValue());
    ExpectEdited("knob");

    Settle();
    Press(form->Slider, QPoint(10, 50));
    // Dragging up from y 50 to y 20 raises the value.
    Move(form->Slider, QPoint(10, 20));
    Release(form->Slider, QPoint(10, 20));
    EXPECT_GT(processor->tone.Get(), 440.0);
    EXPECT_EQ(processor->tone.Get(), form->Slider->GetValue());
    ExpectEdited("slider");

    Settle();
    Press(form->Range, QPoint(10, 50));
    Move(form->Range, QPoint(10, 40));
    Release(form->Range, QPoint(10, 40));
    // The band's ends are floats, so the slider's doubles are narrowed before they are compared.
    EXPECT_EQ(processor->band.Low(), static_cast<float>(form->Range->GetValue0()));
    EXPECT_EQ(processor->band.High(), static_cast<float>(form->Range->GetValue1()));
    EXPECT_NE(processor->band.High(), 1000.0f);
    ExpectEdited("range slider");

    // The int edit truncates toward zero.
    const struct {
        const char* typed;
        int stored;
    } typedSteps[] = {{"2.7", 2}, {"-2.7", -2}, {"9", 9}};
    for (const auto& t : typedSteps) {
        Settle();
        Type(form->StepsEdit, QString::fromLatin1(t.typed));
        EXPECT_EQ(processor->steps.Get(), t.stored) << t.typed;
        ExpectEdited(t.typed);
    }
    Settle();
    Type(form->DepthEdit, QStringLiteral("42.5"));
    EXPECT_EQ(processor->depth.Get(), 42.5);
    ExpectEdited("double edit");

    // Checked means false: a check writes false, a clear writes true.
    Settle();
    processor->bypass.Set(true);
    // Pushes true to the form so the box starts cleared and the two clicks below can show both
    // directions.
    form->PropertyChanged(&processor->bypass, true);
    EXPECT_FALSE(form->BypassBox->isChecked());
    QTest::mouseClick(form->BypassBox, Qt::LeftButton, {}, QPoint(5, 10));
    EXPECT_TRUE(form->BypassBox->isChecked());
    EXPECT_FALSE(processor->bypass.Get());
    ExpectEdited("check box");
    QTest::mouseClick(form->BypassBox, Qt::LeftButton, {}, QPoint(5, 10));
    EXPECT_TRUE(processor->bypass.Get());
}

TEST_F(BindingTest, RadioButtonsWriteTheValueOfTheOneClicked)
{
    // Opening checked the button of each value.
    EXPECT_TRUE(form->ShapeButtons[1]->isChecked());
    EXPECT_FALSE(form->ShapeButtons[0]->isChecked());
    EXPECT_TRUE(form->HoldOff->isChecked());

    // An edit of a control: the value, the change group, no current preset.
    QTest::mouseClick(form->ShapeButtons[2], Qt::LeftButton, {}, QPoint(5, 10));
    EXPECT_EQ(processor->shape.Get(), 2);
    EXPECT_TRUE(form->ShapeButtons[2]->isChecked());
    EXPECT_FALSE(form->ShapeButtons[1]->isChecked());
    // Shape belongs to change group 1, whose handler runs once for the click.
    EXPECT_EQ(form->groupCalls, (std::map<int, int>{{1, 1}}));
    ExpectEdited("radio button");
    EXPECT_TRUE(form->HoldOff->isChecked());  // the other group is left alone

    // A group without a change handler: the value and the edit's mark only.
    Settle();
    QTest::mouseClick(form->HoldOn, Qt::LeftButton, {}, QPoint(5, 10));
    EXPECT_TRUE(processor->hold.Get());
    EXPECT_TRUE(form->groupCalls.empty());
    ExpectEdited("radio button without a group");
    QTest::mouseClick(form->HoldOff, Qt::LeftButton, {}, QPoint(5, 10));
    EXPECT_FALSE(processor->hold.Get());

    // A value that no button stands for: none checked, nothing written.
    Settle();
    processor->shape.Set(7);
    // Clearing the changed flag before the refresh lets the check below prove that the refresh
    // wrote nothing back.
    processor->shape.TestAndClearChanged();
    form->PropertyChanged(&processor->shape, true);
    for (QRadioButton* button : form->ShapeButtons)
        EXPECT_FALSE(button->isChecked()) << button->text().toStdString();
    EXPECT_EQ(processor->shape.Get(), 7);
    EXPECT_FALSE(processor->shape.TestAndClearChanged());
    ExpectUntouched("refresh");

    // A right press: the parameter menu of the property, without Set Value,
    // and no click.
    std::vector<int> asked;
    TContraptionForm::SetQuickMapDialog(
        [&](PLContraption*, int index, const MGPropertyInfo*) { asked.push_back(index); });
    // The knob's press enables Set Value first, so the disabled state seen after the radio press
    // shows that the radio press re-armed the menu.
    Press(form->Knob, QPoint(5, 5), Qt::RightButton);
    ASSERT_TRUE(form->_PLPropPopupSetValue->isEnabled());
    Press(form->HoldOn, QPoint(5, 10), Qt::RightButton);
    Release(form->HoldOn, QPoint(5, 10), Qt::RightButton);
    EXPECT_TRUE(form->_PLParameterPopupMenu->isVisible());
    EXPECT_FALSE(form->_PLPropPopupSetValue->isEnabled());
    form->_PLParameterPopupMenu->hide();
    // The quick-map hook records the index of the property the menu was armed for, which is
    // Hold's, and clicks nothing.
    form->_PLPropPopupQuickmapMIDI->trigger();
    TContraptionForm::SetQuickMapDialog({});
    EXPECT_EQ(asked, std::vector<int>{IndexOf("Hold")});
    EXPECT_FALSE(processor->hold.Get());
    EXPECT_FALSE(form->HoldOn->isChecked());
    ExpectUntouched("right press");
}

TEST_F(BindingTest, ARefreshIsNoEdit)
{
    processor->level.Set(0.25);
    processor->tone.Set(1000.0);
    processor->band.Set(200.0f, 300.0f);
    processor->steps.Set(-7);
    processor->depth.Set(77.0);
    processor->bypass.Set(true);
    processor->mode.Set(3);
    processor->pan.Set(1.0);
    processor->shape.Set(0);
    processor->hold.Set(true);
    // true asks for an immediate, full refresh.
    form->RefreshBindings(true);

    EXPECT_DOUBLE_EQ(form->Knob->GetValue(), 0.25);
    EXPECT_DOUBLE_EQ(form->Slider->GetValue(), 1000.0);
    EXPECT_DOUBLE_EQ(form->Range->GetValue0(), 200.0);
    EXPECT_DOUBLE_EQ(form->Range->GetValue1(), 300.0);
    EXPECT_DOUBLE_EQ(form->StepsEdit->Value(), -7.0);
    EXPECT_DOUBLE_EQ(form->DepthEdit->Value(), 77.0);
    EXPECT_FALSE(form->BypassBox->isChecked());
    // Mode is shown through the form's notify call rather than a control, and so it appears in
    // notified.
    EXPECT_EQ(form->notified, std::vector<int>{IndexOf("Mode")});
    EXPECT_DOUBLE_EQ(form->PanKnob->GetValue(), 1.0);
    EXPECT_TRUE(form->ShapeButtons[0]->isChecked());
    EXPECT_FALSE(form->ShapeButtons[1]->isChecked());
    EXPECT_TRUE(form->HoldOn->isChecked());
    EXPECT_FALSE(form->HoldOff->isChecked());
    // The knob reported its move, but nothing was written back and nothing
    // counts as edited.
    EXPECT_EQ(processor->level.Get(), 0.25);
    ExpectUntouched("refresh");
}

TEST_F(BindingTest, AControllersChangeShowsAtTheNextTimerPassOnly)
{
    // The audio thread's side: values set, the editor told not now.
    processor->level.Set(0.125);
    // false means not immediate: the value is only marked for the next pass, so processing events
    // alone must leave the controls unchanged.
    probe->NotifyPropertyChanged(&processor->level, false);
    processor->tone.Set(880.0);
    probe->NotifyPropertyChanged(&processor->tone, false);
    processor->band.Set(500.0f, 600.0f);
    probe->NotifyPropertyChanged(&processor->band, false);
    processor->depth.Set(12.5);
    probe->NotifyPropertyChanged(&processor->depth, false);
    processor->steps.Set(4);
    probe->NotifyPropertyChanged(&processor->steps, false);
    processor->bypass.Set(true);
    probe->NotifyPropertyChanged(&processor->bypass, false);
    processor->mode.Set(2);
    probe->NotifyPropertyChanged(&processor->mode, false);
    processor->shape.Set(2);
    probe->NotifyPropertyChanged(&processor->shape, false);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(form->Knob->GetValue(), 0.5);
    EXPECT_TRUE(form->ShapeButtons[1]->isChecked());
    EXPECT_DOUBLE_EQ(form->Range->GetValue1(), 1000.0);
    EXPECT_TRUE(form->notified.empty());

    TContraptionForm::RefreshAllForms();
    EXPECT_DOUBLE_EQ(form->Knob->GetValue(), 0.125);
    EXPECT_DOUBLE_EQ(form->Slider->GetValue(), 880.0);
    EXPECT_DOUBLE_EQ(form->DepthEdit->Value(), 12.5);
    EXPECT_DOUBLE_EQ(form->Range->GetValue0(), 500.0);
    EXPECT_DOUBLE_EQ(form->Range->GetValue1(), 600.0);
    EXPECT_DOUBLE_EQ(form->StepsEdit->Value(), 4.0);
    EXPECT_FALSE(form->BypassBox->isChecked());
    EXPECT_EQ(form->notified, std::vector<int>{IndexOf("Mode")});
    EXPECT_TRUE(form->ShapeButtons[2]->isChecked());
    // Tone, band and shape share group 1, so three dirty bindings still give a single handler
    // call.
    EXPECT_EQ(form->groupCalls[1], 1);  // the slider's, the range slider's and the radio buttons' group, once
    EXPECT_EQ(form->displayUpdates, 0);
    ExpectUntouched("controller");

    // A preset recalled from MIDI refreshes everything at the next pass.
    processor->level.Set(0.75);
    // false defers the full refresh to the next pass as well. The pass then counts one
    // UpdateDisplay.
    probe->RefreshForm(false);
    EXPECT_DOUBLE_EQ(form->Knob->GetValue(), 0.125);
    TContraptionForm::RefreshAllForms();
    EXPECT_DOUBLE_EQ(form->Knob->GetValue(), 0.75);
    EXPECT_EQ(form->displayUpdates, 1);
}

TEST_F(BindingTest, ChangeGroupsRunOncePerFlush)
{
    // Two dirty bindings of group 1: one call.
    form->PropertyChanged(&processor->tone, false);
    form->PropertyChanged(&processor->band, false);
    // Group 2 has no handler; group 3 is the null binding's.
    form->PropertyChanged(&processor->depth, false);
    form->PropertyChanged(&processor->shade, false);
    form->FlushBindingUpdates();
    // Group 2 has no handler and so is absent from the map. Group 3 runs even though its binding
    // has no control.
    EXPECT_EQ(form->groupCalls, (std::map<int, int>{{1, 1}, {3, 1}}));
    EXPECT_EQ(form->displayUpdates, 0);

    // A property without a binding: UpdateDisplay once, at the next flush.
    form->groupCalls.clear();
    form->PropertyChanged(&processor->loose, false);
    EXPECT_EQ(form->displayUpdates, 0);
    // The second flush finds the flag already cleared, so UpdateDisplay still counts one.
    form->FlushBindingUpdates();
    form->FlushBindingUpdates();
    EXPECT_EQ(form->displayUpdates, 1);
    form->PropertyChanged(&processor->loose, true);
    EXPECT_EQ(form->displayUpdates, 2);

    // A full refresh runs every registered group, named by a binding or not.
    form->RefreshBindings(true);
    // Group 4 has no property, so only a full refresh runs it, along with UpdateDisplay.
    EXPECT_EQ(form->groupCalls, (std::map<int, int>{{1, 1}, {3, 1}, {4, 1}}));
    EXPECT_EQ(form->displayUpdates, 3);

    // An immediate change runs its binding's group at once.
    form->groupCalls.clear();
    form->PropertyChanged(&processor->tone, true);
    EXPECT_EQ(form->groupCalls, (std::map<int, int>{{1, 1}}));
}

TEST_F(BindingTest, AFlagSetDuringAFlushWaitsForTheNext)
{
    // While a full refresh runs, a change arrives for a property without a
    // binding and for a bound one.
    form->duringGroup4 = [this] {
        form->PropertyChanged(&processor->loose, false);
        processor->level.Set(0.375);
        form->PropertyChanged(&processor->level, false);
    };
    form->RefreshBindings(true);
    form->duringGroup4 = nullptr;
    // Flags raised inside the refresh are not picked up by it: UpdateDisplay counts one and the
    // knob still shows 0.5 until the next flush.
    EXPECT_EQ(form->displayUpdates, 1);
    EXPECT_DOUBLE_EQ(form->Knob->GetValue(), 0.5);
    form->FlushBindingUpdates();
    EXPECT_EQ(form->displayUpdates, 2);
    EXPECT_DOUBLE_EQ(form->Knob->GetValue(), 0.375);
}

TEST_F(BindingTest, APropertyBoundTwiceReportsThroughTheSecondAndRefreshesTheFirst)
{
    // Opening refreshed the first binding's knob only.
    EXPECT_DOUBLE_EQ(form->PanKnob->GetValue(), 0.5);
    // PanKnob2 stays at 0 because the opening refresh updates only the first binding of a
    // property.
    EXPECT_DOUBLE_EQ(form->PanKnob2->GetValue(), 0.0);
    TurnKnob(form->PanKnob2, 30);
    EXPECT_NEAR(processor->pan.Get(), 0.3, 1e-12);
    processor->pan.Set(0.9);
    form->PropertyChanged(&processor->pan, true);
    EXPECT_DOUBLE_EQ(form->PanKnob->GetValue(), 0.9);
    // An immediate change refreshes only the first binding, so PanKnob2 keeps the 0.3 it wrote.
    EXPECT_NEAR(form->PanKnob2->GetValue(), 0.3, 1e-12);
}

TEST_F(BindingTest, DraggingShowsTheValueHintInTheUnitsText)
{
    PLValueHintWindow* hint = form->ValueHint();
    ASSERT_NE(hint, nullptr);
    Press(form->Knob, QPoint(17, 30));
    ASSERT_TRUE(hint->isVisible());
    // 20 × log10(0.5) ≈ -6.0206, which is shown with two decimals.
    EXPECT_EQ(hint->Line(0), QStringLiteral("-6.02 dB"));  // 0.5 in gain units
    const QPoint knobRight = form->Knob->mapToGlobal(QPoint(form->Knob->width(), 0));
    // The hint's corner is the knob's top-right corner, in screen coordinates.
    EXPECT_EQ(hint->pos(), knobRight);
    // Wide enough for the widest text of the range, whatever is shown.
    EXPECT_EQ(hint->width(), hint->TextWidth(QStringLiteral("+999.99 dB")) + 6);
    const QSize size = hint->size();
    Move(form->Knob, QPoint(17, 0));  // up 30: 0.8
    EXPECT_EQ(hint->Line(0), QStringLiteral("-1.94 dB"));
    // The size is set once from the widest text of the range, so changing values never resize the
    // hint.
    EXPECT_EQ(hint->size(), size);
    Release(form->Knob, QPoint(17, 0));
    EXPECT_FALSE(hint->isVisible());

    Press(form->Slider, QPoint(10, 50));
    EXPECT_EQ(hint->Line(0), QStringLiteral("440.00 Hz"));
    Release(form->Slider, QPoint(10, 50));

    // The range slider: the high end first.
    Press(form->Range, QPoint(10, 50));
    EXPECT_EQ(hint->LineCount(), 2);
    EXPECT_EQ(hint->Line(0), QStringLiteral("1000.00 Hz"));
    EXPECT_EQ(hint->Line(1), QStringLiteral("100.00 Hz"));
    // Two lines, with 4 pixels of padding.
    EXPECT_EQ(hint->height(), 2 * hint->LineHeight() + 4);
    Release(form->Range, QPoint(10, 50));
    EXPECT_FALSE(hint->isVisible());
}

TEST_F(BindingTest, ARightPressArmsTheParameterMenuForItsProperty)
{
    QAction* setValue = form->_PLPropPopupSetValue;
    Press(form->StepsEdit->Edit(), QPoint(5, 5), Qt::RightButton);
    // Set Value is enabled for the knob and range slider, and disabled for edits, the check box
    // and radio buttons, whatever was pressed before.
    EXPECT_FALSE(setValue->isEnabled());
    Press(form->Knob, QPoint(5, 5), Qt::RightButton);
    EXPECT_TRUE(setValue->isEnabled());
    Press(form->DepthEdit->Edit(), QPoint(5, 5), Qt::RightButton);  // a double, but an edit
    EXPECT_FALSE(setValue->isEnabled());
    Press(form->Range, QPoint(5, 5), Qt::RightButton);
    EXPECT_TRUE(setValue->isEnabled());
    Press(form->BypassBox, QPoint(5, 5), Qt::RightButton);
    EXPECT_FALSE(setValue->isEnabled());
    Press(form->Knob, QPoint(5, 5), Qt::RightButton);
    Press(form->ShapeButtons[1], QPoint(5, 5), Qt::RightButton);
    EXPECT_FALSE(setValue->isEnabled());
    form->_PLParameterPopupMenu->hide();
    // Automation quick-map stays disabled even after a knob press.
    EXPECT_FALSE(form->_PLPropPopupQuickmapAutomation->isEnabled());
    // The controls pop this menu up.
    EXPECT_EQ(form->Knob->PopupMenu, form->_PLParameterPopupMenu);
    EXPECT_EQ(form->StepsEdit->PopupMenu, form->_PLParameterPopupMenu);
    EXPECT_EQ(form->Range->PopupMenu, form->_PLParameterPopupMenu);
}

TEST_F(BindingTest, SetValueInDecibelsStoresTheLinearGain)
{
    Press(form->Knob, QPoint(5, 5), Qt::RightButton);
    bool answered = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TSetValueForm*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        answered = true;
        // The dialog is found as the active modal widget. It names the parameter as the
        // contraption's name, "_1", then the property, and it takes values in the property's
        // display units.
        EXPECT_EQ(dialog->ParameterNameLabel->text(), QStringLiteral("EditorProbe_1.Level"));
        EXPECT_EQ(dialog->PrimaryUnitsLabel->text(), QStringLiteral("dB"));
        dialog->PrimaryValueEdit->Edit()->selectAll();
        QTest::keyClicks(dialog->PrimaryValueEdit->Edit(), QStringLiteral("-6"));
        QTest::mouseClick(dialog->OKButton, Qt::LeftButton);
    });
    form->_PLPropPopupSetValue->trigger();
    ASSERT_TRUE(answered);
    // -6 dB is stored as the linear gain 10^(-6 / 20) ≈ 0.501.
    EXPECT_NEAR(processor->level.Get(), std::pow(10.0, -6.0 / 20.0), 1e-12);
    EXPECT_NEAR(processor->level.Get(), 0.501, 0.001);
    EXPECT_DOUBLE_EQ(form->Knob->GetValue(), processor->level.Get());
    ExpectEdited("Set Value");
}

TEST_F(BindingTest, ModulationAndQuickMapWaitForTheirDialogs)
{
    Press(form->Knob, QPoint(5, 5), Qt::RightButton);
    // With no dialog hooks installed, both items stay disabled.
    EXPECT_FALSE(form->_PLPropPopupMapModulation->isEnabled());
    EXPECT_FALSE(form->_PLPropPopupQuickmapMIDI->isEnabled());
    EXPECT_EQ(form->_PLPropPopupMapModulation->text(), QStringLiteral("Setup Modulation..."));
    EXPECT_EQ(form->_PLPropPopupQuickmapMIDI->text(), QStringLiteral("Quick-map MIDI Controller..."));

    std::vector<std::pair<int, std::string>> asked;  // property index, property name
    auto dialog = [&](PLContraption* c, int index, const MGPropertyInfo* info) {
        EXPECT_EQ(c, probe);
        asked.emplace_back(index, info->name);
    };
    TContraptionForm::SetModulationDialog(dialog);
    TContraptionForm::SetQuickMapDialog(dialog);
    Press(form->Slider, QPoint(5, 5), Qt::RightButton);
    // Installing a hook enables its item for the pressed property. Both calls report Tone's index
    // and name, and the hooks are reset to empty afterwards.
    EXPECT_TRUE(form->_PLPropPopupMapModulation->isEnabled());
    form->_PLPropPopupQuickmapMIDI->trigger();
    form->_PLPropPopupMapModulation->trigger();
    TContraptionForm::SetModulationDialog({});
    TContraptionForm::SetQuickMapDialog({});
    const auto tone = std::make_pair(IndexOf("Tone"), std::string("Tone"));
    EXPECT_EQ(asked, (std::vector<std::pair<int, std::string>>{tone, tone}));
}

TEST_F(BindingTest, ANameTheProcessorDoesNotRegisterIsRefused)
{
    KVDWKnob stray;
    // Each bad binding throws std::invalid_argument: an unregistered name, an index past the
    // properties, a range slider on a plain property, and radio buttons on a double.
    EXPECT_THROW(form->BindKnob(&stray, "Nope", 0), std::invalid_argument);
    EXPECT_THROW(form->BindNullByIndex(99, 0), std::invalid_argument);
    // A range slider needs a range property.
    KVRangeSlider range;
    EXPECT_THROW(form->BindRangeSlider(&range, "Level", 0), std::invalid_argument);
    // Radio buttons choose an int or bool.
    QRadioButton button;
    EXPECT_THROW(form->BindChoice({{&button, 1}}, "Level", 0), std::invalid_argument);
}
