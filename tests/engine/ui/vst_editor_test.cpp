// The plug-in editor on Qt's offscreen platform: the parameter grid of 250
// x 210 (the plug-in's own editor needs X11, tests/engine/ui/x11), driven by
// clicks on the grid and drags of the slider.

#include "tests/engine/vst_test_support.h"
#include "tests/forms/engine_window_test_support.h"
#include "tests/forms/help_test_support.h"

#include "controls/patterned_scroll_box.h"
#include "engine/model/contraption_form_state.h"
#include "engine/ui/vst_editor.h"

#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

namespace {

// Fixture for the parameter-grid editor: each test gets a Tone_Box contraption in `tone`, its
// plug-in log in `log`, and a shown 600 x 400 pane registered as the properties pane for
// contraption forms.
class VstEditorTest : public EngineUiTest {
protected:
    void SetUp() override
    {
        EngineUiTest::SetUp();
        // A fatal assertion in SetUp ends the test before its body runs, so no test touches a
        // missing maker, log or contraption.
        ASSERT_NE(VstTestMaker("Tone_Box"), nullptr);
        // The tests compare this log's counters (setParameterCalls, lastSetValue, closed) with
        // exact counts such as 0 and 1, so they rely on the log returned here.
        log = FreshToneBoxLog();
        ASSERT_NE(log, nullptr);
        pane = std::make_unique<TPatternedScrollBox>();
        pane->resize(600, 400);
        pane->show();
        // Registered before `tone` is made and its form opened; TearDown unregisters it before
        // `pane` is destroyed, so the static never keeps a pointer to a deleted pane.
        TContraptionForm::SetPropertiesPane(pane.get());
        tone = Make("Tone_Box");
        ASSERT_NE(tone, nullptr);
    }
    void TearDown() override
    {
        // The document goes first, while the registered pane still exists; the base TearDown runs
        // last, after everything SetUp added on top of it.
        document.reset();
        TContraptionForm::SetPropertiesPane(nullptr);
        pane.reset();
        EngineUiTest::TearDown();
    }

    // Returns nullptr when the shown form is not a TVSTContraptionForm, since dynamic_cast fails;
    // callers check with ASSERT_NE before use.
    TVSTContraptionForm* Open(PLContraption* c)
    {
        c->ShowForm();
        return dynamic_cast<TVSTContraptionForm*>(c->GetFormState()->GetForm());
    }
    // Always reads `tone`'s properties, and static_cast does not check the type, so callers pass
    // only indices whose property is an MGDoubleProperty.
    MGDoubleProperty& Parameter(int i)
    {
        return *static_cast<MGDoubleProperty*>(tone->GetProcessor()->GetPropertyTable()->GetProperty(i));
    }
    // QTableWidget::item gives nullptr for a cell without an item, so row and column must name a
    // filled cell.
    static QString Cell(TVSTContraptionForm* form, int row, int column)
    {
        return form->ParametersGrid->item(row, column)->text();
    }
    // A click on a cell of the grid, as the user makes it.
    static void ClickCell(TVSTContraptionForm* form, int row, int column, Qt::MouseButton button = Qt::LeftButton)
    {
        QTableWidget* grid = form->ParametersGrid;
        // Rows below the visible part have a visual rect outside the viewport, so the click would
        // miss them; scrolling first makes row 10 clickable.
        grid->scrollToItem(grid->item(row, column));
        // visualItemRect is in viewport coordinates, which is why the click goes to the viewport
        // and not to the grid widget.
        const QPoint at = grid->visualItemRect(grid->item(row, column)).center();
        QTest::mouseClick(grid->viewport(), button, Qt::NoModifier, at);
    }

    std::unique_ptr<TPatternedScrollBox> pane;
    // Not owned; set to nullptr once the document deletes the contraption.
    PLContraption* tone = nullptr;
    ToneBoxLog* log = nullptr;
};

}  // namespace

