/*
 * The "Export as Wave File..." dialog, which also drives the export. Execute runs the dialog, asks
 * for a file name, checks the target and its free space, and passes Run the path, from which Run
 * builds a request using the dialog's mode and lengths. Run shows a progress window and calls
 * PLExportAsWave with callbacks that update it. Length and space refusals show a stop message and
 * return to the dialog for new values, and other outcomes end the loop. PatternRadioButtonClick
 * keeps both edits in bars for the pattern mode and in seconds otherwise, converting their values
 * when the mode crosses between the two. When set, fileNameQuery, freeSpaceQuery and progress
 * replace the file dialog, the disk query and the progress window.
 */
#include "soundfile/ui/export_as_wave_form.h"

#include "engine/model/patch_document.h"
#include "forms/form_support.h"
#include "forms/help.h"
#include "soundfile/sound_file_paths.h"
#include "soundfile/ui/progress_form.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QShowEvent>

TExportAsWaveForm* ExportAsWaveForm = nullptr;

namespace {

// Keeps a window disabled while the export runs.
class DisabledWhile {
public:
    // The guard records whether the window was enabled, so the destructor restores that state
    // rather than always enabling it.
    explicit DisabledWhile(QWidget* w) : window(w), wasEnabled(w && w->isEnabled())
    {
        if (window)
            window->setEnabled(false);
    }
    ~DisabledWhile()
    {
        if (window)
            window->setEnabled(wasEnabled);
    }
    DisabledWhile(const DisabledWhile&) = delete;
    DisabledWhile& operator=(const DisabledWhile&) = delete;

private:
    // A QPointer becomes null if the window is deleted in the meantime, and the destructor then
    // skips it.
    QPointer<QWidget> window;
    bool wasEnabled;
};

// The file name the save dialog suggests: the document's name, "Untitled"
// while the document has no file.
QString SuggestedFileName(PLDocument& document)
{
    // A null or empty title gives "Untitled.wav".
    const char* title = document.GetTitle();
    return (title && *title ? QString::fromUtf8(title) : QStringLiteral("Untitled")) + QStringLiteral(".wav");
}

}  // namespace

