// For the LZW decoder's fast path only (gif/lzw_fast.cpp): the rows taken a
// run of already expanded pixels at a time, and what the run may hold before
// the row being filled is complete.
#pragma once

#include <cstdint>

namespace plax {

// The room a run may fill: the pixels still to come in the row being filled
// (1 or more), or 0 once the rest of the image is dropped (rows_dropped).
uint16_t run_room();

// emit_reversed for pixels in order, first pixel first: a run of one or more
// strings, placed as emit_reversed places them one after another; then
// run_room(), so that a row's end costs the fast path one call. The run must
// not go on past a string that completes a row: what follows it may be
// dropped.
uint16_t emit_pixels(const uint8_t* pixels, uint16_t n);

}  // namespace plax
