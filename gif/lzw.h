// The LZW decoder: variable-width codes, least significant bit first, up to 12 bits.
#pragma once

#include <cstdint>

namespace plax {

constexpr uint16_t LZW_TABLE_SIZE = 4096;

struct LzwEntry {
    uint8_t first = 0;
    uint8_t last = 0;
    uint16_t prefix = 0;
};

struct LzwDecoder {
    LzwEntry table[LZW_TABLE_SIZE];
    uint16_t clear_code = 0;
    uint16_t end_code = 0;
    uint16_t next_code = 0;
    uint16_t code_width = 0;
    uint16_t code_mask = 0;
    uint16_t start_mask = 0;
    uint16_t old_code = 0;
    uint16_t bit_offset = 0;
    uint16_t carry_count = 0;
    uint8_t carry_bytes[2] = {};
};

extern LzwDecoder lzw_decoder;

void lzw_init();
void decode_sub_block(uint8_t* data, uint16_t bit_count);

void reset_lzw_state();

}  // namespace plax
