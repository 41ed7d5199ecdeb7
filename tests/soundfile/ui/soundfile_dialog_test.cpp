// The sound-file dialog: its preview panel's texts for files made by sox,
// the refusal of a file it cannot read, and previews that start, end and
// fail, against an engine on test devices.

#include "tests/forms/engine_window_test_support.h"

#include "soundfile/ui/soundfile_dialog.h"
#include "soundfile/wave_out_file.h"

#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QListView>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <chrono>
#include <thread>
#include <vector>

namespace {

// Each test gets an open-soundfile dialog tied to the test engine, and helpers that write WAVE
// files into the fixture's folder and select them from inside the running dialog.
class SoundfileDialogTest : public EngineUiTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first so that the engine exists before the dialog is pointed at it.
        EngineUiTest::SetUp();
        dialog.Engine = engine.get();
        dialog.Options = ofReadOnly | ofHideReadOnly | ofPathMustExist | ofFileMustExist;
        dialog.Title = QStringLiteral("Select a Soundfile...");
    }
    // A file made by sox from its arguments (after "-n"); empty without sox.
    QString Sox(const char* name, const QStringList& format, const QStringList& effects)
    {
        // findExecutable gives an empty string when sox is not on the path, and callers then skip
        // the test.
        const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
        if (sox.isEmpty())
            return QString();
        const QString path = folder.filePath(QString::fromLatin1(name));
        QStringList arguments{QStringLiteral("-n")};
        arguments << format << path << effects;
        // execute blocks until sox exits. Its exit code is ignored; whether the file exists
        // decides the result. For example, Sox("eight.wav", {"-r","48000","-b","8","-c","1"},
        // {"trim","0","0.25"}) runs sox -n -r 48000 -b 8 -c 1 <folder>/eight.wav trim 0 0.25.
        QProcess::execute(sox, arguments);
        return QFileInfo::exists(path) ? path : QString();
    }
    // Writes frames frames of constant samples (2000) through the project's own writer, so these
    // cases need no sox. For example, 2205 frames at 22050 Hz is 100 ms.
    QString Wave(const char* name, int rate, int channels, std::uint32_t frames)
    {
        const QString path = folder.filePath(QString::fromLatin1(name));
        PLWaveOutFile file(path.toLocal8Bit().constData(), rate, static_cast<std::uint16_t>(channels), true);
        // The sample count is frames times channels. The size_t casts do the product outside int.
        std::vector<short> samples(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels), 2000);
        file.Write(samples.data(), frames);
        // A failed close shows up here as a test failure rather than later as a wrong format text.
        EXPECT_TRUE(file.Close());
        return path;
    }
    // Runs the dialog; inside, select each file in turn and call check.
    void WithDialog(const std::function<void()>& inside)
    {
        dialog.FileName = folder.path() + QStringLiteral("/*.wav");
        // The callback runs once the dialog is modal. Rejecting it ends Execute with false, which
        // is checked below.
        WhenModal([&](QWidget* modal) {
            EXPECT_EQ(modal, dialog.Dialog());
            inside();
            dialog.Dialog()->reject();
        });
        EXPECT_FALSE(dialog.Execute());
    }
    // The user clicks the file in the dialog's list.
    void Select(const QString& path)
    {
        // An ASSERT in this void helper returns only from Select, not from the calling test.
        auto* list = dialog.Dialog()->findChild<QListView*>(QStringLiteral("listView"));
        ASSERT_NE(list, nullptr);
        auto* model = qobject_cast<QFileSystemModel*>(list->model());
        ASSERT_NE(model, nullptr);
        list->setCurrentIndex(model->index(path));
        // Processing events lets the panel handle the selection change before the caller reads its
        // labels.
        QCoreApplication::processEvents();
    }
    // Dereferenced without a check, so it is used only while the dialog is running.
    PLSoundfilePreviewPanel& Panel() const { return *dialog.Panel(); }

    PLOpenSoundfileDialog dialog;
};

}  // namespace

