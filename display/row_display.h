// Row display: colour indices into the video planes; redraw from the line store.
#pragma once

#include <cstdint>

namespace plax {

constexpr uint8_t VIDEO_CONTROL_PORT = 0xD8;
constexpr uint8_t VIDEO_CONTROL_DRAW = 0x78;  // written before every line drawn
constexpr uint16_t PLANE_LINE_BYTES = 128;    // offset of screen line y: y x 128
constexpr uint16_t SCREEN_LINE_PIXELS = 640;

// Draws `width` colour indices on screen line `row` through plane_patterns: doubled
// horizontally when width is at most 320, never more than 640 pixels. Width and
// row are compared unsigned: a row at or beyond the screen draws nothing.
void show_row(const uint8_t* line, uint16_t width, uint16_t row);

// Shows every stored row again with the current patterns, where decoding put it.
void redraw_picture();

}  // namespace plax
