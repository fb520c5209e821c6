// The LZW decoder's fast path, private to the decoder (gif/lzw.cpp chooses it
// per image). It decodes the same codes to the same table, rows and decoder
// state as the plain path, but keeps beside the table what it knows of each
// code's string (the known-string cache) so that the commonest codes cost a
// few loads and stores, and writes those strings straight into the row being
// filled through the row window (gif/row_window.h), 8 pixels at a time.
//
// Invariants, checked in Debug and sanitizer builds:
// - The cache knows a string only where it can be trusted: a root, or an
//   entry in [end_code + 1, next_code) defined since the last clear code from
//   a known string. Such a chain cannot change before the next clear code.
//   Every other code's length is 0, so the length alone says whether a code
//   is known; a known string's length, first pixel and pieces are those of
//   its chain in the table.
// - Stores into the row stay inside the window: never past the image's last
//   column in the row, nor past line_length.
// - Between calls the row's bytes are exactly as the plain path leaves them.
#pragma once

#include <cstdint>

namespace plax {

// Called by lzw_init once the image's code space is set up: the roots become
// known and the strings of earlier images are forgotten. earlier_next_code:
// next_code before lzw_init.
void begin_fast_image(uint16_t earlier_next_code);
// decode_sub_block on the fast path, once the carried bytes are back in
// front of data (bit_count counts them, less bit_offset): the same effects.
void decode_fast(uint8_t* data, uint16_t bit_count);

void reset_fast_lzw_state();

}  // namespace plax
