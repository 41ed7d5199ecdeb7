// The tests of the window base: the editor base's fixture with the probe
// type (editor_test_support.h), made once for the whole run.
#pragma once

#include "tests/forms/editor_test_support.h"

class FormsTestEnvironment : public EditorTestEnvironment {
public:
    FormsTestEnvironment() : EditorTestEnvironment("forms_tests") {}

protected:
    void BeforeApplication() override
    {
        // A number format other than "C" in the environment: the
        // application object must set it back.
        qunsetenv("LC_ALL");
        qputenv("LC_NUMERIC", "C.UTF-8");
    }
};

inline ::testing::Environment* const formsTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new FormsTestEnvironment);
