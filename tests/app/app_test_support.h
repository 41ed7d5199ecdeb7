// Shared set-up of the application shell's tests: the program's own
// application object on Qt's offscreen platform, with the user's settings
// and data folders in temporary folders for the whole run, and a way to
// answer a modal dialog.
#pragma once

#include "tests/forms/application_test_environment.h"
#include "tests/widget_test_support.h"

class AppTestEnvironment : public PLApplicationTestEnvironment {
public:
    AppTestEnvironment() : PLApplicationTestEnvironment("app_tests") {}

protected:
    void BeforeApplication() override
    {
        // A number format other than "C" in the environment: the
        // application object must set it back.
        qunsetenv("LC_ALL");
        qputenv("LC_NUMERIC", "C.UTF-8");
    }
};

inline ::testing::Environment* const appTestEnvironment = ::testing::AddGlobalTestEnvironment(new AppTestEnvironment);
