// Every edit the user makes in an editor, whatever control or handler it
// goes through, leaves the contraption without a current preset, so that
// recalling the preset from the preset button restores what was stored.

#include "tests/contraptions/editors/sequencer_editor_test_support.h"

#include "contraptions/effects/ring_am_editor.h"
#include "contraptions/effects/sspat_editor.h"
#include "contraptions/effects/stereo_delay_editor.h"
#include "contraptions/effects/tuned_combs_editor.h"
#include "contraptions/generators/additive10_editor.h"
#include "contraptions/generators/arpeggiator_editor.h"
#include "contraptions/generators/bassline_editor.h"
#include "contraptions/generators/bubble_blower_editor.h"
#include "contraptions/generators/drums_editor.h"
#include "contraptions/generators/loop_player_editor.h"
#include "contraptions/mixing/gate_matrices_editor.h"
#include "controls/piano_keyboard.h"
#include "forms/piano_notes.h"
#include "forms/preset_menu_form.h"
#include "forms/set_value_form.h"

#include <QToolButton>

#include <functional>
#include <sstream>
#include <string>

namespace {

// The processor's stored values as the document writes them.
std::string StoredState(PLContraption* c)
{
    // Uses the processor's stream output, so two states are compared as strings.
    std::ostringstream os;
    os << *c->GetProcessor();
    return os.str();
}

// Presses the editor's preset button and runs steps against the grid that
// drops down.
void WithPresetMenu(TContraptionForm* form, const std::function<void(TPresetMenuForm&)>& steps)
{
    // A zero timer runs the steps once control reaches the event loop, which the press enters with
    // the grid shown; ran shows they ran before Press returned.
    bool ran = false;
    QTimer::singleShot(0, form, [&] {
        ASSERT_NE(PresetMenuForm, nullptr);
        ASSERT_TRUE(PresetMenuForm->isVisible());
        ran = true;
        steps(*PresetMenuForm);
    });
    Press(form->_PLPresetButton, QPoint(5, 5));
    EXPECT_TRUE(ran);
}

// "Store" from the right-click menu of a cell of the preset grid.
void StoreCell(TContraptionForm* form, int cell)
{
    // The right press opens the cell's menu and makes that cell the target; the menu is hidden and
    // Store is triggered directly.
    WithPresetMenu(form, [cell](TPresetMenuForm& m) {
        Press(&m, m.CellRect(cell).center(), Qt::RightButton);
        m.PopupMenu->hide();
        m.StoreItem->trigger();
    });
}

// A left click on a cell of the preset grid: recall.
void RecallCell(TContraptionForm* form, int cell)
{
    WithPresetMenu(form, [cell](TPresetMenuForm& m) {
        const QPoint at = m.CellRect(cell).center();
        Press(&m, at);
        Release(&m, at);
    });
}

// Selects the whole text of an edit, types text and presses Return.
void TypeAndReturn(QLineEdit* edit, const QString& text)
{
    // Focus comes first, so the Return that commits the text goes to this edit.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

void ClickKey(KVPianoKeyboard* keyboard, int key)
{
    // The point is 2 pixels in from the key's left edge: 5 from the top for a black key and 5 from
    // the bottom for any other.
    const QPoint onKey(keyboard->KeyLeft(key) + 2, KVPianoKeyboard::IsBlackKey(key) ? 5 : keyboard->height() - 5);
    // Checked so that the click cannot land on a neighbouring key unnoticed.
    ASSERT_EQ(keyboard->KeyAt(onKey.x(), onKey.y()), key);
    Press(keyboard, onKey);
    Release(keyboard, onKey);
}

// A right press on a knob, "Set Value...", the value typed and OK.
void SetValueOf(TContraptionForm* form, KVDWKnob* knob, const QString& typed)
{
    // The right press opens the knob's parameter menu; it is hidden and its Set Value action
    // triggered, which opens the dialog as a modal window.
    Press(knob, QPoint(5, 5), Qt::RightButton);
    form->_PLParameterPopupMenu->hide();
    bool answered = false;
    // The dialog blocks inside trigger, so it is answered from a zero timer: the value is typed
    // over its text and OK is clicked.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TSetValueForm*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        answered = true;
        dialog->PrimaryValueEdit->Edit()->selectAll();
        QTest::keyClicks(dialog->PrimaryValueEdit->Edit(), typed);
        QTest::mouseClick(dialog->OKButton, Qt::LeftButton);
    });
    form->_PLPropPopupSetValue->trigger();
    EXPECT_TRUE(answered);
}

using PresetRecallTest = EditorTest;

}  // namespace

