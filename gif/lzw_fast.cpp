// The LZW decoder's fast path (see gif/lzw_fast.h for what it promises).
//
// Strings are written one after another into the staging buffer, whole
// pieces at a time, and handed to the rows (emit_pixels) once they complete
// the row being filled, once the buffer is nearly full, at the end code and
// at the image's end (hand_on_fast_staged): the rows see the same runs of
// pixels as from emit_code, and a row's end costs one copy and one call
// rather than a way out of the loop. An unfinished row stays staged from one
// sub-block to the next, so a sub-block's end costs no call to the rows.
//
// decode_fast is the ladder of a code's cases, one function each, and the
// short way taken while codes are known (take_known_codes). They work on a
// FastLoop, a local copy of what the loop changes, and write it back at the
// sub-block's end (end_loop); what lasts between sub-blocks is the
// FastDecoder record and lzw_decoder.
//
// The known-string cache: per code its length (0: not known), its first
// pixel, and its pixels in pieces of 8 counted from the string's first pixel:
// the last piece (pixels 8 x ((length - 1) / 8) on) and the code of the
// string's first 8 x ((length - 1) / 8) pixels (the piece prefix), whose own
// last piece comes before, and so on. A known string is written last piece
// first (one of one or two pieces may be written first piece first, see
// ShortWrites). The walk along the pieces is a chain of dependent loads; the
// codes it passes through are strings of whole pieces, and for each of those
// the cache keeps the code two pieces back too, so that the chain takes one
// load per two pieces. Measured and not taken: a step of four pieces (the added test
// of the pieces' count cost more than the shorter chain saved), and copying a
// long string from its last occurrence in the staging kept as a history, as
// LZ77 decoders do (no faster on highly compressed pictures, and a position
// stored per code and a wider staging made photographs 10 % slower).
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
    // below next_code defined since the last clear code.
    uint16_t end;
};

// Staged pixels are handed on once more than this many wait; a string then
// fits behind them with its last piece's spare bytes.
constexpr size_t STAGED_PIXELS = 16384;
constexpr size_t STAGING_BYTES = STAGED_PIXELS + STRING_STACK_SIZE + 8;
static_assert(STAGED_PIXELS + STRING_STACK_SIZE <= UINT16_MAX, "a run fits emit_pixels");

// Where staging stops, from run_room: at the string that completes the row
// being filled, or with the buffer nearly full.
constexpr uint16_t flush_offset(uint16_t room) {
    return static_cast<uint16_t>(room == 0 ? STAGED_PIXELS : std::min<size_t>(room, STAGED_PIXELS));
}

struct Staging {
    uint8_t pixels[STAGING_BYTES];
    // A string from the table, last pixel first.
    uint8_t last_first[STRING_STACK_SIZE];
};

// How write_known writes a string of one or two pieces. A branch on which
// costs nothing where its outcome is learnt (a photograph's strings are
// nearly all of one piece) and a misprediction on every other string of a
// middling picture, whose lengths vary; two stores cost a load and a store
// more on every string. The fast path takes the one the last sub-block's
// strings called for (choose_short_writes).
enum class ShortWrites : uint8_t { branch_on_pieces, two_stores };

// What the fast path keeps from one sub-block to the next: what it knows of
// the strings, and the buffer it stages them in. The codes themselves, the
// bit position and the carried bytes stay in lzw_decoder, which both paths
// share.
struct FastDecoder {
    KnownStrings known;
    Staging staging;
    // Pixels staged at the last sub-block's end (of the row being filled),
    // and the offset at which they are handed on (FastLoop::flush_at).
    uint16_t staged;
    uint16_t flush_at;
    // How the short way writes strings of one or two pieces in the next
    // sub-block (choose_short_writes).
    ShortWrites short_writes;
};
FastDecoder fast;