TExportAsWaveForm::TExportAsWaveForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    // Only the first instance registers; the destructor clears the global only for that one.
    if (!ExportAsWaveForm)
        ExportAsWaveForm = this;
    setObjectName(QStringLiteral("ExportAsWaveForm"));
    setWindowTitle(QStringLiteral("Export as Wave File..."));
    setFont(PLFormFont());
    setFixedSize(ClientWidth, ClientHeight);

    Label5 = PLMakeLabel(this, 13, 14, QStringLiteral("Export:"));
    PatternRadioButton = new QRadioButton(QStringLiteral("&Clock Syncronised Pattern"), this);
    PatternRadioButton->setGeometry(57, 13, 200, 17);
    PatternRadioButton->setChecked(true);
    TimedSegmentRadioButton = new QRadioButton(QStringLiteral("&Timed Segment"), this);
    TimedSegmentRadioButton->setGeometry(57, 37, 200, 17);
    InputFileRadioButton = new QRadioButton(QStringLiteral("&Processed SoundIn File"), this);
    InputFileRadioButton->setGeometry(57, 61, 200, 17);
    SoundInDurationLabel = PLMakeLabel(this, 75, 86);
    PreRollLabel = PLMakeLabel(this, 13, 117, QStringLiteral("Pre-roll:"));
    // Pre-roll takes 0..1000 and record takes 0.1..10000, counted in bars or seconds according to
    // the mode.
    PreRollNumberEdit = new KVNumberEdit(this);
    PreRollNumberEdit->setGeometry(57, 114, 89, 21);
    PreRollNumberEdit->SetMin(0);
    PreRollNumberEdit->SetMax(1000);
    PreRollNumberEdit->SetIncrement(1);
    PreRollNumberEdit->SetAutoIncrement(false);
    PreRollNumberEdit->SetValue(0);
    PreRollUnitsLabel = PLMakeLabel(this, 152, 117, QStringLiteral("(bars)"));
    RecordLabel = PLMakeLabel(this, 13, 147, QStringLiteral("Record:"));
    RecordNumberEdit = new KVNumberEdit(this);
    RecordNumberEdit->setGeometry(57, 144, 89, 21);
    RecordNumberEdit->SetMin(0.1);
    RecordNumberEdit->SetMax(10000);
    RecordNumberEdit->SetIncrement(1);
    RecordNumberEdit->SetAutoIncrement(false);
    RecordNumberEdit->SetValue(1);
    RecordUnitsLabel = PLMakeLabel(this, 152, 147, QStringLiteral("(bars)"));
    ExportButton = new QPushButton(QStringLiteral("Export"), this);
    ExportButton->setGeometry(271, 10, 75, 25);
    ExportButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setGeometry(271, 38, 75, 25);
    HelpButton = new QPushButton(QStringLiteral("&Help"), this);
    HelpButton->setGeometry(271, 66, 75, 25);
    setTabOrder(PatternRadioButton, TimedSegmentRadioButton);
    setTabOrder(TimedSegmentRadioButton, InputFileRadioButton);
    setTabOrder(InputFileRadioButton, PreRollNumberEdit);
    setTabOrder(PreRollNumberEdit, RecordNumberEdit);
    setTabOrder(RecordNumberEdit, ExportButton);
    setTabOrder(ExportButton, CancelButton);
    setTabOrder(CancelButton, HelpButton);

    // All three buttons share one handler, which sets the units and converts the values for
    // whichever button is now checked.
    for (QRadioButton* b : {PatternRadioButton, TimedSegmentRadioButton, InputFileRadioButton})
        connect(b, &QRadioButton::clicked, this, [this] { PatternRadioButtonClick(); });
    connect(ExportButton, &QPushButton::clicked, this, [this] { ExportButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { reject(); });
    connect(HelpButton, &QPushButton::clicked, this, [this] { HelpButtonClick(); });
    PLCentreOnScreen(*this);
}

TExportAsWaveForm::~TExportAsWaveForm()
{
    if (ExportAsWaveForm == this)
        ExportAsWaveForm = nullptr;
}

void TExportAsWaveForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Shows that come from the window system rather than from the program do not refresh the
    // dialog.
    if (!e->spontaneous())
        FormShow();
}

void TExportAsWaveForm::FormShow()
{
    double durationMs = 0.0;
    // PLExportSoundInFile reports whether a SoundIn file can be exported and sets its duration;
    // without one, that option is disabled and its label cleared.
    if (PLExportSoundInFile(durationMs)) {
        InputFileRadioButton->setEnabled(true);
        PLSetCaption(SoundInDurationLabel, QString::fromStdString(PLExportSoundInDurationText(durationMs)));
    } else {
        InputFileRadioButton->setEnabled(false);
        PLSetCaption(SoundInDurationLabel, QString());
    }
    // This brings the unit labels and values in line with the checked mode.
    PatternRadioButtonClick();
}

PLExportMode TExportAsWaveForm::Mode() const
{
    if (PatternRadioButton->isChecked())
        return PLExportMode::Pattern;
    // When neither pattern nor SoundIn is checked, the mode is the timed segment.
    return InputFileRadioButton->isChecked() ? PLExportMode::SoundInFile : PLExportMode::TimedSegment;
}

