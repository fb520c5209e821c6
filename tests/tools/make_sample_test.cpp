// The sample picture: 640 x 400 in 256 colours, the same bytes every time,
// with smooth ramps (many colours side by side) and sharp edges.
#include <gtest/gtest.h>

#include <set>

#include "tests/support/giflib_reference.h"
#include "tests/support/test_support.h"

namespace {

TEST(MakeSample, WritesTheSamePictureEveryTime) {
    test_support::ScratchDir dir;
    for (const char* name : {"a.gif", "b.gif"}) {
        auto result = test_support::run_command({MAKE_SAMPLE_PROGRAM, dir.file(name)});
        ASSERT_EQ(result.exit_code, 0) << result.err;
    }
    std::vector<uint8_t> bytes = test_support::read_file(dir.file("a.gif"));
    EXPECT_EQ(bytes, test_support::read_file(dir.file("b.gif")));

    auto picture = giflib_reference::decode(bytes);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->screen_width, 640);
    EXPECT_EQ(picture->screen_height, 400);
    EXPECT_EQ(picture->width, 640);
    EXPECT_EQ(picture->height, 400);
    EXPECT_EQ(picture->screen_colors.size(), 256u * 3);
    std::set<uint8_t> used(picture->pixels.begin(), picture->pixels.end());
    EXPECT_GT(used.size(), 200u);
    // Sharp edges: neighbours that differ a lot; smooth ramps: many that differ by one step.
    size_t sharp = 0, smooth = 0;
    for (size_t i = 1; i < picture->pixels.size(); ++i) {
        int step = std::abs(int(picture->pixels[i]) - int(picture->pixels[i - 1]));
        sharp += step > 32;
        smooth += step == 1;
    }
    EXPECT_GT(sharp, 5000u);
    EXPECT_GT(smooth, 5000u);
}

TEST(MakeSample, WithoutAnOutputNameItSaysHowToUseIt) {
    auto result = test_support::run_command({MAKE_SAMPLE_PROGRAM});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find("usage: make_sample OUT.gif"), std::string::npos);
}

}  // namespace
