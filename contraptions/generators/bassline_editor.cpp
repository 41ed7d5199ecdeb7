/*
 * Builds and runs the bassline's editor. It has nine knobs, Saw and Square buttons and a Mute box
 * bound to the processor's properties. A step grid toggles Gates, Accents and Ties bits on the
 * rows below NoteRow and shows and picks each step's note on NoteRow. Buttons randomise, rotate
 * (reframe) and transpose the pattern. Every edit writes straight into the PLBassline's
 * properties, then calls StepsEdited (ControlEdited) and redraws the grid. The randomiser draws
 * from one static noise generator shared by all bassline editors.
 */
#include "contraptions/generators/bassline_editor.h"

#include "contraptions/generators/bassline.h"
#include "contraptions/generators/sequencer_editor.h"
#include "contraptions/generators/sequencer_tables.h"
#include "controls/canvas.h"
#include "engine/model/contraption.h"
#include "forms/note_text.h"
#include "forms/paint_box.h"
#include "forms/piano_notes.h"
#include "signal/noise_generator.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The editor is registered under "Bassline" when this file's statics are initialised.
[[maybe_unused]] const bool registered = PLRegisterEditor<TBasslineForm>("Bassline");

// The randomiser's source, shared by every bassline editor: uniform in
// [0, 1), seeded from the clock at start-up and whenever an editor is made.
MGNoiseGenerator& FormGenerator()
{
    // The generator is created on the first call; each editor's constructor reseeds it.
    static MGNoiseGenerator generator;
    return generator;
}

constexpr int GridLeft = 48;
constexpr int GridTop = 82;
constexpr int KnobRowLeft = 2;     // the knobs' row, left of the Saw and Square buttons
constexpr int KnobRowRight = 488;  // (exclusive)
constexpr int KnobSize = 34;

// The label is 13 pixels high, with its text centred across width w.
QLabel* CentredCaption(const QString& caption, QWidget* parent, int x, int y, int w)
{
    auto* label = new QLabel(caption, parent);
    label->setGeometry(x, y, w, 13);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

// The rows' names, one per grid row, beside the rows, on the button face.
QImage TagLines(const QPalette& palette, const QFont& font)
{
    // Rows are stacked as the grid stacks them, starting at EdgeWidth, with each row taking h + 1
    // pixels for its line. names has four entries, so at most four rows can be named.
    const int rows = static_cast<int>(TBasslineForm::RowHeights.size());
    std::vector<int> heights(TBasslineForm::RowHeights.begin(), TBasslineForm::RowHeights.end());
    QImage image(GridLeft - 4, PLStepGridHeight(heights), QImage::Format_RGB32);
    image.fill(KVSystemColor(palette, KVSysColor::BtnFace));
    QPainter p(&image);
    QFont small = font;
    small.setPixelSize(8);
    p.setFont(small);
    p.setPen(KVSystemColor(palette, KVSysColor::BtnText));
    const char* names[] = {"On/Off", "Accent", "Ties", "Notes"};
    int top = TDrawGrid::EdgeWidth;
    for (int r = 0; r < rows; ++r) {
        const int h = TBasslineForm::RowHeights[static_cast<std::size_t>(r)];
        p.drawText(QRect(0, top - 1, image.width() - 2, h + 2), Qt::AlignRight | Qt::AlignVCenter,
                   QString::fromLatin1(names[r]));
        top += h + 1;
    }
    return image;
}

}  // namespace

