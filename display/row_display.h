// Row display: colour indices into the video planes.
#pragma once

#include <cstdint>

namespace plax {

constexpr uint8_t VIDEO_CONTROL_PORT = 0xD8;
constexpr uint8_t VIDEO_CONTROL_DRAW = 0x78;  // written before every line drawn
constexpr uint16_t PLANE_LINE_BYTES = 128;    // offset of screen line y: y x 128
constexpr uint16_t SCREEN_LINE_PIXELS = 640;

// A line of at most half the screen's width is shown doubled across (a width
// of 32768 or more is a wide line, never a narrow one).
constexpr bool columns_doubled(uint16_t width) {
    return width <= SCREEN_LINE_PIXELS / 2;
}
// A picture at most half as tall as the screen is shown doubled down: row r
// on lines 2r and 2r + 1 (2 x height does not wrap).
constexpr bool rows_doubled(uint16_t picture_height, uint16_t screen_lines) {
    return 2u * picture_height <= screen_lines;
}

// The plane stores one whole build-up of the picture takes as it is shown
// now: the screen lines its logical screen covers (doubled or not, none beyond
// the screen's last line) x 80 bytes x the planes drawn. What a host that
// paces the drawing spreads its time over.
uint32_t build_up_plane_stores();

// Draws `width` colour indices on screen line `row` through plane_patterns: doubled
// horizontally when width is at most 320, never more than 640 pixels. Width and
// row are compared unsigned: a row at or beyond the screen draws nothing.
void show_row(const uint8_t* line, uint16_t width, uint16_t row);

}  // namespace plax
