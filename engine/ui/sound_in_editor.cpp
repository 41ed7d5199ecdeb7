/*
 * Builds the "SoundIn" editor and keeps its controls and the processor's named properties in step,
 * in both directions. The constructor looks up the properties, creates the widgets, connects each
 * widget to its handler and then calls UpdateDisplay, which copies every property into the
 * controls. Handlers write properties back and call ControlEdited. File changes go through
 * PLSetFileProperty and are then shown again by UpdateDisplay. A one-second timer runs while
 * playback is active: it moves the track bar from Location and Duration, and it stops itself once
 * Active is false. A shared updater hook lets the main window refresh its transport controls after
 * these changes.
 */
#include "engine/ui/sound_in_editor.h"

#include "engine/io/sound_in.h"
#include "engine/model/contraption.h"
#include "engine/realtime/realtime_engine.h"
#include "forms/note_text.h"
#include "forms/resource_images.h"
#include "soundfile/sound_file_paths.h"

#include <QSignalBlocker>

#include <cmath>

namespace {

// Registers the editor under "SoundIn" during static initialisation; only the side effect matters,
// so the flag is never read.
[[maybe_unused]] const bool registered = PLRegisterEditor<TSoundInForm>("SoundIn");

// A function-local static is built on first use, so setting or calling the hook from another
// file's static initialiser still finds a constructed object.
std::function<void()>& TransportUpdater()
{
    static std::function<void()> update;
    return update;
}

}  // namespace

void PLSetTransportControlsUpdater(std::function<void()> update) { TransportUpdater() = std::move(update); }

void PLUpdateTransportControls()
{
    // Calls a copy of the hook, so an update that replaces the hook while it runs does not destroy
    // the function being executed. An empty function tests false and nothing is called.
    if (const std::function<void()> update = TransportUpdater())
        update();
}

// --- helpers -----------------------------------------------------------------------------------

TDockToolbarButton* PLGlyphButton(QWidget* parent, int x, int y)
{
    auto* button = new TDockToolbarButton(parent);
    button->setGeometry(x, y, 36, 36);
    button->SetFlat(false);
    button->SetDisplayMode(dmGlyphOnly);
    return button;
}

void PLSetFileProperty(MGSignalProcessor* processor, MGCStringProperty* property, const char* path)
{
    // The guard stays held across both the name change and PropertiesChanged.
    PLGraphLockGuard guard(processor);
    property->Set(path);
    processor->PropertiesChanged();
}

QString PLFileDialogName(const char* current, const char* folder, const QString& name)
{
    return current && *current ? QString::fromUtf8(current) : QString::fromUtf8(folder) + QLatin1Char('/') + name;
}

// --- the file panel ----------------------------------------------------------------------

void PLFilePanel::Build(QWidget* parent, int x, int y, int width)
{
    FilePanel = new QFrame(parent);
    FilePanel->setGeometry(x, y, width, 24);
    FilePanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    FileIconImage = new QLabel(FilePanel);
    FileIconImage->setGeometry(4, 4, 16, 16);
    FileNameLabel = new QLabel(FilePanel);
    // The label stops 50 px short of the right edge to leave room for the two 23-px buttons. With
    // width 218 the label spans 24–168, the open button starts at 170 and the close button at 193.
    FileNameLabel->setGeometry(24, 5, width - 24 - 50, 14);
    FileOpenButton = new TDockToolbarButton(FilePanel);
    FileOpenButton->setGeometry(width - 48, 1, 23, 22);
    FileOpenButton->SetDisplayMode(dmGlyphOnly);
    FileOpenButton->SetGlyph(PLResourceBitmap("FILEOPEN"));
    FileOpenButton->setToolTip(QStringLiteral("Open File"));
    FileCloseButton = new TDockToolbarButton(FilePanel);
    FileCloseButton->setGeometry(width - 25, 1, 23, 22);
    FileCloseButton->SetDisplayMode(dmGlyphOnly);
    FileCloseButton->SetGlyph(PLResourceBitmap("FILECLOSE"));
    FileCloseButton->setToolTip(QStringLiteral("Close File"));
}

