// The tests of the contraption editors: the editor base's fixture with the
// probe type (tests/forms/editor_test_support.h), made once for the whole
// run.
#pragma once

#include "tests/forms/editor_test_support.h"

inline ::testing::Environment* const editorsTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new EditorTestEnvironment("editors_tests"));