TEST_F(VstEditorTest, AGridOfEveryParameterWithItsNameValueAndLabel)
{
    TVSTContraptionForm* form = Open(tone);
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->ShowsPluginEditor());
    EXPECT_TRUE(form->isVisible());
    // The grid ends at x = 3 + 185 = 188, so NameLabel at 189 sits just right of it; the slider
    // spans x 204 to 229 within the 250 width; grid and slider both end at y 184 (5 + 179, 47 +
    // 137).
    EXPECT_EQ(form->size(), QSize(250, 210));
    EXPECT_EQ(form->ParametersGrid->geometry(), QRect(3, 5, 185, 179));
    EXPECT_EQ(form->ValueSlider->geometry(), QRect(204, 47, 25, 137));
    EXPECT_EQ(form->NameLabel->x(), 189);
    EXPECT_EQ(form->ParametersGrid->columnWidth(0), 55);
    EXPECT_EQ(form->ParametersGrid->columnWidth(2), 68);
    EXPECT_EQ(form->ParametersGrid->rowHeight(4), 15);
    EXPECT_TRUE(form->ParametersGrid->horizontalHeader()->isHidden());
    // Rows 0 to 11; later tests rely on 11 being the last row, "Mode".
    ASSERT_EQ(form->ParametersGrid->rowCount(), 12);
    EXPECT_EQ(Cell(form, 0, 0), "Gain");
    EXPECT_EQ(Cell(form, 0, 1), "0.500");
    EXPECT_EQ(Cell(form, 0, 2), "dB");
    EXPECT_EQ(Cell(form, 1, 1), "0.250");
    EXPECT_EQ(Cell(form, 1, 2), "xxxxxxxx");
    EXPECT_EQ(Cell(form, 2, 0), "Spread");
    // Row 0 is selected and shown beside the grid.
    EXPECT_EQ(form->ParametersGrid->currentRow(), 0);
    EXPECT_EQ(form->NameLabel->text(), "Gain");
    EXPECT_EQ(form->ValueLabel->text(), "0.500");
    EXPECT_TRUE(form->ValueSlider->isEnabled());
    // The slider holds the raw double 0.5, while cell and label show it with three decimals.
    EXPECT_DOUBLE_EQ(form->ValueSlider->GetValue(), 0.5);
}

TEST_F(VstEditorTest, AClickInTheValueOrLabelColumnSelectsTheNameOfItsRow)
{
    TVSTContraptionForm* form = Open(tone);
    ClickCell(form, 5, 2);
    EXPECT_EQ(form->ParametersGrid->currentRow(), 5);
    EXPECT_EQ(form->ParametersGrid->currentColumn(), 0);
    // Exactly one item is selected, the name cell, not the clicked label cell.
    EXPECT_EQ(form->ParametersGrid->selectedItems(), QList<QTableWidgetItem*>{form->ParametersGrid->item(5, 0)});
    EXPECT_EQ(form->NameLabel->text(), "Bias");
    EXPECT_EQ(form->ValueLabel->text(), "0.000");
    EXPECT_EQ(form->LabelLabel->text(), "xxxxxxxx");
    ClickCell(form, 10, 1);  // further down: the grid scrolls
    EXPECT_EQ(form->ParametersGrid->currentRow(), 10);
    EXPECT_EQ(form->ParametersGrid->currentColumn(), 0);
    EXPECT_EQ(form->NameLabel->text(), "Gain");
    // The keys move along the first column too.
    QTest::keyClick(form->ParametersGrid, Qt::Key_Right);
    // Lets the key's effects settle before the current cell is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(form->ParametersGrid->currentColumn(), 0);
    EXPECT_EQ(form->ParametersGrid->selectedItems(), QList<QTableWidgetItem*>{form->ParametersGrid->item(10, 0)});
    QTest::keyClick(form->ParametersGrid, Qt::Key_Down);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->ParametersGrid->currentRow(), 11);
    EXPECT_EQ(form->NameLabel->text(), "Mode");
}