void PLFilePanel::Show(const char* path, bool good)
{
    // A null path is treated as empty. The name is shortened by measuring candidate strings in the
    // label's own font against the label's width. The icon is then chosen from the shortened text.
    const QFontMetrics metrics(FileNameLabel->font());
    const std::string shown = ShortenPathToWidth(
        path ? path : "",
        [&metrics](const std::string& text) { return metrics.horizontalAdvance(QString::fromStdString(text)); },
        FileNameLabel->width());
    FileNameLabel->setText(QString::fromStdString(shown));
    iconName = shown.empty() ? QStringLiteral("ZBLANK")
        : good               ? QStringLiteral("SMALLWAVEFILE")
                             : QStringLiteral("SMALLEXCLAMATION");
    FileIconImage->setPixmap(PLResourcePixmap(iconName.toStdString()));
}

void PLFilePanel::SetEnabled(bool enabled)
{
    for (QWidget* w : {static_cast<QWidget*>(FileCloseButton), static_cast<QWidget*>(FileOpenButton),
                       static_cast<QWidget*>(FileNameLabel), static_cast<QWidget*>(FileIconImage)})
        w->setEnabled(enabled);
}

// --- the editor --------------------------------------------------------------------------------

TSoundInForm::TSoundInForm(QWidget* owner, PLContraption* contraption_)
    : TContraptionForm(owner, contraption_), Processor(static_cast<PLSoundIn*>(contraption_->GetProcessor()))
{
    // Each lookup throws std::invalid_argument when the property is missing or has another type,
    // so construction fails if any one of these is absent.
    useADC = PLProcessorProperty<MGBoolProperty>(Processor, "UseADC");
    inputFile = PLProcessorProperty<MGCStringProperty>(Processor, "InputFile");
    fileIsGood = PLProcessorProperty<MGBoolProperty>(Processor, "FileIsGood");
    active = PLProcessorProperty<MGBoolProperty>(Processor, "Active");
    loop = PLProcessorProperty<MGBoolProperty>(Processor, "Loop");
    loopDelay = PLProcessorProperty<MGDoubleProperty>(Processor, "LoopDelay");
    autoRewind = PLProcessorProperty<MGBoolProperty>(Processor, "AutoRewind");
    location = PLProcessorProperty<MGDoubleProperty>(Processor, "Location");
    duration = PLProcessorProperty<MGDoubleProperty>(Processor, "Duration");

    setWindowTitle(QStringLiteral("Sound Input"));
    SetClientSize(ClientWidth, ClientHeight);
    QWidget* client = ClientArea();

    UseInputFileCheckBox = new QCheckBox(QStringLiteral("Use Input File"), client);
    UseInputFileCheckBox->setGeometry(8, 22, 120, 17);
    Label1 = new QLabel(QStringLiteral("File:"), client);
    Label1->setGeometry(8, 49, 24, 13);
    File.Build(client, 34, 44, 218);
    TrackBar1 = new QSlider(Qt::Horizontal, client);
    TrackBar1->setGeometry(4, 72, 252, 22);
    TrackBar1->setRange(0, TrackMax);
    // One page step is a tenth of the range (1000 of 10000).
    TrackBar1->setPageStep(TrackMax / 10);
    TrackBar1->setTickPosition(QSlider::NoTicks);
    DurationLabel = new QLabel(client);
    DurationLabel->setGeometry(100, 96, 152, 13);
    DurationLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    RewindCheckBox = new QCheckBox(QStringLiteral("Auto Rewind"), client);
    RewindCheckBox->setGeometry(8, 112, 90, 17);
    LoopCheckBox = new QCheckBox(QStringLiteral("Loop"), client);
    LoopCheckBox->setGeometry(104, 112, 60, 17);
    Label4 = new QLabel(QStringLiteral("Delay:"), client);
    Label4->setGeometry(8, 138, 34, 13);
    DelayNumberEdit = new KVNumberEdit(client);
    DelayNumberEdit->setGeometry(44, 134, 60, 21);
    // The edit works in seconds (0–600). LoopDelay holds milliseconds: the display multiplies by
    // 0.001 and the handler by 1000.
    DelayNumberEdit->SetMin(0);
    DelayNumberEdit->SetMax(600);
    DelayNumberEdit->SetIncrement(1);
    DelayNumberEdit->SetAutoIncrement(false);
    DelayLabel = new QLabel(QStringLiteral("(seconds)"), client);
    DelayLabel->setGeometry(108, 138, 50, 13);
    PlayStopButton = PLGlyphButton(client, 216, 118);
    SetPlayGlyph("PLAY");
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);

    openDialog.Title = QStringLiteral("Select a Soundfile...");
    openDialog.Options = ofReadOnly | ofHideReadOnly | ofPathMustExist | ofFileMustExist;

    connect(UseInputFileCheckBox, &QCheckBox::clicked, this, [this] { UseInputFileCheckBoxClick(); });
    connect(RewindCheckBox, &QCheckBox::clicked, this, [this] { RewindCheckBoxClick(); });
    connect(LoopCheckBox, &QCheckBox::clicked, this, [this] { LoopCheckBoxClick(); });
    PlayStopButton->OnClick = [this](QObject*) { PlayStopButtonClick(); };
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    // Only the user's moves seek: the timer's and UpdateDisplay's do not.
    connect(TrackBar1, &QSlider::sliderMoved, this, [this](int position) { TrackBar1Change(position); });
    // actionTriggered also reports page steps, arrow keys and wheel moves. SliderMove is skipped
    // here because drags already arrive through sliderMoved, so a drag seeks only once.
    connect(TrackBar1, &QSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderMove)
            TrackBar1Change(TrackBar1->sliderPosition());
    });
    DelayNumberEdit->OnChange = [this](QObject*, double) { DelayNumberEditChange(); };
    File.FileOpenButton->OnClick = [this](QObject*) { FileOpenButtonClick(); };
    File.FileCloseButton->OnClick = [this](QObject*) { FileCloseButtonClick(); };
    // Runs after all connections are made; if the processor is already active this starts the
    // timer.
    UpdateDisplay();
}

