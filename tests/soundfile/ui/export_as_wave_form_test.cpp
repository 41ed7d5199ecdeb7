// The export dialog and the progress window: lengths by pattern and by
// time, the free-space refusal, cancelling, and a whole export while the
// main window stays unusable.

#include "tests/forms/engine_window_test_support.h"
#include "tests/forms/help_test_support.h"
#include "tests/platform/mount_namespace.h"

#include "soundfile/sound_file_paths.h"
#include "soundfile/ui/export_as_wave_form.h"
#include "soundfile/ui/progress_form.h"
#include "soundfile/wave_format.h"
#include "soundfile/wave_out_file.h"

#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <vector>

namespace {

// Fixture and tests for the export dialog and its progress window, run against a document whose
// test generator feeds both inputs of a sound output. SetUp builds that patch, gives the dialog
// the fixture's progress window, and swaps the save dialog for a query that records the suggested
// name and returns the fixture's path. When that query runs, it queues duringExport on the event
// loop, so the hook first runs once the export is underway. Export() relies on WhenModal: it sets
// the dialog's mode and lengths and clicks Export while Execute's modal run is up, then returns
// what Execute answered.
class ExportTest : public EngineUiTest {
protected:
    void SetUp() override
    {
        EngineUiTest::SetUp();
        // The generator's output 0 goes to both of the output's inputs, so each channel gets a
        // signal.
        PLContraption* gen = Make("TestGen");
        PLContraption* out = Make("SoundOut");
        document->Connect(gen, 0, out, 0);
        document->Connect(gen, 0, out, 1);
        mainWindow.resize(300, 200);
        mainWindow.show();
        form = std::make_unique<TExportAsWaveForm>(&mainWindow);
        form->SetProgressForm(&progress);
        path = folder.filePath(QStringLiteral("export.wav"));
        // Stands in for the save dialog. The initial name it is passed is kept for the test to
        // check, and an empty return is taken as a cancel (see
        // CancellingTheFileNameExportsNothing).
        form->SetFileNameQuery([this](const QString& initial) {
            initialName = initial;
            if (duringExport)
                QTimer::singleShot(0, duringExport);
            return path;
        });
    }
    void TearDown() override
    {
        // The dialog is deleted before the base fixture's TearDown runs, while mainWindow, its
        // parent, still exists.
        form.reset();
        EngineUiTest::TearDown();
    }
    static void Type(KVNumberEdit* edit, const QString& text)
    {
        // Selecting everything first makes the typed text replace the old value instead of being
        // added to it.
        edit->Edit()->selectAll();
        QTest::keyClicks(edit->Edit(), text);
    }
    // Runs the export after setting the dialog up; answers what it did.
    PLExportResult Export(QRadioButton* mode, const QString& preRoll, const QString& record)
    {
        // The lambda runs once Execute shows the dialog modally, so all the edits and the Export
        // click happen inside that modal run.
        WhenModal([=, this](QWidget* modal) {
            EXPECT_EQ(modal, form.get());
            mode->click();
            Type(form->PreRollNumberEdit, preRoll);
            Type(form->RecordNumberEdit, record);
            form->ExportButton->click();
        });
        return form->Execute(document.get());
    }
    std::uint32_t FramesInFile() const
    {
        SoundfileFormatInfo info;
        ReadWaveFormat(path.toLocal8Bit().constData(), info);
        // An unreadable or invalid file counts as zero frames, so a failed export fails the frame
        // checks instead of reading a garbage count.
        return info.valid ? info.frameCount : 0;
    }
    void WriteEarlierFile()
    {
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        // A known earlier content lets the cancel tests prove that a cancelled export left the old
        // file untouched.
        earlier.write("an earlier file");
    }
    QByteArray FileContents() const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // mainWindow is declared before progress, so it is built first and destroyed last. Otherwise
    // mainWindow's destructor would delete progress, which is a member and not a heap object.
    QWidget mainWindow;
    TProgressForm progress{&mainWindow};  // owned by the main window, as in the program
    std::unique_ptr<TExportAsWaveForm> form;
    QString path;
    QString initialName;
    std::function<void()> duringExport;  // started from the event loop as the export begins
};

}  // namespace