TEST_F(SoundfileDialogTest, ShowsTheFormatAndDurationOfTheSelectedFile)
{
    struct Case {
        QString path;
        const char* format;
        const char* duration;
    };
    // 2205 frames at 22050 Hz give 0.1 s. Five channels are named by number, while one and two are
    // shown as mono and stereo.
    std::vector<Case> cases = {
        {Wave("five.wav", 22050, 5, 2205), "22050.00 Hz, 16 bit, 5 channels.", "00:00.100"},
    };
    const QString eight = Sox("eight.wav", {"-r", "48000", "-b", "8", "-c", "1"}, {"trim", "0", "0.25"});
    if (eight.isEmpty())
        GTEST_SKIP() << "sox is not installed";
    cases.push_back({eight, "48000.00 Hz, 8 bit, mono.", "00:00.250"});
    // 90.5 s passes a minute, so it reads 01:30.500.
    cases.push_back({Sox("long.wav", {"-r", "8000", "-b", "8", "-c", "1"}, {"trim", "0", "90.5"}),
                     "8000.00 Hz, 8 bit, mono.", "01:30.500"});
    cases.push_back({Sox("cd.wav", {"-r", "44100", "-b", "16", "-c", "2"}, {"synth", "1.25", "sine", "440"}),
                     "44100.00 Hz, 16 bit, stereo.", "00:01.250"});
    // With nothing selected, the captions are set and Play is disabled.
    WithDialog([&] {
        EXPECT_EQ(dialog.Dialog()->windowTitle(), "Select a Soundfile...");
        EXPECT_EQ(Panel().FormatCaption->text(), "File format:");
        EXPECT_EQ(Panel().DurationCaption->text(), "File duration:");
        EXPECT_EQ(Panel().AutoPlayBox->text(), "Auto play");
        EXPECT_FALSE(Panel().AutoPlayBox->isChecked());
        EXPECT_FALSE(Panel().PlayButton->isEnabled());
        for (const Case& c : cases) {
            Select(c.path);
            EXPECT_EQ(Panel().FormatLabel->text(), c.format) << c.path.toStdString();
            EXPECT_EQ(Panel().DurationLabel->text(), c.duration) << c.path.toStdString();
            EXPECT_TRUE(Panel().PlayButton->isEnabled());
            EXPECT_EQ(Panel().PlayButton->text(), "Play");
        }
    });
}

TEST_F(SoundfileDialogTest, DurationsFromAnHourOnShowTheHours)
{
    SoundfileFormatInfo info;
    info.valid = true;
    info.sampleRate = 100.0;
    struct Case {
        std::uint32_t frames;
        const char* text;
    };
    // At 100 Hz, 9050 frames are 90.5 s. 372500 frames are 3725 s, or 1 h 2 min 5 s, which adds
    // the hours field. 359950 frames are 3599.5 s, just under an hour, so the text stays minutes
    // and seconds.
    const Case cases[] = {{9050, "01:30.500"}, {372500, "01:02:05.000"}, {359950, "59:59.500"}, {0, "00:00.000"}};
    for (const Case& c : cases) {
        info.frameCount = c.frames;
        EXPECT_EQ(SoundfileDurationText(info), c.text);
    }
}

