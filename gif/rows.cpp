// Pixel output and row sequencing: each code's string goes straight into the
// buffer of the row being filled; a full row is shown at once, released in the
// line store, and the next row of the image's pass is fetched.
#include "gif/rows.h"

#include <algorithm>
#include <cstring>

#include "app/settings.h"
#include "display/row_display.h"
#include "display/video_mode.h"
#include "gif/checks.h"
#include "gif/lzw.h"
#include "gif/row_window.h"
#include "gif/stream.h"
#include "platform/platform.h"
#include "store/line_store.h"

namespace plax {

RowCursor row_cursor;
uint16_t line_length = 640;
RowWindow row_window;

namespace {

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
    return row < screen_info.lines ? row : SCRATCH_ROW;
}

uint16_t row_width() {
    return image_descriptor.width == 0 ? 1 : image_descriptor.width;
}

// out points at x in the buffer while x is inside it, else at the buffer's end.
void place_out() {
    ++rows_state.placing;
    row_cursor.out = row_cursor.slot->buffer + std::min(row_cursor.x, line_length);
}

void complete_row() {
    RowCursor& c = row_cursor;
    const ImageDescriptor& image = image_descriptor;
    uint8_t* buffer = c.slot->buffer;
    if (2u * screen_descriptor.height <= screen_info.lines) {
        show_row(buffer, line_length, saturate16(2u * c.row));
        show_row(buffer, line_length, saturate16(2u * c.row + 1));
    } else {
        show_row(buffer, line_length, c.row);
    }
    c.x = image.left;
    rows_state.row_remaining = row_width();
    c.slot->flags = static_cast<uint16_t>(c.slot->flags & ~(SLOT_LOCKED | SLOT_SAVED));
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
    if (!settings.quick) {
        c.slot = get_line(store_index(c.row));
        // Its spill copy stops being current with its first pixel: an image
        // may end inside the row, where no completion marks it changed.
        c.slot->flags = static_cast<uint16_t>(c.slot->flags & ~SLOT_SAVED);
    }
    place_out();
}

}  // namespace

void begin_image_rows() {
    RowCursor& c = row_cursor;
    const ImageDescriptor& image = image_descriptor;
    // The previous image's cursor keeps its next row locked; let it go.
    end_image_rows();
    uint16_t screen_width = screen_descriptor.width;
    line_length = screen_width <= 320 ? 320 : screen_width <= 640 ? 640 : screen_width;
    c.row = image.top;
    c.x = image.left;
    c.step = (image.packed & IMAGE_INTERLACED) ? PASS_STEP[0] : 1;
    c.pass = 0;
    rows_state.row_remaining = row_width();
    // Every row above the image, and its first row, become resident before
    // decoding. All rows at or below the screen's line count share one slot,
    // so fetching it once stands for all of them.
    const uint32_t last = std::min<uint32_t>(image.top, screen_info.lines);
    for (uint32_t r = 0; r <= last; ++r) {
        LineSlot* slot = get_line(store_index(static_cast<uint16_t>(r)));
        slot->flags = static_cast<uint16_t>(slot->flags & ~SLOT_LOCKED);
    }
    c.slot = &line_store.slots[store_index(image.top)];
    // Locked for the image's pixels; its spill copy is no longer current (as
    // in complete_row).
    c.slot->flags = static_cast<uint16_t>((c.slot->flags | SLOT_LOCKED) & ~SLOT_SAVED);
    place_out();
    out_printf("\n");
}

void end_image_rows() {
    if (row_cursor.slot != nullptr)
        row_cursor.slot->flags = static_cast<uint16_t>(row_cursor.slot->flags & ~SLOT_LOCKED);
}

void open_row_window() {
    const RowCursor& c = row_cursor;
    RowsState& state = rows_state;
    row_window.out = c.out;
    row_window.end = c.out;
    if (!(image_descriptor.packed & IMAGE_INTERLACED) && c.row >= screen_info.lines) return;
    // Never the row's last pixel: the string that completes a row goes to emit_code.
    uint32_t room = c.x < line_length ? uint32_t{line_length} - c.x : 0;
    room = std::min<uint32_t>(room, state.row_remaining - 1u);
    room = std::min<uint32_t>(room, WINDOW_BYTES);
    row_window.end = c.out + room;
    PLAX_CHECK(row_window.end <= c.slot->buffer + line_length);
    PLAX_CHECK(room < state.row_remaining);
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
    RowCursor& c = row_cursor;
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
#if PLAX_CHECKS
    // The bytes after the cursor are the row's own again.
    if (row_window.end > c.out)
        PLAX_CHECK(std::memcmp(c.out, state.window_bytes + (c.out - state.window_base),
                               size_t(row_window.end - c.out)) == 0);
#endif
    row_window = RowWindow{};
}

namespace {

// Places a string of n pixels (last pixel first when reversed) from the
// cursor on: into the row being filled up to its end, the rest row by row
// into the next ones.
template <bool REVERSED>
void place_pixels(const uint8_t* pixels, uint16_t n) {
    RowCursor& c = row_cursor;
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
    RowCursor& c = row_cursor;
    if (!(image_descriptor.packed & IMAGE_INTERLACED) && c.row >= screen_info.lines) return;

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

void emit_pixels(const uint8_t* pixels, uint16_t n) {
    const RowCursor& c = row_cursor;
    if (!(image_descriptor.packed & IMAGE_INTERLACED) && c.row >= screen_info.lines) return;
    place_pixels<false>(pixels, n);
}

void reset_rows_state() {
    row_cursor = RowCursor{};
    line_length = 640;
    row_window = RowWindow{};
    rows_state = RowsState{};
}

}  // namespace plax
