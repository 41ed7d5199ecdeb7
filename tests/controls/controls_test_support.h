// Shared set-up of the control tests: one QApplication on Qt's offscreen
// platform for the whole run, and synthesised input events.
#pragma once

#include "tests/widget_test_support.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

class ControlsTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!std::getenv("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "controls_tests";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
    }
    void TearDown() override
    {
        delete app;
        app = nullptr;
    }

private:
    QApplication* app = nullptr;
};

inline ::testing::Environment* const controlsTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new ControlsTestEnvironment);
