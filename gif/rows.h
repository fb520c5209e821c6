// Pixel output and row sequencing: decoded strings into picture rows.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "display/video_mode.h"
#include "gif/lzw.h"
#include "records/gif_records.h"

namespace plax {

struct LineSlot;

struct RowCursor {
    uint16_t row = 0;  // stops at 65535 rather than wrapping onto the screen's top
    uint16_t x = 0;    // stops at 65535 likewise; columns >= line_length are not stored
    uint16_t step = 1;
    uint16_t pass = 0;               // stops at 4, after the last pass
    const LineSlot* slot = nullptr;  // lent by the line store
    uint8_t* out = nullptr;          // slot's buffer + x, but never past the buffer's end
};

constexpr uint16_t STRING_STACK_SIZE = 4096;

extern const RowCursor& row_cursor;

// The rest of an image that is not interlaced is dropped once its rows are
// below the screen: no later pass comes back up.
inline bool rows_dropped() {
    return !interlaced(image_descriptor) && below_screen(row_cursor.row);
}

void begin_image_rows();
void emit_code(uint16_t code);
// emit_code for a code whose string is known (LzwStrings): the same pixels,
// expanded from the pieces rather than the chain.
void emit_known_code(uint16_t code);
// Releases the slot the cursor keeps locked after an image's last pixel.
void end_image_rows();

// The run of the row being filled into which the decoder writes the strings
// it knows (LzwStrings) straight, 8 pixels at a time. A piece may reach up to 7
// bytes past its string's end, so the window ends before the row's last pixel
// and inside the buffer, and closing it puts back the bytes past the last
// string as they were.
struct RowWindow {
    uint8_t* out = nullptr;  // the next pixel; row_cursor.out lags behind while open
    uint8_t* end = nullptr;  // pieces are stored only before this
};

extern RowWindow row_window;

// Opens the window at the cursor; it is empty where pixels would be dropped.
void open_row_window();
// Moves the cursor up to the window's out and restores the bytes past it.
void close_row_window();

inline void store_piece(uint8_t* at, uint64_t piece) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, &piece, 8);
    } else {
        for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(piece >> (8 * i));
    }
}

// The string of a known code that ends before end but whose last piece would
// reach past it, written at out with its last pixels one by one; returns the
// byte after it, or nullptr, with nothing written, when it is not known or
// does not end before end.
uint8_t* emit_known_string_exactly(uint16_t code, uint8_t* out, const uint8_t* end);

// Writes a known string (LzwStrings: its shape and last piece) at out, last
// piece first, and moves out past it; false, with nothing written, when its
// pieces would reach past end.
inline bool emit_known_string_of(uint32_t shape, uint64_t last_piece, uint8_t*& out,
                                 const uint8_t* end) {
    const size_t length = string_length(shape);
    const size_t span = (length + 7) & ~size_t{7};
    if (span > size_t(end - out)) return false;
    uint8_t* at = out + span - 8;
    store_piece(at, last_piece);
    for (uint16_t c = piece_prefix(shape); at != out; c = piece_prefix(lzw_strings.shape[c])) {
        at -= 8;
        store_piece(at, lzw_strings.last_piece[c]);
    }
    out += length;
    return true;
}

// Writes the string of a code whose string is known at out and moves out
// past it; false, with nothing written, when it is not known or does not end
// before end (emit_code then places it).
inline bool emit_known_string(uint16_t code, uint8_t*& out, const uint8_t* end) {
    const uint32_t shape = lzw_strings.shape[code];
    if (string_length(shape) != 0 &&
        emit_known_string_of(shape, lzw_strings.last_piece[code], out, end))
        return true;
    uint8_t* after = emit_known_string_exactly(code, out, end);
    if (after == nullptr) return false;
    out = after;
    return true;
}

void reset_rows_state();

}  // namespace plax
