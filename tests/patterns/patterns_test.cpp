// Colour patterns: the dither matrices, the levels, and the three renderings.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "app/run.h"
#include "display/patterns.h"
#include "display/video_mode.h"
#include "gif/stream.h"
#include "records/settings.h"
#include "tests/support/dither_reference.h"

namespace {

using plax::plane_patterns;

// Every pattern byte 5Ah, the plane count kept.
void mark_every_pattern() {
    // Tests that check for untouched bytes expect 00h or FFh wherever a build does write, so a
    // surviving 5Ah proves that a byte was left alone. Passing the current plane_count back lets a
    // later change of that count be put down to the build.
    const std::vector<uint8_t> marks(sizeof plane_patterns, 0x5A);
    plax::set_plane_patterns(marks.data(), plax::plane_count);
}

// Components stand in the order red, green, blue, while the pattern planes are ordered green, red,
// blue; expected rows must be matched to planes with that in mind.
struct Rgb {
    uint8_t r, g, b;
};

// The colour's place in the list becomes its colour index. The size is not checked here against
// the room in map.rgb; the longest list used has 256 colours.
plax::ColorMap make_map(const std::vector<Rgb>& colours) {
    plax::ColorMap map;
    map.count = static_cast<uint16_t>(colours.size());
    for (size_t i = 0; i < colours.size(); ++i) {
        map.rgb[i][0] = colours[i].r;
        map.rgb[i][1] = colours[i].g;
        map.rgb[i][2] = colours[i].b;
    }
    return map;
}

// The 8 tile rows of one plane of one colour index.
std::array<uint8_t, 8> plane_rows(int plane, int index) {
    // The pattern table is indexed by tile row first, then plane, then colour index, so one
    // plane's tile has to be gathered from eight places.
    std::array<uint8_t, 8> rows{};
    for (int r = 0; r < 8; ++r) rows[r] = plane_patterns[r][plane][index];
    return rows;
}

// Ranges from 0 for a dark tile to 64 for a full one, whichever cells are lit.
int lit_cells(int plane, int index) {
    int cells = 0;
    for (uint8_t byte : plane_rows(plane, index)) cells += std::popcount(byte);
    return cells;
}

constexpr std::array<uint8_t, 8> flat(uint8_t byte) {
    return {byte, byte, byte, byte, byte, byte, byte, byte};
}
// The high bit is the leftmost cell: AAh lights columns 0, 2, 4 and 6, and 55h the other four, so
// 32 of the 64 cells are lit.
constexpr std::array<uint8_t, 8> CHECKER = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
constexpr std::array<uint8_t, 8> CHECKER_INVERSE = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};

class Patterns : public ::testing::Test {
  protected:
    // Settings, screen information and patterns are global, so each test starts from a reset. With
    // 8 colours and single_plane off a build uses three planes, which most tests here count on.
    void SetUp() override {
        plax::reset_program_state();
        plax::change_screen_info(&plax::ScreenInfo::colors, 8);
        plax::change_screen_info(&plax::ScreenInfo::lines, 480);
    }
};

// The order matches the index into dither_matrices: size 4 is at index 2, size 16 at 4 and size 64
// at 6.
const int SIZES[plax::DITHER_MATRIX_COUNT] = {1, 2, 4, 8, 16, 32, 64};

// ---- The matrices ---------------------------------------------------------

TEST_F(Patterns, MatricesAreTheTabledTilesInSizeOrder) {
    for (int m = 0; m < plax::DITHER_MATRIX_COUNT; ++m) {
        const dither_reference::Tile& tile = dither_reference::TILES[m];
        const plax::DitherMatrix& matrix = plax::dither_matrices[m];
        // A wrong size ends the test here, since comparing thresholds of two different sizes would
        // tell nothing.
        ASSERT_EQ(matrix.size, tile.size);
        // The product's array takes the row first, the reference function the column first;
        // swapping them would compare against the transposed tile.
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                EXPECT_EQ(matrix.thresholds[r][c], dither_reference::cell(tile, c, r))
                    << "size " << tile.size << " row " << r << " column " << c;
    }
}

