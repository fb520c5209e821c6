// For the LZW decoder's fast path only (gif/lzw_fast.cpp): the rows taken a
// run of already expanded pixels at a time, and what the run may hold before
// the row being filled is complete.
#pragma once

#include <cstdint>

namespace plax {

// emit_reversed for pixels in order, first pixel first: a run of one or more
// strings, placed as emit_reversed places them one after another. The run
// must not go on past a string that completes a row: what follows it may be
// dropped (rows_dropped).
void emit_pixels(const uint8_t* pixels, uint16_t n);

// Pixels still to come in the row being filled (1 or more).
uint16_t row_pixels_left();

}  // namespace plax
