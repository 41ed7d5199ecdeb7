// The parameter modulation and quick-map MIDI dialogs: sources, limits,
// smoothing and the curve editor, and learning from the virtual MIDI input.

#include "tests/forms/engine_window_test_support.h"
#include "tests/forms/help_test_support.h"

#include "contraptions/generators/test_signal_generator_editor.h"
#include "engine/model/property_controller.h"
#include "engine/ui/config_automation_form.h"
#include "engine/ui/quick_map_midi_form.h"

#include <QLineEdit>
#include <QTest>

#include <cmath>

namespace {

// Each test has a TestGen and a Flanger, so the dialog's tree has two contraption nodes in that
// order. One dialog is made per test over the fixture's engine.
class ModulationTest : public EngineUiTest {
protected:
    void SetUp() override
    {
        EngineUiTest::SetUp();
        gen = Make("TestGen");
        flanger = Make("Flanger");
        form = std::make_unique<TConfigAutomationForm>(nullptr, engine.get());
    }
    void TearDown() override
    {
        // The dialog goes before the base TearDown stops the engine and deletes the document it
        // refers to.
        form.reset();
        EngineUiTest::TearDown();
    }
    // Opens the dialog (without its modal loop) on a property.
    void Open(PLContraption* c, int index)
    {
        form->hide();
        form->SetPreselection(c, index);
        form->show();
    }
    // With no child index this gives the contraption's top node; otherwise it gives that
    // property's node under it.
    QTreeWidgetItem* Node(int contraption, int child = -1) const
    {
        QTreeWidgetItem* top = form->TreeView1->topLevelItem(contraption);
        return child < 0 ? top : top->child(child);
    }
    // setCurrentIndex alone does not emit activated(), which Qt sends only for a user's choice, so
    // it is emitted here to run the dialog's handler as a user pick would.
    static void Choose(QComboBox* box, int index)
    {
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    // Selecting everything first makes the typed text replace the old value, one key at a time as
    // a user would type it.
    static void Type(KVNumberEdit* edit, const QString& text)
    {
        edit->Edit()->selectAll();
        QTest::keyClicks(edit->Edit(), text);
    }
    // The source being edited in the primary group box, for the controller of the selected
    // property.
    PLMidiControlClient& Primary() const { return *form->SelectedController()->GetPrimaryClient(); }
    QWidget* Plot() const { return form->MappingCurvePaintBox; }

    PLContraption* gen = nullptr;
    PLContraption* flanger = nullptr;
    std::unique_ptr<TConfigAutomationForm> form;
};

}  // namespace

TEST_F(ModulationTest, OpeningGivesEveryContraptionItsControllersAndListsThem)
{
    EXPECT_FALSE(gen->GetControllerTable()->HasControllers());
    Open(gen, 0);
    for (PLContraption* c : {gen, flanger})
        EXPECT_TRUE(c->GetControllerTable()->HasControllers());
    // Opening the dialog alone creates the controllers, and the document's text then carries a
    // controllers section for them.
    EXPECT_NE(document->WriteText().find("controllers:\n\tTestGen_1\t"), std::string::npos);

    ASSERT_EQ(form->TreeView1->topLevelItemCount(), 2);
    EXPECT_EQ(Node(0)->text(0), "TestGen_1");
    EXPECT_TRUE(Node(0)->isExpanded());
    EXPECT_FALSE(Node(1)->isExpanded());
    QStringList children;
    for (int i = 0; i < Node(0)->childCount(); ++i)
        children << Node(0)->child(i)->text(0);
    EXPECT_EQ(children, QStringList({"Preset Number", "Amplitude", "Frequency", "Waveform"}));
    EXPECT_EQ(form->TreeView1->currentItem(), Node(0, 1));
    EXPECT_EQ(form->ParameterNameLabel->text(), "TestGen_1.Amplitude");
    EXPECT_EQ(form->windowTitle(), "Parameter Modulation");
    EXPECT_EQ(form->size(), QSize(535, 399));

    // A contraption node is never selected.
    form->TreeView1->setCurrentItem(Node(1));
    EXPECT_EQ(form->TreeView1->currentItem(), Node(0, 1));
    // The preset number: its range, no mapping.
    form->TreeView1->setCurrentItem(Node(0, 0));
    EXPECT_EQ(form->TotalRangeLabel->text(), "1 to 20");
    EXPECT_NE(form->SelectedController(), nullptr);
    EXPECT_EQ(form->SelectedContinuousController(), nullptr);
    EXPECT_FALSE(form->UpperLimitEdit->isEnabled());
    EXPECT_FALSE(form->Panel1->isEnabled());
    // Waveform: an integer of the abstract units.
    form->TreeView1->setCurrentItem(Node(0, 3));
    EXPECT_EQ(form->TotalRangeLabel->text(), "0 to 1");
    EXPECT_TRUE(form->UpperLimitEdit->IntegersOnly());
    EXPECT_FALSE(form->Secondary.GroupBox->isVisibleTo(form.get()));
    EXPECT_EQ(form->Primary.GroupBox->title(), "MIDI Control Source");
}

TEST_F(ModulationTest, ARangePropertyHasACentreAndAWidthSource)
{
    Open(flanger, 0);
    EXPECT_EQ(form->ParameterNameLabel->text(), "Flanger_1.FrequencyRange");
    EXPECT_TRUE(form->Secondary.GroupBox->isVisibleTo(form.get()));
    EXPECT_EQ(form->Primary.GroupBox->title(), "MIDI Control Source ( Center Value ) ");
    EXPECT_EQ(form->Secondary.GroupBox->title(), "MIDI Control Source ( Width ) ");
    Choose(form->Secondary.ControllerComboBox, 5);  // "Pitch Bend"
    auto* range = dynamic_cast<PLRangePropController*>(form->SelectedController());
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->widthClient.GetType(), MidiPitchBend);
    EXPECT_EQ(range->centreClient.GetType(), MidiNoSource);
}

