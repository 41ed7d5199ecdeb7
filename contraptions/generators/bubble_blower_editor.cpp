#include "contraptions/generators/bubble_blower_editor.h"

#include "contraptions/generators/bubble_blower.h"
#include "contraptions/generators/sequencer_editor.h"
#include "engine/model/contraption.h"
#include "forms/resource_images.h"
#include "soundfile/sound_file_paths.h"

#include <QFontMetrics>

#include <string>

namespace {

[[maybe_unused]] const bool registered = PLRegisterEditor<TBubbleBlowerForm>("BubbleBlower");

}  // namespace

TBubbleBlowerForm::TBubbleBlowerForm(QWidget* owner, PLContraption* contraption_)
    : TContraptionForm(owner, contraption_), Processor(static_cast<PLBubbleBlower*>(contraption_->GetProcessor()))
{
    SetClientSize(ClientWidth, ClientHeight);
    QWidget* client = ClientArea();
    constexpr int top = 65;      // the sliders' top
    constexpr int height = 111;  // and height
    constexpr int captionTop = 51;

    PLSetUpSampleDialog(openDialog);

    AmpLabel = PLMakeLabel(client, 5, captionTop, QStringLiteral("Amp"));
    AmpSlider = PLVerticalRangeSlider(client, 5, top, 35, height);
    PanLabel = PLMakeLabel(client, 43, captionTop, QStringLiteral("Pan"));
    PanSlider = PLVerticalRangeSlider(client, 43, top, 35, height);
    InskipLabel = PLMakeLabel(client, 82, captionTop, QStringLiteral("Inskip"));
    DelaySlider = PLVerticalRangeSlider(client, 81, top, 35, height);
    TransLabel = PLMakeLabel(client, 124, captionTop, QStringLiteral("Trans"));
    PitchSlider = PLVerticalRangeSlider(client, 119, top, 45, height);
    PLSetUpPitchSlider(PitchSlider);
    DensityLabel = PLMakeLabel(client, 164, captionTop, QStringLiteral("Density"));
    DensitySlider = PLVerticalSlider(client, 164, top, 35, height);
    DensitySlider->SetScale(scLogarithmic);
    QuantLabel = PLMakeLabel(client, 203, captionTop, QStringLiteral("Quant"));
    QuantSlider = PLVerticalSlider(client, 204, top, 35, height);
    GDurLabel = PLMakeLabel(client, 243, captionTop, QStringLiteral("GDur"));
    GDurSlider = PLVerticalRangeSlider(client, 243, top, 35, height);
    GDurSlider->SetScale(rscLogarithmic);
    ShapeLabel = PLMakeLabel(client, 276, captionTop, QStringLiteral("Shape"));
    TrapFactSlider = PLVerticalRangeSlider(client, 281, top, 35, height);
    SkewLabel = PLMakeLabel(client, 324, captionTop, QStringLiteral("Skew"));
    SkewSlider = PLVerticalRangeSlider(client, 319, top, 45, height);
    PLSetUpSkewSlider(SkewSlider);
    MaxGrainsLabel = PLMakeLabel(client, 101, 181, QStringLiteral("Max Grains:"));
    MaxGrainsNumberEdit = PLMaxGrainsEdit(client, 162, 178);
    QuantComboBox = new PLQuantizeComboBox(client, 205, 178, [this](int) { QuantComboBoxChange(); });

    FileLabel = PLMakeLabel(client, 3, 25, QStringLiteral("File:"));
    FilePanel = new QFrame(client);
    FilePanel->setGeometry(24, 22, 335, 20);
    FilePanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    FilePanel->setLineWidth(1);
    FileIconImage = new QLabel(FilePanel);
    FileIconImage->setGeometry(2, 2, 16, 16);
    FileIconImage->setScaledContents(true);
    FileNameLabel = new QLabel(FilePanel);
    FileNameLabel->setGeometry(21, 3, 270, 13);
    FileOpenButton = new TDockToolbarButton(FilePanel);
    FileOpenButton->setGeometry(314, 1, 20, 18);
    FileOpenButton->SetDisplayMode(dmGlyphOnly);
    FileOpenButton->SetGlyph(PLResourceBitmap("FILEOPEN"));
    FileOpenButton->setToolTip(QStringLiteral("Select File"));
    FileOpenButton->OnClick = [this](QObject*) { FileOpenButtonClick(); };
    FileStateTimer = new QTimer(this);
    FileStateTimer->setInterval(FileStateInterval);
    connect(FileStateTimer, &QTimer::timeout, this, [this] { ShowFileIcon(false); });

    BindRangeSlider(DelaySlider, "Inskip", 0);
    BindRangeSlider(AmpSlider, "Amplitude", 0);
    BindRangeSlider(PanSlider, "Panning", 0);
    BindRangeSlider(PitchSlider, "PitchScaler", 0);
    BindSlider(DensitySlider, "Density", 0);
    BindRangeSlider(GDurSlider, "GrainDuration", 0);
    BindRangeSlider(TrapFactSlider, "AttDecRatio", 0);
    BindRangeSlider(SkewSlider, "GrainSkew", 0);
    BindSlider(QuantSlider, "QuantizeAmount", 0);
    BindNumberEdit(MaxGrainsNumberEdit, "MaxGrains", 0);
    BindNotifyEvent([this](int index) { ShowQuantizeClocks(index); }, "QuantizeClocks", 0);
}

