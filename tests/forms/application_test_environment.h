// The program's application object for a test program's whole run.
#pragma once

#include "forms/application.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

// Makes the program's application object for the whole run: on the
// offscreen platform unless QT_QPA_PLATFORM names another, with the user's
// settings and data folders (XDG_CONFIG_HOME, XDG_DATA_HOME) in a temporary
// folder. BeforeApplication and AfterApplication add a test program's own
// set-up.
class PLApplicationTestEnvironment : public ::testing::Environment {
public:
    explicit PLApplicationTestEnvironment(std::string programName) : name(std::move(programName)) {}

    void SetUp() override
    {
        if (!std::getenv("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        home = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", QDir(home->path()).filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", QDir(home->path()).filePath(QStringLiteral("data")).toLocal8Bit());
        BeforeApplication();
        argv[0] = name.data();
        app = std::make_unique<PLApplication>(argc, argv);
        AfterApplication();
    }
    void TearDown() override
    {
        app.reset();
        home.reset();
    }

protected:
    virtual void BeforeApplication() {}
    virtual void AfterApplication() {}

private:
    std::string name;
    int argc = 1;
    char* argv[2] = {nullptr, nullptr};
    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<PLApplication> app;
};
