// The LZW decoder's fast path (see gif/lzw_fast.h for what it promises).
//
// Strings are written one after another into the staging buffer, whole
// pieces at a time, and handed to the rows (emit_pixels) once they complete
// the row being filled, once the buffer is nearly full, and at the end of
// each call: the rows see the same runs of pixels as from emit_code, and a
// row's end costs one copy rather than a way out of the loop.
//
// The known-string cache: per code its length (0: not known), its first
// pixel, and its pixels in pieces of 8 counted from the string's first pixel:
// the last piece (pixels 8 x ((length - 1) / 8) on) and the code of the
// string's first 8 x ((length - 1) / 8) pixels (the piece prefix), whose own
// last piece comes before, and so on. A known string is written last piece
// first. The walk along the pieces is a chain of dependent loads; the codes it
// passes through are strings of whole pieces, and for each of those the cache
// keeps the code two pieces back too, so that the chain takes one load per
// two pieces.
#include "gif/lzw_fast.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "gif/checks.h"
#include "gif/lzw.h"
#include "gif/lzw_record.h"
#include "gif/row_output.h"
#include "gif/rows.h"
#include "gif/stream.h"

namespace plax {

namespace {

struct KnownStrings {
    // Bits 0-11 the length (a known string is shorter than 4096), 12-19 the
    // first pixel, 20-31 the piece prefix: one load for the commonest case,
    // and a step along the pieces is a load and a shift.
    uint32_t shape[LZW_TABLE_SIZE];
    // Pixels 8 x ((length - 1) / 8) to length - 1, the first in bits 0-7.
    uint64_t last_piece[LZW_TABLE_SIZE];
    // For a known string of whole pieces, its piece prefix's piece prefix;
    // anything for other codes.
    uint16_t two_pieces_back[LZW_TABLE_SIZE];
    // One past the last entry whose length may be nonzero, besides the entries
    // below next_code.
    uint16_t end;
};
KnownStrings known;

// Staged pixels are handed on once more than this many wait; a string then
// fits behind them with its last piece's spare bytes.
constexpr size_t STAGED_PIXELS = 16384;
constexpr size_t STAGING_BYTES = STAGED_PIXELS + STRING_STACK_SIZE + 8;
static_assert(STAGED_PIXELS + STRING_STACK_SIZE <= UINT16_MAX, "a run fits emit_pixels");

struct Staging {
    uint8_t pixels[STAGING_BYTES];
    // A string from the table, last pixel first.
    uint8_t last_first[STRING_STACK_SIZE];
};
Staging staging;

constexpr uint32_t LENGTH_MASK = 0xFFF;
constexpr unsigned FIRST_SHIFT = 12;
constexpr unsigned PIECE_PREFIX_SHIFT = 20;
constexpr uint32_t BELOW_PIECE_PREFIX = (1u << PIECE_PREFIX_SHIFT) - 1;
static_assert(PIECE_PREFIX_SHIFT == FIRST_SHIFT + 8 &&
              32 - PIECE_PREFIX_SHIFT == LZW_MAX_CODE_WIDTH);
static_assert(LENGTH_MASK + 1 == LZW_TABLE_SIZE);
static_assert(((LENGTH_MASK + 7) & ~7u) <= STAGING_BYTES - STAGED_PIXELS,
              "the longest known string's pieces fit behind what is staged");

static_assert(STRING_STACK_SIZE % 8 == 0 && STRING_STACK_SIZE >= LZW_TABLE_SIZE);

constexpr uint32_t string_length(uint32_t shape) {
    return shape & LENGTH_MASK;
}
constexpr uint8_t first_pixel(uint32_t shape) {
    return static_cast<uint8_t>(shape >> FIRST_SHIFT);
}
constexpr uint16_t piece_prefix(uint32_t shape) {
    return static_cast<uint16_t>(shape >> PIECE_PREFIX_SHIFT);
}
constexpr uint32_t string_shape(uint32_t length, uint8_t first) {
    return length | uint32_t{first} << FIRST_SHIFT;
}

void forget_strings(uint16_t from, uint16_t to) {
    if (from < to) std::memset(&known.shape[from], 0, (to - from) * sizeof(uint32_t));
}

inline void store_piece(uint8_t* at, uint64_t piece) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, &piece, 8);
    } else {
        for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(piece >> (8 * i));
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

// The pieces before a known string's last piece (shape: the string's), from
// `at` (where the last piece went) back to `start`: one when their number is
// odd, then two a step.
inline void store_leading_pieces(uint32_t shape, uint8_t* at, const uint8_t* start) {
    if (at == start) return;           // one piece: most strings of a photograph
    uint32_t c = piece_prefix(shape);  // the string from start to at
    if (((at - start) & 8) != 0) {
        at -= 8;
        store_piece(at, known.last_piece[c]);
        c = piece_prefix(known.shape[c]);
    }
    while (at != start) {
        PLAX_CHECK(string_length(known.shape[c]) == size_t(at - start));
        store_piece(at - 8, known.last_piece[c]);
        store_piece(at - 16, known.last_piece[piece_prefix(known.shape[c])]);
        c = known.two_pieces_back[c];
        at -= 16;
    }
}

// The bytes that a known string's pieces cover.
inline size_t piece_span(uint32_t shape) {
    return (string_length(shape) + 7) & ~size_t{7};
}

// Writes a known string (its shape and last piece) at out, last piece first,
// and moves out past it; its pieces may reach 7 bytes past it.
inline void write_known(uint32_t shape, uint64_t last_piece, uint8_t*& out) {
    const size_t span = piece_span(shape);
    PLAX_CHECK(out >= staging.pixels && span <= size_t(staging.pixels + STAGING_BYTES - out));
    uint8_t* at = out + span - 8;
    store_piece(at, last_piece);
    store_leading_pieces(shape, at, out);
    out += string_length(shape);
}

// Writes code's string as emit_code takes it from the table at out, and moves
// out past it.
[[gnu::noinline]] uint8_t* write_from_table(uint16_t code, uint8_t* out) {
    const uint16_t n = expand_string(code, staging.last_first);
    PLAX_CHECK(out >= staging.pixels && n <= size_t(staging.pixels + STAGING_BYTES - out));
    for (uint16_t i = 0; i < n; ++i) out[i] = staging.last_first[n - 1 - i];
    return out + n;
}

#if PLAX_CHECKS
// The whole cache against the table: a known code is a root or was defined
// since the last clear code, its length one more than its prefix's, and its
// first pixel and pieces its prefix's with its last pixel added. The entries
// past known.end and next_code, which must be empty, are scanned every 32nd
// call only: a whole-table scan on every sub-block would be most of a
// fuzzer's time.
void check_known_strings() {
    const LzwDecoder& d = lzw_decoder_record;
    static unsigned calls = 0;
    const unsigned in_use = std::max<unsigned>(known.end, d.next_code);
    const unsigned scanned =
        ++calls % 32 == 0 ? LZW_TABLE_SIZE : std::min<unsigned>(in_use, LZW_TABLE_SIZE);
    for (unsigned code = 0; code < scanned; ++code) {
        const uint32_t shape = known.shape[code];
        const uint32_t length = string_length(shape);
        if (length == 0) continue;
        const LzwEntry& entry = d.table[code];
        PLAX_CHECK(code < d.clear_code || (code > d.end_code && code < d.next_code));
        PLAX_CHECK(first_pixel(shape) == entry.first);
        const unsigned used = (length - 1) % 8;  // pixels before the last in the last piece
        PLAX_CHECK(static_cast<uint8_t>(known.last_piece[code] >> (8 * used)) == entry.last);
        PLAX_CHECK((known.last_piece[code] >> 8 >> (8 * used)) == 0);
        if (code < d.clear_code) {
            PLAX_CHECK(length == 1 && entry.prefix == d.end_code);
            continue;
        }
        const uint16_t prefix = entry.prefix;
        PLAX_CHECK(prefix < code && string_length(known.shape[prefix]) == length - 1);
        PLAX_CHECK(first_pixel(known.shape[prefix]) == entry.first);
        if (length % 8 == 0)
            PLAX_CHECK(known.two_pieces_back[code] ==
                       piece_prefix(known.shape[piece_prefix(shape)]));
        if (used == 0) {
            PLAX_CHECK(piece_prefix(shape) == prefix);
        } else {
            PLAX_CHECK(piece_prefix(shape) == piece_prefix(known.shape[prefix]));
            const uint64_t kept = ~uint64_t{0} >> (64 - 8 * used);
            PLAX_CHECK((known.last_piece[code] & kept) == known.last_piece[prefix]);
        }
    }
}
#endif

}  // namespace

