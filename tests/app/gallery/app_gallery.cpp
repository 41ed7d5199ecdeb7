// Saves a picture of each of the application shell's windows, for looking at
// how they draw: app_gallery <output folder>. Writes splash.png, about.png,
// welcome.png, level_meters.png, unknown_contraptions.png and icons.png.

#include "app/windows/about_form.h"
#include "app/windows/config_level_meters_form.h"
#include "app/windows/initial_help_form.h"
#include "app/windows/splash_form.h"
#include "app/windows/unknown_contraptions_form.h"
#include "forms/application.h"
#include "forms/artwork.h"
#include "tests/test_home.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Shows the window and lets pending events run so it is laid out and painted. It then grabs it
// into a pixmap and writes it as folder/name, with the format taken from the name's suffix, and
// hides the window again either way.
bool Save(QWidget& window, const QDir& folder, const char* name)
{
    window.show();
    QCoreApplication::processEvents();
    const bool saved = window.grab().save(folder.filePath(QString::fromLatin1(name)));
    window.hide();
    if (!saved)
        std::fprintf(stderr, "app_gallery: cannot write %s\n", name);
    return saved;
}

}  // namespace

int main(int argc, char** argv)
{
    const TestHome testHome;
    // Exit codes are 2 for a wrong argument count, 1 when the folder cannot be made or any picture
    // fails to save, and 0 otherwise.
    if (argc != 2) {
        std::fprintf(stderr, "usage: app_gallery <output folder>\n");
        return 2;
    }
    PLApplication app(argc, argv);
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(folder.path()))
        return 1;
    // Each step is written as "Save(...) && ok" so that Save runs first: a failed picture clears
    // ok but never skips the later ones.
    bool ok = true;

    // The splash form gets a settings store whose file lies in a temporary folder that is removed
    // when main returns.
    QTemporaryDir settings;
    PLSettingsStore store(std::filesystem::path(settings.filePath(QStringLiteral("settings.ini")).toStdString()));
    TSplashForm* splash = new TSplashForm(store);
    ok = Save(*splash, folder, "splash.png") && ok;
    delete splash;

    TAboutForm about;
    ok = Save(about, folder, "about.png") && ok;
    TInitialHelpForm welcome;
    ok = Save(welcome, folder, "welcome.png") && ok;

    TConfigLevelMetersForm meters;
    QWidget bar;
    std::array<QWidget, 16> meterWidgets;
    PLMeterRow inputs{};
    PLMeterRow outputs{};
    // Widgets 0 to 7 become the input meters and 8 to 15 the output meters, all children of bar.
    for (std::size_t n = 0; n < 8; ++n) {
        meterWidgets[n].setParent(&bar);
        meterWidgets[n + 8].setParent(&bar);
        inputs[n] = &meterWidgets[n];
        outputs[n] = &meterWidgets[n + 8];
    }
    ShowMetersByMask(inputs, 0x01);
    ShowMetersByMask(outputs, 0x05);
    meters.SetMeters(inputs, outputs);
    ok = Save(meters, folder, "level_meters.png") && ok;

    TUnknownContraptionsForm unknown;
    unknown.FillList({"VstSynth", "mdaDelay", "VstSynth", "Grainy"});
    ok = Save(unknown, folder, "unknown_contraptions.png") && ok;

    // A 288 × 72 strip; each program or document icon is centred vertically: a 32-pixel one at y =
    // (72 − 32) / 2 = 20, a 64-pixel one at y = 4.
    QPixmap icons(4 * 72, 72);
    icons.fill(Qt::white);
    {
        QPainter p(&icons);
        p.drawPixmap(4, 20, PLProgramIcon(32));
        p.drawPixmap(40, 4, PLProgramIcon(64));
        p.drawPixmap(112, 20, PLDocumentIcon(32));
        p.drawPixmap(148, 4, PLDocumentIcon(64));
        p.drawPixmap(220, 20, PLExclamationIcon());
    }
    ok = icons.save(folder.filePath(QStringLiteral("icons.png"))) && ok;
    return ok ? 0 : 1;
}