TEST_F(VstEditorTest, MovingTheSliderSendsTheValueAtOnce)
{
    TVSTContraptionForm* form = Open(tone);
    ClickCell(form, 3, 0);
    // Stored and saved first, so the preset number, preset caption and modified flag checked below
    // can only have been changed by the drag.
    tone->StorePreset(0);
    Saved();
    // A drag of the slider's thumb to the top: 1.
    KVDWSlider* slider = form->ValueSlider;
    // Row 3 starts at 0.000, so its thumb rests near the slider's bottom; 6 pixels up lands on it.
    const QPoint thumb(slider->width() / 2, slider->height() - 6);
    Press(slider, thumb);
    // y = -50 lies above the slider's top, so the value ends at 1.0, the top of its range.
    Move(slider, QPoint(thumb.x(), -50));
    Release(slider, QPoint(thumb.x(), -50));
    // One call for the whole press, move and release, with the final value.
    EXPECT_EQ(log->setParameterCalls[3], 1);
    EXPECT_FLOAT_EQ(log->lastSetValue[3], 1.0f);
    EXPECT_DOUBLE_EQ(Parameter(3).Get(), 1.0);
    EXPECT_FALSE(Parameter(3).IsChanged());  // the next block does not send it again
    EXPECT_EQ(Cell(form, 3, 1), "1.000");
    EXPECT_EQ(form->ValueLabel->text(), "1.000");
    // Any change by hand leaves no current preset: -1, shown on the button as "--".
    EXPECT_EQ(tone->GetCurrentPreset(), -1);
    EXPECT_EQ(form->_PLPresetButton->Caption(), "--");
    EXPECT_TRUE(document->IsModified());
}

TEST_F(VstEditorTest, AChangeFromOutsideReachesThePluginAndTheGrid)
{
    TVSTContraptionForm* form = Open(tone);
    ClickCell(form, 3, 0);
    // A controller on the audio side moves parameter 3 and notes it for the
    // editor; the refresh pass sends it and shows it.
    Parameter(3).Set(0.25);
    tone->NotifyPropertyChanged(&Parameter(3), false);
    // The notification alone leaves the grid unchanged; only the refresh pass below sends and
    // shows the value.
    EXPECT_EQ(Cell(form, 3, 1), "0.000");
    TContraptionForm::RefreshAllForms();
    EXPECT_EQ(log->setParameterCalls[3], 1);
    EXPECT_FLOAT_EQ(log->lastSetValue[3], 0.25f);
    EXPECT_FALSE(Parameter(3).IsChanged());
    EXPECT_EQ(Cell(form, 3, 1), "0.250");
    EXPECT_EQ(form->ValueLabel->text(), "0.250");
    EXPECT_DOUBLE_EQ(form->ValueSlider->GetValue(), 0.25);

    // A preset recalled from the preset button refreshes every row.
    tone->StorePreset(1);
    Parameter(3).Set(0.75);
    Parameter(0).Set(0.125);
    tone->ResetCurrentPreset();
    tone->RecallPreset(1);
    // The recall restores what StorePreset(1) held, 0.25 and 0.5, over the 0.75 and 0.125 set
    // afterwards; RefreshBindings(true) shows every row.
    form->RefreshBindings(true);
    EXPECT_EQ(Cell(form, 3, 1), "0.250");
    EXPECT_EQ(Cell(form, 0, 1), "0.500");
}

