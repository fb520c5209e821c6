// The LZW decoder: variable-width codes, least significant bit first, up to 12 bits.
#pragma once

#include <cstdint>

namespace plax {

constexpr uint16_t LZW_TABLE_SIZE = 4096;
// next_code once entry 4095 is defined: no entry is free until the next clear
// code, so every code is taken as defined and the width stays 12 (the
// format's deferred clear).
constexpr uint16_t LZW_TABLE_FULL = LZW_TABLE_SIZE;
constexpr uint16_t LZW_MAX_CODE_WIDTH = 12;
static_assert(LZW_TABLE_SIZE == 1u << LZW_MAX_CODE_WIDTH);
// The largest min_code_size whose roots and first entries fit the table; an
// image with a larger one is not decoded (its data are read past).
constexpr uint8_t LZW_MAX_MIN_CODE_SIZE = 11;
// Room for the longest string of a consistent table; a damaged one's chain is
// cut there.
constexpr uint16_t STRING_STACK_SIZE = 4096;
static_assert(STRING_STACK_SIZE >= LZW_TABLE_SIZE);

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

// Written only by the decoder's two paths (gif/lzw_record.h).
extern const LzwDecoder& lzw_decoder;
// For tests: one entry of the table set as a damaged stream could leave it.
void set_lzw_entry(uint16_t code, LzwEntry entry);

// Which decoder takes an image's codes: the plain one, code by code as the
// format describes it, or the fast path (gif/lzw_fast.h), which writes the
// strings it knows straight into the row. Both leave the table, the rows and
// the decoder's state exactly alike. The choice holds from the next lzw_init
// on, for whole images; the fast path is taken at program start.
enum class LzwPath : uint8_t { plain, fast };
void choose_lzw_path(LzwPath path);

// The decoder set up for an image whose codes start at min_code_size + 1 bits.
void lzw_init(uint8_t min_code_size);
// data: the sub-block's first byte; the two bytes before it must be writable
// (the carried bytes are put back there). bit_count: 8 x the sub-block's length.
void decode_sub_block(uint8_t* data, uint16_t bit_count);
// The image's data have ended (an end code, a terminator, or the file cut):
// any pixels the decoder still holds reach the rows. Before end_image_rows
// and the next image's rows.
void end_lzw_image();
// One code's string expanded from the table and handed to the rows: what the
// plain path outputs for every code but the clear and end codes.
void emit_code(uint16_t code);

void reset_lzw_state();

}  // namespace plax