TEST_F(ModulationTest, ChoosingATypeKeepsOnlyANumberItCanHave)
{
    struct Case {
        int number;  // before
        int item;    // chosen
        int type;
        int after;
        bool numberEnabled;
    };
    // The combo box items used are 0 none, 1 7-bit control change, 2 14-bit control change and 3
    // program change. A 14-bit number must be 0..31: 39 becomes its partner 7, while 70 is reset
    // to 0.
    const Case cases[] = {
        {39, 2, MidiControlChange14, 7, true},  // 39 - 32
        {70, 2, MidiControlChange14, 0, true},  // still above 31
        {20, 2, MidiControlChange14, 20, true}, {39, 3, MidiProgramChange, 0, false},
        {90, 1, MidiControlChange7, 90, true},  {12, 0, MidiNoSource, 0, false},
    };
    Open(gen, 0);
    for (const Case& c : cases) {
        // Each case starts from a 7-bit source on channel 4 with its own number. The form is
        // refreshed, and the document is saved so that IsModified shows the effect of this choice
        // only.
        Primary().SetSource(MidiControlChange7, 4, c.number);
        form->TreeView1Change();
        Saved();
        Choose(form->Primary.ControllerComboBox, c.item);
        EXPECT_EQ(Primary().GetType(), c.type) << c.number << " " << c.item;
        EXPECT_EQ(Primary().GetNumber(), c.after) << c.number << " " << c.item;
        EXPECT_EQ(Primary().GetChannel(), 4);
        EXPECT_EQ(form->Primary.ControlNumberEdit->Value(), c.after);
        EXPECT_EQ(form->Primary.ControlNumberEdit->isEnabled(), c.numberEnabled);
        EXPECT_EQ(form->Primary.ChannelComboBox->isEnabled(), c.type != MidiNoSource);
        EXPECT_TRUE(document->IsModified());
    }
    Choose(form->Primary.ControllerComboBox, 2);
    // The highest number allowed is 31 for 14-bit sources and 97 for 7-bit ones.
    EXPECT_EQ(form->Primary.ControlNumberEdit->Max(), 31);
    Choose(form->Primary.ControllerComboBox, 1);
    EXPECT_EQ(form->Primary.ControlNumberEdit->Max(), 97);
    Saved();
    Choose(form->Primary.ChannelComboBox, 9);
    EXPECT_EQ(Primary().GetChannel(), 9);
    EXPECT_TRUE(document->IsModified());
    Saved();
    Type(form->Primary.ControlNumberEdit, "33");
    EXPECT_EQ(Primary().GetNumber(), 33);
    EXPECT_TRUE(document->IsModified());
    // The node shows that the property has a source now.
    EXPECT_EQ(Node(0, 1)->data(0, Qt::UserRole + 2).toInt(), 4 + StateIconIndex(true, false));
    EXPECT_EQ(Node(0)->data(0, Qt::UserRole + 2).toInt(), StateIconIndex(true, false));
}