// Sizes 4, 16 and 64 are the recursive Bayer matrices plus one.
TEST_F(Patterns, SquareMatricesAreBayerPlusOne) {
    // Starts from the 1 by 1 matrix holding 0; each pass doubles the order, giving 2, 4 and 8 for
    // sizes 4, 16 and 64.
    std::vector<std::vector<int>> bayer = {{0}};
    for (int m : {2, 4, 6}) {  // indices of sizes 4, 16, 64
        const size_t half = bayer.size();
        std::vector<std::vector<int>> next(2 * half, std::vector<int>(2 * half));
        for (size_t r = 0; r < half; ++r)
            for (size_t c = 0; c < half; ++c) {
                // Each value spreads into four, one per quadrant, with offsets 0, 2, 3 and 1. The
                // first pass gives the rows 0 2 and 3 1; the second begins with the row 0 8 2 10.
                // Every value from 0 to n - 1 thus occurs once.
                const int v = 4 * bayer[r][c];
                next[r][c] = v;
                next[r][c + half] = v + 2;
                next[r + half][c] = v + 3;
                next[r + half][c + half] = v + 1;
            }
        bayer = next;
        const size_t order = bayer.size();
        // The remainder repeats the orders 2 and 4 across the 8 by 8 tile. Adding one makes the
        // thresholds run from 1 to n, so exactly k of them are at or below level k: none at level
        // 0, all at level n.
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                EXPECT_EQ(plax::dither_matrices[m].thresholds[r][c],
                          bayer[r % order][c % order] + 1)
                    << "size " << plax::dither_matrices[m].size;
    }
}

// Through the whole build: for every size n and level k, a grey whose
// components map to level k lights exactly 64k/n cells of each colour plane.
TEST_F(Patterns, EveryLevelLightsItsShareOfTheTile) {
    for (int n : SIZES) {
        std::vector<Rgb> colours;
        for (int k = 0; k <= n; ++k) {
            // The smallest component value v with floor(v (n+1) / 256) = k.
            const int v = (k * 256 + n) / (n + 1);
            // For n = 2 and k = 1 the value is 258 / 3 = 86: 86 * 3 = 258 reaches 256, while 85 *
            // 3 = 255 does not. The largest value needed is 253, for level 64 of 64, so the cast
            // to a byte loses nothing.
            colours.push_back({uint8_t(v), uint8_t(v), uint8_t(v)});
        }
        const plax::ColorMap map = make_map(colours);
        plax::build_plane_patterns(&map, 1, static_cast<int16_t>(n));
        // Colour k of the map was made for level k, so k serves as the colour index too. Every
        // size divides 64, which makes 64 * k / n exact.
        for (int k = 0; k <= n; ++k)
            for (int p = 0; p < 3; ++p)
                EXPECT_EQ(lit_cells(p, k), 64 * k / n) << "size " << n << " level " << k;
    }
}

TEST_F(Patterns, LevelExamples) {
    struct Case {
        int16_t size;
        uint8_t component;
        std::array<uint8_t, 8> rows;
    };
    // The level is floor(component * (size + 1) / 256). At size 8, 29 * 9 = 261 gives level 1 and
    // 114 * 9 = 1026 gives level 4; at size 64, 4 * 65 = 260 gives level 1 but 3 * 65 = 195 gives
    // level 0.
    const Case cases[] = {
        {2, 86, CHECKER},                                           // level 1 of 2
        {8, 29, {0x88, 0x00, 0x88, 0x00, 0x88, 0x00, 0x88, 0x00}},  // level 1 of 8
        {8, 114, flat(0xAA)},                                       // level 4 of 8
        {64, 4, {0x80, 0, 0, 0, 0, 0, 0, 0}},                       // level 1 of 64
        {64, 255, flat(0xFF)},
        {64, 3, flat(0x00)},
    };
    for (const Case& c : cases) {
        const plax::ColorMap map = make_map({{c.component, c.component, c.component}});
        plax::build_plane_patterns(&map, 1, c.size);
        for (int p = 0; p < 3; ++p)
            EXPECT_EQ(plane_rows(p, 0), c.rows)
                << "size " << c.size << " component " << int(c.component) << " plane " << p;
    }
}