TEST_F(ExportTest, LengthsByPatternAndByTime)
{
    // At 918.75 samples per tick, the expected frame counts below follow from the document's
    // tempo.
    ASSERT_EQ(document->GetSamplesPerTick(), 918.75);  // 120 beats per minute
    form->show();
    struct Case {
        QRadioButton* mode;
        const char* preRoll;
        const char* record;
        std::uint64_t preRollFrames, recordFrames;
    };
    // The timed cases show 44100 frames per second: "2" gives 88200. The pattern cases show 88200
    // frames per bar: 4 bars give 352800, 1 bar of pre-roll gives 88200, and half a bar gives
    // 44100.
    const Case cases[] = {
        {form->PatternRadioButton, "0", "4", 0, 352800},
        {form->PatternRadioButton, "1", "0.5", 88200, 44100},
        {form->TimedSegmentRadioButton, "2", "8", 88200, 352800},
        {form->TimedSegmentRadioButton, "0", "0.1", 0, 4410},
    };
    for (const Case& c : cases) {
        c.mode->click();
        Type(form->PreRollNumberEdit, c.preRoll);
        Type(form->RecordNumberEdit, c.record);
        // Lengths only converts the dialog's values with the given samples per tick and writes
        // nothing, so no file is needed here.
        const PLExportLength lengths = form->Lengths(document->GetSamplesPerTick());
        EXPECT_EQ(lengths.preRollFrames, c.preRollFrames) << c.preRoll << " " << c.record;
        EXPECT_EQ(lengths.recordFrames, c.recordFrames) << c.preRoll << " " << c.record;
    }
    // Switching the units converts the edits: 4 bars are 8.001 seconds, and
    // back 4 bars again.
    form->PatternRadioButton->click();
    Type(form->RecordNumberEdit, "4");
    Type(form->PreRollNumberEdit, "1");
    form->TimedSegmentRadioButton->click();
    EXPECT_EQ(form->RecordUnitsLabel->text(), "(seconds)");
    EXPECT_DOUBLE_EQ(form->RecordNumberEdit->Value(), 8.001);
    EXPECT_DOUBLE_EQ(form->PreRollNumberEdit->Value(), 2.0);
    form->PatternRadioButton->click();
    EXPECT_EQ(form->RecordUnitsLabel->text(), "(bars)");
    EXPECT_DOUBLE_EQ(form->RecordNumberEdit->Value(), 4.0);
    EXPECT_DOUBLE_EQ(form->PreRollNumberEdit->Value(), 1.0);
    // Without a sound input playing a file, its mode is not offered.
    EXPECT_FALSE(form->InputFileRadioButton->isEnabled());
}

TEST_F(ExportTest, ExportsFourBarsWhileTheMainWindowIsUnusable)
{
    bool mainEnabled = true;
    bool progressShown = false;
    Qt::WindowModality modality = Qt::NonModal;
    QString title;
    // Samples the window states at a moment when the export is running, so the checks below can
    // compare them with the states after Execute returns.
    duringExport = [&] {
        mainEnabled = mainWindow.isEnabled();
        progressShown = progress.isVisible();
        modality = progress.windowModality();
        title = progress.windowTitle();
    };
    // The save query gets this folder with the document's name, "/somewhere/patch.wav", not the
    // old file name.
    SetOutputFileDialogDirectory("/somewhere/else.wav");
    const PLExportResult result = Export(form->PatternRadioButton, "0", "4");
    EXPECT_EQ(result.status, PLExportStatus::Finished);
    EXPECT_EQ(result.framesWritten, 352800u);
    EXPECT_EQ(FramesInFile(), 352800u);
    EXPECT_EQ(initialName, "/somewhere/patch.wav");  // the document's name
    // During the export: the main window disabled, the progress window
    // application-modal; afterwards both as before.
    EXPECT_FALSE(mainEnabled);
    EXPECT_TRUE(progressShown);
    EXPECT_EQ(modality, Qt::ApplicationModal);
    EXPECT_EQ(title, "Exporting Wave File...");
    EXPECT_TRUE(mainWindow.isEnabled());
    EXPECT_TRUE(mainWindow.isVisible());
    EXPECT_FALSE(progress.isVisible());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(progress.Label1->text(), "Exporting to:");
    EXPECT_EQ(progress.Label2->text(), path);
    // After the export, the remembered output folder is the one the file was written to.
    EXPECT_FLOAT_EQ(progress.Fraction(), 2.0f / 3.0f);  // 2 of 3 steps; the last part chunk counts none
    EXPECT_EQ(QString::fromUtf8(GetOutputFileDialogDirectory()), QDir(folder.path()).absolutePath());
}

