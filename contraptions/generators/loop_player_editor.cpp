/*
 * Builds the loop player's editor: a sunken file panel with a status icon, the path shortened to
 * fit and an open button, whole-number edits for bars and phase, and Stretch and Mute check boxes
 * bound to the processor's properties. The bar and phase edits write their properties directly on
 * change, and UpdateDisplay writes the stored values back into them. A timer polls the processor's
 * load outcome and file-changed flag and calls UpdateDisplay only when that pair differs from the
 * one it last showed, which keeps the icon current after the audio thread finishes a load.
 */
#include "contraptions/generators/loop_player_editor.h"

#include "contraptions/generators/loop_player.h"
#include "contraptions/generators/sequencer_editor.h"
#include "engine/model/contraption.h"
#include "forms/resource_images.h"
#include "soundfile/sound_file_paths.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace {

// Registers the form for the "LoopPlayer" type during static initialisation; the flag itself is
// never read.
[[maybe_unused]] const bool registered = PLRegisterEditor<TLoopPlayerForm>("LoopPlayer");

// Places a label at (x, y) and sizes it to its text.
QLabel* Caption(const QString& text, QWidget* parent, int x, int y)
{
    auto* label = new QLabel(text, parent);
    label->move(x, y);
    label->adjustSize();
    return label;
}

// A number edit of whole numbers from min to max that steps by one (not by
// the step its range would give: the phase's would be 10).
KVNumberEdit* WholeNumberEdit(QWidget* parent, int x, int y, int w, double min, double max)
{
    auto* edit = new KVNumberEdit(parent);
    edit->setGeometry(x, y, w, 21);
    edit->SetIntegersOnly(true);
    edit->SetMin(min);
    edit->SetMax(max);
    edit->SetIncrement(1);
    edit->SetAutoIncrement(false);
    return edit;
}

}  // namespace

TLoopPlayerForm::TLoopPlayerForm(QWidget* owner, PLContraption* contraption_)
    : TContraptionForm(owner, contraption_), Processor(static_cast<PLLoopPlayer*>(contraption_->GetProcessor()))
{
    setWindowTitle(QStringLiteral("LoopPlayer"));
    SetClientSize(ClientWidth, ClientHeight);
    QWidget* client = ClientArea();

    FileLabel = Caption(QStringLiteral("File:"), client, 4, 26);
    FilePanel = new QFrame(client);
    FilePanel->setGeometry(32, 20, 306, 24);
    FilePanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    FileIconImage = new QLabel(FilePanel);
    FileIconImage->setGeometry(4, 4, 16, 16);
    FileNameLabel = new QLabel(FilePanel);
    // The name label leaves 24 pixels on the left for the icon and 28 on the right for the button:
    // 306 − 52 = 254 pixels wide.
    FileNameLabel->setGeometry(24, 5, FilePanel->width() - 24 - 28, 14);
    FileOpenButton = new TDockToolbarButton(FilePanel);
    FileOpenButton->setGeometry(FilePanel->width() - 25, 1, 23, 22);
    FileOpenButton->SetDisplayMode(dmGlyphOnly);
    FileOpenButton->SetGlyph(PLResourceBitmap("FILEOPEN"));
    FileOpenButton->setToolTip(QStringLiteral("Select File"));

    BarsLabel = Caption(QStringLiteral("Bars:"), client, 4, 51);
    // Bars are limited to 1 through 32 and phase to −512 through 512, both stepping by one.
    BarsNumberEdit = WholeNumberEdit(client, 36, 47, 56, 1, 32);
    PhaseLabel = Caption(QStringLiteral("Phase:"), client, 102, 51);
    PhaseNumberEdit = WholeNumberEdit(client, 142, 47, 62, -512, 512);
    StretchCheckBox = new QCheckBox(QStringLiteral("Stretch"), client);
    StretchCheckBox->setGeometry(214, 49, 64, 17);
    MuteCheckBox = new QCheckBox(QStringLiteral("Mute"), client);
    MuteCheckBox->setGeometry(282, 49, 56, 17);

    PLSetUpSampleDialog(openDialog);
    LoadWatch = new QTimer(this);
    LoadWatch->setInterval(LoadPollMs);
    connect(LoadWatch, &QTimer::timeout, this, [this] { LoadPollTimer(); });
    LoadWatch->start();

    FileOpenButton->OnClick = [this](QObject*) { FileOpenButtonClick(); };
    BarsNumberEdit->OnChange = [this](QObject*, double value) { BarsNumberEditChange(value); };
    PhaseNumberEdit->OnChange = [this](QObject*, double value) { PhaseNumberEditChange(value); };

    // Bars and phase are not bound here; their OnChange handlers and UpdateDisplay handle them.
    BindCheckBox(MuteCheckBox, "Mute", true, 0);
    BindCheckBox(StretchCheckBox, "Stretch", true, 0);
}

std::pair<int, bool> TLoopPlayerForm::LoadState() const
{
    return {static_cast<int>(Processor->load.load(std::memory_order_acquire)), Processor->File.IsChanged()};
}

void TLoopPlayerForm::UpdateDisplay()
{
    seenLoad = LoadState();
    const char* file = Processor->File.Get();
    const QFontMetrics metrics(FileNameLabel->font());
    // The shortener measures each candidate text with the label's font, so the path fits the
    // label's pixel width.
    const std::string shown = ShortenPathToWidth(
        file ? file : "",
        [&metrics](const std::string& text) { return metrics.horizontalAdvance(QString::fromStdString(text)); },
        FileNameLabel->width());
    FileNameLabel->setText(QString::fromStdString(shown));
    // No name shows a blank icon, a file the processor does not mark shows the wave icon, and a
    // marked one shows the exclamation icon.
    iconName = shown.empty()       ? QStringLiteral("ZBLANK")
        : !Processor->FileMarked() ? QStringLiteral("SMALLWAVEFILE")
                                   : QStringLiteral("SMALLEXCLAMATION");
    FileIconImage->setPixmap(PLResourcePixmap(iconName.toStdString()));
    BarsNumberEdit->SetValue(Processor->BarCount.Get());
    PhaseNumberEdit->SetValue(Processor->Phase.Get());
}

void TLoopPlayerForm::LoadPollTimer()
{
    if (LoadState() != seenLoad)
        UpdateDisplay();
}

void TLoopPlayerForm::FileOpenButtonClick()
{
    if (!PLChooseSampleFile(openDialog, Processor, Processor->File))
        return;
    // A full UpdateDisplay refreshes both the name and the icon of the newly chosen file.
    UpdateDisplay();
    ControlEdited();
}

void TLoopPlayerForm::BarsNumberEditChange(double value)
{
    // Truncation goes toward zero, so 2.9 becomes 2. The player still treats any count below 1 as
    // one bar.
    const auto bars = static_cast<std::int32_t>(std::trunc(value));
    Processor->BarCount.SetValue(&bars);
    ControlEdited();
}

void TLoopPlayerForm::PhaseNumberEditChange(double value)
{
    // Phase counts steps of 6 ticks, so a value of 4 shifts the loop by 24 ticks; −3.7 truncates
    // to −3.
    const auto phase = static_cast<std::int32_t>(std::trunc(value));
    Processor->Phase.SetValue(&phase);
    ControlEdited();
}