// The decoding of one sub-block, copied out of lzw_decoder and the staging
// into a local record the compiler can keep in registers: what lies behind a
// pointer would be reloaded after every call it cannot see into (the rows').
struct FastLoop {
    // The bits from next_byte on go through the 64-bit buffer `bits` (held of
    // them), loaded 8 bytes at a time while 8 remain before end_byte, then
    // byte by byte: nothing past the sub-block's last byte is read.
    const uint8_t* next_byte;
    const uint8_t* end_byte;
    uint64_t bits;
    unsigned held;
    // The code space, written back to lzw_decoder at the end; the table itself
    // is written in place.
    unsigned clear_code;
    unsigned end_code;
    unsigned start_mask;
    unsigned next_code;
    unsigned code_width;
    unsigned code_mask;
    unsigned old_code;
    // Pixels staged from fast.staging.pixels to out, handed on once out
    // reaches flush_at; kept in fast between sub-blocks.
    uint8_t* out;
    const uint8_t* flush_at;
    // Pixels handed on to the rows in this sub-block.
    uint32_t handed_on;
};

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
    if (from < to) std::memset(&fast.known.shape[from], 0, (to - from) * sizeof(uint32_t));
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
        store_piece(at, fast.known.last_piece[c]);
        c = piece_prefix(fast.known.shape[c]);
    }
    while (at != start) {
        PLAX_CHECK(string_length(fast.known.shape[c]) == size_t(at - start));
        store_piece(at - 8, fast.known.last_piece[c]);
        store_piece(at - 16, fast.known.last_piece[piece_prefix(fast.known.shape[c])]);
        c = fast.known.two_pieces_back[c];
        at -= 16;
    }
}

// The bytes that a known string's pieces cover.
inline size_t piece_span(uint32_t shape) {
    return (string_length(shape) + 7) & ~size_t{7};
}

// Writes code's string, known (shape: its shape), at out, and moves out past
// it; its pieces may reach 7 bytes past it.
template <ShortWrites WRITES>
[[gnu::always_inline]] inline void write_known(unsigned code, uint32_t shape, uint8_t*& out) {
    const size_t span = piece_span(shape);
    PLAX_CHECK(out >= fast.staging.pixels &&
               span <= size_t(fast.staging.pixels + STAGING_BYTES - out));
    uint8_t* at = out + span - 8;
    const uint64_t last_piece = fast.known.last_piece[code];
    if (WRITES == ShortWrites::two_stores && span <= 16) {
        // The first piece, then the last after it or over it: the first is
        // the piece prefix's last piece, which for a string of one piece is
        // code 0's (a root's: a one-piece string's piece prefix is 0),
        // overwritten.
        store_piece(out, fast.known.last_piece[piece_prefix(shape)]);
        store_piece(at, last_piece);
    } else {
        store_piece(at, last_piece);
        store_leading_pieces(shape, at, out);
    }
    out += string_length(shape);
}

// Writes code's string as emit_code takes it from the table at out, and moves
// out past it.
[[gnu::noinline]] uint8_t* write_from_table(uint16_t code, uint8_t* out) {
    const uint16_t n = expand_string(code, fast.staging.last_first);
    PLAX_CHECK(out >= fast.staging.pixels &&
               n <= size_t(fast.staging.pixels + STAGING_BYTES - out));
    for (uint16_t i = 0; i < n; ++i) out[i] = fast.staging.last_first[n - 1 - i];
    return out + n;
}

