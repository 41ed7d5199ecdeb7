/*
 * Builds the arpeggiator's editor. It holds choice boxes and a mute box for the oscillators, knobs
 * for the voice and the random walk, a piano keyboard for the pitch set, choice boxes and a number
 * edit for the walk, and a two-row step grid for Triggers and Ties. Most controls are tied to
 * properties through the form's Bind calls, but ChoiceBox binds its own box. The keyboard and the
 * grid read and write the processor's Notes, Triggers and Ties directly, calling ControlEdited
 * after each edit. Property notifications refresh the boxes and the keyboard, with guards so that
 * a refresh isn't written back.
 */
#include "contraptions/generators/arpeggiator_editor.h"

#include "contraptions/generators/arpeggiator.h"
#include "contraptions/generators/sequencer_editor.h"
#include "engine/model/contraption.h"
#include "forms/property_bindings.h"
#include "signal/property_table.h"

#include <QSignalBlocker>

#include <cmath>
#include <cstdint>

namespace {

// Registers the form for the "Arpeggiator" type during static initialisation; the flag itself is
// never read.
[[maybe_unused]] const bool registered = PLRegisterEditor<TArpeggiatorForm>("Arpeggiator");

constexpr int GridLeft = 52;
constexpr int GridTop = 202;
constexpr int KnobPitch = 48;  // pixels from one knob's column to the next

// The label is sized to its text, which Next and After need in order to place the following
// control.
QLabel* Caption(const QString& text, QWidget* parent, int x, int y)
{
    auto* label = new QLabel(text, parent);
    label->move(x, y);
    label->adjustSize();
    return label;
}

// Makes a label of fixed 13-pixel height, centred across the width w, as used above a knob column.
QLabel* CentredCaption(const QString& text, QWidget* parent, int x, int y, int w)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(x, y, w, 13);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

KVDWKnob* Knob(QWidget* parent, int x, int y, int size)
{
    auto* knob = new KVDWKnob(parent);
    knob->setGeometry(x, y, size, size);
    return knob;
}

// The left of a control that follows a caption, and of a caption that
// follows a control.
int Next(const QWidget* caption) { return caption->x() + caption->width() + 4; }
// Rows are laid out left to right from the previous widget's right edge, 4 pixels after a caption
// and 8 after a control, so changing one width shifts the rest of the row.
int After(const QWidget* control) { return control->x() + control->width() + 8; }

// Both ends are included, so Numbers(1, 8) gives eight items.
QStringList Numbers(int first, int last)
{
    QStringList items;
    for (int n = first; n <= last; ++n)
        items << QString::number(n);
    return items;
}

}  // namespace

