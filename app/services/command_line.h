// The program's command line: at most one document and the start-up
// switches "/STARTDACS", "/STARTADCS" and "/STARTCLOCK" in any letter case.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>

struct CommandLineOptions {
    std::optional<std::string> DocumentPath;  // absolute; none when no document was named
    bool StartDacs = false;                   // start audio after opening the document
    bool StartAdcs = false;                   // kept, not used
    bool StartClock = false;                  // start the clock from 0 after opening the document
};

// Reports a bad argument: its number (the program's name is 0) and text.
using PLCommandLineErrorHandler = std::function<void(int index, const QString& argument)>;

// Fills options from arguments (the program's name first, as QCoreApplication::
// arguments gives them). An argument "/X" is a switch when X, upper-cased,
// is STARTDACS, STARTADCS or STARTCLOCK; any other argument names the
// document, made absolute. A second document (or an empty argument) is
// reported through error and ends the parsing; what was parsed before it
// stays. STARTADCS and STARTCLOCK count only together with STARTDACS:
// without it, all three stay false.
void ParseCommandLine(CommandLineOptions& options, const QStringList& arguments,
                      const PLCommandLineErrorHandler& error);
// The same for the running program, errors shown by ShowCommandLineError.
void ParseCommandLine(CommandLineOptions& options);

// "Bad command line parameter number <index>: "<argument>"".
QString CommandLineErrorText(int index, const QString& argument);
// A message box with no owner, captioned "Ulmatra Command Line Error", with
// that text and an OK button.
void ShowCommandLineError(int index, const QString& argument);

// The path made absolute against the current folder (in place of
// expanding short names, which this file system does not have), its "."
// and ".." left for the file system to resolve as it opens the file:
// "lnk/../s.plh", where lnk is a link to a folder, names s.plh beside the
// folder the link leads to, not beside the link.
std::string ExpandLongFileName(const QString& path);
