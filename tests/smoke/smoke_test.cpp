/*
 * Checks that a file stands at the path plax_program() gives.
 */
#include "tests/support/test_support.h"

TEST(Smoke, PlaxProgramExists) {
    EXPECT_TRUE(test_support::file_exists(test_support::plax_program()));
}
