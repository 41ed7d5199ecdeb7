/*
 * Checks that writing the document file type under a given data folder produces a desktop entry, a
 * MIME package and two icons, and that PLFileTypeChanges reports which of them were replaced.
 * DocumentFileTypeFiles gives the paths, and the test reads the files back through Read. A second
 * write with the same program path replaces nothing, and a new program path rewrites only the
 * desktop entry. The quoting of the Exec line is checked case by case. RegisterDocumentFileType
 * must write under XdgDataHome, which ignores an XDG_DATA_HOME that is not absolute.
 */
#include "app/services/file_association.h"

#include "tests/app/app_test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace {

// Returns the whole file as UTF-8 text, or the marker "<missing>" when the file cannot be opened,
// so a missing file fails the comparison with a readable value.
QString Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

}  // namespace

TEST(RegisterDocumentFileType, WritesTheDesktopEntryTheMimeTypeAndTheIcons)
{
    QTemporaryDir home;
    // The paths depend on the folder alone, so they can be taken before anything is written and
    // compared with the expected layout below.
    const PLDocumentFileTypeFiles files = DocumentFileTypeFiles(home.path());
    // In a fresh folder every part is new, so each of the three change flags is set along with
    // written.
    const PLFileTypeChanges first = WriteDocumentFileType(QStringLiteral("/opt/ulmatra/ulmatra"), home.path());
    EXPECT_TRUE(first.written);
    EXPECT_TRUE(first.desktopEntry);
    EXPECT_TRUE(first.mimeType);
    EXPECT_TRUE(first.icons);

    EXPECT_EQ(files.desktopEntry, home.filePath(QStringLiteral("applications/ulmatra.desktop")));
    EXPECT_EQ(Read(files.desktopEntry),
              QStringLiteral("[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Ulmatra\n"
                             "Comment=Real-time modular audio\n"
                             "Exec=\"/opt/ulmatra/ulmatra\" %f\n"
                             "Icon=ulmatra\n"
                             "Terminal=false\n"
                             "NoDisplay=true\n"
                             "MimeType=application/x-ulmatra-document;\n"));
    EXPECT_EQ(files.mimePackage, home.filePath(QStringLiteral("mime/packages/ulmatra.xml")));
    const QString mime = Read(files.mimePackage);
    EXPECT_TRUE(mime.contains(QStringLiteral("<mime-type type=\"application/x-ulmatra-document\">")));
    EXPECT_TRUE(mime.contains(QStringLiteral("<comment>Ulmatra Document</comment>")));
    EXPECT_TRUE(mime.contains(QStringLiteral("<glob pattern=\"*.plh\"/>")));
    EXPECT_TRUE(mime.contains(QStringLiteral("<icon name=\"application-x-ulmatra-document\"/>")));
    EXPECT_EQ(QFileInfo(files.documentIcon).fileName(), QStringLiteral("application-x-ulmatra-document.png"));
    for (const QString& icon : {files.programIcon, files.documentIcon}) {
        const QImage image(icon);
        // Each icon must load as a 32 by 32 image. A missing or unreadable file gives a null
        // image, whose size fails this check.
        EXPECT_EQ(image.size(), QSize(32, 32)) << icon.toStdString();
    }

    // The next start finds everything in place and changes nothing; a moved
    // program rewrites the entry alone.
    const PLFileTypeChanges second = WriteDocumentFileType(QStringLiteral("/opt/ulmatra/ulmatra"), home.path());
    EXPECT_TRUE(second.written);
    // written stays true when nothing changed because it reports success. The other three flags
    // report only the files that were replaced.
    EXPECT_FALSE(second.desktopEntry || second.mimeType || second.icons);
    const PLFileTypeChanges moved = WriteDocumentFileType(QStringLiteral("/usr/local/bin/ulmatra"), home.path());
    EXPECT_TRUE(moved.desktopEntry);
    EXPECT_FALSE(moved.mimeType || moved.icons);
    EXPECT_TRUE(Read(files.desktopEntry).contains(QStringLiteral("Exec=\"/usr/local/bin/ulmatra\" %f\n")));
}

TEST(RegisterDocumentFileType, TheProgramPathIsQuotedForTheExecLine)
{
    struct Case {
        const char* path;
        const char* exec;
    };
    // The expected values escape in two layers. The path is wrapped in double quotes and a percent
    // sign is doubled. A dollar sign, backquote, double quote or backslash first gets a backslash
    // before it, and the entry's string escaping then doubles every backslash. So "$" becomes two
    // backslashes and "$", and a backslash becomes four.
    const Case cases[] = {
        {"/home/me/My Programs/ulmatra", "\"/home/me/My Programs/ulmatra\""},
        {"/home/me/100%/ulmatra", "\"/home/me/100%%/ulmatra\""},
        {"/home/me/$HOME/`x`/ulmatra", "\"/home/me/\\\\$HOME/\\\\`x\\\\`/ulmatra\""},
        {"/home/me/\"q\"/ulmatra", "\"/home/me/\\\\\"q\\\\\"/ulmatra\""},
        {"/home/me/back\\slash/ulmatra", "\"/home/me/back\\\\\\\\slash/ulmatra\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopExecArgument(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec)) << c.path;

    // A path with a line end cannot be written as a desktop entry.
    QTemporaryDir home;
    // A line end in the program path leaves written false and no desktop entry on disk, yet the
    // MIME package is still written.
    const PLFileTypeChanges changes = WriteDocumentFileType(QStringLiteral("/tmp/a\nb/ulmatra"), home.path());
    EXPECT_FALSE(changes.written);
    EXPECT_FALSE(QFileInfo::exists(DocumentFileTypeFiles(home.path()).desktopEntry));
    EXPECT_TRUE(QFileInfo::exists(DocumentFileTypeFiles(home.path()).mimePackage));
}

TEST(RegisterDocumentFileType, WritesUnderTheDataHomeOfTheEnvironment)
{
    // The test environment points XDG_DATA_HOME at a temporary folder.
    EXPECT_EQ(XdgDataHome(), qEnvironmentVariable("XDG_DATA_HOME"));
    // Registers the running test program, so the Exec line must name
    // QCoreApplication::applicationFilePath.
    RegisterDocumentFileType();
    const PLDocumentFileTypeFiles files = DocumentFileTypeFiles(XdgDataHome());
    EXPECT_TRUE(
        Read(files.desktopEntry)
            .contains(QStringLiteral("Exec=\"") + QCoreApplication::applicationFilePath() + QStringLiteral("\" %f\n")));
    EXPECT_TRUE(QFileInfo::exists(files.mimePackage));

    // The variable is saved and put back afterwards, so later tests still write into the temporary
    // folder.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "relative/path");  // not absolute: ignored
    // A relative value falls back to .local/share under the home folder.
    EXPECT_EQ(XdgDataHome(), QDir::homePath() + QStringLiteral("/.local/share"));
    qputenv("XDG_DATA_HOME", saved);
}
