// Where the monitor's picture goes, and which screen line each of its rows shows.
#include "z100/layout.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using z100::Rect;

// The size of the area to draw in, and the picture expected there as left, top, width and height.
struct AreaCase {
    int width, height;
    Rect picture;
};

// The zoom is the smaller of width / 640 and height / 480, rounded down: 1920 x 1080 gives 3 and
// 2, so 2, with margins of 640 / 2 = 320 and 120 / 2 = 60. Below zoom 1 the tighter side decides:
// in 400 x 200 the width is 200 * 4 / 3 = 266 and the left margin 134 / 2 = 67. Odd margins round
// down.
TEST(PictureLayout, ThePictureIsFourByThreeWholeZoomWhereItFits) {
    const AreaCase cases[] = {
        {640, 480, {0, 0, 640, 480}},
        {1280, 960, {0, 0, 1280, 960}},
        {1920, 1080, {320, 60, 1280, 960}},  // zoom 2, centred
        {1300, 1000, {10, 20, 1280, 960}},
        {1279, 1024, {319, 272, 640, 480}},  // zoom 2 does not fit across
        {3000, 481, {1180, 0, 640, 480}},
        {320, 240, {0, 0, 320, 240}},  // smaller than zoom 1: the largest 4:3 area
        {400, 200, {67, 0, 266, 200}},
        {300, 600, {0, 187, 300, 225}},
        {0, 480, {0, 0, 0, 0}},
    };
    for (const AreaCase& c : cases) {
        EXPECT_EQ(z100::picture_rect(c.width, c.height), c.picture) << c.width << " x " << c.height;
    }
}

// The title bar needs room beyond the picture. Zoom 2 is 960 high, so a desktop of 1024 holds it,
// while one of 1000, with 40 to spare, falls back to 1. At 2560 x 1440, zoom 3 would fill the full
// height, so 2 is chosen. The zoom never drops below 1, even at 320 x 200.
TEST(PictureLayout, TheWindowOpensAtTheLargestZoomTheDesktopHoldsWithItsTitleBar) {
    const struct {
        int width, height, zoom;
    } cases[] = {
        {1280, 1024, 2}, {1920, 1080, 2}, {1366, 768, 1}, {3840, 2160, 4},
        {2560, 1440, 2}, {1280, 1000, 1}, {800, 600, 1},  {320, 200, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(z100::default_zoom(c.width, c.height), c.zoom) << c.width << " x " << c.height;
    }
}

TEST(PictureLayout, EachRowShowsTheNearestScreenLineAndEveryLineIsShown) {
    const struct {
        uint16_t lines;
        std::vector<uint16_t> first_rows;  // the lines rows 0, 1, 2 ... show
    } cases[] = {
        {480, {0, 1, 2, 3, 4, 5, 6}},
        {240, {0, 0, 1, 1, 2, 2, 3}},              // line-doubled
        {400, {0, 1, 2, 2, 3, 4, 5, 6, 7, 7, 8}},  // every sixth row repeats a line
        {225, {0, 0, 1, 1, 2, 2, 3, 3}},
    };
    for (const auto& c : cases) {
        for (uint16_t row = 0; row < c.first_rows.size(); ++row)
            EXPECT_EQ(z100::line_shown(row, c.lines), c.first_rows[row])
                << c.lines << " lines, row " << row;
    }
    for (uint16_t lines : {192, 225, 240, 400, 450, 480}) {
        // A set drops repeats, so its size equals the number of lines only if each line was shown
        // at least once.
        std::set<uint16_t> shown;
        uint16_t previous = 0;
        for (uint16_t row = 0; row < z100::PICTURE_HEIGHT; ++row) {
            uint16_t line = z100::line_shown(row, lines);
            ASSERT_LT(line, lines);
            ASSERT_GE(line, previous) << "in order";
            previous = line;
            shown.insert(line);
        }
        EXPECT_EQ(shown.size(), lines) << lines << " lines: none left out";
    }
}

TEST(PictureLayout, TheFourByThreePictureHasTheScreensPixelsAndColours) {
    z100::Frame screen;
    screen.height = 400;
    screen.palette = z100::palette_for({z100::Monitor::mono, false});
    // The pattern moves on by one mix per line, so neighbouring lines differ and a row copied from
    // the line above or below is caught.
    for (uint16_t y = 0; y < screen.height; ++y)
        for (uint16_t x = 0; x < screen.width; ++x)
            screen.pixels.push_back(static_cast<uint8_t>((x / 8 + y) % z100::PLANE_MIXES));
    z100::Frame picture = z100::four_by_three(screen);
    // These stop the test before the loop below, which reads 480 rows of 640 pixels from the
    // picture.
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);
    EXPECT_EQ(picture.palette, screen.palette);
    for (uint16_t row = 0; row < 480; ++row) {
        uint16_t line = z100::line_shown(row, 400);
        ASSERT_TRUE(std::equal(screen.pixels.begin() + line * 640,
                               screen.pixels.begin() + (line + 1) * 640,
                               picture.pixels.begin() + row * 640))
            << "row " << row;
    }
    // A default frame has no lines to choose from, so the result must be empty too and not 480
    // blank rows.
    EXPECT_EQ(z100::four_by_three(z100::Frame{}).height, 0) << "no lines, no picture";
}

}  // namespace
