// Pixel output and row sequencing: each code's string goes straight into the
// buffer of the row being filled; a full row is shown at once, released in the
// line store, and the next row of the image's pass is fetched.
#include "gif/rows.h"

#include <algorithm>

#include "display/row_display.h"
#include "display/video_mode.h"
#include "gif/lzw.h"
#include "platform/platform.h"
#include "records/gif_records.h"
#include "records/settings.h"
#include "store/line_store.h"

namespace plax {

RowWindow row_window;

namespace {

RowCursor cursor;

// The four passes of an interlaced image: first row (from the image's top) and step.
constexpr uint8_t PASS_START[4] = {0, 4, 2, 1};
constexpr uint8_t PASS_STEP[4] = {8, 8, 4, 2};
constexpr uint16_t LAST_PASS = 4;
// The longest window: the bytes it may overwrite are kept in RowsState.
constexpr uint16_t WINDOW_BYTES = 4096;

struct RowsState {
    uint8_t string_stack[STRING_STACK_SIZE];
    // Pixels still to come in the row being filled: rows are counted by
    // pixels, not by x, so that an image reaching past column 65535 still ends
    // its rows. Width 0 takes one pixel per row, as x >= left + 0 would.
    uint16_t row_remaining;
    // Counts the rows the cursor has been placed in, so that a window reopened
    // in the same row can keep its copy of the row's bytes.
    uint32_t placing;
    // The row's bytes from window_base on as they were when the window opened.
    uint8_t window_bytes[WINDOW_BYTES];
    const uint8_t* window_base;
    uint16_t window_length;
    uint32_t window_placing;
};
RowsState rows_state;

uint16_t saturate16(uint32_t value) {
    return value > 0xFFFF ? 0xFFFF : uint16_t(value);
}

uint16_t store_index(uint16_t row) {
    return below_screen(row) ? SCRATCH_ROW : row;
}

uint16_t row_width() {
    return image_descriptor.width == 0 ? 1 : image_descriptor.width;
}

// out points at x in the buffer while x is inside it, else at the buffer's end.
void place_out() {
    ++rows_state.placing;
    cursor.out = cursor.slot->buffer + std::min(cursor.x, line_length);
}

void complete_row() {
    RowCursor& c = cursor;
    const ImageDescriptor& image = image_descriptor;
    uint8_t* buffer = c.slot->buffer;
    if (rows_doubled(screen_descriptor.height, screen_info.lines)) {
        show_row(buffer, line_length, saturate16(2u * c.row));
        show_row(buffer, line_length, saturate16(2u * c.row + 1));
    } else {
        show_row(buffer, line_length, c.row);
    }
    c.x = image.left;
    rows_state.row_remaining = row_width();
    // In quick mode the row is given back but its buffer serves the next one.
    return_line(c.slot, RowChange::CHANGED);
    c.row = saturate16(uint32_t{c.row} + c.step);
    // The pass changes for images that are not interlaced too: it shows only
    // when the data hold more than width x height pixels.
    const uint32_t bottom = uint32_t{image.top} + image.height;
    while (c.pass < LAST_PASS && c.row >= bottom) {
        c.pass = static_cast<uint16_t>(c.pass + 1);
        if (c.pass < LAST_PASS) {
            c.row = saturate16(uint32_t{image.top} + PASS_START[c.pass]);
            c.step = PASS_STEP[c.pass];
        }
    }
    // In quick mode one buffer serves every row and no row is kept.
    if (!settings.quick) c.slot = get_line(store_index(c.row));
    place_out();
}

}  // namespace

const RowCursor& row_cursor = cursor;

void begin_image_rows() {
    RowCursor& c = cursor;
    const ImageDescriptor& image = image_descriptor;
    // The previous image's cursor keeps its next row locked; let it go.
    end_image_rows();
    set_line_length(screen_descriptor.width);
    c.row = image.top;
    c.x = image.left;
    c.step = interlaced(image) ? PASS_STEP[0] : 1;
    c.pass = 0;
    rows_state.row_remaining = row_width();
    // Every row above the image, and its first row, become resident before
    // decoding. All rows at or below the screen's line count share one slot,
    // so fetching it once stands for all of them.
    const uint32_t last = std::min<uint32_t>(image.top, screen_info.lines);
    // The image's first row is fetched last, so it is still resident when it
    // is lent again for the cursor.
    for (uint32_t r = 0; r <= last; ++r)
        return_line(get_line(store_index(static_cast<uint16_t>(r))), RowChange::UNCHANGED);
    c.slot = get_line(store_index(image.top));
    place_out();
    out_printf("\n");
}

void end_image_rows() {
    if (cursor.slot != nullptr) return_line(cursor.slot, RowChange::UNCHANGED);
}

void open_row_window() {
    const RowCursor& c = cursor;
    RowsState& state = rows_state;
    row_window.out = c.out;
    row_window.end = c.out;
    if (rows_dropped()) return;
    // Never the row's last pixel: the string that completes a row goes to emit_code.
    uint32_t room = c.x < line_length ? uint32_t{line_length} - c.x : 0;
    room = std::min<uint32_t>(room, state.row_remaining - 1u);
    room = std::min<uint32_t>(room, WINDOW_BYTES);
    row_window.end = c.out + room;
    // Only strings written exactly lie before out, so a copy made in this row
    // still holds the bytes from out on.
    const bool kept = state.window_placing == state.placing && c.out >= state.window_base &&
                      row_window.end <= state.window_base + state.window_length;
    if (!kept && room > 0) {
        std::memcpy(state.window_bytes, c.out, room);
        state.window_base = c.out;
        state.window_length = static_cast<uint16_t>(room);
        state.window_placing = state.placing;
    }
}

void close_row_window() {
    RowCursor& c = cursor;
    RowsState& state = rows_state;
    auto written = static_cast<uint16_t>(row_window.out - c.out);
    if (written > 0) {
        c.out = row_window.out;
        c.x = static_cast<uint16_t>(c.x + written);
        state.row_remaining = static_cast<uint16_t>(state.row_remaining - written);
        // The last piece stored may have run past the last string.
        const size_t past = std::min<size_t>(8, size_t(row_window.end - c.out));
        std::memcpy(c.out, state.window_bytes + (c.out - state.window_base), past);
    }
    row_window = RowWindow{};
}

uint8_t* emit_known_string_exactly(uint16_t code, uint8_t* out, const uint8_t* end) {
    const uint32_t shape = lzw_strings.shape[code];
    const uint64_t last_piece = lzw_strings.last_piece[code];
    const size_t length = string_length(shape);
    if (length == 0 || length > size_t(end - out)) return nullptr;
    const size_t whole = (length - 1) / 8 * 8;  // pixels before the last piece
    for (size_t i = whole; i < length; ++i)
        out[i] = static_cast<uint8_t>(last_piece >> (8 * (i - whole)));
    uint8_t* at = out + whole;
    for (uint16_t c = piece_prefix(shape); at != out; c = piece_prefix(lzw_strings.shape[c])) {
        at -= 8;
        store_piece(at, lzw_strings.last_piece[c]);
    }
    return out + length;
}

namespace {

// Places a string of n pixels (last pixel first when reversed) from the
// cursor on: into the row being filled up to its end, the rest row by row
// into the next ones.
template <bool REVERSED>
void place_pixels(const uint8_t* pixels, uint16_t n) {
    RowCursor& c = cursor;
    while (n > 0) {
        uint16_t take = std::min(n, rows_state.row_remaining);
        // Columns at or beyond line_length are dropped.
        uint16_t stored = c.x < line_length ? std::min<uint16_t>(take, line_length - c.x) : 0;
        uint8_t* out = c.out;
        if constexpr (REVERSED) {
            for (uint16_t i = 0; i < stored; ++i) out[i] = pixels[n - 1 - i];
        } else {
            std::memcpy(out, pixels, stored);
            pixels += take;
        }
        c.out = out + stored;
        c.x = saturate16(uint32_t{c.x} + take);
        n = static_cast<uint16_t>(n - take);
        rows_state.row_remaining = static_cast<uint16_t>(rows_state.row_remaining - take);
        if (rows_state.row_remaining == 0) complete_row();
    }
}

}  // namespace

void emit_code(uint16_t code) {
    if (rows_dropped()) return;

    // The string, last pixel first. Only a damaged table makes a chain longer
    // than the stack; the walk stops there and those 4096 pixels are output.
    const LzwDecoder& d = lzw_decoder;
    uint8_t* stack = rows_state.string_stack;
    uint16_t n = 0;
    while (code != d.end_code && n < STRING_STACK_SIZE) {
        const LzwEntry& entry = d.table[code & (LZW_TABLE_SIZE - 1)];
        stack[n++] = entry.last;
        code = entry.prefix;
    }
    place_pixels<true>(stack, n);
}

void emit_known_code(uint16_t code) {
    if (rows_dropped()) return;

    // The string from its pieces, first pixel first (a known string is
    // shorter than the stack, and its pieces end within it).
    const uint32_t shape = lzw_strings.shape[code];
    const auto n = static_cast<uint16_t>(string_length(shape));
    uint8_t* stack = rows_state.string_stack;
    size_t at = (n - 1u) / 8 * 8;
    store_piece(stack + at, lzw_strings.last_piece[code]);
    for (uint16_t p = piece_prefix(shape); at != 0; p = piece_prefix(lzw_strings.shape[p])) {
        at -= 8;
        store_piece(stack + at, lzw_strings.last_piece[p]);
    }
    place_pixels<false>(stack, n);
}

void reset_rows_state() {
    cursor = RowCursor{};
    row_window = RowWindow{};
    rows_state = RowsState{};
}

}  // namespace plax