TEST_F(ExportTest, TheSaveDialogSuggestsTheDocumentsName)
{
    form->SetFileNameQuery(nullptr);  // the save dialog itself
    // The save dialog should open in this folder, while the name it offers comes from the document
    // and not from "earlier.wav".
    SetOutputFileDialogDirectory(folder.filePath(QStringLiteral("earlier.wav")).toUtf8().constData());
    struct Case {
        const char* what;
        bool untitled;
        const char* name;
    };
    const Case cases[] = {{"a document read from patch.plh", false, "patch.wav"},
                          {"a new document", true, "Untitled.wav"}};
    for (const Case& c : cases) {
        if (c.untitled) {
            // New makes the document untitled, so the suggested name becomes "Untitled.wav".
            ASSERT_TRUE(document->New());
        }
        QString suggested, folderShown;
        // Nested waits: the outer one catches the dialog, and the inner one catches the file
        // dialog that the Export click opens. Escape closes the file dialog, which cancels the
        // whole export.
        WhenModal([&](QWidget*) {
            form->ExportButton->click();
            WhenModal([&](QWidget* dialog) {
                auto* save = qobject_cast<QFileDialog*>(dialog);
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                // If the file dialog or its name edit is not found, suggested stays empty and the
                // expectation below fails, so no check passes by accident.
                if (save && name) {
                    suggested = name->text();
                    folderShown = save->directory().absolutePath();
                }
                QTest::keyClick(dialog, Qt::Key_Escape);
            });
        });
        EXPECT_EQ(form->Execute(document.get()).status, PLExportStatus::Cancelled) << c.what;
        EXPECT_EQ(suggested, c.name) << c.what;
        EXPECT_EQ(folderShown, QDir(folder.path()).absolutePath()) << c.what;
    }
    // Neither case wrote the suggested file.
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("patch.wav"))));
}

TEST_F(ExportTest, NotEnoughFreeSpaceIsRefusedAndTheDialogShownAgain)
{
    // Every path is reported to have 1000000 bytes free, whatever drive it is on.
    form->SetFreeSpaceQuery([](const std::string&) { return std::uint64_t{1000000}; });
    // (300,321 + 2048) x 4 bytes do not fit; (220,500 + 2048) x 4 do.
    std::shared_ptr<PLSeenMessage> seen;
    bool shownAgain = false;
    // The inner wait and the message answer are set up before the first Export click. The refusal
    // then shows the message, and the dialog's second modal run is caught with the values still in
    // place.
    WhenModal([&](QWidget*) {
        form->TimedSegmentRadioButton->click();
        Type(form->RecordNumberEdit, "6.81");
        seen = AnswerNextMessage();
        WhenModal([&](QWidget* again) {
            shownAgain = again == form.get();
            EXPECT_DOUBLE_EQ(form->RecordNumberEdit->Value(), 6.81);  // the values stay
            Type(form->RecordNumberEdit, "5");
            form->ExportButton->click();
        });
        form->ExportButton->click();
    });
    const PLExportResult result = form->Execute(document.get());
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->caption, "Not enough disk space");
    // 6.81 s is 300321 frames, and (300321 + 2048) × 4 is 1209476 bytes, as the message says.
    // After the retry, 5 s is 220500 frames, which needs 890192 bytes.
    EXPECT_EQ(seen->text.toStdString(),
              "There is not enough space on the specified drive to export\rthe file. Reduce the export "
              "duration or select another drive.\n" +
                  path.toStdString() + ": No space left on device (1209476 bytes needed, 1000000 available)");
    EXPECT_EQ(seen->icon, QMessageBox::Critical);
    EXPECT_TRUE(shownAgain);
    EXPECT_EQ(result.status, PLExportStatus::Finished);
    EXPECT_EQ(FramesInFile(), 220500u);
}