TEST_F(SoundfileDialogTest, AFileItCannotReadIsShownUnknownAndRefusedSayingWhatItReads)
{
    // The user clicks the file in the list, then Open: the message says
    // what the file holds and what to convert it to; the dialog stays.
    const QString convert =
        QStringLiteral(" To open this file, first convert it to 8- or 16-bit PCM using a sound editor.");
    // Both sox cases that get the extensible header share this message, whatever their depth or
    // channel count.
    const QString extensible = QStringLiteral(
        "The file could not be opened because it is stored in the extensible WAVE format (WAVE_FORMAT_EXTENSIBLE), "
        "and Ulmatra reads only plain 8- or 16-bit PCM WAVE files. To open this file, first save it as a plain 8- "
        "or 16-bit PCM WAVE file using a sound editor.");
    // Starts with "RIFF" and is longer than 12 bytes, but bytes 8 to 11 are not "WAVE".
    QFile text(folder.filePath("notes.wav"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("RIFF but no sound at all");
    text.close();
    struct Case {
        QString path;
        QString message;
    };
    const std::vector<Case> cases = {
        {Sox("deep.wav", {"-t", "wavpcm", "-b", "24"}, {"synth", "0.1", "sine", "440"}),
         QStringLiteral("The file could not be opened because its samples are 24-bit PCM, and Ulmatra reads only 8- "
                        "or 16-bit PCM WAVE files.") +
             convert},
        {Sox("float.wav", {"-t", "wavpcm", "-e", "floating-point", "-b", "32"}, {"synth", "0.1", "sine", "440"}),
         QStringLiteral("The file could not be opened because its samples are 32-bit floating point, and Ulmatra "
                        "reads only 8- or 16-bit PCM WAVE files.") +
             convert},
        // sox writes the extensible header for more than 16 bits or 2 channels.
        {Sox("deep-extensible.wav", {"-b", "24"}, {"synth", "0.1", "sine", "440"}), extensible},
        {Sox("quad.wav", {"-b", "16", "-c", "4"}, {"synth", "0.1", "sine", "440"}), extensible},
        {Sox("alaw.wav", {"-e", "a-law"}, {"synth", "0.1", "sine", "440"}),
         QStringLiteral("The file could not be opened because it uses a compression format (format tag 6) not "
                        "supported by Ulmatra, which reads only 8- or 16-bit PCM WAVE files.") +
             convert},
        {text.fileName(),
         QStringLiteral("The file could not be opened because it is not a WAVE file that Ulmatra can read: the RIFF "
                        "form type is not WAVE. Ulmatra reads 8- or 16-bit PCM WAVE files with 1 to 256 channels.")},
    };
    // Only the first path stands for whether sox is present. The others are asserted non-empty in
    // the loop.
    if (cases.front().path.isEmpty())
        GTEST_SKIP() << "sox is not installed";
    WithDialog([&] {
        auto* list = dialog.Dialog()->findChild<QListView*>(QStringLiteral("listView"));
        auto* buttons = dialog.Dialog()->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_TRUE(list && buttons);
        auto* model = qobject_cast<QFileSystemModel*>(list->model());
        ASSERT_NE(model, nullptr);
        QPushButton* open = buttons->button(QDialogButtonBox::Open);
        ASSERT_NE(open, nullptr);
        for (const Case& c : cases) {
            ASSERT_FALSE(c.path.isEmpty());
            SCOPED_TRACE(c.path.toStdString());
            QModelIndex item;
            // The file-system model fills in asynchronously, so poll up to 5 s until the item
            // exists and has been laid out before clicking it.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    item = model->index(c.path);
                    return item.isValid() && !list->visualRect(item).isEmpty();
                },
                5000));
            // A real click at the item's centre goes through the view's own selection handling.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
            EXPECT_EQ(Panel().FormatLabel->text(), "Unknown");
            EXPECT_TRUE(Panel().DurationLabel->text().isEmpty());
            EXPECT_FALSE(Panel().PlayButton->isEnabled());
            // An unreadable file does not disable Open. The refusal comes only when Open is
            // clicked.
            ASSERT_TRUE(open->isEnabled());
            // Armed before the click, because the message box opens during the click.
            const auto seen = AnswerNextMessage();
            QTest::mouseClick(open, Qt::LeftButton);
            EXPECT_EQ(seen->caption, "Unsupported format");
            EXPECT_EQ(seen->text, c.message);
            EXPECT_EQ(seen->icon, QMessageBox::Warning);
            EXPECT_TRUE(dialog.Dialog()->isVisible());  // still open
        }
    });
}

