/*
 * Turns the argument list into CommandLineOptions and reports the first argument it cannot place
 * through a handler. The overload without arguments feeds it the running program's arguments and
 * the message box. The document path goes through ExpandLongFileName, so opening it later does not
 * depend on the folder the program was started from.
 */
#include "app/services/command_line.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <filesystem>
#include <system_error>

void ParseCommandLine(CommandLineOptions& options, const QStringList& arguments, const PLCommandLineErrorHandler& error)
{
    // Resetting first means a second call keeps no switch or document from an earlier parse.
    options = CommandLineOptions{};
    for (qsizetype n = 1; n < arguments.size(); ++n) {
        const QString& argument = arguments[n];
        // Only a leading slash makes a switch candidate: "/startdacs" upper-cases to STARTDACS.
        // Both "STARTDACS" without the slash and an unknown "/X" fall through and are taken as the
        // document.
        const QString name = argument.startsWith(QLatin1Char('/')) ? argument.mid(1).toUpper() : QString();
        if (name == QLatin1String("STARTDACS")) {
            options.StartDacs = true;
        } else if (name == QLatin1String("STARTADCS")) {
            options.StartAdcs = true;
        } else if (name == QLatin1String("STARTCLOCK")) {
            options.StartClock = true;
        } else if (options.DocumentPath || argument.isEmpty()) {
            // For example, the arguments {program, a.plh, b.plh} report index 2 with "b.plh" and
            // stop, leaving DocumentPath as the absolute path of a.plh.
            if (error)
                error(static_cast<int>(n), argument);
            break;
        } else {
            options.DocumentPath = ExpandLongFileName(argument);
        }
    }
    // This runs after the loop, so switch order does not matter: "/STARTCLOCK /STARTDACS" keeps
    // both, while "/STARTCLOCK" alone is cleared.
    if (!options.StartDacs) {
        options.StartAdcs = false;
        options.StartClock = false;
    }
}

void ParseCommandLine(CommandLineOptions& options)
{
    ParseCommandLine(options, QCoreApplication::arguments(), &ShowCommandLineError);
}

QString CommandLineErrorText(int index, const QString& argument)
{
    // Index 2 and "b.plh" give: Bad command line parameter number 2: "b.plh".
    return QStringLiteral("Bad command line parameter number ") + QString::number(index) + QStringLiteral(": \"") +
        argument + QLatin1Char('"');
}

void ShowCommandLineError(int index, const QString& argument)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Ulmatra Command Line Error"),
                    CommandLineErrorText(index, argument), QMessageBox::Ok);
    // exec blocks until OK is pressed, so parsing resumes only after the user has seen the
    // message.
    box.exec();
}

std::string ExpandLongFileName(const QString& path)
{
    // Joined to the current folder as it stands: the file system resolves
    // "." and "..", after any link before them, when the file is opened.
    // A current folder that is gone leaves the path as it was given.
    const std::filesystem::path given(path.toStdString());
    std::error_code error;
    // The error_code overload does not throw; on failure the given path, even a relative one, is
    // returned unchanged.
    const std::filesystem::path absolute = std::filesystem::absolute(given, error);
    return (error ? given : absolute).string();
}