TBasslineForm::TBasslineForm(QWidget* owner, PLContraption* contraption_)
    : TContraptionForm(owner, contraption_), Processor(static_cast<PLBassline*>(contraption_->GetProcessor()))
{
    // Reseeding here means a new editor starts a new random sequence.
    FormGenerator().seed = MGTimeSeed();
    SetClientSize(ClientWidth, ClientHeight);
    QWidget* client = ClientArea();

    const char* captions[] = {"Volume", "Cutoff",    "Resonance", "Env mod",  "Accent",
                              "Decay",  "Overdrive", "LFO Rate",  "LFO Depth"};
    // Each knob has a column as wide as its caption (at least the knob),
    // and the room left in the row is shared evenly between the columns,
    // so that neighbouring captions stay apart whatever the font.
    std::array<KVDWKnob*, 9> knobs{};
    std::array<int, 9> widths{};
    const QFontMetrics metrics(font());
    int used = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        widths[i] = std::max(metrics.horizontalAdvance(QString::fromLatin1(captions[i])), KnobSize);
        used += widths[i];
    }
    // If the captions are wider than the row, spare is 0 and the knob row runs past KnobRowRight.
    const int spare = std::max(0, KnobRowRight - KnobRowLeft - used);
    int left = KnobRowLeft;
    for (int i = 0; i < 9; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // The spare pixels, spread so that the columns fill the row exactly.
        const int column = widths[k] + spare * (i + 1) / 9 - spare * i / 9;
        const int centre = left + column / 2;
        KnobCaptions[k] = CentredCaption(QString::fromLatin1(captions[i]), client, left, 19, column);
        auto* knob = new KVDWKnob(client);
        // The knob is centred in its column, under the caption row at y 19.
        knob->setGeometry(centre - KnobSize / 2, 33, KnobSize, KnobSize);
        knobs[k] = knob;
        left += column;
    }
    VolumeKnob = knobs[0];
    CutoffKnob = knobs[1];
    ResonanceKnob = knobs[2];
    EnvModKnob = knobs[3];
    AccentKnob = knobs[4];
    DecayKnob = knobs[5];
    OverdriveKnob = knobs[6];
    LFORateKnob = knobs[7];
    LFODepthKnob = knobs[8];
    SawSpeedButton = PLSequencerButton(client, QStringLiteral("Saw"), 492, 19, 48, 17);
    SquareSpeedButton = PLSequencerButton(client, QStringLiteral("Square"), 492, 36, 48, 17);
    MuteCheckBox = new QCheckBox(QStringLiteral("Mute"), client);
    MuteCheckBox->setGeometry(494, 56, 46, 17);

    SequenceDrawGrid = new TDrawGrid(client);
    SequenceDrawGrid->SetColCount(Steps);
    SequenceDrawGrid->SetRowCount(static_cast<int>(RowHeights.size()));
    SequenceDrawGrid->SetDefaultColWidth(ColumnWidth);
    std::vector<int> heights(RowHeights.begin(), RowHeights.end());
    for (int r = 0; r < SequenceDrawGrid->RowCount(); ++r)
        SequenceDrawGrid->SetRowHeight(r, heights[static_cast<std::size_t>(r)]);
    SequenceDrawGrid->setGeometry(GridLeft, GridTop, PLStepGridWidth(Steps, ColumnWidth), PLStepGridHeight(heights));
    // The beat marks sit in a strip 13 pixels above the grid.
    BeatMarks = PLMakeBeatMarks(client, SequenceDrawGrid, GridTop - 13, 1);
    // The white of the tag lines is painted in the button face.
    tagLines = TagLines(palette(), font());
    // The paint box is given the member's address, so tagLines must stay alive and in place while
    // the box paints.
    GridTagLines = PLImagePaintBox(client, &tagLines);
    GridTagLines->setGeometry(2, GridTop, tagLines.width(), tagLines.height());

    // The button column starts 6 pixels past the grid's right edge, so it follows the grid's
    // computed width.
    const int right = GridLeft + SequenceDrawGrid->width() + 6;
    RandomizeNotesButton = PLSequencerButton(client, QStringLiteral("Rand"), right, GridTop + 2, 50, 22);
    TransposeButton = PLSequencerButton(client, QStringLiteral("+/-"), right, GridTop + 26, 50, 22);
    ReframeLabel = new QLabel(QStringLiteral("Reframe:"), client);
    ReframeLabel->setGeometry(right + 58, GridTop + 5, 56, 13);
    ReframeLeftButton = PLReframeButton(client, QStringLiteral("3"), right + 58, GridTop + 26);
    ReframeRightButton = PLReframeButton(client, QStringLiteral("4"), right + 86, GridTop + 26);

    // The transposition menu: the downward steps in the first column, the
    // upward ones in the second.
    TransposePopup = new QMenu(this);
    auto* items = new QWidget(TransposePopup);
    auto* layout = new QGridLayout(items);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    for (int i = 0; i < 24; ++i) {
        // i 0..11 gives -1..-12 and i 12..23 gives +12..+1. Placed at row i % 12 and column i /
        // 12, the first row holds -1 and +12, and the last holds -12 and +1.
        const int k = i < 12 ? -(i + 1) : 24 - i;
        auto* item = new QToolButton(items);
        item->setText(k < 0 ? QString::number(k) : QStringLiteral("+%1").arg(k));
        item->setAutoRaise(true);
        item->setFixedSize(40, 18);
        layout->addWidget(item, i % 12, i / 12);
        // The menu is closed before the notes change.
        connect(item, &QToolButton::clicked, this, [this, k] {
            TransposePopup->close();
            Transpose(k);
        });
        TransposeItems.push_back(item);
    }
    auto* action = new QWidgetAction(TransposePopup);
    action->setDefaultWidget(items);
    TransposePopup->addAction(action);

    SawSpeedButton->OnClick = [this](QObject*) { WaveformButtonClick(0); };
    SquareSpeedButton->OnClick = [this](QObject*) { WaveformButtonClick(1); };
    for (KVFlatButton* button : {SawSpeedButton, SquareSpeedButton})
        button->OnMouseDown = [this, button](QObject*, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
            WaveformButtonMouseDown(button, b, QPoint(x, y));
        };
    SequenceDrawGrid->OnDrawCell = [this](QObject*, int col, int row, const QRect& rect, int, QPainter& painter) {
        SequenceDrawGridDrawCell(col, row, rect, painter);
    };
    SequenceDrawGrid->OnMouseDown = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
        SequenceDrawGridMouseDown(x, y);
    };
    SequenceDrawGrid->OnMouseUp = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
        SequenceDrawGridMouseUp(x, y);
    };
    SequenceDrawGrid->OnKeyDown = [this](QObject*, int key, Qt::KeyboardModifiers) { SequenceDrawGridKeyDown(key); };
    RandomizeNotesButton->OnClick = [this](QObject*) { RandomizeNotesButtonClick(); };
    ReframeLeftButton->OnClick = [this](QObject*) { ReframeLeftButtonClick(); };
    ReframeRightButton->OnClick = [this](QObject*) { ReframeRightButtonClick(); };
    TransposeButton->OnMouseDown = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        TransposeButtonMouseDown();
    };

    BindKnob(VolumeKnob, "Volume", 0);
    BindKnob(CutoffKnob, "CutoffFreq", 0);
    BindKnob(ResonanceKnob, "Resonance", 0);
    BindKnob(EnvModKnob, "EnvMod", 0);
    BindKnob(AccentKnob, "Accent", 0);
    BindKnob(DecayKnob, "Decay", 0);
    BindKnob(OverdriveKnob, "Overdrive", 0);
    BindKnob(LFORateKnob, "LFORate", 0);
    BindKnob(LFODepthKnob, "LFODepth", 0);
    BindCheckBox(MuteCheckBox, "Mute", true, 0);
    // ShowWaveform ignores its argument and reads Waveform from the processor whenever the
    // notification fires.
    BindNotifyEvent([this](int index) { ShowWaveform(index); }, "Waveform", 0);
}