TEST_F(ModulationTest, LimitAndSmoothingEditsReachTheControllerAndMarkTheDocument)
{
    Open(gen, 0);
    auto* amplitude = form->SelectedContinuousController();
    ASSERT_NE(amplitude, nullptr);
    form->PageControl1->setCurrentWidget(form->RangeTabSheet);
    EXPECT_EQ(form->UpperUnitsLabel->text(), "dB");
    Saved();
    // The limits are typed in dB. -6 dB gives 10^(-6/20) ≈ 0.501 as the upper limit, and -20 dB
    // gives 10^(-1) = 0.1 as the lower one.
    Type(form->UpperLimitEdit, "-6");
    EXPECT_NEAR(amplitude->upper.load(), std::pow(10.0, -6.0 / 20.0), 1e-9);
    EXPECT_TRUE(document->IsModified());
    Saved();
    Type(form->LowerLimitEdit, "-20");
    EXPECT_NEAR(amplitude->lower.load(), 0.1, 1e-9);
    EXPECT_TRUE(document->IsModified());
    Saved();
    Type(form->SmoothingEdit, "1");
    EXPECT_FLOAT_EQ(amplitude->GetSmoothing(), 1.0f);
    EXPECT_NEAR(amplitude->InputCoefficient(), 0.0358128, 1e-7);
    EXPECT_TRUE(document->IsModified());
}

TEST_F(ModulationTest, CurvePointsAreInsertedMovedAndRemovedWithTheMouse)
{
    Open(gen, 0);
    form->PageControl1->setCurrentWidget(form->RangeTabSheet);
    PLContinuousPropController* amplitude = form->SelectedContinuousController();
    // Within the 142-pixel box the curve area runs from 7 to 135. A point's output is (x − 7) /
    // 128 and its input is (135 − y) × 128.
    ASSERT_EQ(Plot()->size(), QSize(142, 142));
    ASSERT_EQ(form->PlotOrigin(), QPoint(7, 7));
    // The default curve runs from (7, 135) to (135, 7).
    const QImage drawn = Plot()->grab().toImage();
    // (40, 102) lies on the default diagonal, since 40 + 102 = 7 + 135. (20, 20) is off it, and
    // (2, 2) is in the margin drawn in the grid colour.
    EXPECT_EQ(drawn.pixelColor(40, 102), form->palette().color(QPalette::Text));
    EXPECT_EQ(drawn.pixelColor(20, 20), form->palette().color(QPalette::Base));
    EXPECT_EQ(drawn.pixelColor(2, 2), form->GridColor());

    // A click far from the curve does nothing.
    Saved();
    Press(Plot(), QPoint(30, 40));
    Release(Plot(), QPoint(30, 40));
    EXPECT_EQ(amplitude->curve.size(), 2u);
    EXPECT_FALSE(document->IsModified());

    // A click on the curve inserts a point there, and dragging moves it
    // along its row.
    Press(Plot(), QPoint(71, 71));
    ASSERT_EQ(amplitude->curve.size(), 3u);
    EXPECT_EQ(amplitude->curve[1].input, 8192);
    EXPECT_EQ(amplitude->curve[1].output, 0.5);
    EXPECT_TRUE(form->MapInputLabel->isVisibleTo(form.get()));
    EXPECT_EQ(form->MapInputLabel->text(), "64");
    Move(Plot(), QPoint(100, 60));
    Release(Plot(), QPoint(100, 60));
    // Released at (100, 60), the point has input 75 × 128 = 9600 and output 93 / 128.
    EXPECT_EQ(amplitude->curve[1].input, (135 - 60) * 128);
    EXPECT_EQ(amplitude->curve[1].output, 93.0 / 128);
    EXPECT_TRUE(document->IsModified());

    // The end points keep their rows: the first on the bottom row.
    Press(Plot(), QPoint(7, 135));
    Move(Plot(), QPoint(50, 20));
    Release(Plot(), QPoint(50, 20));
    EXPECT_EQ(amplitude->curve[0].input, 0);
    EXPECT_EQ(amplitude->curve[0].output, 43.0 / 128);

    // Dragged out of the box and back in: kept; out and released: removed.
    Press(Plot(), QPoint(100, 60));
    // While the pointer is outside the box a delete is pending. Coming back in cancels it, and
    // releasing outside removes the point.
    Move(Plot(), QPoint(-5, 60));
    EXPECT_TRUE(form->DeletePending());
    Move(Plot(), QPoint(100, 60));
    Release(Plot(), QPoint(100, 60));
    EXPECT_EQ(amplitude->curve.size(), 3u);
    Saved();
    Press(Plot(), QPoint(100, 60));
    Move(Plot(), QPoint(100, 150));
    Release(Plot(), QPoint(100, 150));
    EXPECT_EQ(amplitude->curve.size(), 2u);
    EXPECT_TRUE(document->IsModified());
    // An end point dragged out is not removed.
    Press(Plot(), QPoint(135, 7));
    Move(Plot(), QPoint(200, -20));
    Release(Plot(), QPoint(200, -20));
    EXPECT_EQ(amplitude->curve.size(), 2u);
    EXPECT_EQ(amplitude->curve[1].input, 16384);
    EXPECT_TRUE(IsValidMappingCurve(amplitude->curve));
}

