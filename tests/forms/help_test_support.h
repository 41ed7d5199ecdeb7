// The program's help as the windows reach it, with the pages the program
// ships (app/help in the source tree) and the desktop's browser replaced
// by a record of the pages it was asked to show.
#pragma once

#include "engine/model/contraption.h"
#include "forms/help.h"

#include <QDir>
#include <QString>
#include <QUrl>

#include <string>
#include <vector>

class PLShippedHelp {
public:
    // pages: the folder of the shipped pages, as the test finds it.
    explicit PLShippedHelp(const QString& pages) : previous(PLGetHelpHandler())
    {
        SetApplicationHelpFile(QDir(pages).filePath(QStringLiteral("index.html")));
        SetHelpUrlOpener([this](const QUrl& url) {
            opened.push_back(url.fileName().toStdString());
            return url.isLocalFile();
        });
        InstallHelpHandler();
    }
    ~PLShippedHelp()
    {
        PLSetHelpHandler(previous);
        SetHelpUrlOpener({});
        SetApplicationHelpFile(QString());
    }
    PLShippedHelp(const PLShippedHelp&) = delete;
    PLShippedHelp& operator=(const PLShippedHelp&) = delete;

    // The file names of the pages opened, in order; taken and cleared.
    std::vector<std::string> Take()
    {
        std::vector<std::string> pages;
        pages.swap(opened);
        return pages;
    }

private:
    PLHelpHandler previous;
    std::vector<std::string> opened;
};