QString TBasslineForm::NoteText(int note)
{
    // A note of 0 is a rest and is shown as "off".
    if (note == 0)
        return QStringLiteral("off");
    return QString::fromStdString(NoteName(PLFoldNote(note)));
}

MGIntProperty& TBasslineForm::RowMask(int row) const
{
    // Row 0 is Gates, row 1 is Accents, and any other row is Ties. Callers pass only rows below
    // NoteRow.
    return row == 0 ? Processor->Gates : row == 1 ? Processor->Accents : Processor->Ties;
}

int TBasslineForm::Note(int step) const { return Processor->NoteOf(step); }

void TBasslineForm::SetNote(int step, int note)
{
    // In place, without the changed bit: the processor reads the notes at
    // every tick.
    const auto v = static_cast<std::int8_t>(note);
    if (step < 8)
        Processor->Notes_0.Set(step, v);
    else
        Processor->Notes_1.Set(step - 8, v);
}

void TBasslineForm::StepsEdited() { ControlEdited(); }

void TBasslineForm::ShowWaveform(int)
{
    const bool saw = Processor->Waveform.Get() == 0;
    SawSpeedButton->SetDown(saw);
    SquareSpeedButton->SetDown(!saw);
}

void TBasslineForm::WaveformButtonClick(int waveform)
{
    // Waveform is written through SetValue, and the buttons are then set from the stored value
    // rather than from the click.
    Processor->Waveform.SetValue(&waveform);
    ShowWaveform(0);
    ControlEdited();
}