TArpeggiatorForm::TArpeggiatorForm(QWidget* owner, PLContraption* contraption_)
    : TContraptionForm(owner, contraption_), Processor(static_cast<PLArpeggiator*>(contraption_->GetProcessor()))
{
    SetClientSize(ClientWidth, ClientHeight);
    QWidget* client = ClientArea();
    const QStringList waveforms{QStringLiteral("sine"), QStringLiteral("saw"), QStringLiteral("square")};

    // The oscillators.
    Osc1Label = Caption(QStringLiteral("Osc 1:"), client, 4, 25);
    Osc1WaveformComboBox = ChoiceBox(client, waveforms, Next(Osc1Label), 21, 66, "Osc1Waveform", 0);
    Osc2Label = Caption(QStringLiteral("Osc 2:"), client, After(Osc1WaveformComboBox), 25);
    Osc2WaveformComboBox = ChoiceBox(client, waveforms, Next(Osc2Label), 21, 66, "Osc2Waveform", 0);
    Osc2TransLabel = Caption(QStringLiteral("Osc 2 Trans:"), client, After(Osc2WaveformComboBox), 25);
    // Item i of Osc2Transpose's box stands for i semitones (offset 0). BaseOctave, CycleTranspose
    // and Range below use offset 1, so their item 0 stands for 1.
    Osc2Transpose = ChoiceBox(client, Numbers(0, 24), Next(Osc2TransLabel), 21, 48, "Osc2Transpose", 0);
    MuteCheckBox = new QCheckBox(QStringLiteral("Mute"), client);
    MuteCheckBox->setGeometry(After(Osc2Transpose) + 8, 23, 60, 17);

    // The voice's knobs and the random walk's.
    const char* captions[] = {"Volume", "Detune", "Balance", "Feedback", "Glide"};
    std::array<QLabel*, 5> labels{};
    std::array<KVDWKnob*, 5> knobs{};
    // Five columns set KnobPitch apart from x 2, each with a centred caption at y 50 over a
    // 32-pixel knob at y 64.
    for (int i = 0; i < 5; ++i) {
        const int x = 2 + KnobPitch * i;
        labels[static_cast<std::size_t>(i)] =
            CentredCaption(QString::fromLatin1(captions[i]), client, x, 50, KnobPitch);
        knobs[static_cast<std::size_t>(i)] = Knob(client, x + 7, 64, 32);
    }
    VolumeLabel = labels[0];
    VolumeKnob = knobs[0];
    DetuneLabel = labels[1];
    DetuneAmountKnob = knobs[1];
    BalanceLabel = labels[2];
    OscBalanceKnob = knobs[2];
    FeedbackLabel = labels[3];
    OscFeedbackKnob = knobs[3];
    GlideLabel = labels[4];
    GlideKnob = knobs[4];
    // Glide spans 0.0001..1, four decades, hence the logarithmic scale.
    GlideKnob->SetScale(ksLogarithmic);
    RandomGroupBox = new QGroupBox(QStringLiteral("Random"), client);
    RandomGroupBox->setGeometry(244, 44, 78, 64);
    SkipLabel = CentredCaption(QStringLiteral("Skip"), RandomGroupBox, 2, 18, 38);
    RandomSkipKnob = Knob(RandomGroupBox, 7, 32, 28);
    RepeatLabel = CentredCaption(QStringLiteral("Repeat"), RandomGroupBox, 38, 18, 38);
    RandomRepeatKnob = Knob(RandomGroupBox, 43, 32, 28);

    // The pitch set.
    PitchSetLabel = Caption(QStringLiteral("Pitch Set:"), client, 326, 48);
    NotesKeyboard = new KVPianoKeyboard(client);
    // Several keys can be selected at once, one per pitch-set position. The selection starts empty
    // until ShowNotes sets it.
    NotesKeyboard->SetInputMode(kbMultiple);
    NotesKeyboard->SetAutoSize(true);
    NotesKeyboard->SetBounds(326, 62, 115, 53);
    NotesKeyboard->SetBottomKey(KeyboardBottomKey);
    NotesKeyboard->SetKeyRange(KeyboardKeyRange);
    NotesKeyboard->ClearSelectedKeys();

    // The walk.
    DirectionLabel = Caption(QStringLiteral("Direction:"), client, 4, 126);
    DirectionComboBox = ChoiceBox(
        client, {QStringLiteral("Up"), QStringLiteral("Down"), QStringLiteral("Up/Down"), QStringLiteral("Random")},
        Next(DirectionLabel), 122, 72, "Direction", 0);
    BaseLabel = Caption(QStringLiteral("Base Octave:"), client, After(DirectionComboBox), 126);
    BaseComboBox = ChoiceBox(client, Numbers(1, 8), Next(BaseLabel), 122, 40, "BaseOctave", 1);
    TransLabel = Caption(QStringLiteral("Cy. Trans:"), client, After(BaseComboBox), 126);
    TransComboBox = ChoiceBox(client, Numbers(1, 12), Next(TransLabel), 122, 44, "CycleTranspose", 1);
    RangeLabel = Caption(QStringLiteral("Range:"), client, After(TransComboBox), 126);
    RangeComboBox = ChoiceBox(client, Numbers(1, 8), Next(RangeLabel), 122, 40, "Range", 1);
    CycleLengthLabel = Caption(QStringLiteral("Cycle Length:"), client, 4, 154);
    CycleLengthEdit = new KVNumberEdit(client);
    CycleLengthEdit->setGeometry(Next(CycleLengthLabel), 150, 60, 21);
    CycleLengthEdit->SetIntegersOnly(true);
    CycleLengthEdit->SetIncrement(1);

    // The triggers and ties.
    SequenceDrawGrid = new TDrawGrid(client);
    // One column per step; row 0 is Triggers and row 1 is Ties (see RowMask).
    SequenceDrawGrid->SetColCount(Steps);
    SequenceDrawGrid->SetRowCount(2);
    SequenceDrawGrid->SetDefaultColWidth(ColumnWidth);
    SequenceDrawGrid->SetDefaultRowHeight(RowHeight);
    SequenceDrawGrid->setGeometry(GridLeft, GridTop, PLStepGridWidth(Steps, ColumnWidth),
                                  PLStepGridHeight(std::vector<int>(2, RowHeight)));
    // The beat marks sit 13 pixels above the grid.
    BeatMarks = PLMakeBeatMarks(client, SequenceDrawGrid, GridTop - 13, 2);
    TriggersLabel = Caption(QStringLiteral("Triggers:"), client, 4, GridTop + TDrawGrid::EdgeWidth + 2);
    TiesLabel = Caption(QStringLiteral("Ties:"), client, 4, GridTop + TDrawGrid::EdgeWidth + RowHeight + 3);

    NotesKeyboard->OnChange = [this](QObject*) { NotesKeyboardChange(); };
    SequenceDrawGrid->OnDrawCell = [this](QObject*, int col, int row, const QRect& rect, int, QPainter& painter) {
        SequenceDrawGridDrawCell(col, row, rect, painter);
    };
    SequenceDrawGrid->OnMouseDown = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
        SequenceDrawGridMouseDown(x, y);
    };
    SequenceDrawGrid->OnKeyDown = [this](QObject*, int key, Qt::KeyboardModifiers) { SequenceDrawGridKeyDown(key); };

    BindKnob(VolumeKnob, "Volume", 0);
    BindCheckBox(MuteCheckBox, "Mute", true, 0);
    BindKnob(OscFeedbackKnob, "OscFeedback", 0);
    BindKnob(DetuneAmountKnob, "DetuneAmount", 0);
    BindKnob(OscBalanceKnob, "OscBalance", 0);
    BindKnob(GlideKnob, "Glide", 0);
    BindKnob(RandomSkipKnob, "RandomSkip", 0);
    BindKnob(RandomRepeatKnob, "RandomRepeat", 0);
    BindNumberEdit(CycleLengthEdit, "CycleLength", 0);
    // Notes has no standard binding, so its notification redraws the keyboard through ShowNotes.
    BindNotifyEvent([this](int index) { ShowNotes(index); }, "Notes", 0);
}