#if PLAX_CHECKS
// The whole cache against the table: a known code is a root or was defined
// since the last clear code, its length one more than its prefix's, and its
// first pixel and pieces its prefix's with its last pixel added; the codes
// from next_code to code_mask, which the next code may be, are not known.
// Beyond code_mask an entry may still hold an earlier string: the width
// reaches it only after forgetting it. The entries past fast.known.end, which
// must be empty, are scanned every 32nd call only: a whole-table scan on every
// sub-block would be most of a fuzzer's time.
void check_known_strings() {
    const LzwDecoder& d = lzw_decoder_record;
    static unsigned calls = 0;
    const unsigned in_use = std::max<unsigned>(fast.known.end, d.next_code);
    const unsigned scanned =
        ++calls % 32 == 0 ? LZW_TABLE_SIZE : std::min<unsigned>(in_use, LZW_TABLE_SIZE);
    for (unsigned code = 0; code < scanned; ++code) {
        const uint32_t shape = fast.known.shape[code];
        const uint32_t length = string_length(shape);
        if (length == 0) continue;
        PLAX_CHECK(code < fast.known.end || code < d.next_code);
        if (code > d.code_mask) continue;
        const LzwEntry& entry = d.table[code];
        PLAX_CHECK(code < d.clear_code || (code > d.end_code && code < d.next_code));
        PLAX_CHECK(first_pixel(shape) == entry.first);
        const unsigned used = (length - 1) % 8;  // pixels before the last in the last piece
        PLAX_CHECK(static_cast<uint8_t>(fast.known.last_piece[code] >> (8 * used)) == entry.last);
        PLAX_CHECK((fast.known.last_piece[code] >> 8 >> (8 * used)) == 0);
        if (code < d.clear_code) {
            PLAX_CHECK(length == 1 && entry.prefix == d.end_code);
            continue;
        }
        const uint16_t prefix = entry.prefix;
        PLAX_CHECK(prefix < code && string_length(fast.known.shape[prefix]) == length - 1);
        PLAX_CHECK(first_pixel(fast.known.shape[prefix]) == entry.first);
        if (length % 8 == 0)
            PLAX_CHECK(fast.known.two_pieces_back[code] ==
                       piece_prefix(fast.known.shape[piece_prefix(shape)]));
        if (used == 0) {
            PLAX_CHECK(piece_prefix(shape) == prefix);
        } else {
            PLAX_CHECK(piece_prefix(shape) == piece_prefix(fast.known.shape[prefix]));
            const uint64_t kept = ~uint64_t{0} >> (64 - 8 * used);
            PLAX_CHECK((fast.known.last_piece[code] & kept) == fast.known.last_piece[prefix]);
        }
    }
}
#endif

}  // namespace

void begin_fast_image(uint16_t earlier_next_code) {
    const LzwDecoder& d = lzw_decoder_record;
    // The rows are begun for this image: the last one's pixels reached them.
    PLAX_CHECK(fast.staged == 0);
    fast.flush_at = flush_offset(run_room());
    // Until a sub-block says the picture is a photograph.
    fast.short_writes = ShortWrites::two_stores;
    // The earlier images' strings are not this one's: those its first codes
    // can reach are forgotten now, the rest as the width grows.
    fast.known.end =
        std::min<uint16_t>(std::max(fast.known.end, earlier_next_code), LZW_TABLE_SIZE);
    forget_strings(d.clear_code, std::min<uint16_t>(d.start_mask + 1, fast.known.end));
    fast.known.end = std::max(fast.known.end, d.next_code);
    for (unsigned i = 0; i < d.clear_code; ++i) {
        const auto pixel = static_cast<uint8_t>(i);
        fast.known.shape[i] = string_shape(1, pixel);
        fast.known.last_piece[i] = pixel;
    }
}

