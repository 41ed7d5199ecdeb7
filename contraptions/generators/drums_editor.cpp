/*
 * Builds the drum machine's editor window: per-voice volume knobs, mute boxes and sample-file
 * buttons, plus a step grid with one row per voice and one column per step, each cell showing one
 * bit of that voice's Gates property. Knobs and check boxes are bound to processor properties by
 * name, while the grid, file buttons and reframe buttons edit the processor directly and then
 * report the edit through ControlEdited. A timer polls each voice's load state and file-changed
 * flag, comparing them with the snapshot UpdateDisplay last took and refreshing only when they
 * differ.
 */
#include "contraptions/generators/drums_editor.h"

#include "contraptions/generators/drums.h"
#include "contraptions/generators/sequencer_editor.h"
#include "engine/model/contraption.h"

#include <string>

namespace {

// Registers the form for the "Drums" type during static initialisation; the flag itself is never
// read.
[[maybe_unused]] const bool registered = PLRegisterEditor<TDrumsForm>("Drums");

// Origin of the step grid in the client area; GridTop also places the beat marks 13 pixels above
// the grid and the row widgets beside it.
constexpr int GridLeft = 150;
constexpr int GridTop = 72;

// Joins a prefix and a voice index into a property name, for example ("Volume_", 2) gives
// "Volume_2".
std::string Indexed(const char* prefix, int i) { return prefix + std::to_string(i); }

}  // namespace

TDrumsForm::TDrumsForm(QWidget* owner, PLContraption* contraption_)
    : TContraptionForm(owner, contraption_), Processor(static_cast<PLDrums*>(contraption_->GetProcessor()))
{
    setWindowTitle(QStringLiteral("Drums"));
    SetClientSize(ClientWidth, ClientHeight);
    QWidget* client = ClientArea();

    VolumeLabel = new QLabel(QStringLiteral("Volume:"), client);
    VolumeLabel->setGeometry(4, 32, 42, 13);
    MasterVolumeKnob = new KVDWKnob(client);
    MasterVolumeKnob->setGeometry(52, 21, 34, 34);
    for (int i = 0; i < Voices; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // Voice columns sit 32 pixels apart, so voice 0 starts at x = 98 and voice 4 at x = 226.
        const int x = 98 + 32 * i;
        // The number just below the header, the knob a little apart from it
        // and clear of the beat marks under it.
        KnobLabels[k] = new QLabel(QString::number(i + 1), client);
        KnobLabels[k]->setGeometry(x, 17, 28, 13);
        KnobLabels[k]->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        VolumeKnobs[k] = new KVDWKnob(client);
        VolumeKnobs[k]->setGeometry(x + 1, 31, 26, 26);
    }
    // In a Qt check box text, "&&" shows one literal ampersand instead of marking a shortcut
    // letter.
    Gate12Checkbox = new QCheckBox(QStringLiteral("Gate 1 && 2"), client);
    Gate12Checkbox->setGeometry(262, 22, 90, 17);
    MuteCheckBox = new QCheckBox(QStringLiteral("Mute"), client);
    MuteCheckBox->setGeometry(262, 40, 60, 17);
    ReframeLabel = new QLabel(QStringLiteral("Reframe:"), client);
    ReframeLabel->setGeometry(420, 26, 56, 13);
    ReframeLeftButton = PLReframeButton(client, QStringLiteral("3"), 478, 21);
    ReframeRightButton = PLReframeButton(client, QStringLiteral("4"), 506, 21);

    SequenceDrawGrid = new TDrawGrid(client);
    SequenceDrawGrid->SetColCount(Steps);
    SequenceDrawGrid->SetRowCount(Voices);
    SequenceDrawGrid->SetDefaultColWidth(ColumnWidth);
    SequenceDrawGrid->SetDefaultRowHeight(RowHeight);
    SequenceDrawGrid->setGeometry(GridLeft, GridTop, PLStepGridWidth(Steps, ColumnWidth),
                                  PLStepGridHeight(std::vector<int>(Voices, RowHeight)));
    BeatMarks = PLMakeBeatMarks(client, SequenceDrawGrid, GridTop - 13, 2);
    for (int i = 0; i < Voices; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // Each row's widgets take their top from the grid cell of that row, offset by the grid
        // position and its edge, so they stay level with the row whatever the row heights are.
        const int top = GridTop + TDrawGrid::EdgeWidth + SequenceDrawGrid->CellRect(0, i).top();
        RowLabels[k] = new QLabel(QString::number(i + 1), client);
        RowLabels[k]->setGeometry(4, top + 1, 8, 13);
        MuteBoxes[k] = new QCheckBox(client);
        MuteBoxes[k]->setGeometry(14, top, 16, 16);
        // The button spans 114 pixels, from x = 32 to x = 146, just left of the grid at GridLeft =
        // 150.
        FileButtons[k] = PLSequencerButton(client, QStringLiteral("[ empty ]"), 32, top, 114, RowHeight);
    }
    setTabOrder(MasterVolumeKnob, VolumeKnobs[0]);

    PLSetUpSampleDialog(openDialog);
    // The form is the timer's parent, so the timer is destroyed with the form and never calls into
    // a dead form.
    LoadWatch = new QTimer(this);
    LoadWatch->setInterval(LoadPollMs);
    connect(LoadWatch, &QTimer::timeout, this, [this] { LoadPollTimer(); });
    LoadWatch->start();

    for (int i = 0; i < Voices; ++i)
        FileButtons[static_cast<std::size_t>(i)]->OnClick = [this, i](QObject*) { FileButtonClick(i); };
    SequenceDrawGrid->OnDrawCell = [this](QObject*, int col, int row, const QRect& rect, int, QPainter& painter) {
        SequenceDrawGridDrawCell(col, row, rect, painter);
    };
    SequenceDrawGrid->OnMouseDown = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
        SequenceDrawGridMouseDown(x, y);
    };
    SequenceDrawGrid->OnKeyDown = [this](QObject*, int key, Qt::KeyboardModifiers) { SequenceDrawGridKeyDown(key); };
    ReframeLeftButton->OnClick = [this](QObject*) { ReframeLeftButtonClick(); };
    ReframeRightButton->OnClick = [this](QObject*) { ReframeRightButtonClick(); };

    BindKnob(MasterVolumeKnob, "Volume", 0);
    for (int i = 0; i < Voices; ++i)
        BindKnob(VolumeKnobs[static_cast<std::size_t>(i)], Indexed("Volume_", i).c_str(), 0);
    BindCheckBox(Gate12Checkbox, "Gate0And1", true, 0);
    BindCheckBox(MuteCheckBox, "Mute", true, 0);
    for (int i = 0; i < Voices; ++i)
        BindCheckBox(MuteBoxes[static_cast<std::size_t>(i)], Indexed("Mutes_", i).c_str(), false, 0);
}