void TBasslineForm::WaveformButtonMouseDown(KVFlatButton* button, Qt::MouseButton mouseButton, QPoint at)
{
    // Only a right-click opens the parameter menu, with the set-value item disabled.
    if (mouseButton != Qt::RightButton)
        return;
    _PLPropPopupSetValue->setEnabled(false);
    const QPoint screen = button->mapToGlobal(at);
    ShowParameterMenu(screen.x(), screen.y(), "Waveform");
}

void TBasslineForm::SequenceDrawGridDrawCell(int col, int row, const QRect& rect, QPainter& painter)
{
    // Rows below NoteRow show one bit of their mask. The note row shows the note's name on white.
    if (row < NoteRow) {
        PLDrawStepCell(painter, rect, PLStepBit(RowMask(row).Get(), col));
        return;
    }
    painter.fillRect(rect, Qt::white);
    painter.setPen(Qt::black);
    painter.setFont(font());
    painter.drawText(rect, Qt::AlignCenter, NoteText(Note(col)));
}

void TBasslineForm::ToggleBit(int col, int row)
{
    // A negative col or row, such as the -1 callers start with, is ignored, and so is the note
    // row.
    if (col < 0 || row < 0 || row >= NoteRow)
        return;
    PLToggleStepBit(RowMask(row), col);
    StepsEdited();
    SequenceDrawGrid->RedrawCell(col, row);
}

void TBasslineForm::SequenceDrawGridMouseDown(int x, int y)
{
    int col = -1;
    int row = -1;
    // col and row start at -1, so if MouseToCell leaves them unchanged, ToggleBit ignores the
    // press.
    SequenceDrawGrid->MouseToCell(x, y, col, row);
    ToggleBit(col, row);
}

void TBasslineForm::SequenceDrawGridKeyDown(int key)
{
    if (key == Qt::Key_Space)
        ToggleBit(SequenceDrawGrid->Col(), SequenceDrawGrid->Row());
}

void TBasslineForm::SequenceDrawGridMouseUp(int x, int y)
{
    int col = -1;
    int row = -1;
    SequenceDrawGrid->MouseToCell(x, y, col, row);
    // Notes are picked on release, and only in the note row.
    if (col < 0 || row != NoteRow)
        return;
    const QPoint screen = SequenceDrawGrid->ClientToScreen(QPoint(x, y));
    const int note = Note(col);
    // The picker opens on the step's folded note, or on 0 for a rest. A result below 1 leaves the
    // step unchanged.
    const int key = TPianoNotes::PickNote(screen.x(), screen.y(), note == 0 ? 0 : PLFoldNote(note), PickerBottomKey,
                                          PickerKeyRange);
    if (key < 1)
        return;
    SetNote(col, key);
    StepsEdited();
    SequenceDrawGrid->RedrawCell(col, row);
}

