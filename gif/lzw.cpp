// The LZW decoder. The string table is never cleared: at the start of an
// image only the roots are rewritten, a clear code only restarts the code
// space, and every other entry keeps what it last held.
//
// Beside the table the decoder keeps each known string (LzwStrings) so that
// the commonest codes cost a few loads and stores: its length is nonzero only
// for a root or an entry in [end_code + 1, next_code) defined from a known
// string; every other length is kept at 0, so that the length alone says
// whether a code is known.
#include "gif/lzw.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "gif/rows.h"
#include "gif/stream.h"

namespace plax {

LzwDecoder lzw_decoder;
LzwStrings lzw_strings;

namespace {

// One past the last entry whose length may be nonzero, besides the entries
// below next_code.
uint16_t strings_end = 0;

void forget_strings(uint16_t from, uint16_t to) {
    if (from < to) std::memset(&lzw_strings.shape[from], 0, (to - from) * sizeof(uint32_t));
}

// emit_code for a string that the window cannot take; the cursor is brought
// up to date and the window reopened behind it.
[[gnu::noinline]] void place_string(uint16_t code) {
    close_row_window();
    if (string_length(lzw_strings.shape[code]) != 0) {
        emit_known_code(code);
    } else {
        emit_code(code);
    }
    open_row_window();
}

// The entry {first, last, prefix} with one store where the layout allows.
inline void store_entry(LzwEntry& entry, uint32_t first, uint32_t last, uint32_t prefix) {
    if constexpr (std::endian::native == std::endian::little && sizeof(LzwEntry) == 4) {
        const uint32_t fields = first | last << 8 | prefix << 16;
        std::memcpy(static_cast<void*>(&entry), &fields, 4);
    } else {
        entry = {.first = static_cast<uint8_t>(first),
                 .last = static_cast<uint8_t>(last),
                 .prefix = static_cast<uint16_t>(prefix)};
    }
}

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
    // The earlier image's strings are not this one's.
    const uint16_t known_end =
        std::min<uint16_t>(std::max(strings_end, d.next_code), LZW_TABLE_SIZE);
    d.clear_code = static_cast<uint16_t>(1u << min_code_size);
    d.end_code = static_cast<uint16_t>(d.clear_code + 1);
    d.next_code = static_cast<uint16_t>(d.clear_code + 2);
    forget_strings(d.clear_code, known_end);
    strings_end = d.next_code;
    const unsigned clear_code = d.clear_code, end_code = d.end_code;
    for (unsigned i = 0; i < clear_code; ++i) {
        const auto pixel = static_cast<uint8_t>(i);
        store_entry(d.table[i], pixel, pixel, end_code);
        lzw_strings.shape[i] = string_shape(1, 0, pixel);
        lzw_strings.last_piece[i] = pixel;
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
    // The code space in registers; written back to lzw_decoder whenever
    // anyone else may look at it.
    const unsigned clear_code = d.clear_code;
    const unsigned end_code = d.end_code;
    unsigned next_code = d.next_code;
    unsigned code_width = d.code_width;
    unsigned code_mask = d.code_mask;
    unsigned old_code = d.old_code;
    bool ended = false;

    open_row_window();
    uint8_t* out = row_window.out;
    const uint8_t* end = row_window.end;

    // The next code_width bits as a code; false when fewer are left.
    auto read_code = [&](unsigned& code) {
        if (held < code_width) {
            if (end_byte - next_byte >= 8) [[likely]] {
                bits |= load_little_endian_64(next_byte) << held;
                const unsigned taken = (63u - held) / 8;
                next_byte += taken;
                held += 8 * taken;
            } else {
                while (held <= 56 && next_byte < end_byte) {
                    bits |= uint64_t{*next_byte++} << held;
                    held += 8;
                }
                if (held < code_width) return false;  // the rest is carried
            }
        }
        code = static_cast<unsigned>(bits & code_mask);
        bits >>= code_width;
        held -= code_width;
        return true;
    };
    // emit_code, with the decoder and the cursor brought up to date.
    auto place = [&](unsigned code) {
        d.next_code = static_cast<uint16_t>(next_code);
        d.code_width = static_cast<uint16_t>(code_width);
        d.code_mask = static_cast<uint16_t>(code_mask);
        d.old_code = static_cast<uint16_t>(old_code);
        row_window.out = out;
        place_string(static_cast<uint16_t>(code));
        out = row_window.out;
        end = row_window.end;
    };
    // A known string that fits goes straight into the row.
    auto emit = [&](unsigned code) {
        if (!emit_known_string(static_cast<uint16_t>(code), out, end)) place(code);
    };
    // The entry next_code as old_code's string, known (old_shape), and one
    // more pixel: while old_code's last piece has room the pixel goes into it
    // and the piece prefix stays, else it starts a piece after old_code.
    auto define_known = [&](uint32_t pixel, uint32_t old_shape) {
        store_entry(d.table[next_code], old_shape >> LZW_FIRST_SHIFT, pixel, old_code);
        const unsigned used = old_shape % 8u;  // the length's low bits
        const uint64_t kept = used != 0 ? ~uint64_t{0} : 0;
        const uint32_t new_prefix = used != 0 ? 0 : LZW_LENGTH_MASK << LZW_PIECE_PREFIX_SHIFT;
        lzw_strings.last_piece[next_code] =
            (lzw_strings.last_piece[old_code] & kept) | uint64_t{pixel} << (8 * used);
        lzw_strings.shape[next_code] =
            ((old_shape + 1) & ~new_prefix) | (old_code << LZW_PIECE_PREFIX_SHIFT & new_prefix);
    };
    // Widen right after defining entry 2^width - 1; at 12 bits the table is full instead.
    auto advance = [&] {
        ++next_code;
        if (next_code > code_mask) [[unlikely]] {
            if (code_width < 12) {
                code_mask |= 1u << code_width;
                ++code_width;
            }
        }
    };
    // lzw_add(pixel): the entry next_code, old_code's string and one more
    // pixel. It is known when old_code's is.
    auto lzw_add = [&](uint8_t pixel) {
        if (next_code == LZW_TABLE_FULL) return;
        const uint32_t old_shape = lzw_strings.shape[old_code];
        if (string_length(old_shape) != 0) {
            define_known(pixel, old_shape);
        } else {
            store_entry(d.table[next_code], d.table[old_code].first, pixel, old_code);
        }
        advance();
    };

    // One code of any kind, the cases in the order they are tested: end
    // code, clear code, first code after a clear, a code other than
    // next_code, next_code itself.
    unsigned code;
    if (!read_code(code)) goto done;
    for (;;) {
        {
            const uint32_t shape = lzw_strings.shape[code];
            if (code == end_code) {
                old_code = code;
                ended = true;
                goto done;  // the image's data end here; nothing is carried
            } else if (code == clear_code) {
                // Entries from end_code + 1 on are no longer known.
                forget_strings(static_cast<uint16_t>(end_code + 1),
                               static_cast<uint16_t>(next_code));
                next_code = end_code + 1;
                code_width = min_code_size + 1u;
                code_mask = d.start_mask;
            } else if (old_code == clear_code) {
                emit(code);
            } else if (code != next_code) {
                if (string_length(shape) != 0) {
                    // Its string does not change with the addition (its chain
                    // lies below next_code), so the addition may come first.
                    lzw_add(first_pixel(shape));
                    emit(code);
                } else {
                    // Below next_code or beyond it (then decoded from whatever
                    // its entry holds): expanded before the addition.
                    const uint8_t first = d.table[code].first;
                    place(code);
                    lzw_add(first);
                }
            } else {
                const uint32_t old_shape = lzw_strings.shape[old_code];
                lzw_add(string_length(old_shape) != 0 ? first_pixel(old_shape)
                                                      : d.table[old_code].first);
                emit(code);
            }
            old_code = code;
        }
        // While the last code is known (so neither clear nor end), the next
        // known code takes the short way: the known case of the above, with
        // old_code known.
        if (string_length(lzw_strings.shape[old_code]) != 0) {
            for (;;) {
                if (!read_code(code)) goto done;
                const uint32_t shape = lzw_strings.shape[code];
                if (string_length(shape) == 0) break;
                if (next_code != LZW_TABLE_FULL) [[likely]] {
                    define_known(shape >> LZW_FIRST_SHIFT, lzw_strings.shape[old_code]);
                    advance();
                }
                if (!emit_known_string_of(shape, lzw_strings.last_piece[code], out, end))
                    [[unlikely]]
                    emit(code);
                old_code = code;
            }
        } else if (!read_code(code)) {
            goto done;
        }
    }
done:
    row_window.out = out;
    close_row_window();
    d.next_code = static_cast<uint16_t>(next_code);
    d.code_width = static_cast<uint16_t>(code_width);
    d.code_mask = static_cast<uint16_t>(code_mask);
    d.old_code = static_cast<uint16_t>(old_code);
    strings_end = std::max(strings_end, d.next_code);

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
    lzw_strings = LzwStrings{};
    strings_end = 0;
}

}  // namespace plax