void TBubbleBlowerForm::showEvent(QShowEvent* e)
{
    TContraptionForm::showEvent(e);
    FileStateTimer->start();
}

void TBubbleBlowerForm::hideEvent(QHideEvent* e)
{
    FileStateTimer->stop();
    TContraptionForm::hideEvent(e);
}

std::string TBubbleBlowerForm::FileName() const
{
    // A preset recall on the audio thread may write the name meanwhile.
    PLGraphLockGuard guard(Processor);
    const char* name = Processor->File.Get();
    return name ? name : "";
}

void TBubbleBlowerForm::UpdateDisplay()
{
    const QFontMetrics metrics(FileNameLabel->font());
    const std::string shown = ShortenPathToWidth(
        FileName(),
        [&metrics](const std::string& text) { return metrics.horizontalAdvance(QString::fromStdString(text)); },
        FileNameLabel->width());
    FileNameLabel->setText(QString::fromStdString(shown));
    ShowFileIcon(true);
}

void TBubbleBlowerForm::ShowFileIcon(bool anew)
{
    // The processor takes a new name up at its next block; until then (and
    // while it is not processed at all) the name alone tells.
    const bool pending = Processor->File.IsChanged();
    const PLSoundfileLoad load = pending ? PLSoundfileLoad::None : Processor->LoadState();
    if (!anew && pending == shownPending && load == shownLoad)
        return;
    shownPending = pending;
    shownLoad = load;
    QString icon;
    if (FileNameLabel->text().isEmpty())
        icon = QStringLiteral("ZBLANK");
    else if (load == PLSoundfileLoad::None ? SoundfileExists(FileName()) : load == PLSoundfileLoad::Loaded)
        icon = QStringLiteral("SMALLWAVEFILE");
    else
        icon = QStringLiteral("SMALLEXCLAMATION");
    if (icon == fileIconName)
        return;
    fileIconName = icon;
    FileIconImage->setPixmap(PLResourcePixmap(icon.toStdString()));
}

void TBubbleBlowerForm::FileOpenButtonClick()
{
    if (!PLChooseSampleFile(openDialog, Processor, Processor->File))
        return;
    // The same file chosen again is loaded again.
    Processor->File.SetChanged();
    UpdateDisplay();
    ControlEdited();
}

void TBubbleBlowerForm::QuantComboBoxChange()
{
    if (PLStoreQuantizeChoice(Processor->QuantizeClocks, QuantComboBox->currentIndex()))
        ControlEdited();
}

void TBubbleBlowerForm::ShowQuantizeClocks(int) { QuantComboBox->ShowClocks(Processor->QuantizeClocks.Get()); }
