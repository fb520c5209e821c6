// The LZW decoder: variable-width codes, least significant bit first, up to 12 bits.
#pragma once

#include <cstdint>

namespace plax {

constexpr uint16_t LZW_TABLE_SIZE = 4096;
// next_code once entry 4095 is defined: no entry is free until the next clear
// code, so every code is taken as defined and the width stays 12 (the
// format's deferred clear).
constexpr uint16_t LZW_TABLE_FULL = LZW_TABLE_SIZE;
// The largest min_code_size whose roots and first entries fit the table; an
// image with a larger one is not decoded (its data are read past).
constexpr uint8_t LZW_MAX_MIN_CODE_SIZE = 11;

struct LzwEntry {
    uint8_t first = 0;
    uint8_t last = 0;
    uint16_t prefix = 0;
};

struct LzwDecoder {
    LzwEntry table[LZW_TABLE_SIZE];
    uint16_t clear_code = 0;
    uint16_t end_code = 0;
    uint16_t next_code = 0;  // 4096 (LZW_TABLE_FULL) once entry 4095 is defined
    uint16_t code_width = 0;
    uint16_t code_mask = 0;
    uint16_t start_mask = 0;
    uint16_t old_code = 0;  // end_code once the image's data have ended
    uint16_t bit_offset = 0;
    uint16_t carry_count = 0;
    uint8_t carry_bytes[2] = {};
};

extern LzwDecoder lzw_decoder;

// What the decoder knows of each code's string besides its chain, so that
// the string can be written without walking the chain pixel by pixel: its
// length and its pixels in pieces of 8 counted from the string's first pixel.
// Known only for a code below next_code with a nonzero length: a root, or an
// entry defined since the last clear code from such a code. Those chains
// cannot change before the next clear; any other code is expanded from the
// table.
struct LzwStrings {
    // Per code: bits 0-11 the length (0: not known; a known string is shorter
    // than 4096), 12-23 the code of the first 8 x ((length - 1) / 8) pixels,
    // 24-31 the first pixel (table[code].first).
    uint32_t shape[LZW_TABLE_SIZE];
    // Per code: pixels 8 x ((length - 1) / 8) to length - 1, the first in bits 0-7.
    uint64_t last_piece[LZW_TABLE_SIZE];
};

constexpr uint32_t LZW_LENGTH_MASK = 0xFFF;
constexpr unsigned LZW_PIECE_PREFIX_SHIFT = 12;
constexpr unsigned LZW_FIRST_SHIFT = 24;

constexpr uint32_t string_length(uint32_t shape) {
    return shape & LZW_LENGTH_MASK;
}
constexpr uint16_t piece_prefix(uint32_t shape) {
    return static_cast<uint16_t>((shape >> LZW_PIECE_PREFIX_SHIFT) & LZW_LENGTH_MASK);
}
constexpr uint8_t first_pixel(uint32_t shape) {
    return static_cast<uint8_t>(shape >> LZW_FIRST_SHIFT);
}
constexpr uint32_t string_shape(uint32_t length, uint32_t piece_prefix, uint8_t first) {
    return length | piece_prefix << LZW_PIECE_PREFIX_SHIFT | uint32_t{first} << LZW_FIRST_SHIFT;
}

extern LzwStrings lzw_strings;

void lzw_init();
// data: the sub-block's first byte; the two bytes before it must be writable
// (the carried bytes are put back there). bit_count: 8 x the sub-block's length.
void decode_sub_block(uint8_t* data, uint16_t bit_count);

void reset_lzw_state();

}  // namespace plax