// Exports into a read-only file system and into one with 300 kB free, both
// real (mounted for the test in a namespace of its own): each refusal names
// the file and gives the system's reason before anything is rendered; into
// the small one, a shorter export then fits.
TEST_F(ExportTest, AReadOnlyOrSmallFileSystemIsSaidWithTheFileAndTheTrueReason)
{
    // Outside a mount namespace, the test runs itself again inside one and only reports that run's
    // status. The mounting checks below run only in the child.
    if (!InMountNamespace()) {
        const int status = RunThisTestInMountNamespace();
        if (status == NoMountNamespace)
            GTEST_SKIP() << "the system makes no user and mount namespace to mount file systems in";
        EXPECT_EQ(status, 0) << "the test's run in its mount namespace failed (its output is above)";
        return;
    }
    const QString small = folder.filePath(QStringLiteral("small"));
    const QString readOnly = folder.filePath(QStringLiteral("read-only"));
    ASSERT_TRUE(QDir().mkpath(small) && QDir().mkpath(readOnly));
    // Two file systems of 300 KiB each. The last argument makes the second one read-only.
    ScopedScratchFileSystem smallFiles(small.toStdString(), 300 * 1024, false);
    ScopedScratchFileSystem readOnlyFiles(readOnly.toStdString(), 300 * 1024, true);
    ASSERT_TRUE(smallFiles.IsMounted()) << std::strerror(smallFiles.Error());
    ASSERT_TRUE(readOnlyFiles.IsMounted()) << std::strerror(readOnlyFiles.Error());

    // Two seconds into the read-only one: said as a file that cannot be
    // made, with the system's reason; nothing rendered.
    path = readOnly + QStringLiteral("/export.wav");
    std::shared_ptr<PLSeenMessage> seen;
    WhenModal([&](QWidget*) {
        form->TimedSegmentRadioButton->click();
        Type(form->RecordNumberEdit, "2");
        seen = AnswerNextMessage();
        form->ExportButton->click();
    });
    PLExportResult result = form->Execute(document.get());
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(result.status, PLExportStatus::NotCreated);
    EXPECT_EQ(seen->caption, "Ulmatra");
    EXPECT_EQ(seen->text.toStdString(),
              "An error occurred while saving the file.\n" + path.toStdString() + ": Read-only file system");
    // An empty progress label shows the progress window never started, so nothing was rendered
    // before the refusal.
    EXPECT_TRUE(progress.Label1->text().isEmpty());
    EXPECT_FALSE(QFile::exists(path));

    // Two seconds into the small one: not enough space, said with the file
    // and the system's reason; the dialog again, and half a second fits.
    path = small + QStringLiteral("/export.wav");
    bool shownAgain = false;
    seen.reset();
    WhenModal([&](QWidget*) {
        form->TimedSegmentRadioButton->click();
        Type(form->RecordNumberEdit, "2");
        seen = AnswerNextMessage();
        WhenModal([&](QWidget* again) {
            shownAgain = again == form.get();
            Type(form->RecordNumberEdit, "0.5");
            form->ExportButton->click();
        });
        form->ExportButton->click();
    });
    result = form->Execute(document.get());
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->caption, "Not enough disk space");
    const std::string said = seen->text.toStdString();
    // 2 s is 88200 frames, and (88200 + 2048) × 4 is 360992 bytes. The free count comes from the
    // real file system, so only the text before it and the closing text are compared.
    const std::string reason = "There is not enough space on the specified drive to export\rthe file. Reduce the "
                               "export duration or select another drive.\n" +
        path.toStdString() + ": No space left on device (360992 bytes needed, ";
    EXPECT_EQ(said.substr(0, reason.size()), reason);
    EXPECT_TRUE(said.ends_with(" available)")) << said;
    EXPECT_TRUE(shownAgain);
    EXPECT_EQ(result.status, PLExportStatus::Finished);
    // 0.5 s at 44100 frames per second is 22050 frames.
    EXPECT_EQ(FramesInFile(), 22050u);
}

TEST_F(ExportTest, AFileThatCannotBeMadeIsNamedWithTheSystemsReason)
{
    // The folder chosen is gone by the time the export writes.
    path = folder.filePath(QStringLiteral("gone/export.wav"));
    // The message box is answered once it shows, whatever modal window
    // (the progress window) comes before it.
    auto seen = std::make_shared<PLSeenMessage>();
    QTimer poll;
    // Every 5 ms, this checks which modal widget is active and acts only when it is a message box.
    // While the progress window is the modal one, each tick does nothing.
    QObject::connect(&poll, &QTimer::timeout, [seen] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen->caption = box->windowTitle();
            seen->text = box->text();
            box->close();
        }
    });
    WhenModal([&](QWidget*) {
        form->TimedSegmentRadioButton->click();
        Type(form->RecordNumberEdit, "1");
        poll.start(5);
        form->ExportButton->click();
    });
    const PLExportResult result = form->Execute(document.get());
    // Stopped after Execute returns, so the timer cannot close a message box shown later.
    poll.stop();
    EXPECT_EQ(result.status, PLExportStatus::NotCreated);
    EXPECT_EQ(seen->caption, "Ulmatra");
    EXPECT_EQ(seen->text, "An error occurred while saving the file.\n" + path + ": No such file or directory");
    EXPECT_TRUE(mainWindow.isVisible());
}

