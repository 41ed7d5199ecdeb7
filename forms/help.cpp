/*
 * Maps help contexts and contraption type names to HTML pages through the Pages table, and opens
 * them. HelpPageFileName searches the table, HelpContextPage puts the file beside the
 * application's contents page and falls back to that page, and Open checks that the file exists
 * before handing its URL to the replaceable opener or the desktop. InstallHelpHandler sends the
 * core's help requests through ShowContextForCore down the same path. The help file path and the
 * opener are function-local statics shared by every caller.
 */
#include "forms/help.h"

#include "engine/model/contraption.h"
#include "forms/application.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

namespace {

// Each page's help context or type name: the contraption types' contexts,
// the plug-ins' (1025), the introduction's and the dialogs' (2000 on), and
// the types that have none.
constexpr PLHelpPage Pages[] = {
    {1000, nullptr, "sound-input.html"},
    {1001, nullptr, "sound-output.html"},
    {1002, nullptr, "test-generator.html"},
    {1003, nullptr, "loop-player.html"},
    {1004, nullptr, "drum-machine.html"},
    {1005, nullptr, "additive-oscillator.html"},
    {1006, nullptr, "bassline-synthesiser.html"},
    {1007, nullptr, "ring-modulator.html"},
    {1008, nullptr, "stereo-delay.html"},
    {1009, nullptr, "reverb.html"},
    {1010, nullptr, "flanger.html"},
    {1011, nullptr, "delay-line-granulator.html"},
    {1012, nullptr, "tuned-combs.html"},
    {1013, nullptr, "parametric-equalisers.html"},
    {1014, nullptr, "stereo-mixers.html"},
    {1015, nullptr, "pan-pot-mixers.html"},
    {1016, nullptr, "mono-mixers.html"},
    {1017, nullptr, "crossfader.html"},
    {1018, nullptr, "mono-busses.html"},
    {1019, nullptr, "stereo-busses.html"},
    {1020, nullptr, "spatialiser.html"},
    {1021, nullptr, "sound-file-granulator.html"},
    {1022, nullptr, "phaser.html"},
    {1023, nullptr, "gate-matrices.html"},
    {1024, nullptr, "auxiliary-inputs-and-outputs.html"},
    {1025, nullptr, "vst-plug-ins.html"},
    {1026, nullptr, "bit-and-rate-reducer.html"},
    {1027, nullptr, "waveshaper.html"},
    {1028, nullptr, "invert.html"},
    {1029, nullptr, "gains.html"},
    {PLIntroductionHelpContext, nullptr, "introduction.html"},
    {2001, nullptr, "parameter-modulation.html"},
    {2002, nullptr, "export-as-wave-file.html"},
    {2003, nullptr, "settings.html"},
    {0, "RissetFilters", "endless-filter-sweep.html"},
    {0, "Arpeggiator", "arpeggiator.html"},
    {0, "RissetTones", "endless-glissando.html"},
    {0, "Nebuliser", "granular-delay.html"},
};

// Empty until SetApplicationHelpFile; ApplicationHelpFile then falls back to GetHelpFilePath.
QString& HelpFile()
{
    static QString file;
    return file;
}

PLHelpUrlOpener& Opener()
{
    static PLHelpUrlOpener opener;
    return opener;
}

// Opens a page; says so in a message box when it cannot, naming the page
// so that the user can open it another way.
bool Open(const QString& page)
{
    const bool exists = QFileInfo(page).isFile();
    const QUrl url = QUrl::fromLocalFile(page);
    // A missing file never reaches the opener; an empty opener means the desktop's handler.
    const bool opened = exists && (Opener() ? Opener()(url) : QDesktopServices::openUrl(url));
    if (!opened) {
        // The two texts tell the user whether the file is absent or only could not be shown.
        const QString why = exists ? QStringLiteral("could not be shown: no program to show web pages was found. "
                                                    "Open it in a web browser.")
                                   : QStringLiteral("was not found.");
        // Parented to the active window, which may be null; exec makes the help call return only
        // after the user closes the box.
        QMessageBox box(QMessageBox::Warning, QString::fromLatin1(PLProductName),
                        QStringLiteral("The help page\n%1\n%2").arg(QDir::toNativeSeparators(page), why),
                        QMessageBox::Ok, QApplication::activeWindow());
        box.exec();
    }
    return opened;
}

void ShowContextForCore(int context, const char* typeName)
{
    // A null type name becomes an empty QString, which HelpPageFileName skips.
    ShowHelpContext(context, typeName ? QString::fromUtf8(typeName) : QString());
}

}  // namespace

std::span<const PLHelpPage> PLHelpPages() { return Pages; }

QString HelpPageFileName(int context, const QString& typeName)
{
    // Context lookup comes first and the first match wins; 0 skips it because the type-name rows
    // also carry 0. Context 1025 gives vst-plug-ins.html whatever the type name, and an unknown
    // non-zero context falls through to the type name.
    if (context != 0)
        for (const PLHelpPage& page : Pages)
            if (page.context == context)
                return QString::fromLatin1(page.file);
    if (!typeName.isEmpty())
        for (const PLHelpPage& page : Pages)
            if (page.context == 0 && typeName == QLatin1String(page.typeName))
                return QString::fromLatin1(page.file);
    return QString();
}

QString GetHelpFilePath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("help/index.html"));
}

void SetApplicationHelpFile(const QString& path) { HelpFile() = path; }

QString ApplicationHelpFile() { return HelpFile().isEmpty() ? GetHelpFilePath() : HelpFile(); }

QString HelpContextPage(int context, const QString& typeName)
{
    const QString contents = ApplicationHelpFile();
    const QString file = HelpPageFileName(context, typeName);
    // No page known for either key: the contents page itself.
    if (file.isEmpty())
        return contents;
    const QString page = QFileInfo(contents).dir().filePath(file);
    // A page in the table but absent on disk also falls back to the contents page, so Open reports
    // a missing page only when the contents page is missing too.
    return QFileInfo(page).isFile() ? page : contents;
}

void SetHelpUrlOpener(PLHelpUrlOpener opener) { Opener() = std::move(opener); }

bool ShowHelpFinder() { return Open(ApplicationHelpFile()); }

bool ShowHelpContext(int context, const QString& typeName) { return Open(HelpContextPage(context, typeName)); }

// ShowContextForCore adapts the core's const char* type name to the QString that ShowHelpContext
// takes.
void InstallHelpHandler() { PLSetHelpHandler(&ShowContextForCore); }
