// The ".plh" document type made known to the desktop: a shared-mime-info
// type, an XDG desktop entry that opens such documents with this program,
// and their icons, all under $XDG_DATA_HOME. Rewritten at every start, so
// the entry follows the program wherever it was moved.
#pragma once

#include <QString>

// The MIME type of Ulmatra documents.
inline constexpr const char* PLDocumentMimeType = "application/x-ulmatra-document";

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
QString XdgDataHome();

// The files, under a data folder.
struct PLDocumentFileTypeFiles {
    QString desktopEntry;  // applications/ulmatra.desktop
    QString mimePackage;   // mime/packages/ulmatra.xml
    QString programIcon;   // icons/hicolor/32x32/apps/ulmatra.png
    QString documentIcon;  // icons/hicolor/32x32/mimetypes/application-x-ulmatra-document.png
};
PLDocumentFileTypeFiles DocumentFileTypeFiles(const QString& dataHome);

// An argument of a desktop entry's Exec line, quoted and escaped as the
// desktop entry format wants it.
QString DesktopExecArgument(const QString& argument);
// The desktop entry that opens documents with the program.
QString DesktopEntryText(const QString& programPath);
// The shared-mime-info package that names "*.plh" "Ulmatra Document".
QString MimePackageText();

// What writing the files changed.
struct PLFileTypeChanges {
    bool written = false;       // every file is in place
    bool desktopEntry = false;  // the desktop entry was new or different
    bool mimeType = false;      // the MIME package was new or different
    bool icons = false;         // an icon was new or different
};
// Writes the four files under dataHome (creating the folders), each only
// when its content differs, each replaced whole (never left half-written).
// A path the desktop entry format cannot hold (a line end in it) writes no
// desktop entry.
PLFileTypeChanges WriteDocumentFileType(const QString& programPath, const QString& dataHome);

// Writes the files for the running program under XdgDataHome(), then asks
// the desktop's tools (update-mime-database, update-desktop-database), where
// installed, to take in what changed. Failures
// are skipped silently: the program runs without the association.
void RegisterDocumentFileType();