QComboBox* TArpeggiatorForm::ChoiceBox(QWidget* parent, const QStringList& items, int x, int y, int w,
                                       const char* property, int offset)
{
    auto* box = new QComboBox(parent);
    box->setGeometry(x, y, w, 21);
    box->addItems(items);
    // The drop-down lists every item without scrolling.
    box->setMaxVisibleItems(static_cast<int>(items.size()));
    MGPropertyTable* table = Processor->GetPropertyTable();
    MGProperty* p = table->GetProperty(table->IndexOfProperty(property));
    BindNotifyEvent(
        [box, p, offset](int) {
            // The stored number is truncated and shifted by the offset: BaseOctave 4 with offset 1
            // selects item 3. A value outside the list, such as an Osc1Waveform of 5, leaves the
            // box with no selection.
            const double shown = std::trunc(PLPropertyAsDouble(*p)) - offset;
            const QSignalBlocker blocker(box);
            box->setCurrentIndex(shown >= 0 && shown < box->count() ? static_cast<int>(shown) : -1);
        },
        property, 0);
    // Only activated, which Qt emits for the user's choice, writes the property. Choosing item 3
    // with offset 1 writes 4.
    connect(box, &QComboBox::activated, this, [this, p, offset](int index) {
        PLSetPropertyFromDouble(*p, index + offset);
        ControlEdited();
    });
    return box;
}

void TArpeggiatorForm::ShowNotes(int)
{
    const auto notes = static_cast<std::uint32_t>(Processor->Notes.Get());
    // NotesKeyboardChange returns while this flag is set, so a keyboard change raised while the
    // keys are being shown isn't written back as an edit.
    showingNotes = true;
    // Positions 0..PitchSetKeys-1 map to keys from KeyboardBottomKey upward; higher bits of Notes
    // are not shown.
    for (int p = 0; p < PitchSetKeys; ++p) {
        if ((notes >> p) & 1u)
            NotesKeyboard->SelectKey(KeyboardBottomKey + p);
        else
            NotesKeyboard->DeselectKey(KeyboardBottomKey + p);
    }
    showingNotes = false;
}

void TArpeggiatorForm::NotesKeyboardChange()
{
    if (showingNotes)
        return;
    // The mask is rebuilt from every selected key, and keys outside the pitch-set range are
    // dropped.
    std::uint32_t notes = 0;
    for (int i = 0; i < NotesKeyboard->SelectedKeysCount(); ++i) {
        const int p = NotesKeyboard->SelectedKeys(i) - KeyboardBottomKey;
        if (p >= 0 && p < PitchSetKeys)
            notes |= 1u << p;
    }
    const auto value = static_cast<std::int32_t>(notes);
    Processor->Notes.SetValue(&value);
    ControlEdited();
}

// Row 0 is Triggers, and any other row is Ties.
MGIntProperty& TArpeggiatorForm::RowMask(int row) const { return row == 0 ? Processor->Triggers : Processor->Ties; }

void TArpeggiatorForm::SequenceDrawGridDrawCell(int col, int row, const QRect& rect, QPainter& painter)
{
    PLDrawStepCell(painter, rect, PLStepBit(RowMask(row).Get(), col));
}

void TArpeggiatorForm::ToggleBit(int col, int row)
{
    // A negative column or row means no cell was hit, so nothing is toggled.
    if (col < 0 || row < 0)
        return;
    PLToggleStepBit(RowMask(row), col);
    // Only the changed cell is redrawn here; UpdateDisplay repaints the whole grid.
    SequenceDrawGrid->RedrawCell(col, row);
    ControlEdited();
}

void TArpeggiatorForm::SequenceDrawGridMouseDown(int x, int y)
{
    int col = -1;
    int row = -1;
    SequenceDrawGrid->MouseToCell(x, y, col, row);
    ToggleBit(col, row);
}

void TArpeggiatorForm::SequenceDrawGridKeyDown(int key)
{
    // Space toggles the grid's current cell.
    if (key == Qt::Key_Space)
        ToggleBit(SequenceDrawGrid->Col(), SequenceDrawGrid->Row());
}

// Repaints the whole grid, so every cell is drawn again from Triggers and Ties.
void TArpeggiatorForm::UpdateDisplay() { SequenceDrawGrid->update(); }