// ---- The renderings -------------------------------------------------------

enum Rendering { COLOUR, GREY, ONE_PLANE };

TEST_F(Patterns, RenderingCases) {
    struct Case {
        const char* what;
        Rendering rendering;
        int16_t size;
        Rgb colour;
        // Listed in plane order 0, 1, 2, which differs from the component order of the colour
        // above.
        std::array<uint8_t, 8> green, red, blue;
    };
    const auto on = flat(0xFF);
    const auto off = flat(0x00);
    // The Y in the names is 30 r + 59 g + 11 b, at most 25500 for white: 7650 + 4661 + 440 = 12751
    // is just above half, 7650 + 2537 + 2563 = 12750 is exactly half and stays dark. In the mid
    // grey case the checker cells show grey 4, green alone, and the others grey 3, red and blue,
    // hence the inverse pattern in those two planes.
    const Case cases[] = {
        {"colour 1: below 128 off, 128 on", COLOUR, 1, {127, 128, 255}, on, off, on},
        {"colour 2: 85 level 0, 86 level 1", COLOUR, 2, {85, 86, 171}, CHECKER, off, on},
        {"colour 2: 170 level 1, 171 level 2", COLOUR, 2, {171, 170, 0}, CHECKER, on, off},
        {"one plane 1: Y 12751 lit", ONE_PLANE, 1, {255, 79, 40}, on, on, on},
        {"one plane 1: Y 12750 dark", ONE_PLANE, 1, {255, 43, 233}, off, off, off},
        {"grey 1: red is grey 2", GREY, 1, {255, 0, 0}, off, on, off},
        {"grey 1: green is grey 4", GREY, 1, {0, 255, 0}, on, off, off},
        {"grey 1: blue is black", GREY, 1, {0, 0, 255}, off, off, off},
        {"grey 1: white", GREY, 1, {255, 255, 255}, on, on, on},
        {"grey 2: mid grey between 3 and 4",
         GREY,
         2,
         {128, 128, 128},
         CHECKER,
         CHECKER_INVERSE,
         CHECKER_INVERSE},
        {"colour 64: white", COLOUR, 64, {255, 255, 255}, on, on, on},
        {"grey 64: white", GREY, 64, {255, 255, 255}, on, on, on},
        {"one plane 64: white", ONE_PLANE, 64, {255, 255, 255}, on, on, on},
        {"colour 64: black", COLOUR, 64, {0, 0, 0}, off, off, off},
        {"grey 64: black", GREY, 64, {0, 0, 0}, off, off, off},
        {"one plane 64: black", ONE_PLANE, 64, {0, 0, 0}, off, off, off},
    };
    for (const Case& c : cases) {
        plax::reset_patterns_state();
        // Written for every case, on or off, so that a one-plane case cannot carry over into the
        // next.
        plax::change_setting(&plax::Settings::single_plane, c.rendering == ONE_PLANE);
        const plax::ColorMap map = make_map({c.colour});
        // The colour flag is 0 for both grey and one plane; the single_plane setting alone
        // separates those two.
        plax::build_plane_patterns(&map, c.rendering == COLOUR, c.size);
        EXPECT_EQ(plax::plane_count, c.rendering == ONE_PLANE ? 1 : 3) << c.what;
        EXPECT_EQ(plane_rows(0, 0), c.green) << c.what;
        EXPECT_EQ(plane_rows(1, 0), c.red) << c.what;
        EXPECT_EQ(plane_rows(2, 0), c.blue) << c.what;
    }
}

