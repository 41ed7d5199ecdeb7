/*
 * Builds a non-native Qt file dialog for WAVE files, adds a preview panel under its own controls,
 * and routes the dialog's selection changes, confirmation and Play button to the PLSoundfileDialog
 * object. SelectionChanged reads each selected file's header with ReadWaveFormat to fill the panel
 * and, with Auto play checked, starts a preview. AcceptFile repeats the header test when a file is
 * confirmed and explains any refusal. Previews run on the chosen engine, and the engine reports
 * their end as a router message registered under a private anchor object. dialog, panel and
 * current hold values only while Execute runs, and the handlers that touch the panel test it
 * first.
 */
#include "soundfile/ui/soundfile_dialog.h"

#include "engine/realtime/realtime_engine.h"
#include "forms/engine_message_router.h"

#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

#include <cmath>
#include <exception>
#include <string>

namespace {

// The file dialog with the confirmation test in front of its accept.
class PLSoundfileFileDialog final : public QFileDialog {
public:
    PLSoundfileFileDialog(PLSoundfileDialog& owner_, QWidget* parent) : QFileDialog(parent), owner(owner_) {}

    // Only an existing regular file is tested; a new name typed for saving goes straight to the
    // base accept. Returning without calling it keeps the dialog open after AcceptFile's message.
    void accept() override
    {
        const QString path = selectedFiles().value(0);
        if (QFileInfo(path).isFile() && !owner.AcceptFile(path))
            return;
        QFileDialog::accept();
    }

private:
    PLSoundfileDialog& owner;
};

// Top-left alignment makes a label taller than one line, such as the duration caption, start its
// text at the top.
QLabel* PanelLabel(QWidget* parent, int x, int y, int w, int h, const QString& text = QString())
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(x, y, w, h);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

}  // namespace

// Example: 44100 Hz, 16 bits, 2 channels gives "44100.00 Hz, 16 bit, stereo."; a 6-channel file
// reads "6 channels".
QString SoundfileFormatText(const SoundfileFormatInfo& info)
{
    const QString bits = info.format == PLSampleFormat8 ? QStringLiteral("8 bit")
        : info.format == PLSampleFormat16               ? QStringLiteral("16 bit")
                                                        : QStringLiteral("?");
    const QString channels = info.channels == 1 ? QStringLiteral("mono")
        : info.channels == 2                    ? QStringLiteral("stereo")
                                                : QStringLiteral("%1 channels").arg(info.channels);
    return QStringLiteral("%1 Hz, %2, %3.").arg(info.sampleRate, 0, 'f', 2).arg(bits, channels);
}

QString SoundfileDurationText(const SoundfileFormatInfo& info)
{
    // A zero rate gives "00:00.000" instead of dividing by zero; milliseconds are truncated, not
    // rounded.
    const double t = info.sampleRate > 0.0 ? info.frameCount / info.sampleRate : 0.0;
    const auto s = static_cast<long long>(std::trunc(t));
    const auto ms = static_cast<long long>(std::trunc((t - static_cast<double>(s)) * 1000.0));
    const long long h = s / 3600;
    // m counts all minutes, so the hour form subtracts 60 * h. Example: t = 3725.5 gives h 1, m
    // 62, s 3725, which is "01:02:05.500"; 5,000,000 frames at 44100 Hz give 113.378 s, which is
    // "01:53.378". Width 2 is a minimum, so 100 hours or more print three digits.
    const long long m = s / 60;
    auto two = [](long long v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    const QString tail = two(s - 60 * m) + QLatin1Char('.') + QStringLiteral("%1").arg(ms, 3, 10, QLatin1Char('0'));
    if (h > 0)
        return two(h) + QLatin1Char(':') + two(m - 60 * h) + QLatin1Char(':') + tail;
    return two(m) + QLatin1Char(':') + tail;
}

QString SoundfileUnsupportedText(const SoundfileFormatInfo& info, const std::string& reason)
{
    const QString opened = QStringLiteral("The file could not be opened because ");
    const QString reads = QStringLiteral(", and Ulmatra reads only 8- or 16-bit PCM WAVE files.");
    const QString convert =
        QStringLiteral(" To open this file, first convert it to 8- or 16-bit PCM using a sound editor.");
    const int bits = info.bitsPerSample;
    // Examine stores the tag and bit depth before it checks them, so a refused encoding gets its
    // own message. The cases that break fall through to the general text, which carries the
    // reader's own reason.
    switch (info.formatTag) {
    case 0:  // no format read: not a WAVE, or a damaged one
        break;
    case PLWaveTagPCM:
        // PCM at 8 or 16 bits was refused for another cause (rate, channels, data chunk), so it
        // takes the general text.
        if (bits != 8 && bits != 16)
            return opened + QStringLiteral("its samples are %1-bit PCM").arg(bits) + reads + convert;
        break;  // the encoding is read: something else is wrong
    case PLWaveTagFloat:
        return opened + QStringLiteral("its samples are %1-bit floating point").arg(bits) + reads + convert;
    case PLWaveTagExtensible:
        return opened +
            QStringLiteral("it is stored in the extensible WAVE format (WAVE_FORMAT_EXTENSIBLE), and Ulmatra "
                           "reads only plain 8- or 16-bit PCM WAVE files. To open this file, first save it as a "
                           "plain 8- or 16-bit PCM WAVE file using a sound editor.");
    default:
        return opened +
            QStringLiteral("it uses a compression format (format tag %1) not supported by Ulmatra")
                .arg(info.formatTag) +
            QStringLiteral(", which reads only 8- or 16-bit PCM WAVE files.") + convert;
    }
    return QStringLiteral("The file could not be opened because it is not a WAVE file that Ulmatra can read: %1. "
                          "Ulmatra reads 8- or 16-bit PCM WAVE files with 1 to %2 channels.")
        .arg(QString::fromStdString(reason))
        .arg(PLMaxSoundfileChannels);
}

// --- the panel ------------------------------------------------------------------------

PLSoundfilePreviewPanel::PLSoundfilePreviewPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PLLOADSOUNDFILECHILD"));
    setFixedSize(PanelWidth, PanelHeight);
    // Dialog units of "MS Sans Serif" 8 pt: 1.5 pixels across, 1.625 down.
    FormatCaption = PanelLabel(this, 7, 0, 82, 19, QStringLiteral("File format:"));
    FormatLabel = PanelLabel(this, 82, 0, 225, 19);
    DurationCaption = PanelLabel(this, 7, 24, 82, 43, QStringLiteral("File duration:"));
    DurationLabel = PanelLabel(this, 82, 24, 150, 28);
    AutoPlayBox = new QCheckBox(QStringLiteral("Auto play"), this);
    AutoPlayBox->setGeometry(250, 19, 75, 22);
    PlayButton = new QPushButton(QStringLiteral("Play"), this);
    PlayButton->setGeometry(333, 19, 75, 22);
    PlayButton->setEnabled(false);
    PlayButton->setAutoDefault(false);
}