TEST_F(SoundfileDialogTest, APreviewPlaysToItsEndWithAudioOff)
{
    // 2205 frames at 44100 Hz are 50 ms. The other file lasts a full second.
    const QString path = Wave("short.wav", 44100, 2, 2205);  // 50 ms
    const QString other = Wave("other.wav", 44100, 2, 44100);
    WithDialog([&] {
        Select(path);
        ASSERT_TRUE(Panel().PlayButton->isEnabled());
        Panel().PlayButton->click();
        EXPECT_EQ(Panel().PlayButton->text(), "Stop");
        EXPECT_TRUE(engine->IsPreviewOnly());
        // Play opened output device 0 on the test backend.
        ASSERT_NE(backend.OpenDevice(platform::WaveDirection::Output, 0), nullptr);  // Speakers
        // The devices play the buffers; the end comes back as a message.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Each pass completes one output buffer, drains the router's messages and runs Qt events,
        // until the button reads Play again or 5 s pass.
        while (Panel().PlayButton->text() == "Stop" && std::chrono::steady_clock::now() < until) {
            backend.CompleteNext(platform::WaveDirection::Output, 0);
            router->Drain();
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(Panel().PlayButton->text(), "Play");
        // Stop by hand, and a new selection stops a preview too.
        Panel().PlayButton->click();
        EXPECT_EQ(Panel().PlayButton->text(), "Stop");
        Panel().PlayButton->click();
        EXPECT_EQ(Panel().PlayButton->text(), "Play");
        // With auto play on, each new selection stops the current preview and starts one for the
        // new file, so the button stays Stop.
        Panel().AutoPlayBox->setChecked(true);
        Select(other);
        EXPECT_EQ(Panel().PlayButton->text(), "Stop");
        Select(path);
        EXPECT_EQ(Panel().PlayButton->text(), "Stop");
    });
    // Closing the dialog stops the preview and its devices.
    EXPECT_FALSE(engine->IsPreviewOnly());
    // No output device 0 is open any more.
    EXPECT_EQ(backend.OpenDevice(platform::WaveDirection::Output, 0), nullptr);
}

TEST_F(SoundfileDialogTest, APreviewThatCannotStartIsReportedOnceAndKeepsPlay)
{
    const QString path = Wave("short.wav", 44100, 2, 2205);
    // Output device 0 is replaced by a device that fails, so the preview cannot start.
    engine->SetOutDevice(0, BrokenOut);
    int boxes = 0;
    QString text;
    WithDialog([&] {
        Select(path);
        // Polls every 5 ms for a modal message box, counting and closing it, so the error box
        // cannot block the click below. A count of one shows the error is reported once.
        auto* counter = new QTimer;
        QObject::connect(counter, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ++boxes;
                text = box->text();
                box->close();
            }
        });
        counter->start(5);
        // The click runs the box's own event loop, and the timer fires inside it.
        Panel().PlayButton->click();
        QCoreApplication::processEvents();
        delete counter;
        EXPECT_EQ(Panel().PlayButton->text(), "Play");
        EXPECT_TRUE(Panel().PlayButton->isEnabled());
    });
    EXPECT_EQ(boxes, 1);
    // Only the prefix is checked. The rest of the text is not checked.
    EXPECT_TRUE(text.startsWith("The file cannot be played: ")) << text.toStdString();
    EXPECT_FALSE(engine->IsPreviewOnly());
}

TEST_F(SoundfileDialogTest, ConfirmingAFileGivesItsPath)
{
    const QString path = Wave("take.wav", 44100, 2, 100);
    dialog.FileName = folder.path() + QStringLiteral("/*.wav");
    WhenModal([&](QWidget*) {
        Select(path);
        // Accepting instead of rejecting makes Execute return true with the selected path.
        static_cast<QDialog*>(dialog.Dialog())->accept();
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, path);
    // After Execute returns, Dialog() is null.
    EXPECT_EQ(dialog.Dialog(), nullptr);
}
