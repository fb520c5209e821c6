// The LZW decoder's record as its writers see it: gif/lzw.cpp and the fast
// path (gif/lzw_fast.cpp) only. Everyone else reads lzw_decoder.
#pragma once

#include <bit>

#include "gif/lzw.h"

namespace plax {

extern LzwDecoder lzw_decoder_record;

// The width of an image's first codes, and of the first codes after each
// clear code: start_mask's bits.
constexpr uint16_t start_width(uint16_t start_mask) {
    return static_cast<uint16_t>(std::bit_width(start_mask));
}

// code's string into last_first, its last pixel first, as the table holds it;
// returns its length. last_first holds STRING_STACK_SIZE pixels: only a
// damaged table makes a longer chain, and the walk stops there.
uint16_t expand_string(uint16_t code, uint8_t* last_first);

// The end of a sub-block on either path: the bit_count bits left from data[0]'s
// bit bit_offset on (fewer than a code, so at most 11) are carried to the next
// sub-block, unless the image's data have ended.
inline void carry_bits(const uint8_t* data, uint16_t bit_count) {
    LzwDecoder& d = lzw_decoder_record;
    if (d.old_code == d.end_code || bit_count == 0) return;
    // The bits left end at the sub-block's end, so more than 8 reach into a
    // second byte.
    d.carry_bytes[0] = data[0];
    if (bit_count > 8) d.carry_bytes[1] = data[1];
    d.carry_count = bit_count > 8 ? 2 : 1;
}

}  // namespace plax
