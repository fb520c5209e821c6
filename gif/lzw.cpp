// The LZW decoder, code by code. The string table is never cleared: at the
// start of an image only the roots are rewritten, a clear code only restarts
// the code space, and every other entry keeps what it last held.
//
// Two decisions of this program act here: a stream that does not begin with
// a clear code is read as if it did (lzw_init), and a full table defines
// nothing more until the next clear code (lzw_add), so that entry 4095 is
// never redefined from itself.
//
// decode_sub_block hands an image's codes to the fast path (gif/lzw_fast.h)
// when it was chosen for the image; the rest of this file is the plain path,
// and the walk of a code's chain in the table (expand_string), which both
// paths take for a string the rows receive last pixel first.
#include "gif/lzw.h"

#include "gif/lzw_fast.h"
#include "gif/lzw_record.h"
#include "gif/rows.h"

namespace plax {

LzwDecoder lzw_decoder_record;
const LzwDecoder& lzw_decoder = lzw_decoder_record;

namespace {

struct LzwState {
    LzwPath chosen = LzwPath::fast;                // for the images to come
    LzwPath image = LzwPath::fast;                 // for the image being decoded
    uint8_t string_stack[STRING_STACK_SIZE] = {};  // emit_code's string, last pixel first
};
LzwState lzw_state;

// A clear code: the code space starts again; the table is left as it is.
void lzw_reset() {
    LzwDecoder& d = lzw_decoder_record;
    d.next_code = static_cast<uint16_t>(d.end_code + 1);
    d.code_width = start_width(d.start_mask);
    d.code_mask = d.start_mask;
}

// The entry next_code: old_code's string and one more pixel. The width grows
// right after the entry 2^width - 1 is defined, up to 12 bits; once entry
// 4095 is defined the table is full.
void lzw_add(uint8_t pixel) {
    LzwDecoder& d = lzw_decoder_record;
    if (d.next_code == LZW_TABLE_FULL) return;
    d.table[d.next_code] = {
        .first = d.table[d.old_code].first, .last = pixel, .prefix = d.old_code};
    d.next_code = static_cast<uint16_t>(d.next_code + 1);
    if ((d.next_code & d.code_mask) != d.next_code && d.code_width < LZW_MAX_CODE_WIDTH) {
        d.code_mask = static_cast<uint16_t>(d.code_mask | 1u << d.code_width);
        d.code_width = static_cast<uint16_t>(d.code_width + 1);
    }
}

// The code_width bits from bit bit_offset of p[0] on, least significant first,
// from the bytes that hold them only (the last may be the sub-block's last).
uint16_t read_code(const uint8_t* p) {
    const LzwDecoder& d = lzw_decoder_record;
    const unsigned reach = d.bit_offset + d.code_width;
    uint32_t bits = p[0];
    if (reach > 8) bits |= uint32_t{p[1]} << 8;
    if (reach > 16) bits |= uint32_t{p[2]} << 16;
    return static_cast<uint16_t>((bits >> d.bit_offset) & d.code_mask);
}

// One code; the cases in this order, the first that holds deciding.
void handle_code(uint16_t code) {
    LzwDecoder& d = lzw_decoder_record;
    if (code == d.end_code) {
        // The image's data end here: nothing is output or defined.
    } else if (code == d.clear_code) {
        lzw_reset();
    } else if (d.old_code == d.clear_code) {
        // The first code after a clear code: nothing to define it from.
        emit_code(code);
    } else if (code != d.next_code) {
        // Taken as defined, a code beyond next_code too: decoded from what its
        // entry holds. Always so once the table is full.
        emit_code(code);
        lzw_add(d.table[code].first);
    } else {
        // next_code itself: the previous string and its own first pixel.
        lzw_add(d.table[d.old_code].first);
        emit_code(code);
    }
    d.old_code = code;
}

// decode_sub_block on the plain path, once the carried bytes are back in
// front of data (bit_count counts them, less bit_offset).
void decode_plain(const uint8_t* data, uint16_t bit_count) {
    LzwDecoder& d = lzw_decoder_record;
    while (bit_count >= d.code_width && d.old_code != d.end_code) {
        const uint16_t code = read_code(data);
        const unsigned taken = d.bit_offset + d.code_width;
        data += taken / 8;
        d.bit_offset = static_cast<uint16_t>(taken % 8);
        bit_count = static_cast<uint16_t>(bit_count - d.code_width);
        handle_code(code);
    }
    carry_bits(data, bit_count);
}

}  // namespace

void choose_lzw_path(LzwPath path) {
    lzw_state.chosen = path;
}

void lzw_init(uint8_t min_code_size) {
    LzwDecoder& d = lzw_decoder_record;
    lzw_state.image = lzw_state.chosen;
    d.bit_offset = 0;
    d.carry_count = 0;
    if (min_code_size > LZW_MAX_MIN_CODE_SIZE) {
        // Its roots would not fit the table: the image is not decoded, as if
        // its end code had been read. Nothing in the table changes.
        d.clear_code = LZW_TABLE_SIZE;
        d.end_code = LZW_TABLE_SIZE + 1;
        d.next_code = LZW_TABLE_FULL;
        d.code_width = LZW_MAX_CODE_WIDTH;
        d.start_mask = d.code_mask = LZW_TABLE_SIZE - 1;
        d.old_code = d.end_code;
        return;
    }
    d.clear_code = static_cast<uint16_t>(1u << min_code_size);
    d.end_code = static_cast<uint16_t>(d.clear_code + 1);
    const uint16_t earlier_next_code = d.next_code;
    d.next_code = static_cast<uint16_t>(d.clear_code + 2);
    for (uint16_t i = 0; i < d.clear_code; ++i) {
        const auto pixel = static_cast<uint8_t>(i);
        d.table[i] = {.first = pixel, .last = pixel, .prefix = d.end_code};
    }
    d.code_width = static_cast<uint16_t>(min_code_size + 1);
    d.start_mask = static_cast<uint16_t>((1u << d.code_width) - 1);
    d.code_mask = d.start_mask;
    // A stream that does not begin with a clear code is read as if it did.
    d.old_code = d.clear_code;
    if (lzw_state.image == LzwPath::fast) begin_fast_image(earlier_next_code);
}

void decode_sub_block(uint8_t* data, uint16_t bit_count) {
    LzwDecoder& d = lzw_decoder_record;
    if (d.old_code == d.end_code) return;
    if (d.carry_count > 0) {
        // The carried bytes go back in front of this sub-block, so that a code
        // straddling the boundary is read from contiguous bytes.
        data -= d.carry_count;
        for (uint16_t i = 0; i < d.carry_count; ++i) data[i] = d.carry_bytes[i];
        bit_count = static_cast<uint16_t>(bit_count + 8 * d.carry_count - d.bit_offset);
        d.carry_count = 0;
    }
    if (lzw_state.image == LzwPath::fast) {
        decode_fast(data, bit_count);
    } else {
        decode_plain(data, bit_count);
    }
}

void end_lzw_image() {
    if (lzw_state.image == LzwPath::fast) hand_on_fast_staged();
}

uint16_t expand_string(uint16_t code, uint8_t* last_first) {
    const LzwDecoder& d = lzw_decoder_record;
    uint16_t n = 0;
    while (code != d.end_code && n < STRING_STACK_SIZE) {
        const LzwEntry& entry = d.table[code & (LZW_TABLE_SIZE - 1)];
        last_first[n++] = entry.last;
        code = entry.prefix;
    }
    return n;
}

void emit_code(uint16_t code) {
    if (rows_dropped()) return;
    uint8_t* stack = lzw_state.string_stack;
    emit_reversed(stack, expand_string(code, stack));
}

void set_lzw_entry(uint16_t code, LzwEntry entry) {
    lzw_decoder_record.table[code % LZW_TABLE_SIZE] = entry;
}

void reset_lzw_state() {
    lzw_decoder_record = LzwDecoder{};
    lzw_state = LzwState{};
}

}  // namespace plax
