/*
 * Writes the four files that register the document type with an XDG desktop. Each file is compared
 * with what is on disk, so an unchanged file is not rewritten. The desktop's cache tools then run
 * only for the kinds of file that changed. Update does the compare and the whole-file replace, Png
 * renders the artwork into bytes, and the text builders produce the desktop entry and the MIME
 * package. WriteDocumentFileType takes an explicit data folder; RegisterDocumentFileType binds it
 * to the running program and XdgDataHome.
 */
#include "app/services/file_association.h"

#include "forms/artwork.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// Replaces the file with content unless it holds exactly that. Sets changed
// when it wrote; false when the file could not be written.
bool Update(const QString& path, const QByteArray& content, bool& changed)
{
    QFile existing(path);
    // A file that cannot be opened, such as a missing one, counts as different; the whole file is
    // compared byte for byte.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content)
        return true;
    // Closes the read handle before QSaveFile replaces the file.
    existing.close();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and commit renames it over the target, so a failed or
    // short write leaves the old file in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        return false;
    // changed is only ever set, never cleared, so both icons can share changes.icons and either
    // one's write sets it.
    changed = true;
    return true;
}

QByteArray Png(const QPixmap& pixmap)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    pixmap.save(&buffer, "PNG");
    return bytes;
}

void RunIfInstalled(const QString& tool, const QStringList& arguments)
{
    // findExecutable searches PATH; an empty result means the tool is absent, and nothing runs.
    // startDetached does not wait for the tool, and its result is ignored.
    const QString program = QStandardPaths::findExecutable(tool);
    if (!program.isEmpty())
        QProcess::startDetached(program, arguments);
}

}  // namespace

QString XdgDataHome()
{
    const QString set = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules require.
    if (!set.isEmpty() && QDir::isAbsolutePath(set))
        return set;
    return QDir::homePath() + QStringLiteral("/.local/share");
}

PLDocumentFileTypeFiles DocumentFileTypeFiles(const QString& dataHome)
{
    const QDir home(dataHome);
    return PLDocumentFileTypeFiles{
        home.filePath(QStringLiteral("applications/ulmatra.desktop")),
        home.filePath(QStringLiteral("mime/packages/ulmatra.xml")),
        home.filePath(QStringLiteral("icons/hicolor/32x32/apps/ulmatra.png")),
        home.filePath(QStringLiteral("icons/hicolor/32x32/mimetypes/application-x-ulmatra-document.png")),
    };
}

QString DesktopExecArgument(const QString& argument)
{
    // Inside double quotes, ", `, $ and \ take a backslash; then the string
    // value's own escape doubles every backslash, and "%" is written "%%" so
    // it is not read as a field code.
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // This doubling must come after the backslashes are added so that they are doubled too. For
    // example, /opt/a$b becomes /opt/a\$b and then /opt/a\\$b, and 50% becomes 50%%.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString DesktopEntryText(const QString& programPath)
{
    // " %f" passes one file per launch. NoDisplay keeps the entry out of menus while it can still
    // open documents.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Ulmatra\n"
                          "Comment=Real-time modular audio\n"
                          "Exec=") +
        DesktopExecArgument(programPath) +
        QStringLiteral(" %f\n"
                       "Icon=ulmatra\n"
                       "Terminal=false\n"
                       "NoDisplay=true\n"
                       "MimeType=") +
        QLatin1String(PLDocumentMimeType) + QStringLiteral(";\n");
}

QString MimePackageText()
{
    // The icon name matches the documentIcon file name, so an icon theme lookup finds the picture
    // written beside it.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                          "  <mime-type type=\"") +
        QLatin1String(PLDocumentMimeType) +
        QStringLiteral("\">\n"
                       "    <comment>Ulmatra Document</comment>\n"
                       "    <icon name=\"application-x-ulmatra-document\"/>\n"
                       "    <glob pattern=\"*.plh\"/>\n"
                       "  </mime-type>\n"
                       "</mime-info>\n");
}

PLFileTypeChanges WriteDocumentFileType(const QString& programPath, const QString& dataHome)
{
    const PLDocumentFileTypeFiles files = DocumentFileTypeFiles(dataHome);
    PLFileTypeChanges changes;
    // ok accumulates failures. Each later Update is called before "&& ok", so it still runs after
    // an earlier failure.
    bool ok = Update(files.mimePackage, MimePackageText().toUtf8(), changes.mimeType);
    // A line end would end the Exec line of the entry, so no entry is written and written reports
    // false.
    if (programPath.contains(QLatin1Char('\n')) || programPath.contains(QLatin1Char('\r')))
        ok = false;
    else
        ok = Update(files.desktopEntry, DesktopEntryText(programPath).toUtf8(), changes.desktopEntry) && ok;
    ok = Update(files.programIcon, Png(PLProgramIcon(32)), changes.icons) && ok;
    ok = Update(files.documentIcon, Png(PLDocumentIcon(32)), changes.icons) && ok;
    changes.written = ok;
    return changes;
}

void RegisterDocumentFileType()
{
    const QString dataHome = XdgDataHome();
    // applicationFilePath is the executable's absolute path, so the Exec line points wherever the
    // program now lies.
    const PLFileTypeChanges changes = WriteDocumentFileType(QCoreApplication::applicationFilePath(), dataHome);
    const QDir home(dataHome);
    // Only the changed kinds run a tool; a changed icon alone runs none.
    if (changes.mimeType)
        RunIfInstalled(QStringLiteral("update-mime-database"), {home.filePath(QStringLiteral("mime"))});
    if (changes.desktopEntry)
        RunIfInstalled(QStringLiteral("update-desktop-database"), {home.filePath(QStringLiteral("applications"))});
}