TEST_F(ExportTest, CancelInThePreRollCreatesNoFile)
{
    WriteEarlierFile();
    // Cancel is clicked as soon as the export begins. With 10 bars of pre-roll, that is well
    // before any recording.
    duringExport = [this] { QTest::mouseClick(progress.Button1, Qt::LeftButton); };
    const PLExportResult result = Export(form->PatternRadioButton, "10", "1");
    EXPECT_EQ(result.status, PLExportStatus::Cancelled);
    EXPECT_EQ(FileContents(), "an earlier file");
    // Only the document and the earlier file remain, so a cancel leaves no partial file beside
    // them.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList({"export.wav", "patch.plh"}));
    EXPECT_TRUE(mainWindow.isEnabled());
}

TEST_F(ExportTest, CancelWhileRecordingLeavesNoFileAndKeepsTheEarlierOne)
{
    WriteEarlierFile();
    // The first pass of the event loop after a chunk has been written.
    auto* watch = new QTimer(form.get());
    QObject::connect(watch, &QTimer::timeout, [this, watch] {
        // Waits until the label shows a real export and the fraction has moved, meaning at least
        // one chunk has been written, then cancels once.
        if (progress.Label1->text() == "Exporting to:" && progress.Fraction() > 0.0f) {
            QTest::mouseClick(progress.Button1, Qt::LeftButton);
            watch->stop();
        }
    });
    // A zero interval fires on every pass of the event loop while the export runs.
    duringExport = [watch] { watch->start(0); };
    const PLExportResult result = Export(form->PatternRadioButton, "0", "20");
    EXPECT_EQ(result.status, PLExportStatus::Cancelled);
    // After a cancel, the progress window is left showing "Cancelling..." with the file label
    // cleared.
    EXPECT_EQ(progress.Label1->text(), "Cancelling...");
    EXPECT_TRUE(progress.Label2->text().isEmpty());
    EXPECT_EQ(FileContents(), "an earlier file");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList({"export.wav", "patch.plh"}));
}

TEST_F(ExportTest, TheProgressWindowTakesTheUsersCancelWhileTheMainWindowIsDisabled)
{
    // A long timed segment, stopped once a few chunks are written: by the
    // Cancel button, and by Escape on the progress window.
    const struct {
        const char* what;
        std::function<void(TProgressForm&)> cancel;
    } cases[] = {
        {"Cancel", [](TProgressForm& p) { QTest::mouseClick(p.Button1, Qt::LeftButton); }},
        {"Escape", [](TProgressForm& p) { QTest::keyClick(&p, Qt::Key_Escape); }},
    };
    for (const auto& c : cases) {
        bool mainEnabled = true;
        bool progressEnabled = false;
        // A new timer is made for each case so that each one stops itself after its single cancel.
        // All of them are parented to the form.
        auto* watch = new QTimer(form.get());
        QObject::connect(watch, &QTimer::timeout, [&, watch] {
            // A fraction of 0.1 of a 60-second segment means some chunks have already been
            // written.
            if (progress.Label1->text() != "Exporting to:" || progress.Fraction() < 0.1f)
                return;
            watch->stop();
            mainEnabled = mainWindow.isEnabled();
            // The main window is checked disabled while the progress window's button stays usable,
            // which shows the cancel reaches the progress window alone.
            progressEnabled = progress.Button1->isEnabled();
            c.cancel(progress);
        });
        duringExport = [watch] { watch->start(0); };
        const PLExportResult result = Export(form->TimedSegmentRadioButton, "0", "60");
        EXPECT_FALSE(mainEnabled) << c.what;
        EXPECT_TRUE(progressEnabled) << c.what;
        EXPECT_EQ(result.status, PLExportStatus::Cancelled) << c.what;
        EXPECT_FALSE(QFile::exists(path)) << c.what;
        EXPECT_TRUE(mainWindow.isEnabled()) << c.what;
    }
}

TEST_F(ExportTest, CancellingTheFileNameExportsNothing)
{
    // An empty name from the query counts as cancelling the save, so Execute answers Cancelled and
    // writes nothing.
    form->SetFileNameQuery([](const QString&) { return QString(); });
    const PLExportResult result = Export(form->PatternRadioButton, "0", "1");
    EXPECT_EQ(result.status, PLExportStatus::Cancelled);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(mainWindow.isVisible());
}

