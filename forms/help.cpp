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
    const bool opened = exists && (Opener() ? Opener()(url) : QDesktopServices::openUrl(url));
    if (!opened) {
        const QString why = exists ? QStringLiteral("could not be shown: no program to show web pages was found. "
                                                    "Open it in a web browser.")
                                   : QStringLiteral("was not found.");
        QMessageBox box(QMessageBox::Warning, QString::fromLatin1(PLProductName),
                        QStringLiteral("The help page\n%1\n%2").arg(QDir::toNativeSeparators(page), why),
                        QMessageBox::Ok, QApplication::activeWindow());
        box.exec();
    }
    return opened;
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
