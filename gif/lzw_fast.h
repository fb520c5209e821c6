// The LZW decoder's fast path, private to the decoder (gif/lzw.cpp chooses it
// per image). It decodes the same codes to the same table, rows and decoder
// state as the plain path, but keeps beside the table what it knows of each
// code's string (the known-string cache) so that the commonest codes cost a
// few loads and stores, 8 pixels at a time, into a staging buffer that is
// handed to the rows (gif/row_output.h) at each row's end.
//
// Invariants, checked in Debug and sanitizer builds:
// - The cache knows a string only where it can be trusted: a root, or an
//   entry in [end_code + 1, next_code) defined since the last clear code from
//   a known string. Such a chain cannot change before the next clear code.
//   Every other code the next code can be (up to code_mask) has length 0, so
//   the length alone says whether a code is known; beyond code_mask an
//   earlier string may remain, and is forgotten when the width reaches it (so
//   a clear code forgets only what its first codes can reach). A known
//   string's length, first pixel and pieces are those of its chain in the
//   table.
// - Stores stay inside the staging buffer, which the rows take only through
//   emit_pixels: no store reaches a row past the image's last column in it,
//   nor past line_length.
// - A run handed to the rows goes on past a row's end only with its last
//   string (what follows may be dropped). Between calls only pixels of the
//   row being filled stay staged, fewer than it still takes; they reach the
//   rows at the end code or at hand_on_fast_staged (the image's end, cut or
//   not), so from then on the rows' bytes are exactly as the plain path
//   leaves them. Nothing is staged when an image begins.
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
// The pixels of an unfinished row still staged, handed to the rows.
void hand_on_fast_staged();

void reset_fast_lzw_state();

}  // namespace plax