void begin_fast_image(uint16_t earlier_next_code) {
    const LzwDecoder& d = lzw_decoder_record;
    // The earlier images' strings are not this one's.
    const uint16_t known_end =
        std::min<uint16_t>(std::max(known.end, earlier_next_code), LZW_TABLE_SIZE);
    forget_strings(d.clear_code, known_end);
    known.end = d.next_code;
    for (unsigned i = 0; i < d.clear_code; ++i) {
        const auto pixel = static_cast<uint8_t>(i);
        known.shape[i] = string_shape(1, pixel);
        known.last_piece[i] = pixel;
    }
}

void decode_fast(uint8_t* p, uint16_t n) {
    LzwDecoder& d = lzw_decoder_record;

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
    // The code space in registers, written back to lzw_decoder at the end:
    // the table itself is written in place, and nothing the strings' way to
    // the rows takes reads the rest.
    const unsigned clear_code = d.clear_code;
    const unsigned end_code = d.end_code;
    unsigned next_code = d.next_code;
    unsigned code_width = d.code_width;
    unsigned code_mask = d.code_mask;
    unsigned old_code = d.old_code;
    bool ended = false;

    // Staged pixels from staging.pixels to out; handed on once out reaches flush_at.
    uint8_t* out = staging.pixels;
    const uint8_t* flush_at = nullptr;
    auto set_flush_at = [&] {
        // Once the rows are dropped what is staged is let go.
        const size_t room = rows_dropped() ? STAGED_PIXELS : row_pixels_left();
        flush_at = staging.pixels + std::min(room, STAGED_PIXELS);
    };
    set_flush_at();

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
    // The staged strings to the rows. Only a row's completion changes what
    // rows_dropped says, and staging stops at the string that completes one.
    auto flush = [&] {
        if (out != staging.pixels && !rows_dropped())
            emit_pixels(staging.pixels, static_cast<uint16_t>(out - staging.pixels));
        out = staging.pixels;
        set_flush_at();
    };
    // Any code's string staged: from the cache when known, else from the table.
    auto emit = [&](unsigned code) {
        PLAX_CHECK(out < flush_at);
        const uint32_t shape = known.shape[code];
        if (string_length(shape) != 0) [[likely]] {
            write_known(shape, known.last_piece[code], out);
        } else {
            out = write_from_table(static_cast<uint16_t>(code), out);
        }
        if (out >= flush_at) flush();
    };
    // The entry next_code as old_code's string, known (old_shape), and one
    // more pixel: while old_code's last piece has room the pixel goes into it
    // and the piece prefix stays, else it starts a piece after old_code.
    auto define_known = [&](uint32_t pixel, uint32_t old_shape) {
        // The first pixel from the table: a load, where the shape's takes a
        // shift and a mask.
        store_entry(d.table[next_code], d.table[old_code].first, pixel, old_code);
        const unsigned used = old_shape % 8u;  // the length's low bits
        const uint64_t kept = used != 0 ? ~uint64_t{0} : 0;
        known.last_piece[next_code] = (known.last_piece[old_code] & kept) | uint64_t{pixel}
                                                                                << (8 * used);
        known.shape[next_code] =
            used != 0 ? old_shape + 1
                      : ((old_shape + 1) & BELOW_PIECE_PREFIX) | old_code << PIECE_PREFIX_SHIFT;
        // The new string fills its last piece: its piece prefix is old_code's,
        // and two pieces back is that one's piece prefix.
        if (used == 7) [[unlikely]]
            known.two_pieces_back[next_code] = piece_prefix(known.shape[piece_prefix(old_shape)]);
    };
    // Widen right after defining entry 2^width - 1; at 12 bits the table is full instead.
    auto advance = [&] {
        ++next_code;
        if (next_code > code_mask) [[unlikely]] {
            // The width test without a branch: as two nested branches the
            // compiler merges them into several instructions on every code.
            const bool wider = code_width < LZW_MAX_CODE_WIDTH;
            code_mask |= unsigned{wider} << code_width;
            code_width += unsigned{wider};
        }
    };
    // lzw_add(first pixel of code) for a known code after a known old_code.
    auto add_known = [&](unsigned code) {
        if (next_code == LZW_TABLE_FULL) [[unlikely]]
            return;
        define_known(d.table[code].first, known.shape[old_code]);
        advance();
    };
    // lzw_add(pixel): the entry next_code, old_code's string and one more
    // pixel. It is known when old_code's is.
    auto lzw_add = [&](uint8_t pixel) {
        if (next_code == LZW_TABLE_FULL) return;
        const uint32_t old_shape = known.shape[old_code];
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
            const uint32_t shape = known.shape[code];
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
                    emit(code);
                    lzw_add(first);
                }
            } else {
                const uint32_t old_shape = known.shape[old_code];
                lzw_add(string_length(old_shape) != 0 ? first_pixel(old_shape)
                                                      : d.table[old_code].first);
                emit(code);
            }
            old_code = code;
        }
        // While the last code is known (so neither clear nor end), the next
        // known code takes the short way: the known case of the above, with
        // old_code known; the table is read for the first pixel (see
        // define_known).
        if (string_length(known.shape[old_code]) != 0) {
            for (;;) {
                if (!read_code(code)) goto done;
                const uint32_t shape = known.shape[code];
                if (string_length(shape) == 0) break;
                PLAX_CHECK(code < clear_code || (code > end_code && code < next_code));
                // The string's chain lies below next_code, so the entry
                // defined may come after it.
                PLAX_CHECK(out < flush_at);
                write_known(shape, known.last_piece[code], out);
                add_known(code);
                old_code = code;
                if (out >= flush_at) [[unlikely]]
                    flush();
            }
        } else if (!read_code(code)) {
            goto done;
        }
    }
done:
    flush();
    d.next_code = static_cast<uint16_t>(next_code);
    d.code_width = static_cast<uint16_t>(code_width);
    d.code_mask = static_cast<uint16_t>(code_mask);
    d.old_code = static_cast<uint16_t>(old_code);
    known.end = std::max(known.end, d.next_code);
#if PLAX_CHECKS
    check_known_strings();
#endif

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

void reset_fast_lzw_state() {
    static_assert(std::is_trivially_copyable_v<KnownStrings>);
    std::memset(&known, 0, sizeof known);
}

}  // namespace plax