TSoundInForm::~TSoundInForm() = default;

void TSoundInForm::SetPlayGlyph(const char* name)
{
    playGlyph = QString::fromLatin1(name);
    PlayStopButton->SetGlyph(PLResourceBitmap(name));
}

void TSoundInForm::SetTrackPosition(int position)
{
    // The position is set with the slider's signals blocked while the blocker lives.
    const QSignalBlocker blocker(TrackBar1);
    TrackBar1->setValue(position);
}

int TSoundInForm::TrackPosition() const
{
    // A zero duration gives position 0 and avoids dividing by zero. Example: location 30000 with
    // duration 120000 gives 0.25 × 10000 = 2500; std::trunc drops any fraction.
    const double d = duration->Get();
    if (d == 0.0)
        return 0;
    return static_cast<int>(std::trunc(location->Get() / d * TrackMax));
}

void TSoundInForm::EnableFileControls(bool enabled)
{
    File.SetEnabled(enabled);
    for (QWidget* w :
         {static_cast<QWidget*>(DelayLabel), static_cast<QWidget*>(Label4), static_cast<QWidget*>(DelayNumberEdit),
          static_cast<QWidget*>(LoopCheckBox), static_cast<QWidget*>(RewindCheckBox),
          static_cast<QWidget*>(DurationLabel), static_cast<QWidget*>(TrackBar1), static_cast<QWidget*>(Label1)})
        w->setEnabled(enabled);
}

void TSoundInForm::UpdateDisplay()
{
    // The checkbox is the inverse of UseADC: checked means the file is used, not the device.
    UseInputFileCheckBox->setChecked(!useADC->Get());
    File.Show(inputFile->Get(), fileIsGood->Get());
    RewindCheckBox->setChecked(autoRewind->Get());
    LoopCheckBox->setChecked(loop->Get());
    // Milliseconds to seconds, e.g. 2500 becomes 2.5.
    DelayNumberEdit->SetValue(loopDelay->Get() * 0.001);
    DelayNumberEdit->UpdateText();
    // The timer is only started here, never stopped; when playback is inactive, Timer1Timer stops
    // it on its next tick.
    if (active->Get()) {
        SetPlayGlyph("PAUSE");
        Timer1->start();
    } else {
        SetPlayGlyph("PLAY");
    }
    int position = 0;
    if (fileIsGood->Get()) {
        // Play is possible only with a good file and with file input selected.
        PlayStopButton->setEnabled(UseInputFileCheckBox->isChecked());
        DurationLabel->setText(QStringLiteral("duration: ") +
                               QString::fromStdString(FormatSeconds(duration->Get() * 0.001)));
        position = TrackPosition();
    } else {
        PlayStopButton->setEnabled(false);
        DurationLabel->clear();
    }
    SetTrackPosition(position);
    EnableFileControls(UseInputFileCheckBox->isChecked());
    PLUpdateTransportControls();
}