void TExportAsWaveForm::PatternRadioButtonClick()
{
    PLDocument* document = shown ? shown : PLDocument::Instance();
    // Without any document, a fixed 918.75 samples per tick is used for conversion.
    const double samplesPerTick = document ? document->GetSamplesPerTick() : 918.75;
    const PLExportEdits edits{PreRollNumberEdit->Value(), RecordNumberEdit->Value()};
    if (PatternRadioButton->isChecked()) {
        PLSetCaption(PreRollUnitsLabel, QStringLiteral("(bars)"));
        PLSetCaption(RecordUnitsLabel, QStringLiteral("(bars)"));
        SoundInDurationLabel->hide();
        // patternMode records which units the edits hold, so values convert only when the mode
        // changes between bars and seconds; switching between timed segment and SoundIn file keeps
        // the seconds as they are.
        if (!patternMode) {
            const PLExportEdits bars = PLExportEditsToBars(edits, samplesPerTick);
            PreRollNumberEdit->SetValue(bars.preRoll);
            RecordNumberEdit->SetValue(bars.record);
        }
        patternMode = true;
    } else {
        PLSetCaption(PreRollUnitsLabel, QStringLiteral("(seconds)"));
        PLSetCaption(RecordUnitsLabel, QStringLiteral("(seconds)"));
        SoundInDurationLabel->show();
        if (patternMode) {
            const PLExportEdits seconds = PLExportEditsToSeconds(edits, samplesPerTick);
            PreRollNumberEdit->SetValue(seconds.preRoll);
            RecordNumberEdit->SetValue(seconds.record);
        }
        patternMode = false;
    }
    // The edits' shown text is refreshed after their values change.
    PreRollNumberEdit->UpdateText();
    RecordNumberEdit->UpdateText();
}

PLExportLength TExportAsWaveForm::Lengths(double samplesPerTick) const
{
    return PLExportFrames(Mode(), PLExportEdits{PreRollNumberEdit->Value(), RecordNumberEdit->Value()}, samplesPerTick);
}

// This custom result code, distinct from Accepted, is what Execute tests for after exec returns.
void TExportAsWaveForm::ExportButtonClick() { done(ExportResult); }

void TExportAsWaveForm::HelpButtonClick() { ShowHelpContext(HelpContext); }

QString TExportAsWaveForm::AskFileName(const QString& initial)
{
    // When set, fileNameQuery replaces the file dialog.
    if (fileNameQuery)
        return fileNameQuery(initial);
    QFileDialog save(parentWidget(), QStringLiteral("Save Pattern as..."));
    save.setOption(QFileDialog::DontUseNativeDialog, true);
    save.setAcceptMode(QFileDialog::AcceptSave);
    save.setNameFilter(QStringLiteral("Wave file (*.wav *.WAV)"));
    save.setDefaultSuffix(QStringLiteral("wav"));
    const QFileInfo file(initial);
    save.setDirectory(file.absolutePath());
    save.selectFile(file.fileName());
    // A cancelled dialog gives an empty name, which Execute treats as a cancel.
    if (save.exec() != QDialog::Accepted)
        return QString();
    return save.selectedFiles().value(0);
}

void TExportAsWaveForm::ShowMessage(QWidget* parent, const std::string& text, const std::string& caption, bool stopIcon)
{
    QMessageBox box(stopIcon ? QMessageBox::Critical : QMessageBox::NoIcon, QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::Ok, parent);
    box.exec();
}

