// Saves a picture of each of the engine's and the sound files' windows, for
// looking at how they draw: engine_ui_gallery <output folder>. Writes the
// four pages of the settings dialog, the modulation dialog (sources, mapping
// with a drawn curve, a range property), the quick-map dialog (plain and
// range), the SoundIn and SoundOut editors, the sound-file dialog with its
// preview panel, the export dialog, the progress window, the directory
// selection dialog and the drawn resource pictures.

// The platform headers come before Qt's, which define "slots" as a word.
#include "platform/audio/test_wave_device.h"
#include "platform/midi/virtual_midi_input.h"
#include "tests/engine/vst_test_support.h"
#include "tests/test_home.h"

#include "contraptions/catalogue.h"
#include "engine/model/contraption_form_state.h"
#include "engine/model/patch_document.h"
#include "engine/model/property_controller.h"
#include "engine/realtime/realtime_engine.h"
#include "engine/ui/config_automation_form.h"
#include "engine/ui/quick_map_midi_form.h"
#include "engine/ui/settings_form.h"
#include "engine/ui/sound_in_editor.h"
#include "engine/ui/sound_out_editor.h"
#include "engine/ui/vst_editor.h"
#include "forms/application.h"
#include "forms/resource_images.h"
#include "soundfile/sound_file_paths.h"
#include "soundfile/ui/directory_selection_form.h"
#include "soundfile/ui/export_as_wave_form.h"
#include "soundfile/ui/progress_form.h"
#include "soundfile/ui/soundfile_dialog.h"
#include "soundfile/wave_out_file.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace {

// Writes the picture as name.png in the output folder. A failure is reported on stderr and
// returned as false, so main's exit code becomes 1 while the other pictures are still written.
bool Save(const QPixmap& picture, const QDir& folder, const char* name)
{
    const bool saved = picture.save(folder.filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
    if (!saved)
        std::fprintf(stderr, "engine_ui_gallery: cannot write %s.png\n", name);
    return saved;
}

// Shows the window and lets pending events run so that layout and painting are done before grab().
// The window is left shown, so callers hide it before showing the next one.
bool SaveWindow(QWidget& window, const QDir& folder, const char* name)
{
    window.show();
    QCoreApplication::processEvents();
    const bool saved = Save(window.grab(), folder, name);
    return saved;
}

// Writes frames × channels interleaved 16-bit samples. Each value is (i * 97) % 20000, so it stays
// within 0..19999 and fits a short: i = 1 gives 97, and i = 207 gives 20079 % 20000 = 79.
void WriteWave(const QString& path, int rate, int channels, std::uint32_t frames)
{
    PLWaveOutFile file(path.toLocal8Bit().constData(), rate, static_cast<std::uint16_t>(channels), true);
    std::vector<short> samples(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<short>((i * 97) % 20000);
    file.Write(samples.data(), frames);
    file.Close();
}

}  // namespace

// Exits with 2 on wrong usage, and with 1 when the folder cannot be made or any picture fails;
// otherwise it exits with 0.
int main(int argc, char** argv)
{
    const TestHome testHome;
    if (argc != 2) {
        std::fprintf(stderr, "usage: engine_ui_gallery <output folder>\n");
        return 2;
    }
    // The config home points into a temporary folder before the application object is made, so
    // settings the windows store go there and are removed with it.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    PLApplication app(argc, argv);
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // mkpath also makes missing parent folders, and it succeeds when the folder already exists.
    if (!QDir().mkpath(folder.path()))
        return 1;
    bool ok = true;

    // The device list indices follow this order. Input 2 is the 4-channel "Multi In", output 1 is
    // "Speakers" and output 2 is "Quad Out".
    platform::TestWaveBackend backend({{"Line In", 2}, {"Multi In", 4}}, {{"Speakers", 2}, {"Quad Out", 4}});
    platform::WaveDeviceRegistry devices({&backend}, backend.Clock());
    platform::VirtualMidiInputBackend midi({"Keys", "Clock"}, backend.Clock());
    TRealTimeEngine engine(devices, midi, nullptr);
    PLRegisterBuiltinContraptionTypes();
    PLHeadlessDocumentDialogs dialogs;
    std::unique_ptr<PLDocument> document = PLDocument::CreateInstance(&dialogs);
    engine.AttachDocument(document.get());
    PLContraption* gen = document->CreateContraption("TestGen", "");
    PLContraption* flanger = document->CreateContraption("Flanger", "");
    PLContraption* in = document->CreateContraption("SoundIn", "");
    PLContraption* out = document->CreateContraption("SoundOut", "");
    document->Connect(gen, 0, out, 0);
    document->Connect(in, 0, out, 1);

    // Settings: SoundOut and AuxOut1 on the quad device, AuxOut2 on the
    // speakers; three inputs on the 4-channel input.
    engine.SetOutDevice(0, 2);
    engine.SetOutDevice(1, 2);
    engine.SetOutDevice(2, 1);
    for (int s = 0; s < 3; ++s)
        engine.SetInDevice(s, 2);
    engine.SetSyncOffset(25);
    SetSoundfileDirectoryList({"/home/user/Samples/", "/media/loops/"});
    TSettingsForm settings(nullptr, &engine);
    // SaveWindow comes before "&& ok", so each window is still grabbed after an earlier failure;
    // only the result is combined.
    ok = SaveWindow(settings, folder, "settings_output") && ok;
    settings.PageControl1->setCurrentWidget(settings.InputTabSheet);
    // Focus and a current cell make the input grid draw its selected cell in the picture.
    settings.InputGrid->setFocus();
    settings.InputGrid->setCurrentCell(2, 1);
    ok = SaveWindow(settings, folder, "settings_input") && ok;
    settings.PageControl1->setCurrentWidget(settings.MidiTabSheet);
    ok = SaveWindow(settings, folder, "settings_midi") && ok;
    settings.PageControl1->setCurrentWidget(settings.DirectoriesTabSheet);
    ok = SaveWindow(settings, folder, "settings_directories") && ok;
    settings.hide();

    // Modulation: the generator's amplitude with a source and a curve.
    auto* amplitude = dynamic_cast<PLDoublePropController*>(gen->GetControllerTable()->GetController(0));
    amplitude->client.SetSource(MidiControlChange7, 2, 74);
    // The curve points pair an input on the 0..16384 scale with an output on 0..1, in rising input
    // order.
    amplitude->curve = {{0, 0.0}, {4096, 0.6}, {12288, 0.7}, {16384, 1.0}};
    TConfigAutomationForm modulation(nullptr, &engine);
    // Property 0 of the generator is its amplitude, a continuous property, so the mapping page has
    // a curve to draw. The flanger's property 0 is a range, which shows the centre and width
    // sources.
    modulation.SetPreselection(gen, 0);
    ok = SaveWindow(modulation, folder, "modulation_sources") && ok;
    modulation.PageControl1->setCurrentWidget(modulation.RangeTabSheet);
    ok = SaveWindow(modulation, folder, "modulation_mapping") && ok;
    modulation.hide();
    modulation.SetPreselection(flanger, 0);
    ok = SaveWindow(modulation, folder, "modulation_range") && ok;
    modulation.hide();

    TQuickMapMIDIForm quickMap(nullptr, &engine);
    quickMap.Prepare(gen, 0, gen->GetProcessor()->GetPropertyTable()->GetPropertyInfo(0));
    ok = SaveWindow(quickMap, folder, "quick_map") && ok;
    quickMap.hide();
    quickMap.Prepare(flanger, 0, flanger->GetProcessor()->GetPropertyTable()->GetPropertyInfo(0));
    ok = SaveWindow(quickMap, folder, "quick_map_range") && ok;
    quickMap.hide();

    // The editors with files.
    QTemporaryDir files;
    const QString loop = files.filePath(QStringLiteral("drum loop.wav"));
    // 44100 * 3 / 2 = 66150 frames, which is 1.5 s at 44100 Hz; the take below is 4 s.
    WriteWave(loop, 44100, 2, 44100 * 3 / 2);
    const QString take = files.filePath(QStringLiteral("take.wav"));
    WriteWave(take, 44100, 2, 44100 * 4);
    {
        TSoundInForm soundIn(nullptr, in);
        // The input-file box is ticked first. Then the file property is set, and PropertiesChanged
        // hands the new properties to the processor before the form's display is refreshed from
        // them.
        soundIn.UseInputFileCheckBox->click();
        MGPropertyTable* table = in->GetProcessor()->GetPropertyTable();
        static_cast<MGCStringProperty*>(table->FindProperty("InputFile"))->Set(loop.toLocal8Bit().constData());
        in->GetProcessor()->PropertiesChanged();
        static_cast<MGDoubleProperty*>(table->FindProperty("Location"))->Set(500.0);
        soundIn.UpdateDisplay();
        ok = SaveWindow(soundIn, folder, "sound_in") && ok;
        TSoundOutForm soundOut(nullptr, out);
        MGPropertyTable* outTable = out->GetProcessor()->GetPropertyTable();
        static_cast<MGCStringProperty*>(outTable->FindProperty("OutputFile"))->Set(take.toLocal8Bit().constData());
        static_cast<MGIntProperty*>(outTable->FindProperty("PunchMode"))->Set(2);
        out->GetProcessor()->PropertiesChanged();
        soundOut.UpdateDisplay();
        ok = SaveWindow(soundOut, folder, "sound_out") && ok;
    }

    // The plug-in editor's parameter grid, over the tests' own plug-in.
    if (VstTestMaker("Tone_Box")) {
        PLContraption* tone = document->CreateContraption("Tone_Box", "");
        TVSTContraptionForm grid(nullptr, tone);
        grid.ShowInPane(*tone->GetFormState());
        grid.ParametersGrid->setCurrentCell(2, 0);
        ok = SaveWindow(grid, folder, "vst_grid") && ok;
    } else {
        ok = false;
    }

    // The sound-file dialog, with the loop selected.
    PLOpenSoundfileDialog open;
    open.Engine = &engine;
    open.Title = QStringLiteral("Select a Soundfile...");
    open.Options = ofReadOnly | ofHideReadOnly | ofPathMustExist | ofFileMustExist;
    open.FileName = loop;
    // Execute runs the dialog's own modal loop, so the grab is queued on a timer that fires inside
    // that loop. reject() then ends Execute; this happens only when the dialog exists.
    QTimer::singleShot(50, [&] {
        if (QFileDialog* d = open.Dialog()) {
            // Selecting the loop fills the preview panel before the grab.
            open.SelectionChanged(loop);
            QCoreApplication::processEvents();
            ok = Save(d->grab(), folder, "soundfile_dialog") && ok;
            d->reject();
        }
    });
    open.Execute();

    TExportAsWaveForm exportForm;
    ok = SaveWindow(exportForm, folder, "export") && ok;
    exportForm.hide();

    TProgressForm progress;
    progress.setWindowTitle(QStringLiteral("Exporting Wave File..."));
    progress.Label1->setText(QStringLiteral("Exporting to:"));
    progress.Label2->setText(QStringLiteral("/home/user/pattern.wav"));
    progress.Start();
    // Half progress, so the bar is drawn part-filled.
    progress.SetProgress(0.5f);
    ok = SaveWindow(progress, folder, "progress") && ok;
    progress.Finish();

    TDirectorySelectionForm directory;
    directory.SetDirectory(files.path());
    ok = SaveWindow(directory, folder, "directory_selection") && ok;
    directory.hide();

    // Eleven 16-pixel images are drawn in one row at 4× scale. The pixmap is 16 * 4 * 12 = 768 by
    // 128, with a second 16-pixel row (y 16, 64 on the pixmap) for the modulation sources image.
    const char* names[] = {"ZBLANK", "SMALLWAVEFILE", "SMALLEXCLAMATION", "PLAY",      "PAUSE", "STOP",
                           "RECORD", "REC_PAUSED",    "FILEOPEN",         "FILECLOSE", "LEARN"};
    QPixmap resources(16 * 4 * 12, 16 * 4 * 2);
    resources.fill(Qt::lightGray);
    {
        QPainter p(&resources);
        p.scale(4, 4);
        int x = 0;
        for (const char* name : names) {
            p.drawImage(x, 0, PLResourceBitmap(name));
            x += 16;
        }
        p.drawImage(0, 16, PLResourceBitmap("MODULATION_SOURCES"));
    }
    ok = Save(resources, folder, "resources") && ok;

    // The engine is declared before the document, so the document is destroyed first. Detaching
    // here leaves the engine without a pointer to it.
    engine.AttachDocument(nullptr);
    return ok ? 0 : 1;
}