namespace {

// ---- The bit reader ----------------------------------------------------------

// The next code_width bits as code; false when fewer are left (they are carried).
[[gnu::always_inline]] inline bool take_code(FastLoop& s, unsigned& code) {
    if (s.held < s.code_width) {
        if (s.end_byte - s.next_byte >= 8) [[likely]] {
            s.bits |= load_little_endian_64(s.next_byte) << s.held;
            const unsigned taken = (63u - s.held) / 8;
            s.next_byte += taken;
            s.held += 8 * taken;
        } else {
            while (s.held <= 56 && s.next_byte < s.end_byte) {
                s.bits |= uint64_t{*s.next_byte++} << s.held;
                s.held += 8;
            }
            if (s.held < s.code_width) return false;
        }
    }
    code = static_cast<unsigned>(s.bits & s.code_mask);
    s.bits >>= s.code_width;
    s.held -= s.code_width;
    return true;
}

// ---- The staging ---------------------------------------------------------------

// Staging stops at the string that completes the row being filled (room,
// from run_room); once the rows are dropped what is staged is let go, and
// only a row's completion changes what rows_dropped says.
[[gnu::always_inline]] inline void set_flush_at(FastLoop& s, uint16_t room) {
    s.flush_at = fast.staging.pixels + flush_offset(room);
}

// The staged strings to the rows.
[[gnu::always_inline]] inline void hand_on_staged(FastLoop& s) {
    const auto staged = static_cast<uint16_t>(s.out - fast.staging.pixels);
    const uint16_t room = staged != 0 ? emit_pixels(fast.staging.pixels, staged) : run_room();
    s.handed_on += staged;
    s.out = fast.staging.pixels;
    set_flush_at(s, room);
}

// Any code's string staged: from the cache when known, else from the table.
[[gnu::always_inline]] inline void stage_string(FastLoop& s, unsigned code) {
    PLAX_CHECK(s.out < s.flush_at);
    const uint32_t shape = fast.known.shape[code];
    if (string_length(shape) != 0) [[likely]] {
        write_known<ShortWrites::branch_on_pieces>(code, shape, s.out);
    } else {
        s.out = write_from_table(static_cast<uint16_t>(code), s.out);
    }
    if (s.out >= s.flush_at) hand_on_staged(s);
}

// ---- Defining entries ------------------------------------------------------------

// The entry next_code as old_code's string, known (old_shape), and one more
// pixel: while old_code's last piece has room the pixel goes into it and the
// piece prefix stays, else it starts a piece after old_code.
[[gnu::always_inline]] inline void define_known(FastLoop& s, uint32_t pixel, uint32_t old_shape) {
    KnownStrings& known = fast.known;
    // The first pixel from the table: a load, where the shape's takes a shift
    // and a mask.
    store_entry(lzw_decoder_record.table[s.next_code], lzw_decoder_record.table[s.old_code].first,
                pixel, s.old_code);
    const unsigned used = old_shape % 8u;  // the length's low bits
    const uint64_t kept = used != 0 ? ~uint64_t{0} : 0;
    known.last_piece[s.next_code] = (known.last_piece[s.old_code] & kept) | uint64_t{pixel}
                                                                                << (8 * used);
    known.shape[s.next_code] =
        used != 0 ? old_shape + 1
                  : ((old_shape + 1) & BELOW_PIECE_PREFIX) | s.old_code << PIECE_PREFIX_SHIFT;
    // The new string fills its last piece: its piece prefix is old_code's,
    // and two pieces back is that one's piece prefix.
    if (used == 7) [[unlikely]]
        known.two_pieces_back[s.next_code] = piece_prefix(known.shape[piece_prefix(old_shape)]);
}

// Widens right after defining entry 2^width - 1; at 12 bits the table is full instead.
[[gnu::always_inline]] inline void advance_next_code(FastLoop& s) {
    ++s.next_code;
    if (s.next_code > s.code_mask) [[unlikely]] {
        // The width test without a branch: as two nested branches the
        // compiler merges them into several instructions on every code.
        const bool wider = s.code_width < LZW_MAX_CODE_WIDTH;
        const unsigned reachable = s.code_mask + 1;
        s.code_mask |= unsigned{wider} << s.code_width;
        s.code_width += unsigned{wider};
        // The codes now within reach forget what they held before.
        forget_strings(static_cast<uint16_t>(reachable),
                       static_cast<uint16_t>(std::min<unsigned>(s.code_mask + 1, fast.known.end)));
    }
}

// The entry next_code: old_code's string and one more pixel, known when
// old_code's is. A full table defines nothing more.
[[gnu::always_inline]] inline void define_entry(FastLoop& s, uint8_t pixel) {
    if (s.next_code == LZW_TABLE_FULL) return;
    const uint32_t old_shape = fast.known.shape[s.old_code];
    if (string_length(old_shape) != 0) {
        define_known(s, pixel, old_shape);
    } else {
        store_entry(lzw_decoder_record.table[s.next_code],
                    lzw_decoder_record.table[s.old_code].first, pixel, s.old_code);
    }
    advance_next_code(s);
}

// ---- The cases of a code, in the order they are tested ----------------------------

// A clear code: the code space starts again, and the entries from end_code + 1
// on are no longer known: those the first codes reach now, the others as the
// width grows (advance_next_code).
[[gnu::always_inline]] inline void restart_code_space(FastLoop& s) {
    fast.known.end = static_cast<uint16_t>(std::max<unsigned>(fast.known.end, s.next_code));
    forget_strings(static_cast<uint16_t>(s.end_code + 1),
                   static_cast<uint16_t>(std::min<unsigned>(s.start_mask + 1, fast.known.end)));
    s.next_code = s.end_code + 1;
    s.code_width = start_width(static_cast<uint16_t>(s.start_mask));
    s.code_mask = s.start_mask;
}

// A code other than next_code, taken as defined.
[[gnu::always_inline]] inline void take_defined_code(FastLoop& s, unsigned code) {
    const uint32_t shape = fast.known.shape[code];
    if (string_length(shape) != 0) {
        // Its string does not change with the addition (its chain lies below
        // next_code), so the addition may come first.
        define_entry(s, first_pixel(shape));
        stage_string(s, code);
    } else {
        // Below next_code or beyond it (then decoded from whatever its entry
        // holds): expanded before the addition.
        const uint8_t first = lzw_decoder_record.table[code].first;
        stage_string(s, code);
        define_entry(s, first);
    }
}

// next_code itself: the previous string and its own first pixel.
[[gnu::always_inline]] inline void take_next_code(FastLoop& s, unsigned code) {
    const uint32_t old_shape = fast.known.shape[s.old_code];
    define_entry(s, string_length(old_shape) != 0 ? first_pixel(old_shape)
                                                  : lzw_decoder_record.table[s.old_code].first);
    stage_string(s, code);
}

// The short way, taken while old_code is known: the known case of
// take_defined_code for every known code that follows, with the addition
// after the string (the string's chain lies below next_code) and its first
// pixel read from the table (see define_known). False when the bits have run
// out; else code is the next code, which is not known.
template <ShortWrites WRITES>
[[gnu::always_inline]] inline bool take_known_codes(FastLoop& s, unsigned& code) {
    KnownStrings& known = fast.known;
    for (;;) {
        if (!take_code(s, code)) return false;
        const uint32_t shape = known.shape[code];
        if (string_length(shape) == 0) return true;
        PLAX_CHECK(code < s.clear_code || (code > s.end_code && code < s.next_code));
        PLAX_CHECK(s.out < s.flush_at);
        write_known<WRITES>(code, shape, s.out);
        if (s.next_code != LZW_TABLE_FULL) [[likely]] {
            define_known(s, lzw_decoder_record.table[code].first, known.shape[s.old_code]);
            advance_next_code(s);
        }
        s.old_code = code;
        if (s.out >= s.flush_at) [[unlikely]]
            hand_on_staged(s);
    }
}

// ---- One sub-block -----------------------------------------------------------------

// Two stores a short string once the strings of a sub-block averaged 3
// pixels or more (about width bits a code): below that, a picture is a
// photograph, whose strings are nearly all of one piece.
constexpr uint32_t TWO_STORES_FROM_PIXELS_PER_CODE = 3;

void choose_short_writes(uint32_t pixels, uint32_t bits_taken, unsigned code_width) {
    const uint32_t codes = bits_taken / code_width;
    fast.short_writes = pixels >= TWO_STORES_FROM_PIXELS_PER_CODE * codes
                            ? ShortWrites::two_stores
                            : ShortWrites::branch_on_pieces;
}

FastLoop start_loop(const uint8_t* data, uint16_t bit_count) {
    const LzwDecoder& d = lzw_decoder_record;
    FastLoop s{.next_byte = data,
               .end_byte = data + (uint32_t{bit_count} + d.bit_offset) / 8,
               .bits = 0,
               .held = 0,
               .clear_code = d.clear_code,
               .end_code = d.end_code,
               .start_mask = d.start_mask,
               .next_code = d.next_code,
               .code_width = d.code_width,
               .code_mask = d.code_mask,
               .old_code = d.old_code,
               .out = fast.staging.pixels + fast.staged,
               .flush_at = fast.staging.pixels + fast.flush_at,
               .handed_on = 0};
    if (d.bit_offset != 0 && s.next_byte < s.end_byte) {
        s.bits = *s.next_byte++ >> d.bit_offset;
        s.held = 8u - d.bit_offset;
    }
    return s;
}

// What is staged kept for the next sub-block (to the rows once the end code
// is read), the code space back to lzw_decoder, and the bits not taken as
// codes (those in the buffer and the bytes not loaded) carried.
void end_loop(FastLoop& s, const uint8_t* data, uint16_t bit_count) {
    LzwDecoder& d = lzw_decoder_record;
    const uint16_t staged_before = fast.staged;
    if (s.old_code == s.end_code) hand_on_staged(s);
    fast.staged = static_cast<uint16_t>(s.out - fast.staging.pixels);
    fast.flush_at = static_cast<uint16_t>(s.flush_at - fast.staging.pixels);
    // What stays staged completes no row (once the rows are dropped it is let go).
    PLAX_CHECK(fast.staged < fast.flush_at);
    PLAX_CHECK(run_room() == 0 || fast.staged < run_room());
    d.next_code = static_cast<uint16_t>(s.next_code);
    d.code_width = static_cast<uint16_t>(s.code_width);
    d.code_mask = static_cast<uint16_t>(s.code_mask);
    d.old_code = static_cast<uint16_t>(s.old_code);
    fast.known.end = std::max(fast.known.end, d.next_code);
#if PLAX_CHECKS
    check_known_strings();
#endif
    const uint32_t left = s.held + 8u * static_cast<uint32_t>(s.end_byte - s.next_byte);
    choose_short_writes(s.handed_on + fast.staged - staged_before, uint32_t{bit_count} - left,
                        s.code_width);
    const uint32_t consumed = d.bit_offset + (uint32_t{bit_count} - left);
    d.bit_offset = static_cast<uint16_t>(consumed % 8);
    carry_bits(data + consumed / 8, static_cast<uint16_t>(left));
}

}  // namespace