TEST_F(PresetRecallTest, AnEditClearsTheCurrentPresetAndItsRecallRestoresTheStoredValues)
{
    struct Path {
        const char* type;
        const char* what;
        std::function<void(TContraptionForm*)> before;  // run before the preset is stored, or null
        std::function<void(TContraptionForm*)> edit;
        std::function<QString(TContraptionForm*)> shown;  // what a control shows of the edit, or null
    };
    const auto loop = [](TContraptionForm* f) { return static_cast<TLoopPlayerForm*>(f); };
    const auto bass = [](TContraptionForm* f) { return static_cast<TBasslineForm*>(f); };
    // A pattern that a rotation changes: step 5 without its gate.
    const auto offStep5 = [&](TContraptionForm* f) {
        QTest::mouseClick(bass(f)->SequenceDrawGrid, Qt::LeftButton, {}, CellCentre(bass(f)->SequenceDrawGrid, 5, 0));
    };
    // Each path makes its contraption, runs before if given, stores preset cell 1, edits, then
    // recalls cell 1. Where shown is given, the control must show a change after the edit and its
    // stored text again after the recall.
    const Path paths[] = {
        {"LoopPlayer", "Phase typed",
         [&](TContraptionForm* f) { TypeAndReturn(loop(f)->PhaseNumberEdit->Edit(), QStringLiteral("8")); },
         [&](TContraptionForm* f) { TypeAndReturn(loop(f)->PhaseNumberEdit->Edit(), QStringLiteral("3")); },
         [&](TContraptionForm* f) { return loop(f)->PhaseNumberEdit->Edit()->text(); }},
        {"LoopPlayer", "Bars typed", nullptr,
         [&](TContraptionForm* f) { TypeAndReturn(loop(f)->BarsNumberEdit->Edit(), QStringLiteral("4")); },
         [&](TContraptionForm* f) { return loop(f)->BarsNumberEdit->Edit()->text(); }},
        {"Bassline", "gate clicked", nullptr,
         [&](TContraptionForm* f) {
             // Step 5's gate in row 0 is clicked, the same cell offStep5 uses.
             QTest::mouseClick(bass(f)->SequenceDrawGrid, Qt::LeftButton, {},
                               CellCentre(bass(f)->SequenceDrawGrid, 5, 0));
         },
         nullptr},
        {"Bassline", "tie toggled by Space", nullptr,
         [&](TContraptionForm* f) {
             TDrawGrid* grid = bass(f)->SequenceDrawGrid;
             grid->setFocus();
             // Cell (7, 2) is made current so that Space acts on it.
             grid->SetCurrent(7, 2);
             QTest::keyClick(grid, Qt::Key_Space);
         },
         nullptr},
        {"Bassline", "note picked", nullptr,
         [&](TContraptionForm* f) {
             // The note picker opens as a modal window when the note-row cell is clicked, so its
             // answer, a press on key 60, is set up before the click.
             WhenModal([](QWidget* modal) {
                 auto* picker = qobject_cast<TPianoNotes*>(modal);
                 ASSERT_NE(picker, nullptr);
                 const QPoint onKey(picker->Keyboard->KeyLeft(60) + 2, picker->Keyboard->height() - 5);
                 Press(picker->Keyboard, onKey);
                 Release(picker->Keyboard, onKey);
             });
             QTest::mouseClick(bass(f)->SequenceDrawGrid, Qt::LeftButton, {},
                               CellCentre(bass(f)->SequenceDrawGrid, 9, TBasslineForm::NoteRow));
         },
         nullptr},
        {"Bassline", "Rand", nullptr, [&](TContraptionForm* f) { ClickFlat(bass(f)->RandomizeNotesButton); }, nullptr},
        {"Bassline", "reframed left", offStep5, [&](TContraptionForm* f) { ClickFlat(bass(f)->ReframeLeftButton); },
         nullptr},
        {"Bassline", "reframed right", offStep5, [&](TContraptionForm* f) { ClickFlat(bass(f)->ReframeRightButton); },
         nullptr},
        {"Bassline", "transposed", nullptr,
         [&](TContraptionForm* f) {
             // The press opens the transpose items, and the one reading "+7" is clicked.
             Press(bass(f)->TransposeButton, QPoint(5, 5));
             for (QToolButton* item : bass(f)->TransposeItems)
                 if (item->text() == "+7")
                     QTest::mouseClick(item, Qt::LeftButton);
         },
         nullptr},
        {"Bassline", "Square", nullptr, [&](TContraptionForm* f) { ClickFlat(bass(f)->SquareSpeedButton); },
         [&](TContraptionForm* f) { return QString::number(bass(f)->SquareSpeedButton->Latched()); }},
        {"Bassline", "Set Value", nullptr,
         [&](TContraptionForm* f) { SetValueOf(f, bass(f)->VolumeKnob, QStringLiteral("0.75")); },
         [&](TContraptionForm* f) { return QString::number(bass(f)->VolumeKnob->GetValue()); }},
        {"Arpeggiator", "key clicked", nullptr,
         [&](TContraptionForm* f) { ClickKey(static_cast<TArpeggiatorForm*>(f)->NotesKeyboard, 13); },
         [&](TContraptionForm* f) {
             // The count of selected keys is what the keyboard shows of the edit.
             return QString::number(static_cast<TArpeggiatorForm*>(f)->NotesKeyboard->SelectedKeysCount());
         }},
        {"Drums", "step clicked", nullptr,
         [&](TContraptionForm* f) {
             TDrawGrid* grid = static_cast<TDrumsForm*>(f)->SequenceDrawGrid;
             QTest::mouseClick(grid, Qt::LeftButton, {}, CellCentre(grid, 3, 1));
         },
         nullptr},
        {"BubbleBlower", "quantise chosen", nullptr,
         [&](TContraptionForm* f) {
             QComboBox* list = static_cast<TBubbleBlowerForm*>(f)->QuantComboBox;
             list->setFocus();
             // Down in the list moves the choice to the next entry.
             QTest::keyClick(list, Qt::Key_Down);
         },
         [&](TContraptionForm* f) { return static_cast<TBubbleBlowerForm*>(f)->QuantComboBox->currentText(); }},
        {"4x4Matrix", "gate clicked", nullptr,
         [&](TContraptionForm* f) {
             TDrawGrid* grid = static_cast<TGateMatrixForm*>(f)->GatesDrawGrid;
             QTest::mouseClick(grid, Qt::LeftButton, {}, CellCentre(grid, 2, 1));
         },
         nullptr},
        {"5Combs", "frequency typed", nullptr,
         [&](TContraptionForm* f) {
             // Typing 300 and Return commits it to the edit at index 1 of FrequencyEdits.
             TypeAndReturn(static_cast<TCombs5Form*>(f)->FrequencyEdits[1], QStringLiteral("300"));
         },
         [&](TContraptionForm* f) { return static_cast<TCombs5Form*>(f)->FrequencyEdits[1]->text(); }},
        {"10Harmonics", "frequency typed", nullptr,
         [&](TContraptionForm* f) {
             TypeAndReturn(static_cast<TAdditive10Form*>(f)->FrequencyEdit, QStringLiteral("150"));
         },
         [&](TContraptionForm* f) { return static_cast<TAdditive10Form*>(f)->FrequencyEdit->text(); }},
        {"SDelay", "units chosen", nullptr,
         [&](TContraptionForm* f) {
             QComboBox* units = static_cast<TSDelayForm*>(f)->UnitsComboBox;
             units->setFocus();
             // Down moves the delay units to the next entry.
             QTest::keyClick(units, Qt::Key_Down);
         },
         [&](TContraptionForm* f) { return static_cast<TSDelayForm*>(f)->UnitsComboBox->currentText(); }},
        {"SSpat", "path dragged", nullptr,
         [&](TContraptionForm* f) {
             QWidget* box = static_cast<TSSpatForm*>(f)->PaintBox1;
             const QPoint centre(75, 75);
             // A drag from the box's centre 10 pixels right and 10 up, sent as raw events with the
             // left button held during the move.
             SendMouse(box, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
             SendMouse(box, QEvent::MouseMove, centre + QPoint(10, -10), Qt::NoButton, Qt::LeftButton);
             SendMouse(box, QEvent::MouseButtonRelease, centre + QPoint(10, -10), Qt::LeftButton, Qt::NoButton);
         },
         nullptr},
        {"RingAM", "mode clicked", nullptr,
         [&](TContraptionForm* f) {
             QTest::mouseClick(static_cast<TRingAMForm*>(f)->AMRadioButton, Qt::LeftButton, {}, QPoint(5, 8));
         },
         [&](TContraptionForm* f) {
             return QString::number(static_cast<TRingAMForm*>(f)->AMRadioButton->isChecked());
         }},
    };
    for (const Path& p : paths) {
        SCOPED_TRACE(std::string(p.type) + ": " + p.what);
        PLContraption* c = Make(p.type);
        TContraptionForm* form = Open(c);
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(form->isVisible());
        // A before step runs ahead of the store, so the stored state holds it: the Phase path
        // stores 8, then types 3.
        if (p.before)
            p.before(form);
        // Cell 1 is preset index 0, shown as "1" on the preset button.
        StoreCell(form, 1);
        ASSERT_EQ(c->GetCurrentPreset(), 0);
        EXPECT_EQ(form->_PLPresetButton->Caption(), QStringLiteral("1"));
        const std::string stored = StoredState(c);
        // What the control shows with the stored values, compared after the edit and again after
        // the recall.
        const QString shownStored = p.shown ? p.shown(form) : QString();
        // Saved marks the document unmodified, so the check after the edit shows that the edit
        // alone set the flag.
        Saved();

        p.edit(form);
        // The edit must change the stored values, lose the current preset (-1, shown as "--") and
        // mark the document modified.
        EXPECT_NE(StoredState(c), stored);
        EXPECT_EQ(c->GetCurrentPreset(), -1);
        EXPECT_EQ(form->_PLPresetButton->Caption(), QStringLiteral("--"));
        EXPECT_TRUE(document->IsModified());
        if (p.shown) {
            EXPECT_NE(p.shown(form), shownStored);
        }

        // Recalling cell 1 must bring back exactly the stored string and make preset 0 current
        // again.
        RecallCell(form, 1);
        EXPECT_EQ(StoredState(c), stored);
        EXPECT_EQ(c->GetCurrentPreset(), 0);
        EXPECT_EQ(form->_PLPresetButton->Caption(), QStringLiteral("1"));
        if (p.shown) {
            EXPECT_EQ(p.shown(form), shownStored);
        }
        // Each contraption is deleted before the next path, so the document holds one at a time.
        document->DeleteContraption(c);
    }
}