TEST_F(ModulationTest, LearnsSourcesFromTheMidiInput)
{
    Open(gen, 0);
    // The learn button needs MIDI control to be on, and the form checks this again when
    // TreeView1Change refreshes it.
    EXPECT_FALSE(form->Primary.QuickMapButton->isEnabled());  // MIDI control is off
    EnableMidi();
    form->TreeView1Change();
    ASSERT_TRUE(form->Primary.QuickMapButton->isEnabled());

    struct Case {
        int channel, controller;
        int type, learnedChannel, number;
    };
    // Channels are sent as 1..16 and stored as 0..15. Controller 11, and 43 as its partner, learn
    // a 14-bit source numbered 11, while 74 and 97 learn 7-bit sources.
    const Case cases[] = {
        {3, 74, MidiControlChange7, 2, 74},
        {1, 11, MidiControlChange14, 0, 11},
        {1, 43, MidiControlChange14, 0, 11},  // the LSB partner of 11
        {16, 97, MidiControlChange7, 15, 97},
    };
    for (const Case& c : cases) {
        Saved();
        // Each learn is armed by hand, and the button is released again once a control change
        // arrives.
        form->Primary.QuickMapButton->Click();
        ASSERT_TRUE(form->Primary.QuickMapButton->Down());
        SendControl(c.channel, c.controller, 100);
        EXPECT_EQ(Primary().GetType(), c.type) << c.controller;
        EXPECT_EQ(Primary().GetChannel(), c.learnedChannel);
        EXPECT_EQ(Primary().GetNumber(), c.number);
        EXPECT_EQ(form->Primary.ChannelComboBox->currentText(), QString::number(c.learnedChannel + 1));
        EXPECT_EQ(form->Primary.ControllerComboBox->currentIndex(), SourceTypeToItem(c.type));
        EXPECT_FALSE(form->Primary.QuickMapButton->Down());
        EXPECT_TRUE(document->IsModified());
    }
    // Learning is one-shot, and hiding the dialog disarms it.
    SendControl(5, 80, 1);
    EXPECT_EQ(Primary().GetNumber(), 97);
    form->Primary.QuickMapButton->Click();
    form->hide();
    SendControl(5, 80, 1);
    EXPECT_EQ(Primary().GetNumber(), 97);

    // A learned source drives the property.
    auto* controller = dynamic_cast<PLDoublePropController*>(gen->GetControllerTable()->GetController(0));
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->client.GetKey(), MakeMidiControlKey(MidiControlChange7, 15, 97));
}

// --- quick-map ----------------------------------------------------------------------------------------