// --- handlers ---------------------------------------------------------------------------------

void TSoundInForm::UseInputFileCheckBoxClick()
{
    const bool checked = UseInputFileCheckBox->isChecked();
    // Leaving file mode stops playback first, so the file does not keep playing while the device
    // is chosen.
    if (!checked && active->Get()) {
        active->Set(false);
        SetPlayGlyph("PLAY");
    }
    EnableFileControls(checked);
    PlayStopButton->setEnabled(checked && fileIsGood->Get());
    useADC->Set(!checked);
    ControlEdited();
    // The engine pointer may be null, so it is checked before asking the engine to restart when
    // the input choice changes its I/O.
    if (RealTimeEngine)
        RealTimeEngine->RestartIfIOChanged();
    PLUpdateTransportControls();
}

void TSoundInForm::RewindCheckBoxClick()
{
    autoRewind->Set(RewindCheckBox->isChecked());
    ControlEdited();
}

void TSoundInForm::LoopCheckBoxClick()
{
    loop->Set(LoopCheckBox->isChecked());
    ControlEdited();
}

// Pauses when active. Otherwise it starts playback only with a good file; with a bad file the
// click does nothing. Unlike the other handlers it does not call ControlEdited.
void TSoundInForm::PlayStopButtonClick()
{
    if (active->Get()) {
        active->Set(false);
        SetPlayGlyph("PLAY");
    } else if (fileIsGood->Get()) {
        active->Set(true);
        SetPlayGlyph("PAUSE");
        Timer1->start();
    }
}

void TSoundInForm::Timer1Timer()
{
    // The bar follows playback. Once Active has become false by any means, the glyph is reset and
    // the timer stops.
    SetTrackPosition(fileIsGood->Get() ? TrackPosition() : 0);
    if (!active->Get()) {
        SetPlayGlyph("PLAY");
        Timer1->stop();
    }
}

void TSoundInForm::TrackBar1Change(int position)
{
    // 0.0001 is 1 / TrackMax, so this undoes TrackPosition up to truncation: position 2500 with
    // duration 120000 seeks to 30000. With zero duration nothing is sought.
    const double d = duration->Get();
    if (d != 0.0)
        location->Set(d * position * 0.0001);
}

void TSoundInForm::DelayNumberEditChange()
{
    // Seconds to milliseconds, e.g. 2.5 becomes 2500.
    loopDelay->Set(DelayNumberEdit->Value() * 1000.0);
    ControlEdited();
}

void TSoundInForm::SetInputFile(const char* path)
{
    // UpdateDisplay runs after the processor has taken the new file up, so it reads the FileIsGood
    // and Duration that follow from it.
    PLSetFileProperty(Processor, inputFile, path);
    UpdateDisplay();
    ControlEdited();
}

void TSoundInForm::FileOpenButtonClick()
{
    // The dialog opens at the current file, or at "*.wav" in the remembered soundfile directory.
    // Cancelling changes nothing.
    openDialog.FileName = PLFileDialogName(inputFile->Get(), GetSoundfileDialogDirectory(), QStringLiteral("*.wav"));
    if (!openDialog.Execute())
        return;
    const QByteArray path = openDialog.FileName.toUtf8();
    // The chosen path is handed to SetSoundfileDialogDirectory before it becomes the input file.
    SetSoundfileDialogDirectory(path.constData());
    SetInputFile(path.constData());
}

// An empty name closes the file; the panel then shows the "ZBLANK" icon.
void TSoundInForm::FileCloseButtonClick() { SetInputFile(""); }
