// For the LZW decoder's fast path only (gif/lzw_fast.cpp): the row being
// filled opened for writing in pieces, and emit_code for a string that is
// already expanded.
//
// The window is the run of the row from the cursor on into which the fast
// path stores strings itself, 8 bytes at a time. Its promises:
// - it ends before the row's last pixel (the string that completes a row goes
//   through emit_pixels, which shows the row), before the image's last column
//   in the row and within line_length, so that no store through it reaches
//   past any of them;
// - a store may run up to 7 bytes past the string it writes, but not past
//   end; close_row_window puts back the bytes past the last string as they
//   were, so that between calls the row is exactly as emit_code leaves it.
#pragma once

#include <cstdint>

namespace plax {

struct RowWindow {
    uint8_t* out = nullptr;  // the next pixel; row_cursor.out lags behind while open
    uint8_t* end = nullptr;  // stores end before this
};

extern RowWindow row_window;

// Opens the window at the cursor; it is empty where pixels would be dropped.
void open_row_window();
// Moves the cursor up to the window's out and restores the bytes past it.
void close_row_window();

// emit_code for a string of n pixels already expanded, first pixel first.
void emit_pixels(const uint8_t* pixels, uint16_t n);

}  // namespace plax
