// Colour mapping: ordered-dither patterns per colour index and plane.
#pragma once

#include <cstdint>

namespace plax {

struct ColorMap;

// [tile row 0..7][plane 0 green, 1 red, 2 blue][colour index]; bit 7 leftmost.
extern uint8_t plane_patterns[8][3][256];
extern int16_t plane_count;  // 3 at program start

void build_plane_patterns(const ColorMap* map, int16_t color_flag, int16_t dither_size);

void reset_patterns_state();

}  // namespace plax
