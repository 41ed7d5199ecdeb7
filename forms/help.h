// The program's help: HTML pages shipped in the "help" folder beside the
// program and shown by the desktop's browser. The contents page is
// "index.html"; every other page is named after what it explains, and
// PLHelpPages() is the one table that finds a help context's page.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <span>

// The introduction, offered by the welcome window.
inline constexpr int PLIntroductionHelpContext = 2000;

// One page of the help. A contraption type without a help context (0) finds
// its page by its type name.
struct PLHelpPage {
    int context;           // the help context it explains; 0: found by typeName
    const char* typeName;  // for context 0, the type it explains; else null
    const char* file;      // the page's file name in the help folder
};

// Every page reached by a help context or a type name.
std::span<const PLHelpPage> PLHelpPages();

// The file name of the page of a help context; when no page has that
// context (0 among them), of the type name's page; empty when neither has
// one.
QString HelpPageFileName(int context, const QString& typeName = QString());

// The contents page beside the running program:
// <program folder>/help/index.html.
QString GetHelpFilePath();

// The application's help file: the contents page, whose folder holds the
// other pages. GetHelpFilePath() until set.
void SetApplicationHelpFile(const QString& path);
QString ApplicationHelpFile();

// The page of a help context (or, without one, of a type name) beside the
// contents page when it exists, else the contents page itself.
QString HelpContextPage(int context, const QString& typeName = QString());

// Opens a page; QDesktopServices::openUrl unless replaced (tests). True
// when the desktop took the request.
using PLHelpUrlOpener = std::function<bool(const QUrl& url)>;
void SetHelpUrlOpener(PLHelpUrlOpener opener);  // empty: the desktop's browser

// The help commands: the contents, and the page of one context (or type
// name). A page that is missing or that the desktop cannot open is named
// in a message box; false then.
bool ShowHelpFinder();
bool ShowHelpContext(int context, const QString& typeName = QString());

// Makes ShowHelpContext the core's help handler (the contraptions' help).
void InstallHelpHandler();