// In grey rendering every cell shows grey number q or q + 1 (green 4, red 2,
// blue 1), and a brighter colour never shows a darker tile.
TEST_F(Patterns, GreyCellsMixTwoNeighbouringGreys) {
    std::vector<Rgb> greys;
    for (int v = 0; v < 256; ++v) greys.push_back({uint8_t(v), uint8_t(v), uint8_t(v)});
    const plax::ColorMap map = make_map(greys);
    for (int n : SIZES) {
        plax::build_plane_patterns(&map, 0, static_cast<int16_t>(n));
        int previous_sum = -1;
        for (int i = 0; i < 256; ++i) {
            // Starting from the opposite ends of the range 0 to 7 lets the first cell set both
            // extremes.
            int lowest = 7, highest = 0, sum = 0;
            for (int r = 0; r < 8; ++r)
                for (int c = 0; c < 8; ++c) {
                    const uint8_t bit = static_cast<uint8_t>(0x80 >> c);
                    // The double negation reduces the masked bit to 0 or 1 before it is weighted;
                    // without it a lit cell in column 2 would count as 20h instead of 1.
                    const int grey = 4 * !!(plane_patterns[r][0][i] & bit) +
                                     2 * !!(plane_patterns[r][1][i] & bit) +
                                     !!(plane_patterns[r][2][i] & bit);
                    lowest = std::min(lowest, grey);
                    highest = std::max(highest, grey);
                    sum += grey;
                }
            EXPECT_LE(highest - lowest, 1) << "size " << n << " grey " << i;
            // The sum over 64 cells is the tile's brightness. Equal sums are allowed, because
            // neighbouring greys can fall on the same level.
            EXPECT_GE(sum, previous_sum) << "size " << n << " grey " << i;
            previous_sum = sum;
        }
        // After the loop this is the sum for index 255, white, where all 64 cells must show grey
        // 7.
        EXPECT_EQ(previous_sum, 7 * 64) << "white at size " << n;
    }
}

TEST_F(Patterns, GreyPlaneSelectFollowsTheGreyNumbers) {
    // An entry packs two bits: the high one tells whether the plane is lit in grey q, the low one
    // whether it is lit in grey q + 1. For q = 3 (011 to 100) green gets 1, red 2 and blue 2. The
    // steps end at q = 6, as q + 1 is then the brightest grey, 7.
    const int plane_bit[3] = {4, 2, 1};
    for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 7; ++q)
            EXPECT_EQ(plax::grey_plane_select[p][q],
                      2 * ((q & plane_bit[p]) != 0) + (((q + 1) & plane_bit[p]) != 0))
                << "plane " << p << " step " << q;
}

TEST_F(Patterns, GreyBlackOverwritesAnEarlierBuild) {
    mark_every_pattern();
    const plax::ColorMap map = make_map({{0, 0, 0}, {0, 0, 40}});  // Y 0 and 440: level 0 of 57
    plax::build_plane_patterns(&map, 0, 8);
    for (int i = 0; i < 2; ++i)
        for (int p = 0; p < 3; ++p) EXPECT_EQ(plane_rows(p, i), flat(0x00)) << i;
}

// ---- What is and is not changed ------------------------------------------

TEST_F(Patterns, OnlyEntriesBelowTheCountAreWritten) {
    mark_every_pattern();
    std::vector<Rgb> colours(16, Rgb{255, 255, 255});
    plax::ColorMap map = make_map(colours);
    // Entry 16 is white as well, so a build running one past the count would leave FFh there
    // instead of the mark.
    map.rgb[16][0] = map.rgb[16][1] = map.rgb[16][2] = 255;  // beyond the count
    plax::build_plane_patterns(&map, 1, 4);
    for (int r = 0; r < 8; ++r)
        for (int p = 0; p < 3; ++p)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(plane_patterns[r][p][i], i < 16 ? 0xFF : 0x5A) << r << p << i;
}

