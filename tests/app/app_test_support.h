// Shared set-up of the application shell's tests: the program's own
// application object on Qt's offscreen platform, with the user's settings
// and data folders in temporary folders for the whole run, and a way to
// answer a modal dialog.
#pragma once

#include "app/application.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

class AppTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!std::getenv("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        home = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", QDir(home->path()).filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", QDir(home->path()).filePath(QStringLiteral("data")).toLocal8Bit());
        // A number format other than "C" in the environment: the
        // application object must set it back.
        qunsetenv("LC_ALL");
        qputenv("LC_NUMERIC", "C.UTF-8");
        static int argc = 1;
        static char name[] = "app_tests";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<PLApplication>(argc, argv);
    }
    void TearDown() override
    {
        app.reset();
        home.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<PLApplication> app;
};

inline ::testing::Environment* const appTestEnvironment = ::testing::AddGlobalTestEnvironment(new AppTestEnvironment);

// Calls answer with the modal widget once one is shown (checked every 5 ms
// from the event loop, for at most 5 s), so a test can run code that opens a
// dialog with exec(). answer must close it.
inline void WhenModal(std::function<void(QWidget* modal)> answer)
{
    auto* poll = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, tries, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal && ++*tries < 1000)
            return;
        poll->stop();
        poll->deleteLater();
        if (modal)
            answer(modal);
    });
    poll->start(5);
}
