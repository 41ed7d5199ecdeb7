// The program's help: one HTML page per help context, shipped in the "help"
// folder beside the program and shown by the desktop's browser. The contents
// page is "index.html"; the page of context n is "<n>.html".
#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// The introduction, offered by the welcome window.
inline constexpr int PLIntroductionHelpContext = 2000;

// The contents page beside the running program:
// <program folder>/help/index.html.
QString GetHelpFilePath();

// The application's help file: the contents page, whose folder holds the
// context pages. GetHelpFilePath() until set.
void SetApplicationHelpFile(const QString& path);
QString ApplicationHelpFile();

// The page of a help context: "<n>.html" beside the contents page when it
// exists, else the contents page itself.
QString HelpContextPage(int context);

// Opens a page; QDesktopServices::openUrl unless replaced (tests). True
// when the desktop took the request.
using PLHelpUrlOpener = std::function<bool(const QUrl& url)>;
void SetHelpUrlOpener(PLHelpUrlOpener opener);  // empty: the desktop's browser

// The help commands: the contents, and the page of one context. A page
// that is missing or that the desktop cannot open is named in a message
// box; false then.
bool ShowHelpFinder();
bool ShowHelpContext(int context);

// Makes ShowHelpContext the core's help handler (the contraptions' help).
void InstallHelpHandler();