TEST_F(Patterns, EmptyMapWritesNothingButSetsThePlaneCount) {
    mark_every_pattern();
    // Set after the marking, so the count can only become 1 through the build itself.
    plax::change_setting(&plax::Settings::single_plane, 1);
    plax::ColorMap map = make_map({});
    map.rgb[0][0] = 255;
    plax::build_plane_patterns(&map, 1, 8);
    EXPECT_EQ(plax::plane_count, 1);
    for (int r = 0; r < 8; ++r)
        for (int p = 0; p < 3; ++p)
            for (int i = 0; i < 256; ++i) ASSERT_EQ(plane_patterns[r][p][i], 0x5A);
}

TEST_F(Patterns, UnknownSizesChangeNothing) {
    plax::change_screen_info(&plax::ScreenInfo::colors, 2);  // a build would set plane_count to 1
    mark_every_pattern();
    const plax::ColorMap map = make_map({{255, 255, 255}, {0, 0, 0}});
    // Neighbours of valid sizes, the next power of two, negated values and the 16-bit extremes.
    // White and black would write FFh and 00h, so either entry would betray a write.
    for (int16_t size : {0, 3, 5, 63, 65, 128, -1, -64, 32767, -32768}) {
        plax::build_plane_patterns(&map, 1, size);
        EXPECT_EQ(plax::plane_count, 3) << size;
        for (int p = 0; p < 3; ++p) {
            EXPECT_EQ(plane_rows(p, 0), flat(0x5A)) << size;
            EXPECT_EQ(plane_rows(p, 1), flat(0x5A)) << size;
        }
    }
}

TEST_F(Patterns, PlaneCountAndRendering) {
    struct Case {
        uint16_t colors;
        int16_t single_plane;
        int16_t color_flag;
        int16_t planes;
    };
    // Yellow at size 1 tells the renderings apart: colour lights green and red,
    // grey (Y 22695, grey 7) all three planes; in one plane red (Y 7650) is dark
    // and yellow lit.
    const Case cases[] = {
        {8, 0, 1, 3}, {8, 0, 0, 3}, {8, 1, 1, 1}, {8, 1, 0, 1},
        {2, 0, 1, 1}, {2, 0, 0, 1}, {0, 0, 1, 1}, {7, 0, 1, 1},
    };
    // Index 0 is red and index 1 yellow; red is checked only in the one-plane cases.
    const plax::ColorMap map = make_map({{255, 0, 0}, {255, 255, 0}});
    for (const Case& c : cases) {
        plax::reset_patterns_state();
        plax::change_screen_info(&plax::ScreenInfo::colors, c.colors);
        plax::change_setting(&plax::Settings::single_plane, c.single_plane);
        plax::build_plane_patterns(&map, c.color_flag, 1);
        EXPECT_EQ(plax::plane_count, c.planes) << c.colors << " " << c.single_plane;
        // All three planes of the table are expected to hold the same rows, even though
        // plane_count is 1.
        if (c.planes == 1) {
            for (int p = 0; p < 3; ++p) {
                EXPECT_EQ(plane_rows(p, 0), flat(0x00)) << c.colors << " plane " << p;
                EXPECT_EQ(plane_rows(p, 1), flat(0xFF)) << c.colors << " plane " << p;
            }
        } else if (c.color_flag) {
            EXPECT_EQ(plane_rows(0, 1), flat(0xFF));
            EXPECT_EQ(plane_rows(1, 1), flat(0xFF));
            EXPECT_EQ(plane_rows(2, 1), flat(0x00));
        } else {
            // Grey 7 is 4 + 2 + 1, so the blue plane is lit too, which colour rendering leaves
            // dark for yellow.
            for (int p = 0; p < 3; ++p) EXPECT_EQ(plane_rows(p, 1), flat(0xFF)) << p;
        }
    }
}

}  // namespace