void TDrumsForm::ShowFileCaption(int voice)
{
    // A null file name is shown as an empty name.
    const MGCStringProperty& file = Processor->File[static_cast<std::size_t>(voice)];
    const char* name = file.Get();
    FileButtons[static_cast<std::size_t>(voice)]->SetCaption(
        QString::fromStdString(PLDrumsFileCaption(name ? name : "", Processor->FileMarked(voice))));
}

std::vector<std::pair<int, bool>> TDrumsForm::LoadStates() const
{
    std::vector<std::pair<int, bool>> states;
    for (int i = 0; i < Voices; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // The acquire read lets the editor see the processor's finished load, paired with whether
        // the file still waits for a load.
        states.emplace_back(static_cast<int>(Processor->voices[k].load.load(std::memory_order_acquire)),
                            Processor->File[k].IsChanged());
    }
    return states;
}

void TDrumsForm::UpdateDisplay()
{
    // The snapshot is taken before the captions are drawn, so the poll compares against the state
    // the captions show.
    seenLoads = LoadStates();
    for (int i = 0; i < Voices; ++i)
        ShowFileCaption(i);
    SequenceDrawGrid->update();
}

void TDrumsForm::LoadPollTimer()
{
    // The vectors compare element by element, so a change in any single voice refreshes every
    // caption and the grid.
    if (LoadStates() != seenLoads)
        UpdateDisplay();
}

void TDrumsForm::FileButtonClick(int voice)
{
    // A cancelled or failed choice leaves the caption alone and reports no edit.
    if (!PLChooseSampleFile(openDialog, Processor, Processor->File[static_cast<std::size_t>(voice)]))
        return;
    ShowFileCaption(voice);
    ControlEdited();
}

void TDrumsForm::SequenceDrawGridDrawCell(int col, int row, const QRect& rect, QPainter& painter)
{
    PLDrawStepCell(painter, rect, PLStepBit(Processor->Gates[static_cast<std::size_t>(row)].Get(), col));
}

void TDrumsForm::SequenceDrawGridMouseDown(int x, int y)
{
    // Both start at -1, so a point that MouseToCell does not map to a cell stays negative and the
    // click is ignored.
    int col = -1;
    int row = -1;
    SequenceDrawGrid->MouseToCell(x, y, col, row);
    if (col < 0 || row < 0)
        return;
    PLToggleStepBit(Processor->Gates[static_cast<std::size_t>(row)], col);
    // Only the toggled cell is repainted; Rotate repaints the whole grid because every row
    // changes.
    SequenceDrawGrid->RedrawCell(col, row);
    ControlEdited();
}

void TDrumsForm::SequenceDrawGridKeyDown(int key)
{
    // Every key other than Space is ignored here.
    if (key != Qt::Key_Space)
        return;
    const int col = SequenceDrawGrid->Col();
    const int row = SequenceDrawGrid->Row();
    PLToggleStepBit(Processor->Gates[static_cast<std::size_t>(row)], col);
    SequenceDrawGrid->RedrawCell(col, row);
    ControlEdited();
}

void TDrumsForm::Rotate(bool left)
{
    for (MGIntProperty& gates : Processor->Gates) {
        const auto m = static_cast<std::uint32_t>(gates.Get());
        // Working on an unsigned copy makes the right shift fill with zeros. Left moves bit 0
        // round to bit 31 (1 becomes 0x80000000); right moves bit 31 round to bit 0 (0x80000000
        // becomes 1).
        const std::int32_t rotated = static_cast<std::int32_t>(left ? (m >> 1) | (m << 31) : (m << 1) | (m >> 31));
        gates.SetValue(&rotated);
    }
    SequenceDrawGrid->update();
    ControlEdited();
}

void TDrumsForm::ReframeLeftButtonClick() { Rotate(true); }

void TDrumsForm::ReframeRightButtonClick() { Rotate(false); }
