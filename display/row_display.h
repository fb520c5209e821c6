// Row display: colour indices into the video planes; redraw from the line store.
#pragma once

#include <cstdint>

namespace plax {

// Width and row are compared unsigned: a row at or beyond the screen draws nothing.
void show_row(const uint8_t* line, uint16_t width, uint16_t row);
void redraw_picture();

}  // namespace plax
