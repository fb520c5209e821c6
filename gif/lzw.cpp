// The LZW decoder. The string table is never cleared: at the start of an
// image only the roots are rewritten, a clear code only restarts the code
// space, and every other entry keeps what it last held.
#include "gif/lzw.h"

#include <bit>
#include <cstring>

#include "gif/rows.h"
#include "gif/stream.h"

namespace plax {

LzwDecoder lzw_decoder;
LzwString lzw_strings[LZW_TABLE_SIZE];

namespace {

inline uint64_t load_little_endian_64(const uint8_t* bytes) {
    uint64_t word;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&word, bytes, 8);
    } else {
        word = 0;
        for (int i = 7; i >= 0; --i) word = word << 8 | bytes[i];
    }
    return word;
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
        lzw_strings[i] = {.last_piece = static_cast<uint8_t>(i),
                          .length = 1,
                          .piece_prefix = d.end_code,
                          .first = static_cast<uint8_t>(i)};
    }
    lzw_strings[d.clear_code].length = 0;
    lzw_strings[d.end_code].length = 0;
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

    // The bits from p[0]'s bit bit_offset on, least significant first, go
    // through a 64-bit buffer loaded 8 bytes at a time while 8 remain in the
    // sub-block, then byte by byte: nothing past its last byte is read.
    const uint16_t start_offset = d.bit_offset;
    const uint8_t* next_byte = p;
    const uint8_t* const end_byte = p + (uint32_t{n} + start_offset) / 8;
    uint64_t bits = 0;
    unsigned held = 0;  // bits in the buffer
    if (start_offset != 0 && next_byte < end_byte) {
        bits = *next_byte++ >> start_offset;
        held = 8u - start_offset;
    }
    const unsigned clear_code = d.clear_code;
    const unsigned end_code = d.end_code;
    // The code space in registers; written back to lzw_decoder whenever
    // anyone else may look at it.
    unsigned next_code = d.next_code;
    unsigned code_width = d.code_width;
    unsigned code_mask = d.code_mask;
    unsigned old_code = d.old_code;
    auto write_back = [&] {
        d.next_code = static_cast<uint16_t>(next_code);
        d.code_width = static_cast<uint16_t>(code_width);
        d.code_mask = static_cast<uint16_t>(code_mask);
        d.old_code = static_cast<uint16_t>(old_code);
    };
    bool ended = false;

    // A string is known (LzwString) when its code is below next_code and its
    // length is not 0.
    auto known = [&](unsigned code) { return code < next_code && lzw_strings[code].length != 0; };
    auto first_pixel = [&](unsigned code) {
        return known(code) ? lzw_strings[code].first : d.table[code].first;
    };

    // The entry next_code: the string of old_code and one more pixel. It is
    // known when old_code's is, in its last piece while that has room.
    auto lzw_add = [&](uint8_t pixel) {
        if (next_code == LZW_TABLE_FULL) return;
        const LzwString& prefix = lzw_strings[old_code];
        const bool prefix_known = old_code < next_code && prefix.length != 0;
        const uint8_t first = prefix_known ? prefix.first : d.table[old_code].first;
        d.table[next_code] = {
            .first = first, .last = pixel, .prefix = static_cast<uint16_t>(old_code)};
        LzwString& string = lzw_strings[next_code];
        if (prefix_known) {
            const unsigned used = prefix.length % 8u;
            if (used != 0) {
                string.last_piece = prefix.last_piece | uint64_t{pixel} << (8 * used);
                string.piece_prefix = prefix.piece_prefix;
            } else {
                string.last_piece = pixel;
                string.piece_prefix = static_cast<uint16_t>(old_code);
            }
            string.length = static_cast<uint16_t>(prefix.length + 1);
            string.first = first;
        } else {
            string.length = 0;
        }
        ++next_code;
        // Widen right after defining entry 2^width - 1; at 12 bits the table is full instead.
        if (next_code > code_mask && code_width < 12) {
            code_mask |= 1u << code_width;
            ++code_width;
        }
    };
    auto lzw_reset = [&] {
        next_code = end_code + 1;
        code_width = min_code_size + 1u;
        code_mask = d.start_mask;
    };

    open_row_window();
    uint8_t* out = row_window.out;
    const uint8_t* end = row_window.end;
    // emit_code with the decoder and the cursor brought up to date.
    auto place = [&](unsigned code) {
        write_back();
        row_window.out = out;
        close_row_window();
        emit_code(static_cast<uint16_t>(code));
        open_row_window();
        out = row_window.out;
        end = row_window.end;
    };
    // A known string that fits goes straight into the row.
    auto emit = [&](unsigned code) {
        if (code < next_code && emit_known_string(static_cast<uint16_t>(code), out, end)) return;
        place(code);
    };

    for (;;) {
        if (held < code_width) {
            if (end_byte - next_byte >= 8) {
                bits |= load_little_endian_64(next_byte) << held;
                const unsigned taken = (63u - held) / 8;
                next_byte += taken;
                held += 8 * taken;
            } else {
                while (held <= 56 && next_byte < end_byte) {
                    bits |= uint64_t{*next_byte++} << held;
                    held += 8;
                }
                if (held < code_width) break;  // the rest is carried
            }
        }
        const auto code = static_cast<unsigned>(bits & code_mask);
        bits >>= code_width;
        held -= code_width;

        // The cases in the order: end code, clear code, first code after a
        // clear, a code other than next_code, next_code itself. The ordinary
        // ones, a code up to next_code after another code, take one path.
        if (((code - clear_code) > 1u) & (code <= next_code) & (old_code != clear_code)) {
            // A code below next_code is expanded before the addition, next_code
            // after it; a known string does not change with the addition (its
            // chain lies below it), so both are added first then.
            const bool is_next = code == next_code;
            const uint8_t pixel = first_pixel(is_next ? old_code : code);
            if (is_next || known(code)) {
                lzw_add(pixel);
                emit(code);
            } else {
                emit(code);
                lzw_add(pixel);
            }
        } else if (code == end_code) {
            old_code = code;
            ended = true;
            break;  // the image's data end here; nothing is carried
        } else if (code == clear_code) {
            lzw_reset();
        } else if (old_code == clear_code) {
            emit(code);
        } else {
            // Beyond next_code: decoded from whatever its entry holds.
            const uint8_t first = d.table[code].first;
            emit(code);
            lzw_add(first);
        }
        old_code = code;
    }
    row_window.out = out;
    close_row_window();
    write_back();

    // Bits not taken as codes: those in the buffer and the bytes not loaded.
    const uint32_t left = held + 8u * static_cast<uint32_t>(end_byte - next_byte);
    const uint32_t consumed = start_offset + (uint32_t{n} - left);
    p += consumed / 8;
    d.bit_offset = static_cast<uint16_t>(consumed % 8);
    if (ended) return;
    // The bits left end at the sub-block's end, so more than 8 reach into a second byte.
    if (left > 0) {
        d.carry_bytes[0] = p[0];
        if (left > 8) {
            d.carry_bytes[1] = p[1];
            d.carry_count = 2;
        } else {
            d.carry_count = 1;
        }
    }
}

void reset_lzw_state() {
    lzw_decoder = LzwDecoder{};
    for (LzwString& string : lzw_strings) string = LzwString{};
}

}  // namespace plax