TEST_F(VstEditorTest, APluginsAutomationIsShownByTheEditorsRefresh)
{
    TVSTContraptionForm* form = Open(tone);
    ClickCell(form, 4, 0);
    tone->StorePreset(2);
    // Preset 2 appears as "3" on the button, so the caption counts from one.
    form->UpdatePresetCaption();
    PLContraption* out = Make("SoundOut");
    document->Connect(tone, 0, out, 0);
    // The plug-in moves parameter 4 while it processes a block.
    log->automateIndex = 4;
    log->automateValue = 0.5f;
    document->ProcessBlock();
    // Nothing of the window changed on the processing side ...
    EXPECT_EQ(Cell(form, 4, 1), "0.000");
    EXPECT_EQ(form->_PLPresetButton->Caption(), "3");
    // ... until the editor's refresh.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Cell(form, 4, 1) == QStringLiteral("0.500"); }));
    EXPECT_EQ(form->ValueLabel->text(), "0.500");
    EXPECT_EQ(form->_PLPresetButton->Caption(), "--");
    EXPECT_EQ(tone->GetCurrentPreset(), -1);
    // A value the plug-in set itself is shown but never sent back to it.
    EXPECT_EQ(log->setParameterCalls[4], 0);
}

TEST_F(VstEditorTest, ARightClickOnARowOpensItsParameterMenu)
{
    TVSTContraptionForm* form = Open(tone);
    ClickCell(form, 2, 0);
    // Row 2 is selected first, so the check below tells the right-clicked row 7 apart from the
    // selected one.
    ClickCell(form, 7, 1, Qt::RightButton);
    QMenu* menu = form->_PLParameterPopupMenu;
    // The menu opens through the event loop, so the test waits for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    EXPECT_TRUE(form->_PLPropPopupSetValue->isEnabled());
    menu->hide();
    // The row under the pointer, not the one selected.
    EXPECT_EQ(form->ParametersGrid->currentRow(), 2);
}

TEST_F(VstEditorTest, ClosingAndDeletingLeaveNothingBehind)
{
    TVSTContraptionForm* form = Open(tone);
    ASSERT_NE(form, nullptr);
    QTest::mouseClick(form->_PLCloseButton, Qt::LeftButton, Qt::NoModifier, QPoint(7, 6));
    // Runs the deletions the close queued, so the form is gone before the form state is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(tone->GetFormState()->GetForm(), nullptr);
    // Open again and delete the contraption with its editor open.
    ASSERT_NE(Open(tone), nullptr);
    document->DeleteContraption(tone);
    // The pointer dangles after the deletion.
    tone = nullptr;
    // Deleting with the editor open closes the plug-in exactly once and leaves no open form.
    EXPECT_EQ(log->closed, 1);
    EXPECT_TRUE(TContraptionForm::OpenContraptionForms().empty());
}

TEST_F(VstEditorTest, APluginWithAnEditorShowsTheGridWhereThereIsNoX11)
{
    if (!HasVstTestPlugin("Editor Box.so"))
        GTEST_SKIP() << "the editor test plug-in needs X11";
    ASSERT_NE(VstTestMaker("Editor_Box"), nullptr);
    EditorBoxLog* editorLog = FreshEditorBoxLog();
    PLContraption* box = Make("Editor_Box");
    TVSTContraptionForm* form = Open(box);
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->ShowsPluginEditor());
    EXPECT_EQ(form->ParametersGrid->rowCount(), 2);
    EXPECT_EQ(Cell(form, 1, 0), "Glow");
    // With no X11, the plug-in's own editor is never opened, even though the plug-in has one.
    EXPECT_EQ(editorLog->editorOpens, 0);
}

TEST_F(VstEditorTest, TheHelpButtonOpensThePlugInsPage)
{
    // The pages opened while `help` lives are collected and handed out by Take.
    PLShippedHelp help(QStringLiteral(ULMATRA_TEST_DATA "/../../../app/help"));
    TVSTContraptionForm* form = Open(tone);
    ASSERT_NE(form, nullptr);
    QTest::mouseClick(form->_PLHelpButton, Qt::LeftButton, {}, QPoint(7, 6));
    // One click opens exactly one page.
    EXPECT_EQ(help.Take(), std::vector<std::string>({"vst-plug-ins.html"}));
}