namespace {

// Each test has a Flanger, whose property 0 is a range, and a RingAM, whose property 1 is a bool.
class QuickMapTest : public EngineUiTest {
protected:
    void SetUp() override
    {
        EngineUiTest::SetUp();
        flanger = Make("Flanger");
        ring = Make("RingAM");
        form = std::make_unique<TQuickMapMIDIForm>(nullptr, engine.get());
    }
    void TearDown() override
    {
        form.reset();
        EngineUiTest::TearDown();
    }
    // Returns whether Prepare takes the property, and shows the dialog only when it does.
    bool Open(PLContraption* c, int index)
    {
        const bool made = form->Prepare(c, index, c->GetProcessor()->GetPropertyTable()->GetPropertyInfo(index));
        if (made)
            form->show();
        return made;
    }

    PLContraption* flanger = nullptr;
    PLContraption* ring = nullptr;
    std::unique_ptr<TQuickMapMIDIForm> form;
};

}  // namespace

TEST_F(QuickMapTest, LearnsTheCentreThenAfterAPauseTheWidthAndCloses)
{
    EnableMidi();
    ASSERT_TRUE(Open(flanger, 0));
    auto* range = dynamic_cast<PLRangePropController*>(form->Controller());
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(form->ParameterNameLabel->text(), "Flanger_1.FrequencyRange");
    EXPECT_EQ(form->Primary.GroupBox->title(), "MIDI Control Source ( Center Value )");
    EXPECT_EQ(form->Secondary.GroupBox->title(), "MIDI Control Source ( Width )");
    EXPECT_EQ(form->height(), 263);
    EXPECT_TRUE(form->Primary.QuickMapButton->Down());
    EXPECT_TRUE(form->AutoAdvance());

    SendControl(2, 20, 64);
    // Control 20 on channel 2 is learned as a 14-bit source on channel index 1. The width is armed
    // only after a 300 ms pause.
    EXPECT_EQ(range->centreClient.GetKey(), MakeMidiControlKey(MidiControlChange14, 1, 20));
    EXPECT_TRUE(form->QuickMapDelay->isActive());
    EXPECT_EQ(form->QuickMapDelay->interval(), 300);
    // Within the pause nothing is learned.
    SendControl(2, 21, 64);
    EXPECT_EQ(range->widthClient.GetType(), MidiNoSource);
    // Calling the timer's slot directly stands in for the pause, so the test does not wait 300 ms.
    form->QuickMapDelayTimer();  // the pause has passed
    EXPECT_FALSE(form->QuickMapDelay->isActive());
    EXPECT_TRUE(form->Secondary.QuickMapButton->Down());
    SendControl(2, 80, 1);
    // Learning the width ends the sequence: the dialog closes as accepted.
    EXPECT_EQ(range->widthClient.GetKey(), MakeMidiControlKey(MidiControlChange7, 1, 80));
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_TRUE(document->IsModified());
}

TEST_F(QuickMapTest, AChangeByHandStopsTheSequence)
{
    EnableMidi();
    ASSERT_TRUE(Open(flanger, 0));
    SendControl(1, 70, 5);
    // A channel picked by hand turns auto-advance off. The width is then not armed when the pause
    // ends, and the dialog stays open.
    form->Primary.ChannelComboBox->setCurrentIndex(4);
    emit form->Primary.ChannelComboBox->activated(4);
    EXPECT_FALSE(form->AutoAdvance());
    form->QuickMapDelayTimer();
    EXPECT_FALSE(form->Secondary.QuickMapButton->Down());
    EXPECT_TRUE(form->isVisible());
    auto* range = dynamic_cast<PLRangePropController*>(form->Controller());
    EXPECT_EQ(range->centreClient.GetKey(), MakeMidiControlKey(MidiControlChange7, 4, 70));
    // Cancel undoes nothing.
    form->Button2->click();
    EXPECT_EQ(range->centreClient.GetKey(), MakeMidiControlKey(MidiControlChange7, 4, 70));
}

