// The programs as a newcomer first runs them: the emulated Z-100 shows the
// project's sample picture headless, ends normally and leaves a screenshot
// of the whole screen with the picture on it.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/child_process.h"
#include "tests/support/png_reader.h"
#include "tests/support/test_support.h"

TEST(Smoke, PlaxProgramExists) {
    EXPECT_TRUE(test_support::file_exists(test_support::plax_program()));
}

TEST(Smoke, Z100ShowsTheSamplePictureAndSavesTheScreen) {
    test_support::ScratchDir dir;
    test_support::ChildResult made =
        test_support::run_child({.argv = {MAKE_SAMPLE_PROGRAM, dir.file("sample.gif")}});
    ASSERT_EQ(made.exit_code, 0) << made.err;

    test_support::ChildResult run = test_support::run_child(
        {.argv = {test_support::z100_program(), "--headless", "--keys=", "--screenshot",
                  dir.file("shot.png"), "--", "sample"},
         .directory = dir.path(),
         .cpu_limit_seconds = 60,
         .timeout_seconds = 120});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("seconds to decode"), std::string::npos) << run.out;

    const test_support::RgbImage shot = test_support::read_png(dir.file("shot.png"));
    EXPECT_EQ(shot.width, 640u);
    EXPECT_EQ(shot.height, 480u);
    EXPECT_TRUE(std::any_of(shot.rgb.begin(), shot.rgb.end(), [](uint8_t v) { return v != 0; }))
        << "the screenshot is all black";
}