TEST_F(ExportTest, TheProgressBarGrowsByCells)
{
    struct Case {
        int width;
        float fraction;
        int cells;
    };
    // The cases show that a partly filled cell counts as a whole one: of 35 cells at width 283,
    // 0.01 gives 1 and 0.5 gives 18. A width of 7 fits no cell at all.
    const Case cases[] = {{283, 0.0f, 0}, {283, 0.01f, 1}, {283, 0.5f, 18}, {283, 1.0f, 35}, {7, 1.0f, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(TProgressForm::CellCount(c.width, c.fraction), c.cells) << c.width << " " << c.fraction;

    progress.Start();
    EXPECT_TRUE(progress.Animate1->Active());
    EXPECT_EQ(progress.Animate1->FrameCount(), 27);
    progress.SetProgress(0.5f);
    ASSERT_EQ(progress.PaintBox1->width(), 283);
    const QImage bar = progress.PaintBox1->grab().toImage();
    const QColor highlight = progress.palette().color(QPalette::Highlight);
    // Cell n covers x from 1 + 8(n − 1) to 6 + 8(n − 1). Cell 18 therefore ends at 142, and x 145,
    // where cell 19 would start, stays unfilled.
    EXPECT_EQ(bar.pixelColor(1, 1), highlight);               // the first cell, x 1 to 6
    EXPECT_NE(bar.pixelColor(7, 1), highlight);               // the gap
    EXPECT_EQ(bar.pixelColor(1 + 17 * 8 + 5, 5), highlight);  // the 18th cell
    EXPECT_NE(bar.pixelColor(1 + 18 * 8, 5), highlight);      // no 19th
    EXPECT_NE(bar.pixelColor(1, 0), highlight);               // rows 1 .. height - 2
    // Closing asks to cancel; the window stays until Finish.
    progress.close();
    EXPECT_TRUE(progress.isVisible());
    EXPECT_TRUE(progress.Cancelled());
    progress.SetProgress(1.0f);
    // By the time progress reaches 1.0, the animation is no longer running.
    EXPECT_FALSE(progress.Animate1->Active());
    progress.Finish();
    EXPECT_FALSE(progress.isVisible());
}

TEST_F(ExportTest, TheProcessedSoundInFileIsOfferedWhileTheSoundInputPlaysAFile)
{
    const QString wave = folder.filePath("in.wav");
    {
        // 66150 frames at 44100 frames per second is the 1.50 seconds the label reports below.
        PLWaveOutFile file(wave.toLocal8Bit().constData(), 44100, 2, true);
        std::vector<short> samples(66150 * 2, 100);
        file.Write(samples.data(), 66150);
        ASSERT_TRUE(file.Close());
    }
    PLContraption* in = Make("SoundIn");
    document->Connect(in, 0, document->GetContraption(1), 0);
    MGPropertyTable* table = in->GetProcessor()->GetPropertyTable();
    form->show();
    // While the input reads a device, there is no file whose processed sound could be offered.
    EXPECT_FALSE(form->InputFileRadioButton->isEnabled());  // the device
    form->hide();
    {
        // The property changes and PropertiesChanged are made while holding the guard on this
        // processor.
        PLGraphLockGuard guard(in->GetProcessor());
        static_cast<MGBoolProperty*>(table->FindProperty("UseADC"))->Set(false);
        static_cast<MGCStringProperty*>(table->FindProperty("InputFile"))->Set(wave.toLocal8Bit().constData());
        in->GetProcessor()->PropertiesChanged();
    }
    form->show();
    EXPECT_TRUE(form->InputFileRadioButton->isEnabled());
    EXPECT_EQ(form->SoundInDurationLabel->text(), "SoundIn file duration is 1.50 seconds");
    // The duration text is filled in already but stays hidden until the input-file mode is chosen.
    EXPECT_FALSE(form->SoundInDurationLabel->isVisibleTo(form.get()));
    form->InputFileRadioButton->click();
    EXPECT_TRUE(form->SoundInDurationLabel->isVisibleTo(form.get()));
    EXPECT_EQ(form->Mode(), PLExportMode::SoundInFile);
    // In this mode, the pre-roll is given in seconds.
    EXPECT_EQ(form->PreRollUnitsLabel->text(), "(seconds)");
}

TEST_F(ExportTest, HelpOpensTheExportPage)
{
    PLShippedHelp help(QStringLiteral(ULMATRA_TEST_DATA "/../../../app/help"));
    form->show();
    QTest::mouseClick(form->HelpButton, Qt::LeftButton);
    // Exactly one page is opened, and it is the export page.
    EXPECT_EQ(help.Take(), std::vector<std::string>({"export-as-wave-file.html"}));
}
