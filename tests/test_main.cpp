// The main function of the test programs: the tests run in a home of
// their own (tests/test_home.h).
#include "tests/test_home.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    const TestHome home;
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