// --- the dialog -----------------------------------------------------------------------

PLSoundfileDialog::PLSoundfileDialog(bool isSave) : IsSave(isSave), anchor(std::make_unique<QObject>()) {}

// router is a QPointer, so it is null when the router object is gone and no call reaches it;
// previewId is nonzero only after a registration.
PLSoundfileDialog::~PLSoundfileDialog()
{
    if (router && previewId)
        router->Unregister(previewId);
}

// Can answer null when neither is set; every caller tests for that.
TRealTimeEngine* PLSoundfileDialog::PreviewEngine() const { return Engine ? Engine : RealTimeEngine; }

// Registers lazily and registers again whenever the router instance differs from the remembered
// one, including when the old one was destroyed and the QPointer went null. Answers 0 while no
// router exists.
std::uintptr_t PLSoundfileDialog::PreviewWindow()
{
    PLEngineMessageRouter* now = PLEngineMessageRouter::Instance();
    if (now != router.data()) {
        router = now;
        previewId = 0;
        if (now)
            previewId = now->Register(anchor.get(), [this](const PLEngineMessage& message) {
                if (message.message == PLPreviewEndedMessage)
                    PreviewEnded();
            });
    }
    return previewId;
}

bool PLSoundfileDialog::Execute()
{
    PLSoundfileFileDialog fileDialog(*this, QApplication::activeWindow());
    dialog = &fileDialog;
    // Only Qt's own widget dialog has a QGridLayout the panel can be added to; with a native
    // dialog the qobject_cast below would fail and no panel would show.
    fileDialog.setOption(QFileDialog::DontUseNativeDialog, true);
    fileDialog.setWindowTitle(Title.isEmpty() ? (IsSave ? QStringLiteral("Save As") : QStringLiteral("Open")) : Title);
    fileDialog.setNameFilter(QStringLiteral("Wave file (*.wav *.WAV)"));
    fileDialog.setDefaultSuffix(QStringLiteral("wav"));
    fileDialog.setAcceptMode(IsSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    fileDialog.setFileMode((Options & ofFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // The overwrite question is asked only when the caller sets ofOverwritePrompt.
    fileDialog.setOption(QFileDialog::DontConfirmOverwrite, !(Options & ofOverwritePrompt));
    const QFileInfo initial(FileName);
    if (FileName.endsWith(QStringLiteral("*.wav"), Qt::CaseInsensitive)) {
        fileDialog.setDirectory(initial.path());
    } else if (!FileName.isEmpty()) {
        fileDialog.setDirectory(initial.absolutePath());
        fileDialog.selectFile(initial.fileName());
    }

    PLSoundfilePreviewPanel previewPanel;
    panel = &previewPanel;
    // The panel takes a new row below all existing rows and spans every column.
    if (auto* grid = qobject_cast<QGridLayout*>(fileDialog.layout()))
        grid->addWidget(&previewPanel, grid->rowCount(), 0, 1, grid->columnCount());
    QObject::connect(&fileDialog, &QFileDialog::currentChanged,
                     [this](const QString& path) { SelectionChanged(path); });
    QObject::connect(previewPanel.PlayButton, &QPushButton::clicked, [this] { PlayButtonClick(); });

    // Centred across the screen, its top a third of the free height down.
    fileDialog.adjustSize();
    // Example: a 1920x1080 screen and an 800x600 dialog put its corner at (560, 160). Without a
    // primary screen Qt's own placement stays.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        fileDialog.move(area.x() + (area.width() - fileDialog.width()) / 2,
                        area.y() + (area.height() - fileDialog.height()) / 3);
    }

    const bool chosen = fileDialog.exec() == QDialog::Accepted;
    // Runs on cancel too, so nothing keeps playing after the dialog closes.
    StopPreview();
    if (chosen)
        FileName = fileDialog.selectedFiles().value(0);
    // The panel goes before the dialog that holds it.
    previewPanel.setParent(nullptr);
    // These point at objects on this stack frame; clearing them makes later handler calls return
    // early instead of touching destroyed widgets.
    panel = nullptr;
    dialog = nullptr;
    current.clear();
    return chosen;
}

void PLSoundfileDialog::StopPreview()
{
    if (TRealTimeEngine* engine = PreviewEngine())
        engine->StopPreview();
}

// A failure arrives either as false with a text in failure or as a thrown std::exception; both end
// in one warning, parented to the file dialog, and the button back at "Play".
void PLSoundfileDialog::StartPreview(const QString& path, const SoundfileFormatInfo* info)
{
    TRealTimeEngine* engine = PreviewEngine();
    if (!engine || !panel)
        return;
    std::string failure;
    bool started = false;
    try {
        started = engine->StartPreview(PreviewWindow(), path.toLocal8Bit().constData(), info, &failure);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (started) {
        // The button's text doubles as the play state that PlayButtonClick reads.
        panel->PlayButton->setText(QStringLiteral("Stop"));
        return;
    }
    panel->PlayButton->setText(QStringLiteral("Play"));
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Ulmatra"),
                    QStringLiteral("The file cannot be played: %1").arg(QString::fromStdString(failure)),
                    QMessageBox::Ok, dialog);
    box.exec();
}

void PLSoundfileDialog::SelectionChanged(const QString& path)
{
    // Any selection change stops the preview, even a move onto a folder.
    StopPreview();
    if (!panel)
        return;
    panel->PlayButton->setText(QStringLiteral("Play"));
    // current and the labels keep the previous file's values in this case.
    if (path.isEmpty() || QFileInfo(path).isDir())
        return;  // no file to show: the panel stays as it was
    current = path;
    SoundfileFormatInfo info;
    ReadWaveFormat(path.toLocal8Bit().constData(), info);
    if (info.valid) {
        panel->FormatLabel->setText(SoundfileFormatText(info));
        panel->DurationLabel->setText(SoundfileDurationText(info));
        panel->PlayButton->setEnabled(true);
        // Auto play passes the header just read.
        if (panel->AutoPlayBox->isChecked())
            StartPreview(path, &info);
    } else {
        // current still takes this path, but Play is disabled, so it cannot be started.
        panel->FormatLabel->setText(QStringLiteral("Unknown"));
        panel->DurationLabel->clear();
        panel->PlayButton->setEnabled(false);
    }
}

bool PLSoundfileDialog::AcceptFile(const QString& path)
{
    StopPreview();
    if (panel)
        panel->PlayButton->setText(QStringLiteral("Play"));
    // accept already tests this, but the method is public and callable without the dialog.
    if (!QFileInfo(path).isFile())
        return true;  // a new file (save): accepted without tests
    SoundfileFormatInfo info;
    std::string reason;
    ReadWaveFormat(path.toLocal8Bit().constData(), info, &reason);
    if (!info.valid) {
        QMessageBox box(QMessageBox::Warning, QString::fromLatin1(UnsupportedCaption),
                        SoundfileUnsupportedText(info, reason), QMessageBox::Ok, dialog);
        box.exec();
        return false;
    }
    // With no OnAcceptFile set, every readable file is accepted.
    return !OnAcceptFile || OnAcceptFile(info);
}

void PLSoundfileDialog::PlayButtonClick()
{
    if (!panel)
        return;
    // "Play" starts and "Stop" stops; starting passes no format and needs a selected path.
    if (panel->PlayButton->text().startsWith(QLatin1Char('P'))) {
        if (!current.isEmpty())
            StartPreview(current, nullptr);
    } else {
        StopPreview();
        panel->PlayButton->setText(QStringLiteral("Play"));
    }
}

// Called from the router message; resetting the text lets the next click start again.
void PLSoundfileDialog::PreviewEnded()
{
    StopPreview();
    if (panel)
        panel->PlayButton->setText(QStringLiteral("Play"));
}
