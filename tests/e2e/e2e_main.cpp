// The main of the end-to-end tests.

#include "AppHarness.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    return vesko::e2e::runWithApplication(argc, argv, [] { return RUN_ALL_TESTS(); });
}
