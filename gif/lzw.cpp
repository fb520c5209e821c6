// The LZW decoder. The string table is never cleared: at the start of an
// image only the roots are rewritten, a clear code only restarts the code
// space, and every other entry keeps what it last held.
#include "gif/lzw.h"

#include "gif/rows.h"
#include "gif/stream.h"

namespace plax {

LzwDecoder lzw_decoder;

namespace {

void lzw_reset() {
    LzwDecoder& d = lzw_decoder;
    d.next_code = static_cast<uint16_t>(d.end_code + 1);
    d.code_width = static_cast<uint16_t>(min_code_size + 1);
    d.code_mask = d.start_mask;
}

void lzw_add(uint8_t pixel) {
    LzwDecoder& d = lzw_decoder;
    if (d.next_code == LZW_TABLE_FULL) return;
    LzwEntry& entry = d.table[d.next_code];
    entry.prefix = d.old_code;
    entry.last = pixel;
    entry.first = d.table[d.old_code].first;
    d.next_code = static_cast<uint16_t>(d.next_code + 1);
    // Widen right after defining entry 2^width - 1; at 12 bits the table is full instead.
    if (d.code_width < 12 && (d.next_code & d.code_mask) != d.next_code) {
        d.code_mask = static_cast<uint16_t>(d.code_mask | (1u << d.code_width));
        d.code_width = static_cast<uint16_t>(d.code_width + 1);
    }
}

}  // namespace

void lzw_init() {
    LzwDecoder& d = lzw_decoder;
    d.bit_offset = 0;
    d.carry_count = 0;
    if (min_code_size > LZW_MAX_MIN_CODE_SIZE) {
        // Its roots would not fit the table: the image is not decoded, as if
        // its end code had been read. Nothing in the table changes.
        d.clear_code = LZW_TABLE_SIZE;
        d.end_code = LZW_TABLE_SIZE + 1;
        d.next_code = LZW_TABLE_FULL;
        d.code_width = 12;
        d.start_mask = d.code_mask = LZW_TABLE_SIZE - 1;
        d.old_code = d.end_code;
        return;
    }
    d.clear_code = static_cast<uint16_t>(1u << min_code_size);
    d.end_code = static_cast<uint16_t>(d.clear_code + 1);
    d.next_code = static_cast<uint16_t>(d.clear_code + 2);
    for (uint16_t i = 0; i < d.clear_code; ++i) {
        d.table[i].first = static_cast<uint8_t>(i);
        d.table[i].last = static_cast<uint8_t>(i);
        d.table[i].prefix = d.end_code;
    }
    d.code_width = static_cast<uint16_t>(min_code_size + 1);
    d.start_mask = static_cast<uint16_t>((1u << d.code_width) - 1);
    d.code_mask = d.start_mask;
    // A stream that does not begin with a clear code is read as if it did.
    d.old_code = d.clear_code;
}

void decode_sub_block(uint8_t* p, uint16_t n) {
    LzwDecoder& d = lzw_decoder;
    if (d.old_code == d.end_code) return;
    if (d.carry_count > 0) {
        // Put the carried bytes back in front of this sub-block, so that a
        // code straddling the boundary is read from contiguous bytes.
        p -= d.carry_count;
        for (uint16_t i = 0; i < d.carry_count; ++i) p[i] = d.carry_bytes[i];
        n = static_cast<uint16_t>(n + 8 * d.carry_count - d.bit_offset);
        d.carry_count = 0;
    }
    uint16_t bit_offset = d.bit_offset;
    while (n >= d.code_width) {
        // Only the bytes that hold bits of the code are read.
        uint16_t end_bit = static_cast<uint16_t>(bit_offset + d.code_width);
        uint32_t bits = p[0];
        if (end_bit > 8) bits |= uint32_t{p[1]} << 8;
        if (end_bit > 16) bits |= uint32_t{p[2]} << 16;
        auto code = static_cast<uint16_t>((bits >> bit_offset) & d.code_mask);
        p += end_bit / 8;
        bit_offset = end_bit % 8;
        n = static_cast<uint16_t>(n - d.code_width);

        if (code == d.end_code) {
            d.old_code = code;
            d.bit_offset = bit_offset;
            return;  // the image's data end here; nothing is carried
        }
        if (code == d.clear_code) {
            lzw_reset();
        } else if (d.old_code == d.clear_code) {
            emit_code(code);
        } else if (code != d.next_code) {
            emit_code(code);
            lzw_add(d.table[code].first);
        } else {
            lzw_add(d.table[d.old_code].first);
            emit_code(code);
        }
        d.old_code = code;
    }
    d.bit_offset = bit_offset;
    // The bits left end at the sub-block's end, so n > 8 means they reach into a second byte.
    if (n > 0) {
        d.carry_bytes[0] = p[0];
        if (n > 8) {
            d.carry_bytes[1] = p[1];
            d.carry_count = 2;
        } else {
            d.carry_count = 1;
        }
    }
}

void reset_lzw_state() {
    lzw_decoder = LzwDecoder{};
}

}  // namespace plax