PLExportResult TExportAsWaveForm::Execute(PLDocument* document, QWidget* mainWindow)
{
    PLDocument* played = document ? document : PLDocument::Instance();
    QWidget* main = mainWindow ? mainWindow : (parentWidget() ? parentWidget()->window() : nullptr);
    shown = played;
    PLExportResult result;
    // Cancelled stays the result whenever the dialog or the file dialog is dismissed.
    result.status = PLExportStatus::Cancelled;
    // A null document skips the dialog and returns Cancelled.
    while (played) {
        // The dialog's loop returns before the file is asked for and the
        // export runs.
        if (exec() != ExportResult)
            break;
        const QString path = AskFileName(QString::fromUtf8(GetOutputFileDialogDirectory()) + QLatin1Char('/') +
                                         SuggestedFileName(*played));
        if (path.isEmpty())
            break;
        // The path is stored before any check, so it is kept even when the export is refused.
        SetOutputFileDialogDirectory(path.toUtf8().constData());
        const PLExportLength lengths = Lengths(played->GetSamplesPerTick());
        const std::string file = path.toStdString();
        // When set, freeSpaceQuery replaces the disk query.
        const std::uint64_t free = freeSpaceQuery ? freeSpaceQuery(file) : QueryFreeDiskSpace(file);
        // PLExportCheckTarget gives TooLong or NoSpace for a length or space refusal, Finished
        // when the target can be used, and another status when the file cannot be made in that
        // folder.
        const PLExportResult refused = PLExportCheckTarget(file, lengths.recordFrames, free);
        if (refused.status == PLExportStatus::TooLong || refused.status == PLExportStatus::NoSpace) {
            ShowMessage(main, refused.message, refused.caption, true);
            continue;  // the dialog again, for new values
        }
        if (refused.status != PLExportStatus::Finished) {
            // The folder takes no file: said as a file that cannot be made.
            result = refused;
            ShowMessage(main, result.message, result.caption, false);
            break;
        }
        result = Run(*played, QString::fromStdString(file), main);
        // Length and space failures from the export itself also reopen the dialog.
        if (result.status == PLExportStatus::NoSpace || result.status == PLExportStatus::TooLong) {
            ShowMessage(main, result.message, result.caption, true);
            continue;
        }
        // NotCreated and WriteFailed get a message without a stop icon; Finished and Cancelled end
        // without one.
        if (result.status == PLExportStatus::NotCreated || result.status == PLExportStatus::WriteFailed)
            ShowMessage(main, result.message, result.caption, false);
        break;
    }
    // shown is cleared so that later clicks convert using the current document.
    shown = nullptr;
    // The main window is shown, raised and activated again, whatever the outcome.
    if (main) {
        main->show();
        main->raise();
        main->activateWindow();
    }
    return result;
}

PLExportResult TExportAsWaveForm::Run(PLDocument& document, const QString& path, QWidget* main)
{
    // An injected progress window is used first, then the program's global one; when neither
    // exists, a temporary one is made and deleted when Run returns.
    TProgressForm* window = progress ? progress : ProgressForm;
    std::unique_ptr<TProgressForm> own;
    if (!window) {
        own = std::make_unique<TProgressForm>(parentWidget());
        window = own.get();
    }
    // main stays disabled until Run returns; locals are destroyed in reverse order, so it is
    // re-enabled before a temporary progress window is deleted.
    const DisabledWhile disabled(main);
    // A window owned by the main window is disabled with it; the progress
    // window must stay usable, or its Cancel could not be pressed.
    window->setEnabled(true);

    PLExportRequest request;
    request.path = path.toStdString();
    request.mode = Mode();
    const PLExportLength lengths = Lengths(document.GetSamplesPerTick());
    request.preRollFrames = lengths.preRollFrames;
    request.recordFrames = lengths.recordFrames;

    PLExportCallbacks callbacks;
    // The callbacks capture window and path by reference, so they are valid only during this call.
    callbacks.stage = [&](PLExportStage stage) {
        switch (stage) {
        case PLExportStage::PreRolling:
            window->setWindowTitle(QStringLiteral("Exporting Wave File..."));
            window->Label1->setText(QStringLiteral("Pre-rolling..."));
            window->Label2->clear();
            window->Start();
            // processEvents lets the progress window paint before pre-rolling starts.
            QCoreApplication::processEvents();
            break;
        case PLExportStage::Writing:
            window->Label1->setText(QStringLiteral("Exporting to:"));
            window->Label2->setText(path);
            break;
        case PLExportStage::Cancelling:
            window->Label1->setText(QStringLiteral("Cancelling..."));
            window->Label2->clear();
            break;
        }
    };
    // Each progress report also processes events, which keeps the window live and lets a Cancel
    // click reach Cancelled.
    callbacks.progress = [&](float fraction) {
        window->SetProgress(fraction);
        QCoreApplication::processEvents();
    };
    // The export can poll this to learn of a press of Cancel.
    callbacks.cancelled = [&] { return window->Cancelled(); };
    PLExportResult result = PLExportAsWave(document, request, callbacks);
    // Finish runs whatever the result.
    window->Finish();
    return result;
}