TEST_F(QuickMapTest, ABoolPropertyClosesOnTheFirstSource)
{
    EnableMidi();
    ASSERT_TRUE(Open(ring, 1));  // "AM"
    // One group box only, so the dialog is shorter than the range dialog's 263.
    EXPECT_EQ(form->height(), 145);
    EXPECT_EQ(form->Primary.GroupBox->title(), "MIDI Control Source");
    EXPECT_FALSE(form->Secondary.QuickMapButton->isEnabled());
    ASSERT_TRUE(midi.Send(0, 0xC3, 5, 0, 0));  // program change, channel 4
    router->Drain();
    EXPECT_EQ(form->Controller()->GetPrimaryClient()->GetKey(), MakeMidiControlKey(MidiProgramChange, 3, 0));
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Accepted);
}

TEST_F(QuickMapTest, WithoutMidiControlItIsAPlainSourceEditor)
{
    ASSERT_TRUE(Open(ring, 1));
    EXPECT_FALSE(form->Primary.QuickMapButton->isEnabled());
    EXPECT_FALSE(form->Primary.QuickMapButton->Down());
    EXPECT_FALSE(form->AutoAdvance());
    // Without MIDI control nothing is learned; item 4 chooses channel pressure, which has no
    // number to edit.
    form->Primary.ControllerComboBox->setCurrentIndex(4);
    emit form->Primary.ControllerComboBox->activated(4);
    EXPECT_EQ(form->Controller()->GetPrimaryClient()->GetType(), MidiChannelPressure);
    EXPECT_FALSE(form->Primary.ControlNumberEdit->isEnabled());
    form->Button1->click();
    EXPECT_EQ(form->result(), QDialog::Accepted);
}

TEST_F(QuickMapTest, APropertyWithoutARangeOpensNothing)
{
    PLContraption* in = Make("SoundIn");
    // Prepare refuses SoundIn's property 0. Execute then returns Rejected and shows nothing.
    EXPECT_FALSE(Open(in, 0));  // "UseADC"
    EXPECT_EQ(form->Execute(in, 0, in->GetProcessor()->GetPropertyTable()->GetPropertyInfo(0)), QDialog::Rejected);
    EXPECT_FALSE(form->isVisible());
}

// --- the editors' parameter menu ---------------------------------------------------------------

TEST_F(ModulationTest, TheEditorsParameterMenuOpensTheProgramsDialogs)
{
    // Each dialog sets a global that the editors' menu uses, so the newest one made is the one the
    // menu opens.
    ASSERT_EQ(ConfigAutomationForm, form.get());
    TQuickMapMIDIForm quickMap(nullptr, engine.get());
    ASSERT_EQ(QuickMapMIDIForm, &quickMap);
    TTestGenForm editor(nullptr, gen);
    EXPECT_TRUE(editor._PLPropPopupMapModulation->isEnabled());
    EXPECT_TRUE(editor._PLPropPopupQuickmapMIDI->isEnabled());
    // The editor's parameter menu is armed on the generator's amplitude. Each menu action runs its
    // dialog with exec(), and WhenModal answers it: OK for modulation, Button2 (cancel) for
    // quick-map.
    editor.ArmParameterMenu({}, false, 0, gen->GetProcessor()->GetPropertyTable()->GetPropertyInfo(0));

    QString modulated;
    WhenModal([&](QWidget* modal) {
        EXPECT_EQ(modal, form.get());
        modulated = form->ParameterNameLabel->text();
        form->OKButton->click();
    });
    editor._PLPropPopupMapModulation->trigger();
    EXPECT_EQ(modulated, "TestGen_1.Amplitude");

    QString mapped;
    WhenModal([&](QWidget* modal) {
        EXPECT_EQ(modal, &quickMap);
        mapped = quickMap.ParameterNameLabel->text();
        quickMap.Button2->click();
    });
    editor._PLPropPopupQuickmapMIDI->trigger();
    EXPECT_EQ(mapped, "TestGen_1.Amplitude");
}

TEST_F(ModulationTest, HelpOpensTheModulationPage)
{
    // PLShippedHelp collects the help pages opened while it exists, and Take returns them.
    PLShippedHelp help(QStringLiteral(ULMATRA_TEST_DATA "/../../../app/help"));
    Open(gen, 0);
    QTest::mouseClick(form->HelpButton, Qt::LeftButton);
    EXPECT_EQ(help.Take(), std::vector<std::string>({"parameter-modulation.html"}));
}
