// Colour mapping: ordered-dither patterns per colour index and plane.
#pragma once

#include <cstdint>

namespace plax {

struct ColorMap;

// One ordered-dither matrix: thresholds 1..size over the 8 x 8 screen tile,
// row r for screen lines y with y mod 8 = r, column 0 the leftmost pixel.
struct DitherMatrix {
    int16_t size;
    uint8_t thresholds[8][8];
};

constexpr int DITHER_MATRIX_COUNT = 7;
// Sizes 1, 2, 4, 8, 16, 32, 64, searched in this order.
extern const DitherMatrix dither_matrices[DITHER_MATRIX_COUNT];

// Grey rendering: per plane (0 green, 1 red, 2 blue) and grey step q = 0..6, the
// row of the grey step rows that the plane takes: 0 off, 1 the sub-level's
// pattern, 2 its complement, 3 on.
extern const uint8_t grey_plane_select[3][7];

// [tile row 0..7][plane 0 green, 1 red, 2 blue][colour index]; bit 7 leftmost.
using PlanePatterns = uint8_t[8][3][256];
extern const PlanePatterns& plane_patterns;
extern const int16_t& plane_count;  // 3 at program start

// Rebuilds the patterns of every index below map->count for the dither size and
// sets plane_count; a size that is not in dither_matrices changes nothing.
void build_plane_patterns(const ColorMap* map, int16_t color_flag, int16_t dither_size);

// For tests and benchmarks that draw with patterns of their own: the whole
// table (sizeof plane_patterns bytes) and the plane count.
void set_plane_patterns(const uint8_t* patterns, int16_t count);

void reset_patterns_state();

}  // namespace plax