void TBasslineForm::RandomizeNotesButtonClick()
{
    MGNoiseGenerator& r = FormGenerator();
    std::uint32_t gates = 0;
    std::uint32_t ties = 0;
    std::uint32_t accents = 0;
    for (int step = 0; step < Steps; ++step) {
        // Each step takes four draws in this order. The note is 20 + trunc(24 x r), which is
        // 20..43 since r < 1; the draws then give a gate with chance 10/15, a tie with chance 3/15
        // and an accent with chance 5/15.
        SetNote(step, 20 + static_cast<int>(std::trunc(24.0f * r.Next())));
        if (15.0f * r.Next() < 10.0f)
            gates |= 1u << step;
        if (15.0f * r.Next() < 3.0f)
            ties |= 1u << step;
        if (15.0f * r.Next() < 5.0f)
            accents |= 1u << step;
    }
    // Only the sixteen steps' bits change.
    auto store = [](MGIntProperty& mask, std::uint32_t bits) {
        // For example, a mask of 0x30005 with new bits 0x0102 becomes 0x30102.
        mask.Set(static_cast<std::int32_t>((static_cast<std::uint32_t>(mask.Get()) & ~0xFFFFu) | bits));
    };
    store(Processor->Gates, gates);
    store(Processor->Ties, ties);
    store(Processor->Accents, accents);
    StepsEdited();
    SequenceDrawGrid->update();
}

void TBasslineForm::ReframeLeftButtonClick()
{
    for (MGIntProperty* mask : {&Processor->Gates, &Processor->Accents, &Processor->Ties}) {
        const auto m = static_cast<std::uint32_t>(mask->Get());
        // This rotates the 16 low bits one step earlier: bit 0 wraps to bit 15, so 0x0001 becomes
        // 0x8000 and 0x0006 becomes 0x0003. Any bits above 15 are cleared.
        const std::int32_t rotated = static_cast<std::int32_t>(((m >> 1) & 0x7FFFu) | ((m & 1u) << 15));
        mask->SetValue(&rotated);
    }
    const int first = Note(0);
    // The notes rotate the same way: each step takes the next step's note, and the first note goes
    // to the last step.
    for (int step = 0; step < Steps - 1; ++step)
        SetNote(step, Note(step + 1));
    SetNote(Steps - 1, first);
    StepsEdited();
    SequenceDrawGrid->update();
}

void TBasslineForm::ReframeRightButtonClick()
{
    for (MGIntProperty* mask : {&Processor->Gates, &Processor->Accents, &Processor->Ties}) {
        const auto m = static_cast<std::uint32_t>(mask->Get());
        // This rotates one step later: bit 15 wraps to bit 0, so 0x8000 becomes 0x0001 and 0x0003
        // becomes 0x0006. Bits above 15 are cleared.
        const std::int32_t rotated = static_cast<std::int32_t>(((m << 1) & 0xFFFFu) | ((m >> 15) & 1u));
        mask->SetValue(&rotated);
    }
    const int last = Note(Steps - 1);
    for (int step = Steps - 1; step > 0; --step)
        SetNote(step, Note(step - 1));
    SetNote(0, last);
    StepsEdited();
    SequenceDrawGrid->update();
}

void TBasslineForm::TransposeButtonMouseDown()
{
    // The menu opens at the button's top-left corner.
    TransposePopup->popup(TransposeButton->mapToGlobal(QPoint(0, 0)));
    // The menu takes the mouse: the button's press ends here.
    TransposeButton->CancelMode();
}

void TBasslineForm::Transpose(int k)
{
    for (int step = 0; step < Steps; ++step) {
        const int n = Note(step) + k;
        // Only steps whose result stays within 0..127 move; the others keep their note.
        if (n >= 0 && n <= 127)
            SetNote(step, n);
    }
    StepsEdited();
    SequenceDrawGrid->update();
}

// Only the grid is repainted. The knobs and Mute box are left to their bindings.
void TBasslineForm::UpdateDisplay() { SequenceDrawGrid->update(); }
