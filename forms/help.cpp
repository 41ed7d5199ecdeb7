#include "forms/help.h"

#include "engine/model/contraption.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace {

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

bool Open(const QString& page)
{
    const QUrl url = QUrl::fromLocalFile(page);
    return Opener() ? Opener()(url) : QDesktopServices::openUrl(url);
}

void ShowContextForCore(int context) { ShowHelpContext(context); }

}  // namespace

QString GetHelpFilePath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("help/index.html"));
}

void SetApplicationHelpFile(const QString& path) { HelpFile() = path; }

QString ApplicationHelpFile() { return HelpFile().isEmpty() ? GetHelpFilePath() : HelpFile(); }

QString HelpContextPage(int context)
{
    const QString contents = ApplicationHelpFile();
    const QString page = QFileInfo(contents).dir().filePath(QString::number(context) + QStringLiteral(".html"));
    return QFileInfo(page).isFile() ? page : contents;
}

void SetHelpUrlOpener(PLHelpUrlOpener opener) { Opener() = std::move(opener); }

bool ShowHelpFinder() { return Open(ApplicationHelpFile()); }

bool ShowHelpContext(int context) { return Open(HelpContextPage(context)); }

void InstallHelpHandler() { PLSetHelpHandler(&ShowContextForCore); }