void decode_fast(uint8_t* data, uint16_t bit_count) {
    FastLoop s = start_loop(data, bit_count);
    unsigned code = 0;
    bool more = take_code(s, code);
    while (more) {
        if (code == s.end_code) {
            s.old_code = code;  // the image's data end here; nothing is carried
            break;
        }
        if (code == s.clear_code) {
            restart_code_space(s);
        } else if (s.old_code == s.clear_code) {
            stage_string(s, code);  // the first code after a clear: nothing to define
        } else if (code != s.next_code) {
            take_defined_code(s, code);
        } else {
            take_next_code(s, code);
        }
        s.old_code = code;
        // A known old_code is a root or an entry defined since the last clear
        // code from a known string: neither the clear nor the end code, and
        // what the short way needs.
        if (string_length(fast.known.shape[s.old_code]) == 0) {
            more = take_code(s, code);
        } else if (fast.short_writes == ShortWrites::two_stores) {
            more = take_known_codes<ShortWrites::two_stores>(s, code);
        } else {
            more = take_known_codes<ShortWrites::branch_on_pieces>(s, code);
        }
    }
    end_loop(s, data, bit_count);
}

void hand_on_fast_staged() {
    if (fast.staged == 0) return;
    emit_pixels(fast.staging.pixels, fast.staged);
    fast.staged = 0;
}

void reset_fast_lzw_state() {
    static_assert(std::is_trivially_copyable_v<KnownStrings>);
    std::memset(&fast.known, 0, sizeof fast.known);
    fast.staged = 0;
    fast.flush_at = 0;
    fast.short_writes = ShortWrites::two_stores;
}

}  // namespace plax
